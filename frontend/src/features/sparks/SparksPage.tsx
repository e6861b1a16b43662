// The Sparks page: the balance, the order in progress, the packs and how
// Sparks work.

import type { ComponentChildren } from "preact";
import { ArrowUpRight, Check, ChevronLeft, Sparkles } from "lucide-preact";
import { Button, Halftone } from "../../ui/primitives";
import { DisconnectedFrame } from "../../ui/disconnected";
import { SparksGlyph } from "../shell/glyphs";
import { formatPackPrice, isSettledSparksOrder, sparksProblemText, type SparksShop, type SparksSnapshot } from "./shop";
import { WebsiteButton } from "../../ui/website";
import "./sparks.css";
import { usDigits } from "../../format/numbers";
import "../social/rivals/rivals.css";

export interface SparksReturn {
  name: string;
  onReturn: () => void;
}

function purchaseText(data: SparksSnapshot): { heading: string; text: string; credited: boolean } {
  const pack = data.pending!;
  const checkout = data.checkout;
  const amount = usDigits.format(pack.sparksAmount);
  const price = formatPackPrice(pack);
  if (checkout?.status === "paid" && checkout.fulfillment?.state === "credited") {
    const credited = checkout.fulfillment.receipt?.sparksAmount ?? pack.sparksAmount;
    return {
      heading: `${usDigits.format(credited)} Sparks added`,
      text: "Your balance is ready. Choose another pack below or return to your game.",
      credited: true,
    };
  }
  if (checkout?.status === "expired") {
    return { heading: "Purchase cancelled or expired", text: "You can choose a new pack below.", credited: false };
  }
  if (checkout?.status === "paid") {
    return {
      heading: "Payment received. Adding your Sparks…",
      text: "We’ll confirm here when your Sparks are ready.",
      credited: false,
    };
  }
  if (checkout?.status === "open") {
    return {
      heading: "Finish your payment",
      text: `${amount} Sparks · ${price} · Continue your secure payment.`,
      credited: false,
    };
  }
  return {
    heading: "Checking your purchase",
    text: `${amount} Sparks · ${price} · Your purchase is saved. Check its status before trying again.`,
    credited: false,
  };
}

function eligibilityText(reason: string | null | undefined): string {
  if (reason === "age_required") return "Complete your birthday in account setup to buy Sparks.";
  if (reason === "adult_required") {
    return "Purchases are only available to adults aged 18 or older. Your birthday can’t be changed here. Contact support for corrections.";
  }
  return "Purchasing is unavailable right now. Refresh to check again.";
}

function CurrentPurchase({ shop, data, away }: { shop: SparksShop; data: SparksSnapshot; away: boolean }) {
  const { heading, text, credited } = purchaseText(data);
  const checkout = data.checkout;
  const expired = checkout?.status === "expired";
  const busy = shop.busy && !away;
  // While the helper is away the order can only be looked at.
  const idle = busy || away;
  return (
    <section
      class={credited ? "sparks-purchase sparks-credited" : "sparks-purchase"}
      aria-label="Current purchase"
      aria-live="polite"
      aria-busy={busy}
    >
      <span class="sparks-purchase-icon" aria-hidden="true">
        {credited ? <Check size={26} /> : <Sparkles size={26} />}
      </span>
      <div class="sparks-purchase-body">
        <h2>{heading}</h2>
        <p>{text}</p>
        {checkout && <p class="sparks-order">Order {checkout.orderId}</p>}
        <div class="sparks-purchase-actions">
          {credited || expired ? (
            <Button tone="primary" disabled={idle} onClick={() => shop.perform({ kind: "finish" })}>
              <Check size={16} aria-hidden="true" /> Done
            </Button>
          ) : (
            <>
              {checkout?.status === "open" && data.catalog?.canPurchaseSparks === true && (
                <Button tone="primary" disabled={idle} onClick={() => shop.perform({ kind: "resume" })}>
                  Continue to payment <ArrowUpRight size={16} aria-hidden="true" />
                </Button>
              )}
              <Button busy={busy} disabled={idle} onClick={() => shop.perform({ kind: "read" })}>
                {busy ? "Checking…" : "Check payment"}
              </Button>
              {checkout?.status !== "paid" && (
                <Button tone="quiet" disabled={idle} onClick={() => shop.perform({ kind: "cancel" })}>
                  Cancel purchase
                </Button>
              )}
            </>
          )}
        </div>
      </div>
    </section>
  );
}

