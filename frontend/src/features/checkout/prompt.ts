// The words and rules of a game's purchase prompt, shared by the purchase
// window's page and the main window's dialog.

import { useEffect, useRef, useState } from "preact/hooks";
import type { CheckoutPrompt } from "../../native/types";
import { purchaseMessages } from "../shop/offers";

export type CheckoutActionKind = "confirm" | "check" | "dismiss" | "cancel";

export interface CheckoutPromptClient {
  gameCheckout(playerId: string, action: Record<string, unknown>): Promise<unknown>;
}

export function checkoutProblemText(problem: string): { title: string; body: string | null } {
  switch (problem) {
    case "expired":
      return { title: "This checkout has expired", body: "Request a new quote in the game." };
    case "changed":
      return { title: "The price changed", body: purchaseMessages.offerChanged };
    case "storage_unavailable":
      return { title: "Your decision could not be saved", body: "No decision was sent." };
    case "forbidden":
      return { title: "Purchases are unavailable", body: "Buying items requires an account for someone 18 or older." };
    case "sign_in_required":
      return { title: "Sign in to Vantor to buy this.", body: null };
    case "rate_limited":
      return { title: "Too many tries. Wait a moment and try again.", body: null };
    default:
      return { title: "Couldn’t reach Vantor. Try again.", body: null };
  }
}

export function checkoutAction(kind: CheckoutActionKind, prompt: Pick<CheckoutPrompt, "id" | "version">) {
  return kind === "confirm" ? { kind, promptId: prompt.id, version: prompt.version } : { kind, promptId: prompt.id };
}

export const armDelayMs = 700;

/**
 * Keeps a press meant for another window from acting here: buttons act only
 * once the window has had focus for a moment, and only for a press that began
 * while armed on that same button.
 */
export function useArmedClickGuard() {
  const [armed, setArmed] = useState(false);
  const pressed = useRef<string | null>(null);
  const armedNow = useRef(false);
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | null = null;
    const set = (value: boolean) => {
      if (armedNow.current !== value) pressed.current = null;
      armedNow.current = value;
      setArmed(value);
    };
    const focus = () => {
      if (timer !== null) clearTimeout(timer);
      timer = setTimeout(() => set(true), armDelayMs);
    };
    const blur = () => {
      if (timer !== null) clearTimeout(timer);
      timer = null;
      set(false);
    };
    if (document.hasFocus()) focus();
    window.addEventListener("focus", focus);
    window.addEventListener("blur", blur);
    return () => {
      if (timer !== null) clearTimeout(timer);
      window.removeEventListener("focus", focus);
      window.removeEventListener("blur", blur);
    };
  }, []);
  /** The handlers of one guarded button. */
  const guard = (key: string, act: () => void) => ({
    onPointerDown: () => {
      pressed.current = armedNow.current ? key : null;
    },
    onKeyDown: (event: KeyboardEvent) => {
      if ((event.key === "Enter" || event.key === " ") && !event.repeat) {
        pressed.current = armedNow.current ? key : null;
      }
    },
    onClick: () => {
      const ok = armedNow.current && pressed.current === key;
      pressed.current = null;
      if (ok) act();
    },
  });
  return { armed, guard };
}
