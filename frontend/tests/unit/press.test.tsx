import { render } from "preact";
import { useState } from "preact/hooks";
import { act } from "preact/test-utils";
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { Button, ConfirmDialog, confirmDelayMs } from "../../src/ui/primitives";
import { actionOf, controlAt, installPressGuard, swallows } from "../../src/ui/press";

HTMLDialogElement.prototype.showModal ??= function (this: HTMLDialogElement) {
  this.setAttribute("open", "");
};
HTMLDialogElement.prototype.close ??= function (this: HTMLDialogElement) {
  this.removeAttribute("open");
};

let uninstall = () => {};
beforeAll(() => {
  uninstall = installPressGuard(document, 400);
});
afterAll(() => uninstall());

let root: HTMLElement;
afterEach(() => {
  render(null, root);
  root.remove();
});

/** The pointer's events of one click with its count: down, up, click (and dblclick on the second). */
function click(target: Element, detail: number) {
  const options = { bubbles: true, cancelable: true, button: 0, detail };
  const down = new MouseEvent("mousedown", options);
  target.dispatchEvent(down);
  target.dispatchEvent(new MouseEvent("mouseup", options));
  const pressed = new MouseEvent("click", options);
  target.dispatchEvent(pressed);
  let double: MouseEvent | null = null;
  if (detail === 2) {
    double = new MouseEvent("dblclick", options);
    target.dispatchEvent(double);
  }
  return { down, pressed, double };
}

/** A double-click at one point: the second click lands on whatever is there after the first. */
function doubleClick(at: () => Element) {
  act(() => void click(at(), 1));
  let second!: ReturnType<typeof click>;
  act(() => void (second = click(at(), 2)));
  return second;
}

const Toggle = ({ onPress }: { onPress: (label: string) => void }) => {
  const [running, setRunning] = useState(false);
  const label = running ? "Stop" : "Play";
  return (
    <Button
      onClick={() => {
        onPress(label);
        setRunning(!running);
      }}
    >
      {label}
    </Button>
  );
};

const Pressed = ({ onPress }: { onPress: (label: string) => void }) => {
  const [saved, setSaved] = useState(false);
  return (
    <Button
      aria-pressed={saved}
      aria-label="Save Moonfall"
      onClick={() => {
        onPress("Save");
        setSaved(!saved);
      }}
    />
  );
};

const Stepper = ({ onPress }: { onPress: (label: string) => void }) => <Button onClick={() => onPress("+")}>+</Button>;

// A step that puts its confirm where the first control was.
const Replacing = ({ onPress }: { onPress: (label: string) => void }) => {
  const [review, setReview] = useState(false);
  return review ? (
    <a href="#confirm" key="confirm" onClick={() => onPress("Buy for 40 Sparks")}>
      Buy for 40 Sparks
    </a>
  ) : (
    <button
      type="button"
      key="buy"
      onClick={() => {
        onPress("Buy");
        setReview(true);
      }}
    >
      Buy
    </button>
  );
};

// A confirm whose press shows nothing until the program answers.
const Confirm = ({ onPress }: { onPress: (label: string) => void }) => (
  <button type="button" data-confirms="armed" onClick={() => onPress("Sign out")}>
    Sign out
  </button>
);

const Check = ({ onPress }: { onPress: (label: string) => void }) => (
  <label>
    <input type="checkbox" onChange={() => onPress("check")} /> Open at sign-in
  </label>
);

