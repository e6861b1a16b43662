import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, describe, expect, it, vi } from "vitest";
import { SparksPage } from "../../src/features/sparks/SparksPage";
import {
  formatPackPrice,
  sparksProblemText,
  useSparksShop,
  type SparksShop,
  type SparksSnapshot,
} from "../../src/features/sparks/shop";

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
  document.body.append(root);
  await act(() => render(node, root!));
  await act(async () => {});
  return root;
}

const account = (revision = 1, userId = "u1") =>
  ({ status: "signed_in", revision, player: { userId, name: "Ada" }, problem: null }) as never;

const pack = { packId: "p1", displayName: "Handful", sparksAmount: 500, currency: "USD", fiatMinorAmount: 499 };
const catalog = { sandbox: false, packs: [pack], canPurchaseSparks: true, purchaseBlockReason: null };
const snapshot = (fields: Partial<SparksSnapshot> = {}): SparksSnapshot => ({
  playerId: "u1",
  balance: { amount: 1200, revision: 1 },
  catalog,
  pending: null,
  checkout: null,
  problem: null,
  ...fields,
});
const credited = snapshot({
  pending: pack,
  checkout: {
    orderId: "spo_1",
    status: "paid",
    complete: true,
    fulfillment: { state: "credited", receipt: { sparksAmount: 500 } },
  },
});
const open = snapshot({ pending: pack, checkout: { orderId: "spo_2", status: "open", complete: false } });

let shop: SparksShop | null = null;
function Probe({
  client,
  active = false,
  revision = 1,
}: {
  client: { sparks: never };
  active?: boolean;
  revision?: number;
}) {
  shop = useSparksShop(client, account(revision), true, active);
  return <p>{shop.busy ? "busy" : (shop.error ?? String(shop.data?.balance?.amount ?? "-"))}</p>;
}

function fakeClient(reply: (action: { kind: string }) => Promise<unknown>) {
  const sparks = vi.fn((_player: string, action: { kind: string }) => reply(action));
  return {
    sparks,
    client: { sparks } as unknown as { sparks: never },
    kinds: () => sparks.mock.calls.map((call) => call[1].kind),
  };
}

describe("the Sparks shop state", () => {
  it("finishes a settled order before buying, and does not buy when the finish still shows an order", async () => {
    const replies: Record<string, unknown[]> = { read: [credited], finish: [open], buy: [open] };
    const fake = fakeClient(async (action) => replies[action.kind]!.shift() ?? snapshot());
    const element = await mount(<Probe client={fake.client} />);
    expect(element.textContent).toBe("1200");
    await act(() => shop!.perform({ kind: "buy", packId: "p1" }));
    await act(async () => {});
    expect(fake.kinds()).toEqual(["read", "finish"]);

    // A finish that clears the order lets the buy through.
    replies.read = [credited];
    replies.finish = [snapshot()];
    await act(() => shop!.perform({ kind: "read" }));
    await act(async () => {});
    await act(() => shop!.perform({ kind: "buy", packId: "p1" }));
    await act(async () => {});
    expect(fake.kinds().slice(2)).toEqual(["read", "finish", "buy"]);
    expect(fake.sparks.mock.calls.at(-1)![1]).toEqual({ kind: "buy", packId: "p1" });
  });

  it("reads after a failed action and keeps the failure's code; drops actions while one runs", async () => {
    const fake = fakeClient(async (action) => (action.kind === "cancel" ? Promise.reject("purchase_pending") : open));
    const element = await mount(<Probe client={fake.client} />);
    await act(() => {
      shop!.perform({ kind: "cancel" });
      shop!.perform({ kind: "read" });
    });
    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
    expect(fake.kinds()).toEqual(["read", "cancel", "read"]);
    expect(element.textContent).toBe("purchase_pending");
    expect(sparksProblemText("purchase_pending")).toBe("Finish or cancel your current purchase first.");
    expect(sparksProblemText("nope")).toBe("We couldn’t reach the Sparks store. Check again in a moment.");
  });

  it("drops a reply for an earlier account revision", async () => {
    let finish: (value: unknown) => void = () => {};
    const fake = fakeClient(() => new Promise((resolve) => (finish = resolve)));
    const element = await mount(<Probe client={fake.client} />);
    const first = finish;
    await act(() => render(<Probe client={fake.client} revision={2} />, root!));
    await act(async () => first(snapshot({ balance: { amount: 1 } })));
    expect(element.textContent).toBe("busy");
    await act(async () => finish(snapshot({ balance: { amount: 2 } })));
    expect(element.textContent).toBe("2");
  });

  it("polls an open order every 10 s while active and visible, for 2 minutes; focus reads only while visible", async () => {
    vi.useFakeTimers();
    let visibility: DocumentVisibilityState = "visible";
    vi.spyOn(document, "visibilityState", "get").mockImplementation(() => visibility);
    const fake = fakeClient(async () => open);
    await mount(<Probe client={fake.client} active />);
    expect(fake.sparks).toHaveBeenCalledTimes(1);
    visibility = "hidden";
    await act(async () => void window.dispatchEvent(new Event("focus")));
    await act(async () => void (await vi.advanceTimersByTimeAsync(30_000)));
    expect(fake.sparks).toHaveBeenCalledTimes(1);
    visibility = "visible";
    await act(async () => void (await vi.advanceTimersByTimeAsync(90_000)));
    expect(fake.sparks).toHaveBeenCalledTimes(1 + 9);
    await act(async () => void (await vi.advanceTimersByTimeAsync(60_000)));
    expect(fake.sparks).toHaveBeenCalledTimes(1 + 9);
    await act(async () => void window.dispatchEvent(new Event("focus")));
    expect(fake.sparks).toHaveBeenCalledTimes(11);
  });
});

