import { describe, expect, it } from "vitest";
import type { RestoreEnding, RestorePress } from "../../src/client/desktop-client";
import { restoreMissTexts } from "../../src/features/shell/restore-notices";
import { notRestoredText, restoreMissText } from "../../src/ui/restore-wait";
import { signInProblemSentence } from "../../src/features/account/sign-in";

describe("what the notices say of a command that a restore did not carry out", () => {
  it("names what was not done, why, and what to do, for each ending and press", () => {
    const cases: [RestoreEnding, RestorePress | null, string | null][] = [
      ["unreachable", "like", "Vantor couldn’t reach its servers, so your Like wasn’t saved. Try again."],
      [
        "not_restored",
        "save",
        "Your sign-in couldn’t be restored, so the game wasn’t saved to your Library. Sign in, then try again.",
      ],
      // Refused because the app must be updated: signing in again would be refused the same way.
      [
        "update_required",
        "like",
        "This version of Vantor Games is no longer supported, so your Like wasn’t saved. Update to keep playing.",
      ],
      [
        "other_player",
        "comment",
        "Another account is signed in now, so your comment wasn’t posted. Sign in to your own account to try again.",
      ],
      [
        "disconnected",
        "unlike",
        "Vantor Games disconnected, so your Like wasn’t taken back. Reconnect, then try again.",
      ],
      [
        "unreachable",
        "unsave",
        "Vantor couldn’t reach its servers, so the game wasn’t removed from your Library. Try again.",
      ],
      // A locked keychain: the keychain's own sentence, not the servers'.
      [
        "keychain_locked",
        "play",
        "Your keychain is locked, so the game didn’t start. Unlock it to stay signed in, then try again.",
      ],
      ["keychain_locked", null, signInProblemSentence("keychain_locked")],
      ["unreachable", "install", "Vantor couldn’t reach its servers, so the download didn’t start. Try again."],
      // Another command: the general sentences, or none where the window says it already.
      ["not_restored", null, notRestoredText],
      ["unreachable", null, "Vantor couldn’t reach its servers to restore your sign-in. Try again."],
      ["update_required", null, signInProblemSentence("app_update_required")],
      ["other_player", null, null],
      ["disconnected", null, null],
    ];
    for (const [ending, press, text] of cases) {
      expect(restoreMissText({ ending, press }), `${ending} ${press}`).toBe(text);
      if (text) expect(text).not.toMatch(/'/);
      if (ending === "update_required") expect(text).not.toMatch(/sign in/i);
    }
  });

  it("shows each sentence once, and another command's gives way to a press's of the same ending", () => {
    expect(
      restoreMissTexts([
        { ending: "not_restored", press: null },
        { ending: "not_restored", press: "like" },
        { ending: "not_restored", press: "like" },
        { ending: "unreachable", press: null },
      ]),
    ).toEqual([
      "Your sign-in couldn’t be restored, so your Like wasn’t saved. Sign in, then try again.",
      "Vantor couldn’t reach its servers to restore your sign-in. Try again.",
    ]);
  });
});
