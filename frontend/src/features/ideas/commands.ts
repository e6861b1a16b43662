// Game ideas: the list, one idea, the idea board, and remixing a game.

import type { Command, CommandNames } from "../../native/command";
import type { PlayerReply } from "../../native/types";

type PlayerAction = { playerId: string; action: Record<string, unknown> };

export interface IdeaCommands {
  desktop_ideas: Command<{ query: Record<string, unknown> }, unknown>;
  desktop_idea: Command<PlayerAction & { ideaId: string }, PlayerReply>;
  desktop_idea_board: Command<PlayerAction, PlayerReply>;
  desktop_remix: Command<{ playerId: string; gameId: string }, unknown>;
}

export const ideaCommandNames: CommandNames<IdeaCommands> = {
  desktop_ideas: true,
  desktop_idea: true,
  desktop_idea_board: true,
  desktop_remix: true,
};
