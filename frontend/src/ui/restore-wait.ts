// Whether a command pressed during the restore of the saved sign-in is
// waiting for it: the notice strip says so, so that a wait is not silence.

import { useEffect, useState } from "preact/hooks";

export const restoringText = "Restoring your sign-in…";

export interface RestoreWaits {
  onRestoreWait?(listener: (waiting: boolean) => void): () => void;
}

export function useRestoreWait(client: RestoreWaits): boolean {
  const [waiting, setWaiting] = useState(false);
  useEffect(() => client.onRestoreWait?.(setWaiting), [client]);
  return waiting;
}
