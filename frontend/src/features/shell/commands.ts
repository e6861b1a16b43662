// The main window's own commands: the connection to the desktop program,
// quitting, deep links, the window's theme and full screen, the website, the
// program's updates, and the analytics and error reports that any page sends.

import type { ChannelArg, Command, CommandNames, NoArgs } from "../../native/command";
import type { AppUpdate, ConnectionStatus } from "../../native/types";

export interface ShellCommands {
  /** Opens the status channel; resolves once the program took it. */
  desktop_connect: Command<{ onStatus: ChannelArg<ConnectionStatus> }, unknown>;
  desktop_quit: Command<NoArgs, unknown>;
  desktop_quit_shown: Command<NoArgs, unknown>;
  /** The pending deep link, read with readLink: it comes from outside the program. */
  desktop_take_link: Command<NoArgs, unknown>;
  /** A null theme follows the system's. */
  desktop_set_theme: Command<{ theme: "light" | "dark" | null; background: string }, unknown>;
  desktop_toggle_fullscreen: Command<NoArgs, unknown>;
  desktop_open_website: Command<{ destination: string | Record<string, unknown> }, unknown>;
  /** "files": which of the page's own files the program lacks, and how it was installed (read by src/ui/damaged-files.ts). */
  desktop_update: Command<
    { action: "status" | "restart" | "retry" } | { action: "files"; paths: string[] },
    AppUpdate | null
  >;
  desktop_analytics: Command<{ event: string; properties: Record<string, unknown> }, unknown>;
  /** Hands one crash-report envelope to the program, which sends it on. */
  desktop_report_error: Command<{ envelope: string }, unknown>;
}

export const shellCommandNames: CommandNames<ShellCommands> = {
  desktop_connect: true,
  desktop_quit: true,
  desktop_quit_shown: true,
  desktop_take_link: true,
  desktop_set_theme: true,
  desktop_toggle_fullscreen: true,
  desktop_open_website: true,
  desktop_update: true,
  desktop_analytics: true,
  desktop_report_error: true,
};
