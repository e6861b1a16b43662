// The shell's binding of its one-action-at-a-time runner: the state that the
// views draw (what runs, what waits), and the drops that a page change and
// another player make of what waited for the one before.

import { useCallback, useLayoutEffect, useMemo, useRef, useState } from "preact/hooks";
import { ActionRunner, idleRunner, type RunnerState } from "./flows";
import type { Route } from "./route";

export interface ActionRunnerBinding {
  runner: ActionRunner;
  state: RunnerState;
  /** What the pages are given: a press that runs now, or waits its turn. */
  runAction: (key: string, action: () => Promise<unknown>) => void;
}

/**
 * `player` is the signed-in player, null also while a restore meets a
 * problem; `signedOut` says that the session has ended (signed out, or the
 * saved sign-in refused).
 */
export function useActionRunner(
  showError: (message: string | null) => void,
  route: Route,
  player: string | null,
  signedOut: boolean,
): ActionRunnerBinding {
  const [state, setState] = useState<RunnerState>(idleRunner);
  const error = useRef(showError);
  error.current = showError;
  const runner = useMemo(
    () =>
      new ActionRunner(
        (next) => setState(next),
        (message) => error.current(message),
      ),
    [],
  );
  const runAction = useCallback(
    (key: string, action: () => Promise<unknown>) => void runner.run(key, action),
    [runner],
  );
  // A press made on the page before runs not on the next one. In the render's
  // own turn: an action that ends right after must not start what waited.
  useLayoutEffect(() => runner.drop("page"), [runner, route]);
  // Another player, or none: what waited was pressed for the one before. A
  // restore that has not brought the player back yet is neither.
  const owner = useRef(player);
  useLayoutEffect(() => {
    if (player === null ? !signedOut || owner.current === null : player === owner.current) return;
    owner.current = player;
    runner.drop("all");
  }, [runner, player, signedOut]);
  return { runner, state, runAction };
}
