// The checkout window: the main window opens, mounts and closes it; the
// purchase window's own page forwards its actions.

import type { Command, CommandNames, NoArgs, UntypedCommand } from "../../native/command";
import type { OpenCheckout } from "../../native/types";

type OpenWindow = { id: number };

export interface CheckoutCommands {
  desktop_checkout_state: Command<NoArgs, OpenCheckout | null>;
  desktop_checkout_mount: Command<OpenWindow, unknown>;
  desktop_checkout_close: Command<OpenWindow, unknown>;
  desktop_checkout_browser: Command<OpenWindow, unknown>;
  /** Allowed to the purchase windows only: their page's one way to the desktop program. */
  desktop_purchase_message: UntypedCommand;
}

export const checkoutCommandNames: CommandNames<CheckoutCommands> = {
  desktop_checkout_state: true,
  desktop_checkout_mount: true,
  desktop_checkout_close: true,
  desktop_checkout_browser: true,
  desktop_purchase_message: true,
};
