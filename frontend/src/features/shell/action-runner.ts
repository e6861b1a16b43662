// The shell's binding of its one-action-at-a-time runner: the state that the
// views draw (what runs, what waits), and the drops that a page change and
// another player make of what waited for the one before.

import { useCallback, useEffect, useMemo, useRef, useState } from "preact/hooks";
import { ActionRunner, idleRunner, type RunnerState } from "./flows";
import type { Route } from "./route";

export interface ActionRunnerBinding {
  runner: ActionRunner;
  state: RunnerState;
  /** What the pages are given: a press that runs now, or waits its turn. */
  runAction: (key: string, action: () => Promise<unknown>) => void;
}

export function useActionRunner(
  showError: (message: string | null) => void,
  route: Route,
  player: string | null,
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
  // A press made on the page before runs not on the next one.
  useEffect(() => runner.drop("page"), [runner, route]);
  useEffect(() => runner.drop("all"), [runner, player]);
  return { runner, state, runAction };
}
