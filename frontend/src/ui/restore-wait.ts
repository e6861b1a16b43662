// Whether a command pressed during the restore of the saved sign-in is
// waiting for it: the notice strip says so, so that a wait is not silence,
// and says what did not go out when the restore did not carry it.

import { useEffect, useState } from "preact/hooks";
import type { RestoreMiss, RestorePress } from "../client/restore-rule";
import { signInProblemSentences } from "../features/account/sign-in";

export const restoringText = "Restoring your sign-in…";
export const notRestoredText = "Your sign-in couldn’t be restored. Sign in to carry on.";
/** The sign-in problem's own sentence for a version that is no longer supported. */
export const updateRequiredText = signInProblemSentences.app_update_required;
/** The sign-in problem's own sentence for a keychain that stayed locked. */
export const keychainLockedText = signInProblemSentences.keychain_locked;
/** What a control shows while its command waits for the restore. */
export const waitingText = "Waiting…";
/** The end of such a control's accessible name. */
export const waitingForSignIn = "waiting for your sign-in";

export interface RestoreWaits {
  onRestoreWait?(listener: (waiting: boolean) => void): () => void;
}

export interface RestoreMisses {
  onRestoreMissed?(listener: (miss: RestoreMiss) => void): () => void;
}

/** A client whose commands can wait for the restore of the saved sign-in. */
export interface CommandWaits {
  commandsWait?(): boolean;
}

/**
 * Whether a command sent now waits for the restore of the saved sign-in. An
 * optimistic control then shows that it waits rather than the change: the
 * restore may end without the command ever reaching the platform.
 */
export function waitsForRestore(client: object): boolean {
  return (client as CommandWaits).commandsWait?.() ?? false;
}

/** Whether a command waits for the restore of the saved sign-in: told at once, then at every change. */
export function useRestoreWait(client: RestoreWaits): boolean {
  const [waiting, setWaiting] = useState(false);
  useEffect(() => client.onRestoreWait?.(setWaiting), [client]);
  return waiting;
}

const notDone: Record<RestorePress, string> = {
  like: "your Like wasn’t saved",
  unlike: "your Like wasn’t taken back",
  save: "the game wasn’t saved to your Library",
  unsave: "the game wasn’t removed from your Library",
  comment: "your comment wasn’t posted",
  play: "the game didn’t start",
  install: "the download didn’t start",
  update: "the update didn’t start",
  repair: "the repair didn’t start",
  uninstall: "the game wasn’t uninstalled",
  stop: "the game wasn’t stopped",
  download: "the download wasn’t changed",
  change: "your change wasn’t made",
};

/**
 * What the notices say of a command that waited for the restore and did not
 * go out: why, what was not done, and what to do. Null when the rest of the
 * window already says it (another player's pages, the disconnected banner)
 * and the command was no press of the player's that the window would lose.
 */
export function restoreMissText({ ending, press }: RestoreMiss): string | null {
  if (press === null) {
    if (ending === "not_restored") return notRestoredText;
    if (ending === "update_required") return updateRequiredText;
    if (ending === "unreachable") return "Vantor couldn’t reach its servers to restore your sign-in. Try again.";
    if (ending === "keychain_locked") return keychainLockedText;
    return null;
  }
  const what = notDone[press];
  switch (ending) {
    case "unreachable":
      return `Vantor couldn’t reach its servers, so ${what}. Try again.`;
    case "keychain_locked":
      return `Your keychain is locked, so ${what}. Unlock it to stay signed in, then try again.`;
    case "not_restored":
      return `Your sign-in couldn’t be restored, so ${what}. Sign in, then try again.`;
    case "update_required":
      return `This version of Vantor Games is no longer supported, so ${what}. Update to keep playing.`;
    case "other_player":
      return `Another account is signed in now, so ${what}. Sign in to your own account to try again.`;
    case "disconnected":
      return `Vantor Games disconnected, so ${what}. Reconnect, then try again.`;
  }
}
