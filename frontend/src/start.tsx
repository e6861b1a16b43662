// Start-up of the main window's page: the client, error reports, drag
// regions, the one press per double-click, a dialog heading's focus ring
// at the keyboard, and the window's recovery boundary around the shell.

import { render, type ComponentChildren } from "preact";
import { createDesktopClient, type DesktopClient } from "./client/desktop-client";
import { doubleClickTime, installDragRegions } from "./native/bridge";
import { setUpErrorReports } from "./reports/reporting";
import { RecoveryBoundary } from "./reports/recovery";
import { watchKeyboardFocus } from "./ui/keyboard-focus";
import { defaultDoubleClickMs, installPressGuard } from "./ui/press";

export function startFrontend(
  root: HTMLElement | null,
  shell: (client: DesktopClient) => ComponentChildren = () => null,
): DesktopClient {
  const client = createDesktopClient();
  setUpErrorReports(client);
  installDragRegions();
  installPressGuard(document, doubleClickTime(defaultDoubleClickMs));
  watchKeyboardFocus(document);
  if (root) {
    render(
      <RecoveryBoundary
        resetKey={null}
        onQuit={() => void client.quit().catch(() => {})}
        onError={() => client.analytics("error_shown", { area: "app", code: "window_failed", recoverable: true })}
      >
        {shell(client)}
      </RecoveryBoundary>,
      root,
    );
  }
  return client;
}
