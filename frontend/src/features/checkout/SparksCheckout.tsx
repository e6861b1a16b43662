// The "Secure payment" window: the frame over which the desktop program shows
// the hosted payment page of a Sparks or game order, with the browser as the
// way out when it cannot show here.

import { useEffect, useRef, useState } from "preact/hooks";
import { ArrowUpRight, Lock, X } from "lucide-preact";
import type { Snapshot } from "../../client/snapshot";
import type { OpenCheckout } from "../../native/types";
import { Button, useModalDialog } from "../../ui/primitives";
import "./checkout.css";

export interface CheckoutClient {
  onCheckoutChanged(listener: (checkout: OpenCheckout | null) => void): Promise<() => void>;
  mountCheckout(id: number): Promise<void>;
  closeCheckout(id: number): Promise<void>;
  openCheckoutInBrowser(id: number): Promise<void>;
}

const browserFailure = "Could not open your browser. Please try again.";
const closeFailure = "Could not close payment. Please try again.";

/** A checkout counts only for the signed-in, connected account it was opened for. */
export function checkoutCounts(checkout: OpenCheckout, snapshot: Pick<Snapshot, "connection" | "account">): boolean {
  const { account } = snapshot;
  return (
    snapshot.connection === "connected" &&
    account.status === "signed_in" &&
    account.player?.userId === checkout.playerId &&
    account.revision === checkout.accountRevision
  );
}

export function SparksCheckout({
  client,
  snapshot,
  onClosed,
}: {
  client: CheckoutClient;
  snapshot: Pick<Snapshot, "connection" | "account">;
  onClosed: (last: OpenCheckout) => void;
}) {
  const [record, setRecord] = useState<OpenCheckout | null>(null);
  const latest = useRef({ onClosed, last: null as OpenCheckout | null });
  latest.current.onClosed = onClosed;

  useEffect(() => {
    let stop: (() => void) | null = null;
    let gone = false;
    client
      .onCheckoutChanged((next) => {
        if (gone) return;
        const last = latest.current.last;
        latest.current.last = next;
        if (next === null && last !== null) latest.current.onClosed(last);
        setRecord(next);
      })
      .then(
        (unlisten) => (gone ? unlisten() : (stop = unlisten)),
        () => {},
      );
    return () => {
      gone = true;
      stop?.();
    };
  }, [client]);

  const counts = record !== null && checkoutCounts(record, snapshot);
  useEffect(() => {
    if (record !== null && !counts) client.closeCheckout(record.id).catch(() => {});
  }, [record?.id, counts]);

  if (record === null || !counts) return null;
  return <PaymentWindow key={record.id} client={client} record={record} />;
}

function PaymentWindow({ client, record }: { client: CheckoutClient; record: OpenCheckout }) {
  const [fallback, setFallback] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const shown = useRef(true);
  useEffect(() => {
    shown.current = true;
    client.mountCheckout(record.id).catch(() => shown.current && setFallback(true));
    return () => {
      shown.current = false;
    };
  }, [record.id]);

  const close = () => {
    setError(null);
    client.closeCheckout(record.id).catch(() => shown.current && setError(closeFailure));
  };
  const browser = () => {
    setError(null);
    client.openCheckoutInBrowser(record.id).catch(() => shown.current && setError(browserFailure));
  };
  const dialog = useModalDialog(close);
  const inBrowser = fallback || record.browserRequired;

  return (
    <dialog ref={dialog} class="checkout-modal" aria-labelledby="checkout-title">
      <header class="checkout-header">
        <Lock size={16} aria-hidden="true" />
        <h2 id="checkout-title">Secure payment</h2>
        <button type="button" class="checkout-browser" onClick={browser}>
          Use browser <ArrowUpRight size={14} aria-hidden="true" />
        </button>
        <button type="button" class="icon-button" aria-label="Close payment" onClick={close}>
          <X size={16} aria-hidden="true" />
        </button>
      </header>
      <div class="checkout-body">
        {inBrowser ? (
          <div class="checkout-fallback" role="status">
            <h3>Continue in your browser</h3>
            <p>
              {record.browserRequired
                ? "Your payment provider needs a browser to finish this step."
                : "Secure payment couldn’t open here."}
            </p>
            <Button tone="primary" onClick={browser}>
              Continue payment
            </Button>
            <p class="muted">Your purchase is saved.</p>
          </div>
        ) : (
          <p class="checkout-loading" role="status">
            Opening secure payment…
          </p>
        )}
      </div>
      {error && (
        <p class="checkout-error" role="alert">
          {error}
        </p>
      )}
    </dialog>
  );
}
