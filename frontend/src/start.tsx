// Start-up of the main window's page: the client, error reports, drag
// regions, one press per chain of clicks, and the window's recovery
// boundary around the shell.

import { render, type ComponentChildren } from "preact";
import { createDesktopClient, type DesktopClient } from "./client/desktop-client";
import { installDragRegions } from "./native/bridge";
import { setUpErrorReports } from "./reports/reporting";
import { RecoveryBoundary } from "./reports/recovery";
import { installPressGuard } from "./ui/press";

export function startFrontend(
  root: HTMLElement | null,
  shell: (client: DesktopClient) => ComponentChildren = () => null,
): DesktopClient {
  const client = createDesktopClient();
  setUpErrorReports(client);
  installDragRegions();
  installPressGuard(document);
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
