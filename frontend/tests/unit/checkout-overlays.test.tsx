import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { ConsentPrompt, type ConsentRequest } from "../../src/features/checkout/ConsentPrompt";
import { SparksCheckout, type CheckoutClient } from "../../src/features/checkout/SparksCheckout";
import type { OpenCheckout } from "../../src/native/types";

let root: HTMLElement | null = null;
beforeAll(() => {
  HTMLDialogElement.prototype.showModal ??= function (this: HTMLDialogElement) {
    this.open = true;
  };
  HTMLDialogElement.prototype.close ??= function (this: HTMLDialogElement) {
    this.open = false;
  };
});
afterEach(() => {
  if (root) render(null, root);
  root?.remove();
  root = null;
});

const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));

async function mount(node: preact.ComponentChild): Promise<HTMLElement> {
  root = document.createElement("div");
  document.body.append(root);
  await act(() => render(node, root!));
  await act(async () => {});
  return root;
}

const snapshot = (revision = 4, userId = "u1") =>
  ({
    connection: "connected",
    account: { status: "signed_in", revision, player: { userId, name: "Ada" }, problem: null },
  }) as never;

function fakeCheckout(mount: () => Promise<void> = async () => {}) {
  let push: (checkout: OpenCheckout | null) => void = () => {};
  const client = {
    onCheckoutChanged: vi.fn(async (listener: (checkout: OpenCheckout | null) => void) => {
      push = listener;
      return () => {};
    }),
    mountCheckout: vi.fn(mount),
    closeCheckout: vi.fn(async () => {}),
    openCheckoutInBrowser: vi.fn(async () => Promise.reject(new Error("no browser"))),
  } satisfies CheckoutClient;
  return { client, push: (checkout: OpenCheckout | null) => act(() => push(checkout)) };
}

const order = (fields: Partial<OpenCheckout> = {}): OpenCheckout => ({
  id: 7,
  orderId: "spo_1",
  playerId: "u1",
  accountRevision: 4,
  browserRequired: false,
  ...fields,
});

describe("the payment window", () => {
  it("mounts the hosted page for a counting record and reports the last record when it closes", async () => {
    const { client, push } = fakeCheckout();
    const onClosed = vi.fn();
    const element = await mount(<SparksCheckout client={client} snapshot={snapshot()} onClosed={onClosed} />);
    await push(order());
    expect(client.mountCheckout).toHaveBeenCalledWith(7);
    expect(element.querySelector(".checkout-loading")!.textContent).toBe("Opening secure payment…");
    element.querySelector<HTMLButtonElement>(".checkout-browser")!.click();
    await settle();
    expect(element.querySelector("[role=alert]")!.textContent).toBe("Could not open your browser. Please try again.");
    element.querySelector<HTMLButtonElement>("[aria-label='Close payment']")!.click();
    expect(client.closeCheckout).toHaveBeenCalledWith(7);
    await push(null);
    expect(element.querySelector("dialog")).toBeNull();
    expect(onClosed).toHaveBeenCalledWith(order());
  });

  it("closes a record of an older account revision at once without showing it", async () => {
    const { client, push } = fakeCheckout();
    const element = await mount(<SparksCheckout client={client} snapshot={snapshot(5)} onClosed={() => {}} />);
    await push(order({ accountRevision: 4 }));
    expect(element.querySelector("dialog")).toBeNull();
    expect(client.mountCheckout).not.toHaveBeenCalled();
    expect(client.closeCheckout).toHaveBeenCalledWith(7);
  });

  it.each([
    ["a failed mount", false, "Secure payment couldn’t open here."],
    ["a provider that needs a browser", true, "Your payment provider needs a browser to finish this step."],
  ])("%s offers the browser and says the purchase is saved", async (_name, browserRequired, text) => {
    const { client, push } = fakeCheckout(async () => Promise.reject(new Error("no view")));
    const element = await mount(<SparksCheckout client={client} snapshot={snapshot()} onClosed={() => {}} />);
    await push(order({ browserRequired, orderId: "gpu_1" }));
    await settle();
    const fallback = element.querySelector(".checkout-fallback")!;
    expect(fallback.querySelector("h3")!.textContent).toBe("Continue in your browser");
    expect(fallback.textContent).toContain(text);
    expect(fallback.textContent).toContain("Your purchase is saved.");
  });
});

describe("the consent prompt", () => {
  const consent = (fields: Partial<ConsentRequest> = {}): ConsentRequest => ({
    requestId: "r1",
    gameId: "g1",
    gameName: "Rally",
    permissions: [{ id: "friends", title: "See your friends", description: "Who you play with." }],
    problem: null,
    microphone: false,
    ...fields,
  });

  it("a microphone prompt shows only the microphone choice", async () => {
    const social = vi.fn(async () => ({}));
    const element = await mount(
      <ConsentPrompt client={{ social }} player="u1" consent={consent({ microphone: true })} />,
    );
    expect(element.querySelector("h2")!.textContent).toBe("Rally uses your microphone only while you play.");
    expect(element.querySelector(".consent-permissions")).toBeNull();
    await act(() => [...element.querySelectorAll<HTMLButtonElement>(".dialog-actions button")][1]!.click());
    expect(social).toHaveBeenCalledWith("u1", { kind: "decide_consent", requestId: "r1", decision: "allow" });
  });

  it("shows a conflict as its sentence, and dismisses on close", async () => {
    const social = vi.fn(async () => ({}));
    const element = await mount(
      <ConsentPrompt client={{ social }} player="u1" consent={consent({ problem: "conflict" })} />,
    );
    expect(element.querySelector("h2")!.textContent).toBe("Allow Rally to:");
    expect(element.querySelector("[role=alert]")!.textContent).toBe(
      "This changed while you were deciding. Choose again.",
    );
    await act(() => element.querySelector<HTMLButtonElement>("[aria-label=Close]")!.click());
    expect(social).toHaveBeenCalledWith("u1", { kind: "decide_consent", requestId: "r1", decision: "dismiss" });
  });
});
