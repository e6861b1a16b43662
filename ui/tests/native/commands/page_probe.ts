// The frontend's own client and error reading, bundled for the command
// tests: they run in the test's page over the real bridge.
import { DesktopClient } from "../../../../frontend/src/client/desktop-client";
import { normalizeNativeError } from "../../../../frontend/src/errors/native-error";

declare global {
  interface Window {
    probe: unknown;
  }
}

window.probe = { DesktopClient, normalizeNativeError };
