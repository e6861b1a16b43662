// Buying one item or bundle with Sparks: the platform reviews the price, the
// player confirms, the purchase is polled until it settles, then finished.

import type { ComponentChildren } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";
import { normalizeNativeError } from "../../errors/native-error";
import type { PlayerReply } from "../../native/types";
import { reconnectSentence } from "../../errors/away";
import { FailureNote } from "../../ui/disconnected";
import { Button, focusHeading, GameArt } from "../../ui/primitives";
import { useSignInRequest } from "../account/sign-in";
import { SparksGlyph } from "../shell/glyphs";
import { SocialDialog } from "../social/SocialDialog";
import type { BundleProduct, ItemsClient, StoreItem } from "./items";
import { sparksText, useShopClock } from "./items";
import { bundleOffer, endsInText, itemOffer, ownedText, purchaseMessages, sparksAmount } from "./offers";
import { BundleArt, OfferPrice } from "./cards";
import { useResetEffect } from "../../ui/reset-effect";

export const itemPollMs = 2000;
export const itemPollLimit = 12;

export type Product = { kind: "item"; item: StoreItem } | { kind: "bundle"; product: BundleProduct };

interface Quote {
  requestId: string;
  version: number;
  state: string;
  lines: { offerId: string; name: string; quantity: number; lineSparks: number }[];
  totalSparks: number;
  errorCode?: string | null;
}

interface Answer {
  playerId: string;
  balance?: { amount: number } | null;
  saved?: boolean;
  purchase?: Quote | null;
  bundle?: { key: string; name: string; itemsSparks: number; savePercent: number; ownedItemIds: string[] } | null;
  problem?: string | null;
}

export interface PurchaseClient extends ItemsClient {
  itemPurchase(playerId: string, action: Record<string, unknown>): Promise<PlayerReply>;
}

function noticeOf(problem: string | null | undefined, bundle: boolean): { title: string; body: string } | null {
  switch (problem) {
    case "item_changed":
      return { title: "Item changed", body: "Refresh Store before buying this item." };
    case "price_changed":
      return { title: "The price changed", body: "Check the new price before buying." };
    case "already_owned":
      return {
        title: bundle ? purchaseMessages.alreadyOwned : purchaseMessages.alreadyOwnedItem,
        body: "Nothing was bought.",
      };
    case "purchase_pending":
      return {
        title: "Your purchase is still being confirmed",
        body: "Don’t buy again. Check its status, or try again when it finishes.",
      };
    default:
      return null;
  }
}

const noticeProblems = new Set(["item_changed", "price_changed", "already_owned", "purchase_pending"]);

function Eligibility() {
  return (
    <div class="sparks-eligibility" role="status">
      <strong>Purchases are unavailable</strong>
      <span>Buying items requires an account for someone 18 or older.</span>
    </div>
  );
}