describe("a double-click gives what one click gives", () => {
  const cases = [
    { name: "Play that turns into Stop", view: Toggle, at: "button", presses: ["Play"] },
    { name: "Save whose pressed state changes", view: Pressed, at: "button", presses: ["Save"] },
    { name: "a step that puts another control under the pointer", view: Replacing, at: "button, a", presses: ["Buy"] },
    { name: "a control that stays what it was (a stepper)", view: Stepper, at: "button", presses: ["+", "+"] },
    { name: "a confirming action that stays as it was", view: Confirm, at: "button", presses: ["Sign out"] },
    { name: "a check box pressed on its label", view: Check, at: "label", presses: ["check"] },
    { name: "a check box pressed itself", view: Check, at: "input", presses: ["check"] },
  ];
  for (const { name, view: View, at, presses } of cases) {
    it(name, () => {
      root = document.body.appendChild(document.createElement("div"));
      const onPress = vi.fn();
      render(<View onPress={onPress} />, root);
      const second = doubleClick(() => root.querySelector(at)!);
      expect(onPress.mock.calls.map((call) => call[0] as unknown)).toEqual(presses);
      // The button's down and the double-click itself are left alone (a word's selection in a field).
      expect(second.down.defaultPrevented).toBe(false);
      expect(second.double?.defaultPrevented).toBe(false);
      if (at === "input") expect(root.querySelector("input")!.checked).toBe(true);
    });
  }

  it("takes two presses by the keyboard as two", () => {
    root = document.body.appendChild(document.createElement("div"));
    const onPress = vi.fn();
    render(<Toggle onPress={onPress} />, root);
    act(() => root.querySelector("button")!.click());
    act(() => root.querySelector("button")!.click());
    expect(onPress.mock.calls.map((call) => call[0] as unknown)).toEqual(["Play", "Stop"]);
  });

  it("decides by the desktop's double-click time", () => {
    const control = document.createElement("button");
    const other = document.createElement("button");
    const first = { control, action: actionOf(control), at: 1000 };
    const table: [Element | null, number, number, boolean][] = [
      [other, 1080, 400, true],
      [other, 1400, 400, true],
      [other, 1401, 400, false],
      [other, 1300, 250, false],
      [control, 1080, 400, false],
    ];
    for (const [under, at, time, expected] of table)
      expect(swallows(first, under, at, time), `${at} ${time}`).toBe(expected);
    expect(swallows(null, other, 1080, 400)).toBe(false);
    // A first press on no control (a backdrop that closes the palette) leaves the next one to the page.
    expect(swallows({ control: null, action: "", at: 1000 }, other, 1080, 400)).toBe(false);
    expect(controlAt(document.createElement("div"))).toBe(null);
  });
});

describe("a confirming action is pressed on purpose", () => {
  it("takes no press in its first moment, and then one", () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "performance", "Date"] });
    try {
      root = document.body.appendChild(document.createElement("div"));
      const onConfirm = vi.fn();
      act(() =>
        render(
          <Button confirms onClick={onConfirm}>
            Buy for 40 Sparks
          </Button>,
          root,
        ),
      );
      const button = root.querySelector("button")!;
      // Drawn as itself all along: enabled, in the Tab order.
      expect(button.disabled).toBe(false);
      expect(button.dataset.confirms).toBe("arming");
      act(() => button.click());
      act(() => void vi.advanceTimersByTime(confirmDelayMs - 50));
      expect(button.dataset.confirms).toBe("arming");
      act(() => button.click());
      expect(onConfirm).not.toHaveBeenCalled();
      act(() => void vi.advanceTimersByTime(60));
      expect(button.dataset.confirms).toBe("armed");
      expect(button.disabled).toBe(false);
      act(() => button.click());
      expect(onConfirm).toHaveBeenCalledTimes(1);
    } finally {
      vi.useRealTimers();
    }
  });

  it("starts its moment again when a control becomes a confirmation", () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "performance", "Date"] });
    try {
      root = document.body.appendChild(document.createElement("div"));
      const pressed = vi.fn();
      const Step = ({ review }: { review: boolean }) => (
        <Button confirms={review} onClick={pressed}>
          {review ? "Sign out" : "Next"}
        </Button>
      );
      act(() => render(<Step review={false} />, root));
      act(() => void vi.advanceTimersByTime(2000));
      expect(root.querySelector("button")!.dataset.confirms).toBe(undefined);
      act(() => render(<Step review />, root));
      expect(root.querySelector("button")!.dataset.confirms).toBe("arming");
      act(() => root.querySelector("button")!.click());
      expect(pressed).not.toHaveBeenCalled();
      act(() => void vi.advanceTimersByTime(confirmDelayMs + 10));
      expect(root.querySelector("button")!.dataset.confirms).toBe("armed");
      act(() => root.querySelector("button")!.click());
      expect(pressed).toHaveBeenCalledTimes(1);
    } finally {
      vi.useRealTimers();
    }
  });

  it("a confirmation dialog opens with Cancel focused, its action held for the moment", () => {
    root = document.body.appendChild(document.createElement("div"));
    const onConfirm = vi.fn();
    render(
      <ConfirmDialog title="Sign out of Vantor?" action="Sign out" onConfirm={onConfirm} onClose={() => {}}>
        Moonfall will close.
      </ConfirmDialog>,
      root,
    );
    const [cancel, action] = [...root.querySelectorAll<HTMLButtonElement>(".dialog-actions button")];
    expect(document.activeElement).toBe(cancel);
    expect(action!.disabled).toBe(false);
    expect(action!.dataset.confirms).toBe("arming");
    act(() => action!.click());
    expect(onConfirm).not.toHaveBeenCalled();
  });
});
