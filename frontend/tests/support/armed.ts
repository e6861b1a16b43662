import { act } from "preact/test-utils";
import { confirmDelayMs } from "../../src/ui/primitives";

/** Waits out a confirming action's first moment, in which it takes no press. */
export function armed(): Promise<void> {
  return act(() => new Promise<void>((resolve) => setTimeout(resolve, confirmDelayMs + 50)));
}