export function SparksPage({
  shop,
  preview = false,
  connected = true,
  accountSignedIn,
  returnTo = null,
  onSignIn,
  onWebsite,
}: {
  shop: SparksShop;
  preview?: boolean;
  /** False while the helper is away: what was read stays, nothing can be bought. */
  connected?: boolean;
  accountSignedIn: boolean;
  returnTo?: SparksReturn | null;
  onSignIn: () => void;
  onWebsite: (destination: string) => void;
}) {
  const data = shop.data;
  const away = !connected && accountSignedIn;
  // A read cut off by the helper's going: no loading, and no failure of its own.
  const busy = shop.busy && !away;
  const error = away ? null : shop.error;
  const catalog = data?.catalog ?? null;
  const packs = catalog?.packs ?? [];
  const canBuy =
    !busy &&
    !away &&
    (!data?.pending || isSettledSparksOrder(data)) &&
    (error === null || error === "purchase_removed") &&
    catalog?.canPurchaseSparks === true &&
    !preview;
  const balance = data?.balance?.amount;

  let body: ComponentChildren;
  if (away && data === null) {
    body = <DisconnectedFrame page="sparks" />;
  } else if (!shop.signedIn && !away) {
    body = (
      <>
        <div class="sparks-balance" aria-label="Your balance">
          <span>Your balance</span>
          <span class="sparks-balance-value sparks-balance-muted">
            {accountSignedIn ? "Balance unavailable" : "Sign in to see your balance"}
          </span>
          {!accountSignedIn && (
            <Button tone="primary" onClick={onSignIn}>
              Sign in
            </Button>
          )}
        </div>
        {accountSignedIn && (
          <>
            <h2 class="sparks-shop-heading">Choose a pack</h2>
            <p class="sparks-empty" role="status">
              Sparks packs aren’t available right now.
            </p>
          </>
        )}
      </>
    );
  } else {
    body = (
      <>
        <div class="sparks-balance" aria-label="Your balance">
          <span>Your balance</span>
          <span class="sparks-balance-value" aria-live="polite">
            {typeof balance === "number" ? (
              `${usDigits.format(balance)} Sparks`
            ) : (
              <>
                <SparksGlyph size={14} /> —
              </>
            )}
          </span>
          <button
            type="button"
            class="sparks-link-button"
            aria-label="Refresh Sparks"
            disabled={busy || away}
            onClick={() => shop.perform({ kind: "read" })}
          >
            Refresh
          </button>
        </div>
        {error !== null && (
          <div class="notice error-notice" role="alert">
            <span>{sparksProblemText(error)}</span>
            <Button disabled={busy} onClick={() => shop.perform({ kind: "read" })}>
              Try again
            </Button>
          </div>
        )}
        {data?.pending && <CurrentPurchase shop={shop} data={data} away={away} />}
        <h2 class="sparks-shop-heading">
          Choose a pack
          {catalog?.sandbox && <span class="sparks-test-label">Staging: test payments only</span>}
        </h2>
        {catalog && !catalog.canPurchaseSparks && !preview && (
          <p class="sparks-eligibility" role="status">
            {eligibilityText(catalog.purchaseBlockReason)}
          </p>
        )}
        {packs.length > 0 ? (
          <ul class="sparks-packs">
            {packs.map((pack) => {
              const amount = usDigits.format(pack.sparksAmount);
              const price = formatPackPrice(pack);
              return (
                <li key={pack.packId} class="sparks-pack">
                  <span class="sparks-pack-glyph">
                    <SparksGlyph size={36} />
                  </span>
                  <span class="sparks-pack-name">{pack.displayName}</span>
                  <span class="sparks-pack-amount">
                    {amount} {pack.sparksAmount === 1 ? "Spark" : "Sparks"}
                  </span>
                  <span class="sparks-pack-price">{price}</span>
                  <Button
                    tone="primary"
                    aria-label={`Buy ${amount} Sparks for ${price}`}
                    disabled={!canBuy}
                    onClick={() => shop.perform({ kind: "buy", packId: pack.packId })}
                  >
                    Buy
                  </Button>
                </li>
              );
            })}
          </ul>
        ) : (
          <p class="sparks-empty" role="status">
            {busy ? "Loading Sparks…" : "Sparks packs aren’t available right now."}
          </p>
        )}
        {preview && <p class="sparks-payment-note">Design preview. Purchasing is disabled.</p>}
      </>
    );
  }

  return (
    <section class="page sparks-page" data-page="sparks" aria-labelledby="sparks-title">
      {returnTo && (
        <nav class="store-path" aria-label="Breadcrumb">
          <button type="button" class="text-link" aria-label={`Back to ${returnTo.name}`} onClick={returnTo.onReturn}>
            <ChevronLeft size={14} aria-hidden="true" />
            {returnTo.name}
          </button>
        </nav>
      )}
      <header class="sparks-hero">
        <div>
          <p class="sparks-kicker">Vantor’s virtual currency</p>
          <h1 id="sparks-title">Sparks</h1>
          <p class="sparks-lead">
            Buy Sparks once and spend them on items in games across Vantor. Your balance follows your account on every
            device.
          </p>
        </div>
        <span class="sparks-hero-art">
          <SparksGlyph size={120} />
        </span>
      </header>
      {body}
      <SparksExplainer onWebsite={onWebsite} />
    </section>
  );
}

