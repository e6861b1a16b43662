// The main window's copy of a running game's purchase prompt, for the
// signed-in player's own prompt only.

import type { GameCheckoutSnapshot } from "../../native/types";
import { lazyView } from "../../ui/lazy";
import type { CheckoutPromptClient } from "./prompt";

// The dialog comes with the first prompt.
const CheckoutPromptDialog = lazyView(
  () => import("./CheckoutPromptDialog").then((dialog) => dialog.CheckoutPromptDialog),
  { dialog: true },
);

export function GameCheckoutPrompt({
  client,
  connected,
  player,
  checkout,
  spending,
  onSparks,
}: {
  client: CheckoutPromptClient;
  connected: boolean;
  player: string | null;
  checkout: GameCheckoutSnapshot | null | undefined;
  spending: string;
  onSparks: () => void;
}) {
  const prompt = checkout?.prompt ?? null;
  if (!connected || player === null || prompt === null || prompt.playerId !== player) return null;
  return (
    <CheckoutPromptDialog key={prompt.id} client={client} prompt={prompt} spending={spending} onSparks={onSparks} />
  );
}

/** What the purchase flows are told about spending: "allowed", or why not. */
export function spendingState(
  catalog: { canPurchaseSparks?: boolean; purchaseBlockReason?: string | null } | null | undefined,
): string {
  if (catalog && catalog.canPurchaseSparks === false && catalog.purchaseBlockReason) return catalog.purchaseBlockReason;
  return "allowed";
}
