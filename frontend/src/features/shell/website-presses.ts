// The shell's opening of Vantor's website, for every page and the
// assistant: one action at a time under the key "website", and the control
// whose press waits its turn named to the website controls, which show it.

import { useCallback, useMemo, useRef, useState } from "preact/hooks";
import type { WebsitePresses } from "../../ui/website";
import type { ActionRunnerBinding } from "./action-runner";

export const websiteKey = "website";

export type WebsiteDestination = string | Record<string, unknown>;

export interface WebsiteOpening {
  website: (destination: WebsiteDestination) => void;
  presses: WebsitePresses;
}

export function useWebsitePresses(
  actions: ActionRunnerBinding,
  client: { openWebsite(destination: WebsiteDestination): Promise<void> },
): WebsiteOpening {
  const { runner, state } = actions;
  const pressing = useRef<object | null>(null);
  const [by, setBy] = useState<object | null>(null);
  const website = useCallback(
    (destination: WebsiteDestination) => {
      // A press from no website control (the assistant's answer) is its own.
      const control = pressing.current ?? {};
      // A later website press takes the place of the one that waits: the
      // player's latest choice is the page that opens, and the earlier
      // control stops saying it waits.
      runner.cancel(websiteKey);
      if (runner.busy !== null) setBy(control);
      void runner
        .run(websiteKey, () => client.openWebsite(destination))
        .finally(() => setBy((current) => (current === control ? null : current)));
    },
    [runner, client],
  );
  // Only while it waits: once it runs, or was taken back or dropped, no control waits.
  const waiting = state.waiting.includes(websiteKey) ? by : null;
  const presses = useMemo<WebsitePresses>(
    () => ({ pressing: (control) => (pressing.current = control), waiting }),
    [waiting],
  );
  return { website, presses };
}
