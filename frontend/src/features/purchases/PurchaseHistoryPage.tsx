// The player's purchase history: Sparks packs, item purchases and credits,
// newest first, each purchase with its refund status on demand.

import { useEffect, useRef, useState } from "preact/hooks";
import { DisconnectedFrame } from "../../ui/disconnected";
import { Receipt as ReceiptIcon } from "lucide-preact";
import { webStoreDomain } from "../../config";
import type { PurchaseRefunds, PurchasesPage } from "../../native/types";
import { Button } from "../../ui/primitives";
import { problemCode } from "../social/social";
import {
  appendReceipts,
  formatReceiptDate,
  isRefundable,
  receiptTitle,
  refundText,
  sparksAmountText,
  statusChip,
  type Receipt,
  type RefundState,
} from "./history";
import { WebsiteButton } from "../../ui/website";
import "./purchases.css";
import { useResetEffect } from "../../ui/reset-effect";

export interface PurchasesClient {
  purchases(playerId: string, cursor?: string | null): Promise<PurchasesPage>;
  purchaseRefunds(playerId: string, commandId: string): Promise<PurchaseRefunds>;
}

interface Listing {
  receipts: Receipt[] | null;
  nextCursor: string | null;
  loading: boolean;
  failed: boolean;
  moreFailed: boolean;
}

const fresh: Listing = { receipts: null, nextCursor: null, loading: true, failed: false, moreFailed: false };

export function PurchaseHistoryPage({
  client,
  playerId,
  connected = true,
  onBack,
  onSparks,
  onWebsite,
}: {
  client: PurchasesClient;
  playerId: string;
  /** False while the helper is away: the purchases shown stay, nothing is asked. */
  connected?: boolean;
  onBack: () => void;
  onSparks: () => void;
  onWebsite: (destination: string) => void;
}) {
  const [listing, setListing] = useState<Listing>(fresh);
  const [refunds, setRefunds] = useState<Record<string, RefundState>>({});
  const token = useRef(0);
  const refundsNow = useRef(refunds);
  refundsNow.current = refunds;

  const load = (cursor: string | null) => {
    const mine = ++token.current;
    setListing((now) => ({ ...now, loading: true, failed: false, moreFailed: false }));
    client.purchases(playerId, cursor).then(
      (page) => {
        if (token.current !== mine) return;
        const more = (page.receipts ?? []) as Receipt[];
        setListing((now) => ({
          ...now,
          receipts: cursor !== null && now.receipts ? appendReceipts(now.receipts, more) : appendReceipts([], more),
          nextCursor: page.nextCursor ?? null,
          loading: false,
        }));
      },
      () => {
        if (token.current !== mine) return;
        setListing((now) => ({ ...now, loading: false, [cursor !== null ? "moreFailed" : "failed"]: true }));
      },
    );
  };

  useResetEffect(() => {
    token.current += 1;
    setListing(fresh);
    setRefunds({});
    refundsNow.current = {};
  }, [client, playerId]);
  // Asked again when the helper is back; what it had stays until then.
  useEffect(() => {
    if (!connected) return;
    load(null);
    return () => {
      token.current += 1;
    };
  }, [client, playerId, connected]);

  const checkRefund = (commandId: string) => {
    if (refundsNow.current[commandId] === "loading") return;
    const mine = token.current;
    const set = (state: RefundState) => {
      refundsNow.current = { ...refundsNow.current, [commandId]: state };
      setRefunds(refundsNow.current);
    };
    set("loading");
    client.purchaseRefunds(playerId, commandId).then(
      (answer) => token.current === mine && set(answer.refunds ?? []),
      (failure: unknown) => token.current === mine && set(problemCode(failure) === "not_found" ? "not_found" : "error"),
    );
  };

  const { receipts } = listing;
  // A read cut off by the helper's going never answers: nothing loads while it is away.
  const loading = connected && listing.loading;
  const failed = connected && listing.failed;
  return (
    <section class="page passport-page purchases-page" data-page="purchases" aria-labelledby="purchases-title">
      <button type="button" class="text-button" onClick={onBack}>
        Account
      </button>
      <h1 id="purchases-title">Purchases</h1>
      <p class="passport-lead">Sparks packs, items and credits on your Vantor account, newest first.</p>
      {failed && (
        <div class="passport-error" role="alert">
          <strong>Your purchases couldn’t be loaded</strong>
          <span>Nothing has changed on your account. Try again in a moment.</span>
          <Button disabled={loading} onClick={() => load(null)}>
            Try again
          </Button>
        </div>
      )}
      {receipts === null ? (
        !connected ? (
          <DisconnectedFrame page="purchases" />
        ) : (
          !failed && <p role="status">Loading your purchases…</p>
        )
      ) : receipts.length === 0 ? (
        <div class="passport-empty">
          <ReceiptIcon size={28} strokeWidth={1.5} aria-hidden="true" />
          <strong>No purchases yet</strong>
          <span>Sparks packs and items you buy will be listed here.</span>
          <Button tone="primary" onClick={onSparks}>
            Get Sparks
          </Button>
        </div>
      ) : (
        <>
          <ul class="purchase-list" aria-label="Purchase history">
            {receipts.map((receipt) => (
              <PurchaseRow
                key={receipt.receiptId}
                receipt={receipt}
                refund={refunds[receipt.commandId] ?? null}
                connected={connected}
                onCheck={() => checkRefund(receipt.commandId)}
                onWebsite={onWebsite}
              />
            ))}
          </ul>
          {connected && listing.nextCursor && (
            <Button busy={loading} onClick={() => load(listing.nextCursor)}>
              {loading ? "Loading…" : "Show more"}
            </Button>
          )}
          {listing.moreFailed && (
            <p class="purchase-note" role="alert">
              More purchases couldn’t be loaded. Try again.
            </p>
          )}
        </>
      )}
      <p class="purchase-note">
        Item purchases show what they cost in Sparks; other amounts aren’t shown here yet. Your current balance is
        always on{" "}
        <button type="button" class="text-button" onClick={onSparks}>
          Sparks
        </button>
        . Refunds follow the{" "}
        <WebsiteButton plain className="text-button" onPress={() => onWebsite("refunds")}>
          Refund and Billing Policy
        </WebsiteButton>
        . Sparks bought in the iPhone app are refunded by Apple, and in the Android app by Google Play.
      </p>
    </section>
  );
}

