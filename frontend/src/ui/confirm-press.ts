// A confirming action takes only a press the player began after seeing it.
// A click counts when its chain of clicks (the engine's `detail`) began
// after the action appeared and past its first moment; a key counts when it
// went down after the action appeared, never by a held key's repeats. The
// action stays what it looks like throughout: enabled, drawn at full
// strength, in the Tab order; a press it does not take simply does nothing.

import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";

/** How long a confirming action takes no click after it appears. */
export const confirmDelayMs = 500;

/** A key that activates a button: Enter on its down (or press), Space on its up. */
const activates = (key: string) => key === "Enter" || key === " ";

interface KeyActivation {
  /** When the key went down; -Infinity when the page never saw it go down. */
  downAt: number;
  repeat: boolean;
}

const input = {
  /** When the current chain of clicks began: its first button-down. */
  chainBegan: -Infinity,
  /** Each activating key that is down: when it went down, and whether it now repeats. */
  held: new Map<string, KeyActivation>(),
  /** The key event being handled now: the click it causes comes in the same task. */
  activation: null as KeyActivation | null,
};

let watching: Window | null = null;

// Clocks are read as the event is handled (`performance.now()`), not from
// `event.timeStamp`, whose origin is not the same everywhere.
function watch(): void {
  const window = globalThis.window;
  if (!window || watching === window) return;
  watching = window;
  const note = (activation: KeyActivation) => {
    input.activation = activation;
    setTimeout(() => {
      if (input.activation === activation) input.activation = null;
    }, 0);
  };
  window.addEventListener(
    "mousedown",
    (event) => {
      if (event.button === 0 && event.detail <= 1) input.chainBegan = performance.now();
    },
    true,
  );
  window.addEventListener(
    "keydown",
    (event) => {
      if (!activates(event.key)) return;
      const downAt = event.repeat ? (input.held.get(event.key)?.downAt ?? -Infinity) : performance.now();
      const key = { downAt, repeat: event.repeat };
      input.held.set(event.key, key);
      note(key);
    },
    true,
  );
  window.addEventListener(
    "keypress",
    (event) => {
      if (!activates(event.key)) return;
      // The keydown before it said whether this is a repeat.
      note(input.held.get(event.key) ?? { downAt: -Infinity, repeat: true });
    },
    true,
  );
  window.addEventListener(
    "keyup",
    (event) => {
      if (!activates(event.key)) return;
      note({ downAt: input.held.get(event.key)?.downAt ?? -Infinity, repeat: false });
      input.held.delete(event.key);
    },
    true,
  );
  // A key let go while the window was elsewhere never says so.
  window.addEventListener("blur", () => input.held.clear());
}

/**
 * Whether a click on a confirming action that appeared at `appearedAt` is
 * the player's confirmation. A click a key caused counts when that key went
 * down after the action appeared and is no repeat; a mouse click when its
 * chain began `confirmDelayMs` or more after it (a button-down of the chain
 * is judged alike); a click with neither behind it (assistive technology, a
 * script) once the first moment has passed.
 */
export function takesConfirm(event: MouseEvent, appearedAt: number, now: number = performance.now()): boolean {
  if (event.type === "mousedown") return input.chainBegan - appearedAt >= confirmDelayMs;
  if (event.detail === 0 && input.activation !== null) {
    const { downAt, repeat } = input.activation;
    return !repeat && downAt > appearedAt;
  }
  if (event.detail === 0) return now - appearedAt >= confirmDelayMs;
  return input.chainBegan - appearedAt >= confirmDelayMs;
}

/**
 * The press rule of a confirming action that shows while `on`: `arming` for
 * its first moment (no click taken yet), and `refuses(event)`, true for a
 * press it does not take, which its click handler then ignores.
 */
export function useConfirmPress(on: boolean): { arming: boolean; refuses: (event: MouseEvent) => boolean } {
  watch();
  // When the action was first drawn: its moment counts from what the player
  // could see, not from a render that a busy page paints later.
  const since = useRef<number | null>(null);
  const [woken, wake] = useState(0);
  if (!on) since.current = null;
  const drawn = since.current !== null;
  const left = drawn ? confirmDelayMs - (performance.now() - since.current!) : confirmDelayMs;
  const arming = on && left > 0;
  useLayoutEffect(() => {
    if (!on || drawn) return;
    const frame = nextFrame(() => {
      since.current ??= performance.now();
      wake((count) => count + 1);
    });
    return () => frame.cancel();
  }, [on, drawn]);
  // A timer may end a fraction of a millisecond before the clock says the
  // moment has passed: each wake that finds it still running waits again.
  useEffect(() => {
    if (!arming || !drawn) return;
    const timer = setTimeout(() => wake((count) => count + 1), Math.ceil(left) + 1);
    return () => clearTimeout(timer);
  }, [arming, drawn, woken]);
  const refuses = (event: MouseEvent) => on && (since.current === null || !takesConfirm(event, since.current));
  return { arming, refuses };
}

/** Runs `then` as the next frame is drawn (at once after a turn where no frames are drawn). */
function nextFrame(then: () => void): { cancel(): void } {
  if (typeof requestAnimationFrame === "function") {
    const id = requestAnimationFrame(then);
    return { cancel: () => cancelAnimationFrame(id) };
  }
  const id = setTimeout(then, 0);
  return { cancel: () => clearTimeout(id) };
}

/** Ignores a click that `refuses` refuses, before any other handler of the page sees it. */
export function refusedPress(event: MouseEvent, refuses: (event: MouseEvent) => boolean): boolean {
  if (!refuses(event)) return false;
  event.preventDefault();
  event.stopImmediatePropagation();
  return true;
}

/**
 * A button-down that the action will not take as a press takes no focus
 * either: a confirmation is never focused by the press that brought it.
 */
export function refusedDown(event: MouseEvent, refuses: (event: MouseEvent) => boolean): void {
  if (event.button === 0 && refuses(event)) event.preventDefault();
}
