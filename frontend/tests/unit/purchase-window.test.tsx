import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { PurchaseWindowPage, adoptsState, wantedHeight, type PurchaseState } from "../../src/checkout/page";
import { CheckoutPromptDialog } from "../../src/features/checkout/CheckoutPromptDialog";
import { armDelayMs } from "../../src/features/checkout/prompt";
import { installBridge } from "../../src/native/bridge";
import type { CheckoutPrompt } from "../../src/native/types";
import { FakeNative } from "../support/fake-native";

let root: HTMLElement | null = null;
afterEach(() => {
  if (root) render(null, root);
  root?.remove();
  root = null;
  vi.useRealTimers();
  vi.restoreAllMocks();
});

async function mount(node: preact.ComponentChild): Promise<HTMLElement> {
  root = document.createElement("div");
  root.className = "checkout-overlay";
  document.body.append(root);
  await act(() => render(node, root!));
  await act(async () => {});
  return root;
}

const prompt = (fields: Partial<CheckoutPrompt> = {}): CheckoutPrompt => ({
  id: "pr_1",
  playerId: "u1",
  gameId: "g1",
  gameName: "Rally",
  requestId: "req_1",
  version: 3,
  state: "awaiting_approval",
  expiresAt: "2026-06-01T00:00:00Z",
  lines: [{ name: "Boost", quantity: 1, unitSparks: 300, lineSparks: 300 }],
  totalSparks: 300,
  problem: null,
  balance: 1000,
  gamePid: null,
  errorCode: null,
  decided: false,
  ...fields,
});

const buttons = (element: HTMLElement) => [...element.querySelectorAll<HTMLButtonElement>(".dialog-actions button")];
const byText = (element: HTMLElement, text: string) => buttons(element).find((button) => button.textContent === text)!;

/** A press and click as the keyboard makes them (jsdom has no pointer events). */
async function press(button: HTMLButtonElement) {
  await act(() => {
    button.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
    button.click();
  });
}

describe("the game's purchase prompt", () => {
  it("confirms only once armed, with the prompt's id and version", async () => {
    vi.useFakeTimers();
    const gameCheckout = vi.fn(async () => ({}));
    const element = await mount(
      <CheckoutPromptDialog client={{ gameCheckout }} prompt={prompt()} spending="allowed" onSparks={() => {}} />,
    );
    expect(element.querySelector("h2")!.textContent).toBe("Boost");
    expect(element.querySelector(".item-detail-game")!.textContent).toBe("Rally");
    expect(element.querySelector(".bundle-lines")).toBeNull();
    expect(element.querySelector(".item-price")!.textContent).toContain("300 Sparks");
    const confirm = byText(element, "Confirm purchase");
    expect(confirm.disabled).toBe(true);
    // A press that began unarmed and ends after arming does nothing.
    await act(() => void window.dispatchEvent(new Event("focus")));
    await act(() => void confirm.dispatchEvent(new KeyboardEvent("keydown", { key: " ", bubbles: true })));
    await act(async () => void vi.advanceTimersByTime(armDelayMs));
    await act(() => confirm.click());
    expect(gameCheckout).not.toHaveBeenCalled();
    await press(byText(element, "Confirm purchase"));
    expect(gameCheckout).toHaveBeenCalledWith("u1", { kind: "confirm", promptId: "pr_1", version: 3 });
  });

  it("lists lines for a quantity of 2, and never blocks on an unknown balance", async () => {
    const element = await mount(
      <CheckoutPromptDialog
        client={{ gameCheckout: async () => ({}) }}
        prompt={prompt({
          lines: [{ name: "Boost", quantity: 2, unitSparks: 300, lineSparks: 600 }],
          totalSparks: 600,
          balance: null,
        })}
        spending="allowed"
        onSparks={() => {}}
      />,
    );
    expect(element.querySelector("h2")!.textContent).toBe("Boost");
    expect(element.querySelector(".bundle-lines li")!.textContent).toBe("Boost × 2600 Sparks");
    expect(element.querySelector(".item-price")).toBeNull();
    expect(element.textContent).not.toContain("Your balance");
    expect(element.textContent).not.toContain("After purchase");
    expect(byText(element, "Confirm purchase")).toBeDefined();
  });

  it("checks a pending purchase 12 times, then says it is taking longer and stops", async () => {
    vi.useFakeTimers();
    const gameCheckout = vi.fn(async () => ({}));
    const element = await mount(
      <CheckoutPromptDialog
        client={{ gameCheckout }}
        prompt={prompt({ state: "pending" })}
        spending="allowed"
        onSparks={() => {}}
      />,
    );
    expect(element.querySelector("[role=status]")!.textContent).toBe("Confirming your purchase. Don’t buy again.");
    await act(async () => void (await vi.advanceTimersByTimeAsync(12 * 2000)));
    expect(gameCheckout).toHaveBeenCalledTimes(12);
    expect(gameCheckout).toHaveBeenLastCalledWith("u1", { kind: "check", promptId: "pr_1" });
    await act(async () => void (await vi.advanceTimersByTimeAsync(2000)));
    expect(element.querySelector("[role=status]")!.textContent).toBe(
      "This is taking longer than usual. Your purchase is saved. Check its status without buying again.",
    );
    await act(async () => void (await vi.advanceTimersByTimeAsync(20_000)));
    expect(gameCheckout).toHaveBeenCalledTimes(12);
  });

  it("shows a failed confirm's problem for that prompt version", async () => {
    vi.useFakeTimers();
    const element = await mount(
      <CheckoutPromptDialog
        client={{ gameCheckout: async () => Promise.reject("changed") }}
        prompt={prompt()}
        spending="allowed"
        onSparks={() => {}}
      />,
    );
    await act(() => void window.dispatchEvent(new Event("focus")));
    await act(async () => void vi.advanceTimersByTime(armDelayMs));
    await press(byText(element, "Confirm purchase"));
    await act(async () => {});
    expect(element.querySelector(".error-notice")!.textContent).toBe(
      "The price changedThe price changed. Check the new price before buying.",
    );
    expect(byText(element, "Confirm purchase").disabled).toBe(true);
  });
});

