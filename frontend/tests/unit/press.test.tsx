import { render } from "preact";
import { useState } from "preact/hooks";
import { act } from "preact/test-utils";
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { Button, ConfirmDialog, confirmDelayMs } from "../../src/ui/primitives";
import { installPressGuard } from "../../src/ui/press";

HTMLDialogElement.prototype.showModal ??= function (this: HTMLDialogElement) {
  this.setAttribute("open", "");
};
HTMLDialogElement.prototype.close ??= function (this: HTMLDialogElement) {
  this.removeAttribute("open");
};

let uninstall = () => {};
beforeAll(() => {
  uninstall = installPressGuard(document);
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

/** A chain of clicks at one point, counted on as the engine counts them: each lands on whatever is there after the one before. */
function chain(at: () => Element, clicks = 2) {
  let last!: ReturnType<typeof click>;
  for (let detail = 1; detail <= clicks; detail += 1) act(() => void (last = click(at(), detail)));
  return last;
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

// A control that looks the same after its press (a website, a link to a page, a new code).
const Same = ({ onPress }: { onPress: (label: string) => void }) => (
  <a href="#help" onClick={(event) => (event.preventDefault(), onPress("Get help"))}>
    Get help
  </a>
);

const Stepper = ({ onPress }: { onPress: (label: string) => void }) => (
  <Button data-repeats onClick={() => onPress("+")}>
    +
  </Button>
);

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

// A backdrop that closes on its first click, over a control.
const Backdrop = ({ onPress }: { onPress: (label: string) => void }) => {
  const [open, setOpen] = useState(true);
  return (
    <div>
      {open && <div class="backdrop" onClick={() => (onPress("close"), setOpen(false))} />}
      <button type="button" onClick={() => onPress("Play")}>
        Play
      </button>
    </div>
  );
};

// A first press that puts a repeating control under the pointer: the chain did not begin on it.
const Opening = ({ onPress }: { onPress: (label: string) => void }) => {
  const [open, setOpen] = useState(false);
  return open ? (
    <button type="button" data-repeats onClick={() => onPress("Next")}>
      Next
    </button>
  ) : (
    <button type="button" onClick={() => (onPress("Open"), setOpen(true))}>
      Open
    </button>
  );
};

const Check = ({ onPress }: { onPress: (label: string) => void }) => (
  <label>
    <input type="checkbox" onChange={() => onPress("check")} /> Open at sign-in
  </label>
);

describe("a chain of clicks is one press", () => {
  const cases = [
    { name: "Play that turns into Stop", view: Toggle, at: "button", presses: ["Play"] },
    { name: "Save whose pressed state changes", view: Pressed, at: "button", presses: ["Save"] },
    { name: "a control that looks the same after its press", view: Same, at: "a", presses: ["Get help"] },
    { name: "a step that puts another control under the pointer", view: Replacing, at: "button, a", presses: ["Buy"] },
    {
      name: "a backdrop's press, then the control beneath",
      view: Backdrop,
      at: ".backdrop, button",
      presses: ["close"],
    },
    { name: "a press that brings a repeating control", view: Opening, at: "button", presses: ["Open"] },
    { name: "a check box pressed on its label", view: Check, at: "label", presses: ["check"] },
    { name: "a check box pressed itself", view: Check, at: "input", presses: ["check"] },
  ];
  for (const { name, view: View, at, presses } of cases) {
    it(name, () => {
      for (const clicks of [2, 3, 4]) {
        if (root?.isConnected) {
          render(null, root);
          root.remove();
        }
        root = document.body.appendChild(document.createElement("div"));
        const onPress = vi.fn();
        render(<View onPress={onPress} />, root);
        const last = chain(() => root.querySelector(at)!, clicks);
        expect(
          onPress.mock.calls.map((call) => call[0] as unknown),
          `${clicks} clicks`,
        ).toEqual(presses);
        expect(last.pressed.defaultPrevented).toBe(true);
        if (at === "input") expect(root.querySelector("input")!.checked).toBe(true);
      }
    });
  }

  it("holds back only a later down's focus on a control: a field's and a text's go on", () => {
    root = document.body.appendChild(document.createElement("div"));
    render(
      <main tabIndex={-1}>
        <button type="button">Buy for 40 Sparks</button>
        <input aria-label="Search" />
        <p>Moonfall</p>
        <div role="tab" tabIndex={0}>
          Media
        </div>
      </main>,
      root,
    );
    const cases: [string, boolean][] = [
      ["button", true],
      ["[role=tab]", true],
      ["input", false],
      ["p", false],
    ];
    for (const [at, held] of cases) {
      const target = root.querySelector(at)!;
      const first = click(target, 1);
      const second = click(target, 2);
      expect(first.down.defaultPrevented, at).toBe(false);
      expect(second.down.defaultPrevented, at).toBe(held);
      // The double-click itself is left alone: a word's selection.
      expect(second.double?.defaultPrevented, at).toBe(false);
    }
  });

  it("holds back a later down's word selection where the chain began on a control, whatever now lies under it", () => {
    root = document.body.appendChild(document.createElement("div"));
    render(
      <main tabIndex={-1}>
        <a href="#settings">Settings</a>
        <input aria-label="Search" />
        <p>Moonfall</p>
        <h2>Play Moonfall</h2>
      </main>,
      root,
    );
    // Where the chain began, and where its second click landed (the page the first opened).
    const cases: [string, string, boolean][] = [
      ["a", "h2", true],
      ["a", "p", true],
      ["a", "input", false],
      ["p", "h2", false],
      ["input", "p", false],
    ];
    for (const [began, then, held] of cases) {
      const first = click(root.querySelector(began)!, 1);
      const second = click(root.querySelector(then)!, 2);
      expect(first.down.defaultPrevented, began).toBe(false);
      expect(second.down.defaultPrevented, `${began} then ${then}`).toBe(held);
    }
  });

  it("gives a control marked as repeating every click of a chain begun on it", () => {
    root = document.body.appendChild(document.createElement("div"));
    const onPress = vi.fn();
    render(<Stepper onPress={onPress} />, root);
    chain(() => root.querySelector("button")!, 4);
    expect(onPress).toHaveBeenCalledTimes(4);
    // A new chain on it, begun after one elsewhere.
    act(() => void click(document.body, 1));
    act(() => void click(root.querySelector("button")!, 2));
    expect(onPress).toHaveBeenCalledTimes(4);
  });

  it("takes presses by the keyboard and separate clicks as they come", () => {
    root = document.body.appendChild(document.createElement("div"));
    const onPress = vi.fn();
    render(<Toggle onPress={onPress} />, root);
    act(() => root.querySelector("button")!.click());
    act(() => root.querySelector("button")!.click());
    chain(() => root.querySelector("button")!, 1);
    chain(() => root.querySelector("button")!, 1);
    expect(onPress.mock.calls.map((call) => call[0] as unknown)).toEqual(["Play", "Stop", "Play", "Stop"]);
  });
});

describe("a confirming action is pressed on purpose", () => {
  it("takes no press in its first moment, and then one", () => {
    vi.useFakeTimers({
      toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame", "performance", "Date"],
    });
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
      // Its moment counts from the frame that first draws it.
      act(() => void vi.advanceTimersToNextFrame());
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
    vi.useFakeTimers({
      toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame", "performance", "Date"],
    });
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
      act(() => void vi.advanceTimersToNextFrame());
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
