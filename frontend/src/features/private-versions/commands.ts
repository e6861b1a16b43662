// Private test versions of games, opened from a private_test deep link.

import type { Command, CommandNames } from "../../native/command";
import type { DownloadAction, PlayerReply } from "../../native/types";

type Request = { requestId: number; playerId: string };

export interface PrivateVersionCommands {
  desktop_private_join: Command<Request, PlayerReply>;
  desktop_private_install: Command<Request, unknown>;
  desktop_private_download: Command<
    { playerId: string; gameId: string; releaseId: string; action: DownloadAction },
    unknown
  >;
  desktop_private_close: Command<{ requestId: number }, unknown>;
}

export const privateVersionCommandNames: CommandNames<PrivateVersionCommands> = {
  desktop_private_join: true,
  desktop_private_install: true,
  desktop_private_download: true,
  desktop_private_close: true,
};
