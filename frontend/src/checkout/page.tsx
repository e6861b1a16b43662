// The purchase window's page: it shows the game's purchase prompt that the
// desktop program sends, forwards the player's decisions, and sizes its window
// to the dialog.

import { useEffect, useRef, useState } from "preact/hooks";
import { invoke, listen } from "../native/bridge";
import type { GameCheckoutSnapshot } from "../native/types";
import { CheckoutPromptDialog } from "../features/checkout/CheckoutPromptDialog";

export interface PurchaseState {
  kind: string;
  epoch: number;
  checkout: GameCheckoutSnapshot;
  spending: string;
}

type Incoming =
  | { kind: "reply"; id: number; checkout?: GameCheckoutSnapshot | null; problem?: string | null }
  | { kind: "close" }
  | PurchaseState;

export type Outgoing =
  | { kind: "ready" }
  | { kind: "resize"; height: number }
  | { kind: "action"; id: number; epoch: number; action: Record<string, unknown> }
  | { kind: "sparks"; epoch: number };

declare global {
  interface Window {
    vantorCheckoutReceive?: (message: unknown) => void;
  }
}

interface Pending {
  resolve: (checkout: GameCheckoutSnapshot) => void;
  reject: (problem: string) => void;
}

// Action ids and their waiting promises live as long as the page.
const pendingActions = new Map<number, Pending>();
let nextActionId = 0;

function rejectAll(): void {
  for (const pending of pendingActions.values()) pending.reject("unavailable");
  pendingActions.clear();
}

/** Every message goes through the one command that the purchase windows may call. */
export function postPurchaseMessage(message: Outgoing): void {
  invoke("desktop_purchase_message", { message }).catch(() => {
    if (message.kind !== "action") return;
    const pending = pendingActions.get(message.id);
    pendingActions.delete(message.id);
    pending?.reject("unavailable");
  });
}

/** Whether a state message replaces the shown one: a newer epoch, or a revision not below it. */
export function adoptsState(shown: PurchaseState | null, next: PurchaseState): boolean {
  if (!shown || shown.epoch !== next.epoch) return true;
  return !(shown.checkout.revision > next.checkout.revision);
}

/** The wanted window height for the dialog: its scroll height and a margin, whole pixels. */
export function wantedHeight(scrollHeight: number): number {
  return Math.ceil(scrollHeight + 40);
}

export function PurchaseWindowPage() {
  const [state, setState] = useState<PurchaseState | null>(null);
  const shownState = useRef<PurchaseState | null>(null);

  useEffect(() => {
    let gone = false;
    let stop: (() => Promise<void>) | null = null;
    const receive = (raw: unknown) => {
      const message = raw as Incoming | null;
      if (!message || typeof message !== "object") return;
      if (message.kind === "reply") {
        const reply = message as Extract<Incoming, { kind: "reply" }>;
        const pending = pendingActions.get(reply.id);
        if (!pending) return;
        pendingActions.delete(reply.id);
        if (reply.problem || !reply.checkout) pending.reject(reply.problem || "unavailable");
        else pending.resolve(reply.checkout);
        return;
      }
      if (message.kind === "close") {
        rejectAll();
        shownState.current = null;
        setState(null);
        return;
      }
      const next = message as PurchaseState;
      if (!next.checkout || !adoptsState(shownState.current, next)) return;
      shownState.current = next;
      setState(next);
    };
    window.vantorCheckoutReceive = receive;
    listen("purchase-state", (event) => receive(event.payload)).then(
      (unlisten) => {
        if (gone) {
          void unlisten().catch(() => {});
          return;
        }
        stop = unlisten;
        postPurchaseMessage({ kind: "ready" });
      },
      () => {},
    );
    return () => {
      gone = true;
      void stop?.().catch(() => {});
      rejectAll();
      delete window.vantorCheckoutReceive;
    };
  }, []);

  const prompt = state?.checkout.prompt ?? null;
  const promptId = prompt?.id ?? null;

  // The window follows the dialog's height, once per height for each prompt.
  useEffect(() => {
    if (promptId === null) return;
    let sent = 0;
    const measure = () => {
      const dialog = document.querySelector<HTMLElement>(".checkout-overlay .item-detail");
      if (!dialog) return;
      const height = wantedHeight(dialog.scrollHeight);
      if (height === sent) return;
      sent = height;
      postPurchaseMessage({ kind: "resize", height });
    };
    measure();
    let live = true;
    void document.fonts?.ready.then(() => live && measure());
    const dialog = document.querySelector(".checkout-overlay .item-detail");
    const observer = typeof ResizeObserver === "function" ? new ResizeObserver(measure) : null;
    if (dialog) observer?.observe(dialog);
    return () => {
      live = false;
      observer?.disconnect();
    };
  }, [promptId]);

  if (!state || !prompt) return null;
  const epoch = state.epoch;
  const client = {
    gameCheckout: (_player: string, action: Record<string, unknown>) =>
      new Promise<GameCheckoutSnapshot>((resolve, reject) => {
        const id = ++nextActionId;
        pendingActions.set(id, { resolve, reject });
        postPurchaseMessage({ kind: "action", id, epoch, action });
      }),
  };
  return (
    <CheckoutPromptDialog
      key={`${epoch}:${prompt.id}`}
      client={client}
      prompt={prompt}
      spending={state.spending}
      embedded
      onSparks={() => postPurchaseMessage({ kind: "sparks", epoch })}
    />
  );
}
