// The notice strip's lines about the restore of the saved sign-in: that a
// command waits for it, and, for each command that it did not carry out,
// what did not go out and what to do.

import { useEffect, useState } from "preact/hooks";
import type { ComponentChildren } from "preact";
import type { RestoreMiss } from "../../client/restore-rule";
import {
  restoreMissText,
  restoringText,
  useRestoreWait,
  type RestoreMisses,
  type RestoreWaits,
} from "../../ui/restore-wait";
import { useResetEffect } from "../../ui/reset-effect";

/**
 * The lines the notices show for the commands that a restore did not carry
 * out, one per sentence; another command's line gives way to a press's line
 * of the same ending, which says more.
 */
export function restoreMissTexts(misses: readonly RestoreMiss[]): string[] {
  const texts: string[] = [];
  for (const miss of misses) {
    if (miss.press === null && misses.some((other) => other.press !== null && other.ending === miss.ending)) continue;
    const text = restoreMissText(miss);
    if (text !== null && !texts.includes(text)) texts.push(text);
  }
  return texts;
}

/** The restore's notices, for the shell to place in its strip. */
export function useRestoreNotices(client: RestoreWaits & RestoreMisses): ComponentChildren {
  const [missed, setMissed] = useState<RestoreMiss[]>([]);
  const [dismissed, setDismissed] = useState<string[]>([]);
  const waiting = useRestoreWait(client);
  // A new wait is a new try: what an earlier one missed is old news.
  useResetEffect(() => {
    if (!waiting) return;
    setMissed([]);
    setDismissed([]);
  }, [waiting]);
  useEffect(() => client.onRestoreMissed?.((miss) => setMissed((shown) => [...shown, miss])), [client]);
  return [
    waiting && (
      <div key="restoring" class="notice" role="status">
        <span>{restoringText}</span>
      </div>
    ),
    ...restoreMissTexts(missed)
      .filter((text) => !dismissed.includes(text))
      .map((text) => (
        <div key={text} class="notice error-notice" role="alert">
          <span>{text}</span>
          <button
            type="button"
            class="icon-button"
            aria-label="Dismiss restore notice"
            onClick={() => setDismissed((gone) => [...gone, text])}
          >
            ×
          </button>
        </div>
      )),
  ];
}
