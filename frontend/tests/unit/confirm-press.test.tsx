import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, describe, expect, it, vi } from "vitest";
import { Button } from "../../src/ui/primitives";

let root: HTMLElement;
afterEach(() => {
  render(null, root);
  root.remove();
  vi.useRealTimers();
});

type Step =
  | ["wait", number]
  | ["appear"]
  | ["render"]
  | ["down", number]
  | ["click", number]
  | ["key", "keydown" | "keyup", "Enter" | " ", boolean?];

/**
 * What reaches a confirming action: mouse presses with the engine's count
 * (`down` is a button-down of that count), keys (with their repeat flag),
 * the action appearing, and time passing. A key's click comes in the same
 * turn as the key event that causes it, as the engine sends it.
 */
function run(steps: Step[]): number {
  vi.useFakeTimers({
    toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame", "performance", "Date"],
  });
  root = document.body.appendChild(document.createElement("div"));
  const onConfirm = vi.fn();
  const show = (on: boolean) =>
    act(() =>
      render(
        <Button confirms={on} onClick={on ? onConfirm : undefined}>
          {on ? "Uninstall" : "Manage"}
        </Button>,
        root,
      ),
    );
  show(false);
  // Let any earlier chain of the module's clock end.
  act(() => void vi.advanceTimersByTime(5000));
  const button = () => root.querySelector("button")!;
  for (const step of steps) {
    if (step[0] === "wait") act(() => void vi.advanceTimersByTime(step[1]));
    else if (step[0] === "appear") {
      show(true);
      // It appears to the player as the next frame draws it.
      act(() => void vi.advanceTimersToNextFrame());
    } else if (step[0] === "render") show(true);
    else if (step[0] === "down")
      button().dispatchEvent(new MouseEvent("mousedown", { bubbles: true, button: 0, detail: step[1] }));
    else if (step[0] === "click")
      act(() => void button().dispatchEvent(new MouseEvent("click", { bubbles: true, button: 0, detail: step[1] })));
    else {
      const [, type, key, repeat = false] = step;
      act(() => {
        button().dispatchEvent(new KeyboardEvent(type, { bubbles: true, key, repeat }));
        // Enter clicks on its down, Space on its up.
        if ((key === "Enter" && type === "keydown") || (key === " " && type === "keyup"))
          button().dispatchEvent(new MouseEvent("click", { bubbles: true, button: 0, detail: 0 }));
      });
    }
  }
  // The turn after the last key ends with it, as the engine's next task does.
  act(() => void vi.advanceTimersByTime(10));
  return onConfirm.mock.calls.length;
}

describe("a confirming action takes only a press begun after it appeared", () => {
  const cases: [string, Step[], number][] = [
    ["a fresh click 450 ms after it appeared", [["appear"], ["wait", 450], ["down", 1], ["click", 1]], 0],
    ["a fresh click 550 ms after it appeared", [["appear"], ["wait", 550], ["down", 1], ["click", 1]], 1],
    // Rendered, but not yet drawn by a frame: nothing the player saw. Its
    // moment counts from the frame, a few milliseconds later.
    [
      "Return 5 ms after it was rendered, before a frame drew it",
      [["render"], ["wait", 5], ["key", "keydown", "Enter"]],
      0,
    ],
    [
      "a fresh click 500 ms after it was rendered, under 500 ms after it was drawn",
      [["render"], ["wait", 500], ["down", 1], ["click", 1]],
      0,
    ],
    ["a fresh click 550 ms after it was rendered", [["render"], ["wait", 550], ["down", 1], ["click", 1]], 1],
    [
      "a chain begun before it appeared, its third click 700 ms after",
      [
        ["down", 1],
        ["click", 1],
        ["appear"],
        ["wait", 350],
        ["down", 2],
        ["click", 2],
        ["wait", 350],
        ["down", 3],
        ["click", 3],
      ],
      0,
    ],
    [
      "a button held down before it appeared and let go on it later",
      [["down", 1], ["appear"], ["wait", 900], ["click", 1]],
      0,
    ],
    [
      "a press begun in the first moment and let go after it",
      [["appear"], ["wait", 300], ["down", 1], ["wait", 400], ["click", 1]],
      0,
    ],
    [
      "Return held from before it appeared: its repeats for a second",
      [
        ["key", "keydown", "Enter"],
        ["appear"],
        ...Array.from({ length: 30 }, (): Step[] => [
          ["wait", 33],
          ["key", "keydown", "Enter", true],
        ]).flat(),
        ["key", "keyup", "Enter"],
      ],
      0,
    ],
    ["Return pressed after it appeared, at once", [["appear"], ["wait", 10], ["key", "keydown", "Enter"]], 1],
    [
      "Return pressed after it appeared and held: one confirmation, not one per repeat",
      [["appear"], ["wait", 10], ["key", "keydown", "Enter"], ["wait", 500], ["key", "keydown", "Enter", true]],
      1,
    ],
    [
      "Space held from before it appeared and let go on it",
      [["key", "keydown", " "], ["appear"], ["wait", 700], ["key", "keydown", " ", true], ["key", "keyup", " "]],
      0,
    ],
    ["Space pressed after it appeared", [["appear"], ["wait", 50], ["key", "keydown", " "], ["key", "keyup", " "]], 1],
    [
      "a click with no press behind it (assistive technology) in the first moment",
      [["appear"], ["wait", 100], ["click", 0]],
      0,
    ],
    ["a click with no press behind it after the first moment", [["appear"], ["wait", 600], ["click", 0]], 1],
  ];
  for (const [what, steps, confirmed] of cases) {
    it(what, () => {
      expect(run(steps)).toBe(confirmed);
    });
  }
});

describe("a button-down that a confirming action will not take", () => {
  it("takes no focus either, and one it takes does", () => {
    vi.useFakeTimers({
      toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame", "performance", "Date"],
    });
    root = document.body.appendChild(document.createElement("div"));
    const down = (detail: number) => {
      const event = new MouseEvent("mousedown", { bubbles: true, cancelable: true, button: 0, detail });
      root.querySelector("button")!.dispatchEvent(event);
      return event.defaultPrevented;
    };
    act(() => render(<Button>Manage</Button>, root));
    act(() => void vi.advanceTimersByTime(5000));
    // The chain's first click brings the confirmation under the pointer.
    expect(down(1)).toBe(false);
    act(() => render(<Button confirms>Uninstall</Button>, root));
    act(() => void vi.advanceTimersByTime(600));
    expect(down(2), "the chain's second button-down").toBe(true);
    expect(down(1), "a fresh button-down past the first moment").toBe(false);
  });
});
