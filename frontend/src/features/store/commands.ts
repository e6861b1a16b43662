// The catalog and the pages of games: shelves, details, comments, updates,
// the front page and discovery, and the artwork they show.

import type { Command, CommandNames } from "../../native/command";
import type { CatalogPage, PlayerReply } from "../../native/types";

/** The signed-in player, or null to read as nobody. */
type Reader = { playerId: string | null };
type PlayerAction = { playerId: string; action: Record<string, unknown> };

export interface StoreCommands {
  desktop_catalog: Command<{ cursor: string | null; shelf?: string }, CatalogPage>;
  /** Resolves with the image source of an artwork path. */
  desktop_artwork: Command<{ path: string }, string>;
  desktop_store_items: Command<{ cursor: string | null; game: string | null } & Reader, unknown>;
  desktop_game_detail: Command<{ game: string } & Reader, unknown>;
  desktop_game_comments: Command<{ game: string; query: Record<string, unknown> } & Reader, unknown>;
  desktop_game_updates: Command<{ game: string; cursor: string | null } & Reader, unknown>;
  /** Resolves with the address of the game's page. */
  desktop_game_link: Command<{ game: string }, string>;
  desktop_game_page: Command<PlayerAction & { gameId: string }, PlayerReply>;
  desktop_saved_games: Command<{ playerId: string }, PlayerReply>;
  desktop_front_page: Command<Reader, unknown>;
  desktop_store_events: Command<Reader & { events: unknown[] }, unknown>;
  desktop_discovery: Command<PlayerAction, PlayerReply>;
}

export const storeCommandNames: CommandNames<StoreCommands> = {
  desktop_catalog: true,
  desktop_artwork: true,
  desktop_store_items: true,
  desktop_game_detail: true,
  desktop_game_comments: true,
  desktop_game_updates: true,
  desktop_game_link: true,
  desktop_game_page: true,
  desktop_saved_games: true,
  desktop_front_page: true,
  desktop_store_events: true,
  desktop_discovery: true,
};
