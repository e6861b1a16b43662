// Installing, downloading, playing and managing the games of the library.

import type { Command, CommandNames } from "../../native/command";
import type { DownloadAction } from "../../native/types";

export interface LibraryCommands {
  desktop_install: Command<{ gameId: string; title: string; artwork: string | null }, unknown>;
  desktop_download: Command<{ gameId: string; action: DownloadAction }, unknown>;
  desktop_manage_library: Command<{ action: Record<string, unknown> }, unknown>;
}

export const libraryCommandNames: CommandNames<LibraryCommands> = {
  desktop_install: true,
  desktop_download: true,
  desktop_manage_library: true,
};