export function PurchaseRow({
  receipt,
  refund,
  connected = true,
  onCheck,
  onWebsite,
}: {
  receipt: Receipt;
  refund: RefundState | null;
  connected?: boolean;
  onCheck: () => void;
  onWebsite: (destination: string) => void;
}) {
  const title = receiptTitle(receipt);
  const purchase = receipt.purchase ?? null;
  const bundle = purchase?.bundle ?? null;
  const refundable = isRefundable(receipt.operation);
  const pack = receipt.operation === "ISSUE_PURCHASED";
  return (
    <li class="purchase-row">
      <div class="purchase-body">
        <strong>{title}</strong>
        <p class="purchase-meta">
          {purchase && <span>{bundle ? `Bundle · ${purchase.gameName}` : purchase.gameName}</span>}
          <time dateTime={receipt.createdAt}>{formatReceiptDate(receipt.createdAt)}</time>
          <span class="purchase-id" title="Receipt ID — include it when you contact Support">
            Receipt …{receipt.receiptId.slice(-8)}
          </span>
        </p>
      </div>
      <div class="purchase-side">
        {purchase && <span class="purchase-total">{sparksAmountText(purchase.totalSparks)}</span>}
        <span class="purchase-chip">{statusChip(receipt.status)}</span>
        {refundable && (
          <button
            type="button"
            class="text-button"
            disabled={refund === "loading" || !connected}
            aria-busy={refund === "loading" ? "true" : undefined}
            onClick={onCheck}
          >
            {refund === "loading" ? "Checking…" : "Refund status"}
          </button>
        )}
      </div>
      {purchase && (
        <ul class="purchase-items" aria-label={`Items in ${title}`}>
          {purchase.items.map((item, index) => (
            <li key={index}>
              <span>
                {item.name}
                {item.quantity > 1 && ` × ${item.quantity}`}
              </span>
              {!bundle && <span>{sparksAmountText(item.sparks)}</span>}
            </li>
          ))}
        </ul>
      )}
      {refundable && refund !== null && refund !== "loading" && (
        <p class="purchase-refund">
          {refund === "error" ? (
            "Refund status couldn’t be checked. Try again."
          ) : refund === "not_found" ? (
            "No refund details were found for this purchase."
          ) : refund.length > 0 ? (
            refundText(refund)
          ) : (
            <>
              No refund on this purchase. {pack && `If you bought these Sparks on ${webStoreDomain}, `}
              <WebsiteButton plain className="text-button" onPress={() => onWebsite("support")}>
                {pack ? "request a refund" : "Request a refund"}
              </WebsiteButton>{" "}
              under the{" "}
              <WebsiteButton plain className="text-button" onPress={() => onWebsite("refunds")}>
                Refund and Billing Policy
              </WebsiteButton>
              .{pack && " Sparks bought in the iPhone or Android app are refunded by Apple or Google Play."}
            </>
          )}
        </p>
      )}
    </li>
  );
}