export function ItemPurchaseDialog({
  client,
  product,
  playerId,
  away = false,
  spending,
  buyAtOnce = false,
  owned: knownOwned = false,
  onClose,
  onGame,
  onSparks,
  onPurchases,
  onRefreshStore,
  onPricesChanged,
  onPurchased,
}: {
  client: PurchaseClient;
  product: Product;
  playerId: string | null;
  /** The player is signed in and Vantor is away: nothing here can be asked of it until Reconnect. */
  away?: boolean;
  spending: string;
  buyAtOnce?: boolean;
  owned?: boolean;
  onClose: () => void;
  onGame?: () => void;
  onSparks: () => void;
  onPurchases: () => void;
  onRefreshStore: () => void;
  onPricesChanged: () => void;
  onPurchased: () => void;
}) {
  const signIn = useSignInRequest();
  const now = useShopClock();
  const [answer, setAnswer] = useState<Answer | null>(null);
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const [slow, setSlow] = useState(false);
  const inFlight = useRef(false);
  const seenPurchased = useRef(new Set<string>());
  const player = useRef(playerId);
  player.current = playerId;

  const isBundle = product.kind === "bundle";
  const name = product.kind === "item" ? product.item.name : product.product.bundle.name;
  const gameId = product.kind === "item" ? product.item.gameId : product.product.gameId;
  const gameTitle = product.kind === "item" ? product.item.gameTitle : product.product.gameTitle;
  const offer =
    product.kind === "item"
      ? itemOffer(
          {
            sparksAmount: product.item.sparks,
            listSparksAmount: product.item.listSparks ?? null,
            saleEndsAt: product.item.saleEndsAt ?? null,
          },
          now,
        )
      : null;
  const bundle =
    product.kind === "bundle"
      ? bundleOffer(
          {
            contents: product.product.bundle.contents,
            price: {
              sparksAmount: product.product.bundle.sparks,
              listSparksAmount: product.product.bundle.listSparks ?? null,
              saleEndsAt: product.product.bundle.saleEndsAt ?? null,
            },
            availableUntil: product.product.bundle.availableUntil ?? null,
          },
          product.product.personal,
          now,
        )
      : null;
  const price = offer ? offer.price : bundle?.state === "buyable" ? bundle.price : 0;
  const problem = answer?.problem ?? null;
  const itemOwned = knownOwned || problem === "already_owned";
  const buyable =
    product.kind === "item"
      ? !!product.item.offerId && price > 0 && !itemOwned
      : bundle?.state === "buyable" && problem !== "already_owned";
  const quote = answer?.purchase ?? null;
  const ours =
    quote !== null &&
    (product.kind === "item"
      ? !answer?.bundle && quote.lines[0]?.offerId === product.item.offerId
      : answer?.bundle?.key === product.product.bundle.key);
  const current = ours ? quote : null;
  const quotedBundle = current ? (answer?.bundle ?? null) : null;
  const otherPending = problem === "purchase_pending" && quote !== null && !ours ? quote : null;
  const balance = typeof answer?.balance?.amount === "number" ? answer.balance.amount : null;
  const awaiting = current?.state === "awaiting_approval" ? current : null;
  const changed =
    problem === "item_changed" || problem === "price_changed" || (awaiting !== null && awaiting.totalSparks !== price);
  const short = awaiting !== null && balance !== null && balance < awaiting.totalSparks;
  const forbidden = problem === "forbidden" || failure === "forbidden";
  // The review takes the focus to the dialog's heading, not to its confirm:
  // Enter pressed on Buy, twice or held, shows the review and buys nothing.
  const actionsRow = useRef<HTMLDivElement>(null);
  const reviewing = awaiting?.requestId ?? null;
  useEffect(() => {
    if (reviewing !== null) focusHeading(actionsRow.current?.closest("dialog"));
  }, [reviewing]);
  const allowed = spending === "allowed";

  const send = async (action: Record<string, unknown>): Promise<Answer | null> => {
    const asked = player.current;
    if (asked === null || inFlight.current) return null;
    inFlight.current = true;
    setBusy(true);
    setFailure(null);
    try {
      const reply = (await client.itemPurchase(asked, action)) as unknown as Answer;
      if (player.current !== asked) return null;
      setAnswer(reply);
      const code = reply.problem ?? null;
      if (code === "sign_in_required") signIn({ title: "Sign in to buy this" });
      else if (code && !noticeProblems.has(code)) setFailure(code);
      if (code === "price_changed" || code === "already_owned") onPricesChanged();
      const done = reply.purchase;
      if (done?.state === "purchased" && done.requestId && !seenPurchased.current.has(done.requestId)) {
        seenPurchased.current.add(done.requestId);
        onPurchased();
      }
      return reply;
    } catch (thrown) {
      if (player.current !== asked) return null;
      const error = normalizeNativeError("desktop_item_purchase", thrown);
      if (error.code === "sign_in_required") signIn({ title: "Sign in to buy this" });
      else setFailure(error.code ?? error.message);
      return null;
    } finally {
      inFlight.current = false;
      setBusy(false);
    }
  };
  const latestSend = useRef(send);
  latestSend.current = send;

  const review = () => {
    if (product.kind === "item") {
      return send({ kind: "review", gameId, offerId: product.item.offerId, expectedSparks: price });
    }
    const { bundle: shown } = product.product;
    return send({ kind: "review_bundle", gameId, key: shown.key, version: shown.version, expectedSparks: price });
  };

  // The first time a player is here: review at once when asked to buy, else read.
  const started = useRef(false);
  useEffect(() => {
    if (started.current || playerId === null) return;
    started.current = true;
    if (buyAtOnce && allowed && buyable) void review();
    else void send({ kind: "read" });
  }, [playerId]);

  // A pending purchase is read every 2 s, 12 times at most.
  const pendingRequest = current?.state === "pending" ? current.requestId : null;
  useResetEffect(() => {
    if (pendingRequest === null) return;
    setSlow(false);
    let ticks = 0;
    const timer = setInterval(() => {
      if (inFlight.current) return;
      ticks += 1;
      void latestSend.current({ kind: "read" });
      if (ticks >= itemPollLimit) {
        clearInterval(timer);
        setSlow(true);
      }
    }, itemPollMs);
    return () => clearInterval(timer);
  }, [pendingRequest]);

  const decline = async () => {
    if (awaiting) await send({ kind: "decline", requestId: awaiting.requestId });
  };
  const close = () => {
    if (inFlight.current) return;
    if (awaiting) void send({ kind: "decline", requestId: awaiting.requestId });
    else if (current && current.state !== "pending" && current.state !== "manual_review") {
      void send({ kind: "finish", requestId: current.requestId });
    }
    onClose();
  };
  const refreshStore = async () => {
    await decline();
    onRefreshStore();
  };
  const getSparks = async () => {
    if (awaiting) await decline();
    else if (current) await send({ kind: "finish", requestId: current.requestId });
    onSparks();
  };
  const done = async () => {
    if (!current) return onClose();
    const reply = await send({ kind: "finish", requestId: current.requestId });
    if (reply && !reply.saved) onClose();
  };
  const buy = () => {
    if (playerId === null) signIn({ title: "Sign in to buy this" });
    else void review();
  };

  let view: ComponentChildren;
  let actions: ComponentChildren;
  if (changed) {
    const notice = noticeOf(problem === "price_changed" ? "price_changed" : "item_changed", isBundle)!;
    view = <Notice {...notice} />;
    actions = (
      <Button tone="primary" disabled={busy} onClick={() => void refreshStore()}>
        Refresh Store
      </Button>
    );
  } else if (awaiting) {
    view = (
      <>
        <p>
          {isBundle
            ? "Review your bundle and price before confirming."
            : "Review your item and price before confirming."}
        </p>
        {isBundle && (
          <>
            <ul class="bundle-lines" aria-label={`In ${quotedBundle?.name ?? name}`}>
              {awaiting.lines.map((line, index) => (
                <li key={index}>
                  <span>
                    {line.name} × {line.quantity}
                  </span>
                  <span>{sparksAmount(line.lineSparks)}</span>
                </li>
              ))}
            </ul>
            {(quotedBundle?.ownedItemIds.length ?? 0) > 0 && <p>Items you already own are left out.</p>}
          </>
        )}
        <dl class="rail-facts">
          <dt>Price</dt>
          <dd>
            {isBundle && quotedBundle ? (
              <OfferPrice
                amount={awaiting.totalSparks}
                was={quotedBundle.itemsSparks}
                savePercent={quotedBundle.savePercent}
              />
            ) : (
              sparksAmount(awaiting.totalSparks)
            )}
          </dd>
          {balance !== null && (
            <>
              <dt>Your balance</dt>
              <dd>{sparksAmount(balance)}</dd>
              {!short && (
                <>
                  <dt>After purchase</dt>
                  <dd>{sparksAmount(balance - awaiting.totalSparks)}</dd>
                </>
              )}
            </>
          )}
        </dl>
        {short && <p role="status">You don’t have enough Sparks for this purchase.</p>}
        {forbidden && <Eligibility />}
      </>
    );
    actions = (
      <>
        <Button tone="quiet" disabled={busy} onClick={close}>
          Cancel
        </Button>
        {short ? (
          <Button tone="primary" disabled={busy} onClick={() => void getSparks()}>
            Get Sparks
          </Button>
        ) : (
          <Button
            tone="primary"
            confirms
            busy={busy}
            disabled={away || forbidden}
            onClick={() => void send({ kind: "accept", requestId: awaiting.requestId, version: awaiting.version })}
          >
            {busy ? "Buying…" : `Buy for ${sparksAmount(awaiting.totalSparks)}`}
          </Button>
        )}
      </>
    );
  } else if (current && (current.state === "pending" || current.state === "manual_review")) {
    view = (
      <p role="status">
        {current.state === "manual_review"
          ? "Your purchase is being reviewed. Don’t buy again."
          : slow
            ? "This is taking longer than usual. Your purchase is saved. Check its status without buying again."
            : "Confirming your purchase. Don’t buy again."}
      </p>
    );
    actions = (
      <Button busy={busy} disabled={away} onClick={() => void send({ kind: "read" })}>
        {busy ? "Checking…" : "Check purchase status"}
      </Button>
    );
  } else if (current?.state === "purchased") {
    view = (
      <>
        <h3>Purchase complete</h3>
        <p>{isBundle ? "Your items have been delivered." : "Your item has been delivered."}</p>
      </>
    );
    actions = (
      <>
        <Button tone="quiet" disabled={busy} onClick={onPurchases}>
          View purchases
        </Button>
        <Button tone="primary" disabled={busy} onClick={() => void done()}>
          Done
        </Button>
      </>
    );
  } else if (current) {
    const insufficient = current.state === "rejected" && current.errorCode === "insufficient_funds";
    const heading = insufficient
      ? "Not enough Sparks"
      : current.state === "rejected"
        ? "Purchase couldn’t be completed"
        : current.state === "declined"
          ? "Purchase cancelled"
          : purchaseMessages.offerEnded;
    view = (
      <>
        <h3>{heading}</h3>
        {current.state === "expired" && <p>{purchaseMessages.nothingCharged}</p>}
        {insufficient && <p>You don’t have enough Sparks for this purchase.</p>}
        {isBundle && current.state === "rejected" && current.errorCode === "denied" && (
          <p>{purchaseMessages.bundleDenied}</p>
        )}
      </>
    );
    actions = (
      <>
        <Button tone={insufficient ? "quiet" : "primary"} disabled={busy} onClick={() => void done()}>
          Done
        </Button>
        {insufficient && allowed && (
          <Button tone="primary" disabled={busy} onClick={() => void getSparks()}>
            Get Sparks
          </Button>
        )}
      </>
    );
  } else {
    const notice = noticeOf(problem, isBundle);
    const owned = new Set(product.kind === "bundle" ? (product.product.personal?.ownedItemIds ?? []) : []);
    view = (
      <>
        {product.kind === "item" ? (
          product.item.description && <p class="item-description">{product.item.description}</p>
        ) : (
          <>
            {product.product.bundle.description && <p class="item-description">{product.product.bundle.description}</p>}
            <ul class="bundle-contents" aria-label={`In ${name}`}>
              {product.product.bundle.contents.map((content) => (
                <li key={content.itemId}>
                  <GameArt kind="plain" title={content.name} artwork={content.image ?? null} client={client} />
                  <span>
                    {content.name}
                    {content.quantity > 1 && ` × ${content.quantity}`}
                  </span>
                  {owned.has(content.itemId) && <span class="owned-chip">Owned</span>}
                </li>
              ))}
            </ul>
          </>
        )}
        <p class="item-note">What you buy stays with your Vantor account.</p>
        {((playerId !== null && !allowed) || forbidden) && <Eligibility />}
        {notice && <Notice {...notice} />}
      </>
    );
    const check = otherPending !== null || (answer?.saved === true && problem !== null);
    actions = (
      <>
        {onGame && (
          <Button tone="quiet" disabled={busy} onClick={onGame}>
            Open game
          </Button>
        )}
        {check && (
          <Button disabled={busy || away} onClick={() => void send({ kind: "read" })}>
            Check purchase status
          </Button>
        )}
        {buyable && (
          <Button
            tone="primary"
            aria-label={`Buy ${name} for ${price} Sparks`}
            busy={busy}
            disabled={away || (playerId !== null && !allowed) || forbidden}
            onClick={buy}
          >
            {busy ? "Getting your purchase ready…" : "Buy"}
          </Button>
        )}
      </>
    );
  }

  const failureLine =
    failure === null
      ? null
      : answer?.saved
        ? "We couldn’t confirm this purchase. Check its status before buying again."
        : normalizeNativeError("desktop_item_purchase", failure).message;

  return (
    <SocialDialog title={name} onClose={close} className="item-detail" busy={busy}>
      <div class="item-detail-head">
        {product.kind === "item" ? (
          <GameArt kind="plain" title={name} artwork={product.item.image ?? null} client={client} />
        ) : (
          <BundleArt client={client} bundle={product.product.bundle} />
        )}
        {gameTitle && <p class="item-detail-game">{gameTitle}</p>}
        <p class="item-offer-line">
          {itemOwned || bundle?.state === "owned" ? (
            <span class="owned-chip">Owned</span>
          ) : offer ? (
            <>
              <span class="item-price">
                <SparksGlyph size={13} /> {sparksText(offer.price)}
              </span>
              {offer.was !== null && <s class="item-was">{sparksText(offer.was)}</s>}
              {offer.endsAt && <span class="ends-in">{endsInText(offer.endsAt, now)}</span>}
            </>
          ) : bundle?.state === "buyable" ? (
            <>
              <OfferPrice amount={bundle.price} was={bundle.was} savePercent={bundle.savePercent} />
              {ownedText(bundle) && <span class="bundle-owned">{ownedText(bundle)}</span>}
              {bundle.endsAt && <span class="ends-in">{endsInText(bundle.endsAt, now)}</span>}
            </>
          ) : null}
        </p>
      </div>
      {view}
      {away ? (
        <FailureNote
          role="alert"
          class="error-text"
          text={reconnectSentence(`buy this ${isBundle ? "bundle" : "item"}`)}
        />
      ) : (
        failureLine && (
          <p class="error-text" role="alert">
            {failureLine}
          </p>
        )
      )}
      <div class="dialog-actions" ref={actionsRow}>
        {actions}
      </div>
    </SocialDialog>
  );
}

function Notice({ title, body }: { title: string; body: string }) {
  return (
    <div class="notice error-notice" role="alert">
      <strong>{title}</strong>
      <span>{body}</span>
    </div>
  );
}
