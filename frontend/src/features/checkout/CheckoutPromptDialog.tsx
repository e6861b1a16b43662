// A running game's request to buy items with Sparks: confirm, cancel, check
// its status, or get Sparks first.

import { useEffect, useRef, useState } from "preact/hooks";
import type { ComponentChildren } from "preact";
import type { CheckoutPrompt } from "../../native/types";
import { Button } from "../../ui/primitives";
import { SparksGlyph, Wordmark } from "../shell/glyphs";
import { purchaseMessages, sparksAmount } from "../shop/offers";
import { SocialDialog } from "../social/SocialDialog";
import "../shop/shop.css";
import {
  checkoutAction,
  checkoutProblemText,
  useArmedClickGuard,
  type CheckoutActionKind,
  type CheckoutPromptClient,
} from "./prompt";
import { useResetEffect } from "../../ui/reset-effect";

export const statusPollMs = 2000;
export const statusPollLimit = 12;

interface LastError {
  promptId: string;
  version: number;
  problem: string;
}

export function CheckoutPromptDialog({
  client,
  prompt,
  spending,
  onSparks,
  embedded = false,
}: {
  client: CheckoutPromptClient;
  prompt: CheckoutPrompt;
  spending: string;
  /** Gets Sparks; in the main window only after the prompt was cancelled or dismissed. */
  onSparks: () => void;
  embedded?: boolean;
}) {
  const [busy, setBusy] = useState(false);
  const [lastError, setLastError] = useState<LastError | null>(null);
  const [slow, setSlow] = useState(false);
  const inFlight = useRef(false);
  const shown = useRef(true);
  const current = useRef(prompt);
  current.current = prompt;
  const { armed, guard } = useArmedClickGuard();
  useEffect(
    () => () => {
      shown.current = false;
    },
    [],
  );

  const run = async (kind: CheckoutActionKind): Promise<boolean> => {
    if (inFlight.current) return false;
    const asked = current.current;
    inFlight.current = true;
    setBusy(true);
    setLastError(null);
    try {
      await client.gameCheckout(asked.playerId, checkoutAction(kind, asked));
      return true;
    } catch (failure) {
      if (shown.current) {
        setLastError({
          promptId: asked.id,
          version: asked.version,
          problem: typeof failure === "string" ? failure : "unavailable",
        });
      }
      return false;
    } finally {
      inFlight.current = false;
      if (shown.current) setBusy(false);
    }
  };
  const latestRun = useRef(run);
  latestRun.current = run;

  // A pending purchase's status is checked every 2 s, 12 times at most.
  const pendingRequest = prompt.state === "pending" ? prompt.requestId : null;
  useResetEffect(() => {
    if (pendingRequest === null) return;
    setSlow(false);
    let checks = 0;
    const timer = setInterval(() => {
      if (checks >= statusPollLimit) {
        clearInterval(timer);
        setSlow(true);
        return;
      }
      if (inFlight.current) return;
      checks += 1;
      void latestRun.current("check");
    }, statusPollMs);
    return () => clearInterval(timer);
  }, [pendingRequest]);

  const dismiss = () => void run("dismiss");
  const getSparks = (awaiting: boolean) => {
    if (embedded) {
      onSparks();
      return;
    }
    void run(awaiting ? "cancel" : "dismiss").then((ok) => ok && onSparks());
  };

  const mine = lastError !== null && lastError.promptId === prompt.id && lastError.version === prompt.version;
  const problem = mine ? lastError.problem : prompt.problem;
  const allowed = spending === "allowed";
  const awaiting = prompt.state === "awaiting_approval" && !prompt.decided;
  const decidedUnconfirmed = prompt.state === "awaiting_approval" && prompt.decided;
  const blocked = !allowed || problem === "forbidden" || problem === "expired" || problem === "changed";
  const balance = prompt.balance;
  const short = awaiting && balance !== null && balance < prompt.totalSparks;
  const lines = prompt.lines;
  const single = lines.length === 1 && lines[0]!.quantity === 1;
  const title = lines.length === 1 ? lines[0]!.name : prompt.gameName;
  const insufficient = prompt.state === "rejected" && prompt.errorCode === "insufficient_funds";

  const notice = problem ? <ProblemNotice problem={problem} /> : null;
  const errorTitle = mine ? (
    <p class="notice error-notice" role="alert">
      <strong>{checkoutProblemText(lastError.problem).title}</strong>
    </p>
  ) : null;

  let body: ComponentChildren;
  let actions: ComponentChildren;
  if (awaiting) {
    const buy = guard("buy", () => void run("confirm"));
    const sparks = guard("sparks", () => getSparks(true));
    body = (
      <>
        <p>Confirm your purchase in Vantor. Nothing is charged until you confirm.</p>
        {!single && (
          <ul class="bundle-lines" aria-label="In this purchase">
            {lines.map((line, index) => (
              <li key={index}>
                <span>
                  {line.name} × {line.quantity}
                </span>
                <span>{sparksAmount(line.lineSparks)}</span>
              </li>
            ))}
          </ul>
        )}
        <dl class="rail-facts">
          <dt>Price</dt>
          <dd>{sparksAmount(prompt.totalSparks)}</dd>
          {balance !== null && (
            <>
              <dt>Your balance</dt>
              <dd>{sparksAmount(balance)}</dd>
              {!short && (
                <>
                  <dt>After purchase</dt>
                  <dd>{sparksAmount(balance - prompt.totalSparks)}</dd>
                </>
              )}
            </>
          )}
        </dl>
        {short && <p role="status">You don’t have enough Sparks for this purchase.</p>}
        {!allowed && !problem && (
          <div class="sparks-eligibility" role="status">
            <strong>Purchases are unavailable</strong>
            <span>Buying items requires an account for someone 18 or older.</span>
          </div>
        )}
        {notice}
      </>
    );
    actions = (
      <>
        <Button tone="quiet" disabled={busy} onClick={() => void run("cancel")}>
          Cancel
        </Button>
        {short && allowed ? (
          <Button tone="primary" disabled={busy || !armed} {...sparks}>
            Get Sparks
          </Button>
        ) : (
          <Button tone="primary" busy={busy} disabled={blocked || short || !armed} {...buy}>
            {busy ? "Buying…" : "Confirm purchase"}
          </Button>
        )}
      </>
    );
  } else if (decidedUnconfirmed || prompt.state === "pending" || prompt.state === "manual_review") {
    const line = decidedUnconfirmed
      ? "We couldn’t confirm this purchase. Check its status before buying again."
      : prompt.state === "manual_review"
        ? "Your purchase is being reviewed. Don’t buy again."
        : slow
          ? "This is taking longer than usual. Your purchase is saved. Check its status without buying again."
          : "Confirming your purchase. Don’t buy again.";
    body = (
      <>
        <p role="status">{line}</p>
        {notice}
      </>
    );
    actions = (
      <>
        <Button tone="quiet" disabled={busy} onClick={dismiss}>
          Close
        </Button>
        <Button busy={busy} onClick={() => void run("check")}>
          {busy ? "Checking…" : "Check purchase status"}
        </Button>
      </>
    );
  } else if (prompt.state === "purchased") {
    body = (
      <>
        <h3>Purchase complete</h3>
        <p>The game will receive your items.</p>
        {errorTitle}
      </>
    );
    actions = (
      <Button tone="primary" disabled={busy} onClick={dismiss}>
        Done
      </Button>
    );
  } else {
    const heading = insufficient
      ? "Not enough Sparks"
      : prompt.state === "rejected"
        ? "Purchase couldn’t be completed"
        : prompt.state === "declined"
          ? "Purchase cancelled"
          : purchaseMessages.offerEnded;
    const sparks = guard("sparks", () => getSparks(false));
    body = (
      <>
        <h3>{heading}</h3>
        {prompt.state === "expired" && <p>{purchaseMessages.nothingCharged}</p>}
        {insufficient && <p>You don’t have enough Sparks for this purchase.</p>}
        {errorTitle}
      </>
    );
    actions = (
      <>
        <Button tone={insufficient ? "quiet" : "primary"} disabled={busy} onClick={dismiss}>
          Done
        </Button>
        {insufficient && allowed && (
          <Button tone="primary" disabled={busy || !armed} {...sparks}>
            Get Sparks
          </Button>
        )}
      </>
    );
  }

  return (
    <SocialDialog
      title={title}
      onClose={dismiss}
      className="item-detail"
      busy={busy}
      embedded={embedded}
      brand={embedded ? <Wordmark /> : undefined}
    >
      {lines.length === 1 && <p class="item-detail-game">{prompt.gameName}</p>}
      {single && (
        <p class="item-offer-line item-price">
          <SparksGlyph size={13} /> {sparksAmount(lines[0]!.unitSparks)}
        </p>
      )}
      {body}
      <div class="dialog-actions">{actions}</div>
    </SocialDialog>
  );
}

function ProblemNotice({ problem }: { problem: string }) {
  const { title, body } = checkoutProblemText(problem);
  const content = (
    <>
      <strong>{title}</strong>
      {body && <span>{body}</span>}
    </>
  );
  return problem === "forbidden" ? (
    <div class="sparks-eligibility" role="status">
      {content}
    </div>
  ) : (
    <div class="notice error-notice" role="alert">
      {content}
    </div>
  );
}