describe("the Sparks page", () => {
  const page = (state: Partial<SparksShop>, preview = false) => (
    <SparksPage
      shop={{ data: snapshot(), busy: false, error: null, signedIn: true, perform: vi.fn(), ...state }}
      preview={preview}
      accountSignedIn
      onSignIn={() => {}}
      onWebsite={() => {}}
    />
  );

  it.each([
    ["USD", 499, 4.99],
    ["JPY", 499, 499],
  ])("prices a %s pack in its minor unit", (currency, minor, major) => {
    expect(formatPackPrice({ currency, fiatMinorAmount: minor })).toBe(
      new Intl.NumberFormat(undefined, { style: "currency", currency }).format(major),
    );
  });

  it("names 1 Spark, and buys a pack", async () => {
    const perform = vi.fn();
    const one = { ...pack, sparksAmount: 1 };
    const element = await mount(page({ perform, data: snapshot({ catalog: { ...catalog, packs: [one] } }) }));
    expect(element.querySelector(".sparks-pack-amount")!.textContent).toBe("1 Spark");
    expect(element.querySelector(".sparks-balance-value")!.textContent).toBe("1,200 Sparks");
    const buy = element.querySelector<HTMLButtonElement>(".sparks-pack button")!;
    expect(buy.getAttribute("aria-label")).toBe(`Buy 1 Sparks for ${formatPackPrice(one)}`);
    buy.click();
    expect(perform).toHaveBeenCalledWith({ kind: "buy", packId: "p1" });
  });

  it("an adult-only catalogue disables every Buy; a preview says so instead", async () => {
    const blocked = snapshot({
      catalog: { ...catalog, canPurchaseSparks: false, purchaseBlockReason: "adult_required" },
    });
    const element = await mount(page({ data: blocked }));
    expect(element.querySelector(".sparks-eligibility")!.textContent).toMatch(
      /^Purchases are only available to adults/,
    );
    expect([...element.querySelectorAll<HTMLButtonElement>(".sparks-pack button")].every((b) => b.disabled)).toBe(true);
    await act(() => render(page({ data: blocked }, true), root!));
    expect(element.querySelector(".sparks-eligibility")).toBeNull();
    expect(element.querySelector(".sparks-payment-note")!.textContent).toBe("Design preview. Purchasing is disabled.");
  });

  it.each([
    [credited, `${(500).toLocaleString()} Sparks added`, ["Done"]],
    [open, "Finish your payment", ["Continue to payment", "Check payment", "Cancel purchase"]],
    [
      snapshot({
        pending: pack,
        checkout: { orderId: "spo_3", status: "paid", complete: false, fulfillment: { state: "pending" } },
      }),
      "Payment received. Adding your Sparks…",
      ["Check payment"],
    ],
    [
      snapshot({ pending: pack, checkout: { orderId: "spo_4", status: "expired", complete: true } }),
      "Purchase cancelled or expired",
      ["Done"],
    ],
    [snapshot({ pending: pack }), "Checking your purchase", ["Check payment", "Cancel purchase"]],
  ])("the current purchase %#", async (data, heading, actions) => {
    const element = await mount(page({ data }));
    expect(element.querySelector(".sparks-purchase h2")!.textContent).toBe(heading);
    const buttons = [...element.querySelectorAll(".sparks-purchase-actions button")].map((b) => b.textContent!.trim());
    expect(buttons).toEqual(actions);
    // Buying waits until a settled order is finished... but a settled one lets packs be bought.
    const buy = element.querySelector<HTMLButtonElement>(".sparks-pack button")!;
    expect(buy.disabled).toBe(!(heading.endsWith("added") || heading.startsWith("Purchase cancelled")));
  });

  it("shows the problem sentence with Try again; purchase_removed still lets packs be bought", async () => {
    const element = await mount(page({ error: "purchase_removed" }));
    expect(element.querySelector(".error-notice")!.textContent).toMatch(/^Your earlier purchase couldn’t continue/);
    expect(element.querySelector<HTMLButtonElement>(".sparks-pack button")!.disabled).toBe(false);
    await act(() => render(page({ error: "forbidden" }), root!));
    expect(element.querySelector<HTMLButtonElement>(".sparks-pack button")!.disabled).toBe(true);
  });
});
