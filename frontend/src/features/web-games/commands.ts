// Web games, which play in windows of their own.

import type { Command, CommandNames, UntypedCommand } from "../../native/command";

export interface WebGameCommands {
  desktop_play_web_game: Command<{ playerId: string; gameId: string }, unknown>;
  desktop_stop_web_game: Command<{ playerId: string; gameId: string; windowId: string }, unknown>;
  /** Allowed to the published web games' windows only, never to this frontend's pages. */
  desktop_web_game_window: UntypedCommand;
}

export const webGameCommandNames: CommandNames<WebGameCommands> = {
  desktop_play_web_game: true,
  desktop_stop_web_game: true,
  desktop_web_game_window: true,
};
