// The notice strip's lines about the restore of the saved sign-in: that a
// command waits for it, and, for each command that it did not carry out,
// what did not go out and what to do.

import { useEffect, useState } from "preact/hooks";
import type { ComponentChildren } from "preact";
import type { RestoreMiss } from "../../client/desktop-client";
import {
  restoreMissText,
  restoringText,
  useRestoreWait,
  type RestoreMisses,
  type RestoreWaits,
} from "../../ui/restore-wait";

/** The restore's notices, for the shell to place in its strip. */
export function useRestoreNotices(client: RestoreWaits & RestoreMisses): ComponentChildren {
  const [missed, setMissed] = useState<string[]>([]);
  const waiting = useRestoreWait(client);
  // A new wait is a new try: what an earlier one missed is old news.
  useEffect(() => {
    if (waiting) setMissed([]);
  }, [waiting]);
  useEffect(
    () =>
      client.onRestoreMissed?.((miss: RestoreMiss) => {
        const text = restoreMissText(miss);
        if (text !== null) setMissed((shown) => (shown.includes(text) ? shown : [...shown, text]));
      }),
    [client],
  );
  return [
    waiting && (
      <div key="restoring" class="notice" role="status">
        <span>{restoringText}</span>
      </div>
    ),
    ...missed.map((text) => (
      <div key={text} class="notice error-notice" role="alert">
        <span>{text}</span>
        <button
          type="button"
          class="icon-button"
          aria-label="Dismiss restore notice"
          onClick={() => setMissed((shown) => shown.filter((entry) => entry !== text))}
        >
          ×
        </button>
      </div>
    )),
  ];
}
