// The web-view framework's own operations that the bridge module invokes:
// events, the program's identity and the page's window. The desktop program
// allows them per window beside its desktop_ commands.

import type { Command, CommandNames, NoArgs } from "./command";

export type ListenTarget = { kind: "any" } | { kind: "window"; label: string };

type OwnWindow = { label: string };

export interface FrameworkCommands {
  /** Resolves with the listener's identifier. */
  "event:listen": Command<{ event: string; target: ListenTarget; handler: number }, number>;
  "event:unlisten": Command<{ event: string; id: number }, unknown>;
  "app:name": Command<NoArgs, string>;
  "app:version": Command<NoArgs, string>;
  "app:identifier": Command<NoArgs, string>;
  "window:is_fullscreen": Command<OwnWindow, boolean>;
  "window:is_maximized": Command<OwnWindow, boolean>;
  "window:minimize": Command<OwnWindow, void>;
  "window:toggle_maximize": Command<OwnWindow, void>;
  "window:close": Command<OwnWindow, void>;
  "window:start_dragging": Command<OwnWindow, void>;
  "window:drag_toggle_maximize": Command<OwnWindow, void>;
}

export const frameworkCommandNames: CommandNames<FrameworkCommands> = {
  "event:listen": true,
  "event:unlisten": true,
  "app:name": true,
  "app:version": true,
  "app:identifier": true,
  "window:is_fullscreen": true,
  "window:is_maximized": true,
  "window:minimize": true,
  "window:toggle_maximize": true,
  "window:close": true,
  "window:start_dragging": true,
  "window:drag_toggle_maximize": true,
};
