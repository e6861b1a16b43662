// Mods: one command of many actions.

import type { Command, CommandNames } from "../../native/command";

export interface ModCommands {
  desktop_mod: Command<{ action: Record<string, unknown> }, unknown>;
}

export const modCommandNames: CommandNames<ModCommands> = {
  desktop_mod: true,
};