describe("the purchase window page", () => {
  let fake: FakeNative;
  beforeEach(() => {
    fake = new FakeNative("purchase-1");
    fake.reply("desktop_purchase_message", null);
    installBridge(fake);
  });
  afterEach(() => installBridge(null));

  const state = (epoch: number, revision: number, fields: Partial<CheckoutPrompt> = {}): PurchaseState => ({
    kind: "snapshot",
    epoch,
    checkout: { revision, prompt: prompt(fields) },
    spending: "allowed",
  });
  const sent = () => fake.callsOf("desktop_purchase_message").map((call) => call.args.message as { kind: string });

  it("adopts a newer epoch whatever its revision, an equal revision, and never a lower one", () => {
    expect(adoptsState(state(1, 5), state(1, 4))).toBe(false);
    expect(adoptsState(state(1, 5), state(1, 5))).toBe(true);
    expect(adoptsState(state(1, 5), state(2, 1))).toBe(true);
    expect(adoptsState(null, state(1, 1))).toBe(true);
    expect(wantedHeight(300.2)).toBe(341);
  });

  it("says ready once listening, follows states, and rejects pending actions on close", async () => {
    const element = await mount(<PurchaseWindowPage />);
    expect(sent()).toEqual([{ kind: "ready" }]);
    await act(() => fake.emit("purchase-state", state(1, 2, { gameName: "Rally" })));
    expect(element.querySelector(".item-detail-game")!.textContent).toBe("Rally");
    await act(() => fake.emit("purchase-state", state(1, 1, { gameName: "Older" })));
    expect(element.querySelector(".item-detail-game")!.textContent).toBe("Rally");
    await act(() => window.vantorCheckoutReceive!(state(1, 2, { gameName: "Same" })));
    expect(element.querySelector(".item-detail-game")!.textContent).toBe("Same");

    // "Cancel" waits for its reply; a close rejects it, and the page empties.
    await act(() => byText(element, "Cancel").click());
    await act(async () => {});
    const action = sent().find((message) => message.kind === "action") as unknown as {
      id: number;
      epoch: number;
      action: unknown;
    };
    expect(action).toMatchObject({ id: expect.any(Number), epoch: 1, action: { kind: "cancel", promptId: "pr_1" } });
    await act(() => window.vantorCheckoutReceive!({ kind: "close" }));
    await act(async () => {});
    expect(element.querySelector(".item-detail")).toBeNull();
    await act(() => fake.emit("purchase-state", state(2, 0)));
    await act(async () => {});
    // The rejected cancel left no error behind for the new epoch's dialog.
    expect(element.querySelector(".error-notice")).toBeNull();
  });

  it("a reply with a problem rejects its action, shown as the problem's title", async () => {
    const element = await mount(<PurchaseWindowPage />);
    await act(() => fake.emit("purchase-state", state(1, 1, { state: "purchased" })));
    await act(() => byText(element, "Done").click());
    await act(async () => {});
    const action = sent().find((message) => message.kind === "action") as unknown as { id: number };
    await act(() => window.vantorCheckoutReceive!({ kind: "reply", id: action.id, problem: "busy" }));
    await act(async () => {});
    expect(element.querySelector(".error-notice")!.textContent).toBe("Couldn’t reach Vantor. Try again.");
  });

  it("asks for the dialog's height plus 40 once per height and prompt", async () => {
    const heights: number[] = [];
    vi.spyOn(HTMLElement.prototype, "scrollHeight", "get").mockImplementation(() => 300.5);
    const element = await mount(<PurchaseWindowPage />);
    await act(() => fake.emit("purchase-state", state(1, 1)));
    await act(() => fake.emit("purchase-state", state(1, 2)));
    await act(() => fake.emit("purchase-state", state(1, 3, { id: "pr_2" })));
    await act(async () => {});
    for (const message of sent())
      if (message.kind === "resize") heights.push((message as unknown as { height: number }).height);
    expect(heights).toEqual([341, 341]);
    expect(element.querySelector(".item-detail")).not.toBeNull();
  });
});
