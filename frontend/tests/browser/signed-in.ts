// The fake desktop program of the social harness pages: signed in as Ada,
// answering what the shell asks on start-up.
import type { LibrarySnapshot, SocialSnapshot } from "../../src/native/types";
import { FakeChannel, FakeNative } from "../support/fake-native";

export interface SignedIn {
  fake: FakeNative;
  /** Sends the social snapshot of the moment over the status channel. */
  sendSocial(): void;
  /** Sends a status (a loss of the connection) over the status channel. */
  sendStatus(message: unknown): void;
}

/** `social` is read on each send, so a page can replace its snapshot and send it again. */
export function signedInFake(
  account: unknown,
  library: LibrarySnapshot,
  social: () => SocialSnapshot,
  { notifications, profileVersion }: { notifications: boolean; profileVersion: number },
): SignedIn {
  const fake = new FakeNative("main");
  let status: FakeChannel | null = null;
  fake
    .handle("desktop_connect", (args) => {
      status = args.onStatus as FakeChannel;
      status.send({ state: "connected", account, library });
      status.send({ state: "social", social: social() });
      return null;
    })
    .reply("desktop_report_error", null)
    .reply("desktop_set_theme", null)
    .reply("desktop_update", null)
    .reply("desktop_take_link", null)
    .reply("desktop_quit_shown", null)
    .reply("desktop_analytics", null)
    .reply("desktop_manage_library", null)
    .reply("desktop_sparks", { playerId: "u1", balance: { amount: 1200, revision: 1 } })
    .reply("desktop_catalog", { items: [], nextCursor: null })
    .reply("desktop_preferences", { openAtLogin: false, notifications })
    .reply("desktop_onboarding", {
      userId: "u1",
      ageBand: "adult",
      profile: { handle: "ada", displayName: "Ada", version: profileVersion, needsProfileSetup: false },
    });
  return {
    fake,
    sendSocial: () => status?.send({ state: "social", social: social() }),
    sendStatus: (message) => status?.send(message),
  };
}
