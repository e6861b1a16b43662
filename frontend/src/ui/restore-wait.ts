// Whether a command pressed during the restore of the saved sign-in is
// waiting for it: the notice strip says so, so that a wait is not silence.

import { useEffect, useRef, useState } from "preact/hooks";

export const restoringText = "Restoring your sign-in…";
export const notRestoredText = "Your sign-in couldn’t be restored. Sign in to carry on.";

export interface RestoreWaits {
  onRestoreWait?(listener: (waiting: boolean) => void): () => void;
}

/** Whether a command waits; `ended` is told each time the last wait is over. */
export function useRestoreWait(client: RestoreWaits, ended: () => void = () => {}): boolean {
  const [waiting, setWaiting] = useState(false);
  const latest = useRef(ended);
  latest.current = ended;
  useEffect(() => {
    let before = false;
    return client.onRestoreWait?.((now) => {
      if (before && !now) latest.current();
      before = now;
      setWaiting(now);
    });
  }, [client]);
  return waiting;
}
