// Sparks, buying games and items, the in-game checkout prompt, and the
// player's receipts and refunds.

import type { Command, CommandNames } from "../../native/command";
import type { GameCheckoutSnapshot, PlayerReply } from "../../native/types";

type PlayerAction = { playerId: string; action: Record<string, unknown> };

export type PurchasesAction = { kind: "page"; cursor: string | null } | { kind: "refund"; commandId: string };

export interface PurchaseCommands {
  desktop_sparks: Command<PlayerAction, PlayerReply>;
  desktop_item_purchase: Command<PlayerAction, PlayerReply>;
  desktop_game_purchase: Command<PlayerAction & { gameId: string }, PlayerReply>;
  desktop_game_checkout: Command<PlayerAction, GameCheckoutSnapshot>;
  desktop_bundle_price: Command<{ playerId: string; gameId: string; key: string }, PlayerReply>;
  desktop_owned_items: Command<{ playerId: string; gameId: string }, PlayerReply>;
  /** The reply's kind follows the action's: a page of receipts, or a purchase's refunds. */
  desktop_purchases: Command<{ playerId: string; action: PurchasesAction }, PlayerReply>;
}

export const purchaseCommandNames: CommandNames<PurchaseCommands> = {
  desktop_sparks: true,
  desktop_item_purchase: true,
  desktop_game_purchase: true,
  desktop_game_checkout: true,
  desktop_bundle_price: true,
  desktop_owned_items: true,
  desktop_purchases: true,
};
