// The shell's binding of its one-action-at-a-time runner: the state that the
// views draw (what runs, what waits), and the drops that a page change and
// another player make of what waited for the one before.

import { useCallback, useLayoutEffect, useMemo, useRef, useState } from "preact/hooks";
import { ActionRunner, idleRunner, type RunnerAction, type RunnerState } from "./flows";
import type { Route } from "./route";

/** What the pages are given: a press that runs now, or waits its turn; `control` names which of the key's was pressed. */
export type RunAction = (key: string, action: RunnerAction, control?: string) => void;

export interface ActionRunnerBinding {
  runner: ActionRunner;
  /** As the runner published it, its press that waits for the restore only while presses still wait. */
  state: RunnerState;
  runAction: RunAction;
}

/**
 * `player` is the signed-in player, null also while a restore meets a
 * problem; `signedOut` says that the session has ended (signed out, or the
 * saved sign-in refused); `waits` whether a press sent now waits for the
 * restore of the saved sign-in; `restoring` the player that restore brings
 * back, as far as the program knows it (a start offline knows no other).
 */
export function useActionRunner(
  showError: (message: string | null) => void,
  route: Route,
  player: string | null,
  signedOut: boolean,
  waits: () => boolean = () => false,
  restoring: string | null = null,
): ActionRunnerBinding {
  const [published, setState] = useState<RunnerState>(idleRunner);
  const error = useRef(showError);
  error.current = showError;
  const waitsNow = useRef(waits);
  waitsNow.current = waits;
  const runner = useMemo(
    () =>
      new ActionRunner(
        (next) => setState(next),
        (message) => error.current(message),
        () => waitsNow.current(),
      ),
    [],
  );
  const runAction = useCallback<RunAction>(
    (key, action, control) => void runner.run(key, action, control === undefined ? {} : { control }),
    [runner],
  );
  // Once the restore is over the press goes out: it no longer waits, whatever it takes.
  const state = published.restoring !== null && !waits() ? { ...published, restoring: null } : published;
  // A press made on the page before runs not on the next one. In the render's
  // own turn: an action that ends right after must not start what waited.
  useLayoutEffect(() => runner.drop("page"), [runner, route]);
  // Another player, or none: what waited was pressed for the one before. A
  // restore that has not brought the player back yet is neither.
  const owner = useRef(player ?? restoring);
  useLayoutEffect(() => {
    // Pressed during a start's restore, before any player was known: for the one it brings back.
    if (player === null && owner.current === null && !signedOut) owner.current = restoring;
    if (player === null ? !signedOut || owner.current === null : player === owner.current) return;
    owner.current = player;
    runner.drop("all");
  }, [runner, player, signedOut, restoring]);
  return { runner, state, runAction };
}