const questions: [string, ComponentChildren[]][] = [
  [
    "What are Sparks?",
    [
      "Sparks are the virtual currency of Vantor Games. Spend them on eligible digital items in games that support Sparks.",
    ],
  ],
  [
    "Where are my Sparks?",
    [
      "Sparks are stored with the Vantor account you used to buy them. Your balance shows on this page and in the Vantor Games app, and it updates after delivery.",
    ],
  ],
  [
    "Do Sparks expire?",
    [
      "Purchased Sparks don’t expire and aren’t reduced by inactivity fees. See the ",
      ["Terms", "terms"],
      " for other circumstances that affect your license.",
    ],
  ],
  [
    "Who can buy Sparks?",
    [
      "Buying Sparks is available to adults aged 18 or older. You’ll be asked for your birthday before your first purchase.",
    ],
  ],
  [
    "Are Sparks crypto?",
    ["No. Sparks are a virtual currency for use on Vantor. They aren’t a cryptocurrency or a token."],
  ],
  ["Can I get a refund?", ["See the ", ["refund policy", "refunds"], " for what can be refunded and how to ask."]],
];

export function SparksExplainer({ onWebsite }: { onWebsite: (destination: string) => void }) {
  return (
    <section class="sparks-explainer" aria-labelledby="sparks-explainer-title">
      <h2 id="sparks-explainer-title">How Sparks work</h2>
      <ol class="sparks-steps">
        <li>
          <span class="sparks-mark-tile" aria-hidden="true">
            <SparksGlyph size={40} />
          </span>
          <strong>Get Sparks</strong>
          <span>Buy a pack with secure payment. Sparks land in your Vantor account.</span>
        </li>
        <li>
          <Halftone name="library" />
          <strong>Spend them in games</strong>
          <span>Unlock passes, items, and upgrades in games that support Sparks.</span>
        </li>
        <li>
          <Halftone name="passport" />
          <strong>Keep them everywhere</strong>
          <span>Your balance follows your Vantor account across web, mobile, and desktop.</span>
        </li>
      </ol>
      <h3>Questions</h3>
      {questions.map(([question, answer]) => (
        <details key={question} class="sparks-faq">
          <summary>
            {question}
            <span class="sparks-faq-marker" aria-hidden="true" />
          </summary>
          <p>
            {answer.map((part) =>
              Array.isArray(part) ? (
                <WebsiteButton plain key={part[1]} className="sparks-faq-link" onPress={() => onWebsite(part[1])}>
                  {part[0]}
                </WebsiteButton>
              ) : (
                part
              ),
            )}
          </p>
        </details>
      ))}
    </section>
  );
}
