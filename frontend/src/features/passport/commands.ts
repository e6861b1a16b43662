// The player's passport and the artwork of its stamps.

import type { Command, CommandNames } from "../../native/command";
import type { PlayerReply } from "../../native/types";

export interface PassportCommands {
  desktop_passport: Command<{ playerId: string; cursor: string | null }, PlayerReply>;
  /** Resolves with the image source of a stamp's artwork. */
  desktop_passport_artwork: Command<{ url: string; digest: string }, string>;
}

export const passportCommandNames: CommandNames<PassportCommands> = {
  desktop_passport: true,
  desktop_passport_artwork: true,
};
