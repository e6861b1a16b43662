// Friends, parties, messages and the inbox: one command of many actions.

import type { Command, CommandNames } from "../../native/command";

export interface SocialCommands {
  desktop_social: Command<{ playerId: string; action: Record<string, unknown> }, unknown>;
}

export const socialCommandNames: CommandNames<SocialCommands> = {
  desktop_social: true,
};
