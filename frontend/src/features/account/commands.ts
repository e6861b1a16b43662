// Signing in and out, and the signed-in account's own pages.

import type { Command, CommandNames, NoArgs } from "../../native/command";
import type { MaskedSecret } from "../../native/masked-secret";
import type { PlayerReply } from "../../native/types";

type Credentials = { email: string; password: MaskedSecret };
type PlayerAction = { playerId: string; action: Record<string, unknown> };

export interface AccountCommands {
  desktop_sign_in: Command<{ provider: string }, unknown>;
  desktop_password_sign_in: Command<Credentials, unknown>;
  desktop_sign_up: Command<Credentials, "confirm_email" | "signed_in">;
  desktop_reset_password: Command<{ email: string }, unknown>;
  desktop_cancel_sign_in: Command<NoArgs, unknown>;
  desktop_sign_out: Command<NoArgs, unknown>;
  desktop_sign_out_everywhere: Command<NoArgs, unknown>;
  /** The reply names its player by userId, which the client checks. */
  desktop_onboarding: Command<PlayerAction, unknown>;
  desktop_settings: Command<PlayerAction, PlayerReply>;
  desktop_referrals: Command<PlayerAction, PlayerReply>;
}

export const accountCommandNames: CommandNames<AccountCommands> = {
  desktop_sign_in: true,
  desktop_password_sign_in: true,
  desktop_sign_up: true,
  desktop_reset_password: true,
  desktop_cancel_sign_in: true,
  desktop_sign_out: true,
  desktop_sign_out_everywhere: true,
  desktop_onboarding: true,
  desktop_settings: true,
  desktop_referrals: true,
};
