// The shell's confirmations of leaving: the quit, the sign-out and the
// sign-out everywhere. Each runs through the shell's runner; a confirmed
// sign-out that waits for another action to end shows that it waits, and its
// cancel takes it back, so that the held action's end signs nothing out.

import type { JSX } from "preact";
import { useCallback, useEffect, useRef, useState } from "preact/hooks";
import type { DesktopClient } from "../../client/desktop-client";
import { ConfirmDialog } from "../../ui/primitives";
import type { ActionRunnerBinding } from "./action-runner";
import { quitBody, signOutBody, signOutEverywhereBody, type RunOptions, type RunningGame } from "./flows";

export const signOutKey = "sign-out";
export const signOutEverywhereKey = "sign-out-everywhere";
export const quitKey = "quit";

// Kept through a page change (its dialog shows it waiting); what waited
// behind it was pressed for the player who left.
const leaving: RunOptions = { lasting: true, endsSession: true };

export const signOutAfterText = "You’ll be signed out once the action in progress finishes.";
export const signOutEverywhereAfterText = "Every device will be signed out once the action in progress finishes.";

export interface Confirmations {
  openQuit: () => void;
  openSignOut: () => void;
  openSignOutEverywhere: () => void;
  /**
   * The sign-out of the header and the account page: at once, or through its
   * dialog when a game runs or another action would go first. `failed` hears
   * of a sign-out run at once that failed.
   */
  signOut: (failed?: () => void) => void;
  /** Over whatever the window shows, the first-run steps too. */
  quitDialog: JSX.Element | null;
  signOutDialogs: JSX.Element;
}

export function useConfirmations({
  client,
  actions,
  running,
  connected,
  showError,
}: {
  client: DesktopClient;
  actions: ActionRunnerBinding;
  running: RunningGame | null;
  connected: boolean;
  showError: (message: string) => void;
}): Confirmations {
  const { runner, state } = actions;
  const [quitOpen, setQuitOpen] = useState(false);
  const [signOutOpen, setSignOutOpen] = useState(false);
  const [everywhereOpen, setEverywhereOpen] = useState(false);
  const live = useRef(true);
  useEffect(() => () => void (live.current = false), []);

  const openQuit = useCallback(() => setQuitOpen(true), []);
  const openSignOut = useCallback(() => setSignOutOpen(true), []);
  const openSignOutEverywhere = useCallback(() => setEverywhereOpen(true), []);

  // Another action runs: a sign-out confirmed now would run after it.
  const after = (key: string, now: string | null = state.running) => now !== null && now !== key;

  const signOut = (failed?: () => void) => {
    // The saved sign-in is the helper's to remove: without it nothing would be signed out.
    if (!connected) showError("Reconnect to Vantor to sign out.");
    // Its dialog shows it waiting and takes it back; at once, it could not be.
    else if (running || after(signOutKey, runner.busy)) setSignOutOpen(true);
    else {
      const action = () =>
        client.signOut().catch((failure: unknown) => {
          failed?.();
          throw failure;
        });
      // The account page says its own failure beside its button.
      void runner.run(signOutKey, action, failed ? { ...leaving, saysItsFailure: true } : leaving);
    }
  };

  // Confirming runs the action, now or after the one that runs; the dialog
  // closes once it has run or was taken back.
  const confirm = (key: string, action: () => Promise<unknown>, close: () => void) => () =>
    void runner.run(key, action, leaving).finally(() => live.current && close());
  // The cancel takes back a confirmation that waits.
  const cancel = (key: string, close: () => void) => () => {
    runner.cancel(key);
    close();
  };
  const waitingLine = (key: string, text: string) => (after(key) ? <> {text}</> : null);

  // Its quit waits for no other action (a Reconnect may take seconds), so it
  // closes on a quit that ran.
  const quitDialog = quitOpen ? (
    <ConfirmDialog
      title="Quit Vantor Games?"
      action="Quit Vantor Games"
      busy={state.running === quitKey}
      onClose={() => setQuitOpen(false)}
      onConfirm={() => void runner.quit(quitKey, () => client.quit()).finally(() => live.current && setQuitOpen(false))}
    >
      {quitBody(running)}
    </ConfirmDialog>
  ) : null;

  const closeSignOut = () => setSignOutOpen(false);
  const closeEverywhere = () => setEverywhereOpen(false);
  const signOutDialogs = (
    <>
      {signOutOpen && (
        <ConfirmDialog
          title="Sign out of Vantor?"
          action="Sign out"
          busy={state.running === signOutKey}
          waiting={state.waiting.includes(signOutKey)}
          onClose={cancel(signOutKey, closeSignOut)}
          onConfirm={confirm(signOutKey, () => client.signOut(), closeSignOut)}
        >
          {signOutBody(running)}
          {waitingLine(signOutKey, signOutAfterText)}
        </ConfirmDialog>
      )}
      {everywhereOpen && (
        <ConfirmDialog
          title="Sign out everywhere?"
          action="Sign out everywhere"
          cancel="Cancel"
          busy={state.running === signOutEverywhereKey}
          waiting={state.waiting.includes(signOutEverywhereKey)}
          onClose={cancel(signOutEverywhereKey, closeEverywhere)}
          onConfirm={confirm(signOutEverywhereKey, () => client.signOutEverywhere(), closeEverywhere)}
        >
          {signOutEverywhereBody(running)}
          {waitingLine(signOutEverywhereKey, signOutEverywhereAfterText)}
        </ConfirmDialog>
      )}
    </>
  );

  return { openQuit, openSignOut, openSignOutEverywhere, signOut, quitDialog, signOutDialogs };
}
