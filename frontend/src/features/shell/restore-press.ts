// A control whose press runs through the shell's one action at a time: while
// that press waits for the restore of the saved sign-in the control says so,
// stays pressable, and a second press takes it back.

import { waitingForSignIn, waitingText } from "../../ui/restore-wait";
import type { RestoreWaitingPress } from "./flows";

export interface RunnerPress {
  /** Its press runs and waits for the restore. */
  waits: boolean;
  /** The text it shows. */
  label: string;
  /** Its accessible name. */
  name: string;
}

/** What the control `control` of the runner's key `key` shows: its own label and name, or that its press waits. */
export function runnerPress(
  restoring: RestoreWaitingPress | null,
  key: string,
  control: string,
  label: string,
  name: string = label,
): RunnerPress {
  const waits = restoring !== null && restoring.key === key && restoring.control === control;
  return waits ? { waits, label: waitingText, name: `${name}, ${waitingForSignIn}` } : { waits, label, name };
}

/** Whether a control is held back while an action runs: not the one whose press waits, which takes it back. */
export function heldByRunner(busy: string | null, press: RunnerPress): boolean {
  return busy !== null && !press.waits;
}

/**
 * Which of a family of the key's controls (named `prefix` + a part, as
 * "download:pause") has the press that waits for the restore: that part.
 */
export function waitingPart(restoring: RestoreWaitingPress | null, key: string, prefix: string): string | null {
  const control = restoring?.key === key ? (restoring.control ?? "") : "";
  return control.startsWith(prefix) ? control.slice(prefix.length) : null;
}
