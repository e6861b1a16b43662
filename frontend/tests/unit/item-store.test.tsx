import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { ItemPurchaseDialog, type Product, type PurchaseClient } from "../../src/features/shop/ItemPurchaseDialog";
import { ItemPurchaseProvider } from "../../src/features/shop/ItemPurchaseProvider";
import { LoadMoreSentinel } from "../../src/features/shop/cards";
import { GameShopPage } from "../../src/features/shop/ShopPages";
import { rememberGameName } from "../../src/features/store/game-names";
import {
  StoreContext,
  sparksText,
  useStoreItems,
  type StoreItem,
  type StoreItemsState,
} from "../../src/features/shop/items";
import { armed } from "../support/armed";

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
  vi.useRealTimers();
});

const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));

async function mount(node: preact.ComponentChild): Promise<HTMLElement> {
  root = document.createElement("div");
  document.body.append(root);
  await act(() => render(node, root!));
  await act(async () => {});
  await act(async () => {});
  return root;
}

const item: StoreItem = { itemId: "i1", gameId: "g1", gameTitle: "Rally", name: "Boost", sparks: 300, offerId: "o1" };
const quote = (state: string, fields: Record<string, unknown> = {}) => ({
  requestId: "req1",
  version: 1,
  state,
  lines: [{ offerId: "o1", name: "Boost", quantity: 1, lineSparks: 300 }],
  totalSparks: 300,
  ...fields,
});
const answer = (fields: Record<string, unknown> = {}) => ({ playerId: "u1", balance: { amount: 1000 }, ...fields });

function fakeClient(reply: (action: Record<string, unknown>) => unknown) {
  const itemPurchase = vi.fn(async (_player: string, action: Record<string, unknown>) => reply(action));
  const client = {
    itemPurchase,
    storeItems: vi.fn(),
    bundlePrice: vi.fn(),
    ownedItems: vi.fn(),
    artwork: vi.fn(async () => ""),
  } as unknown as PurchaseClient;
  return { client, itemPurchase, kinds: () => itemPurchase.mock.calls.map((call) => call[1].kind) };
}

function dialog(client: PurchaseClient, props: Partial<Parameters<typeof ItemPurchaseDialog>[0]> = {}) {
  const product: Product = { kind: "item", item };
  return (
    <ItemPurchaseDialog
      client={client}
      product={product}
      playerId="u1"
      spending="allowed"
      onClose={() => {}}
      onSparks={() => {}}
      onPurchases={() => {}}
      onRefreshStore={() => {}}
      onPricesChanged={() => {}}
      onPurchased={() => {}}
      {...props}
    />
  );
}

const byText = (element: HTMLElement, text: string) =>
  [...element.querySelectorAll<HTMLButtonElement>(".dialog-actions button")].find((b) => b.textContent === text);

describe("the item purchase dialog", () => {
  it("buying at once while spending is blocked only reads, with the eligibility notice and Buy disabled", async () => {
    const fake = fakeClient(() => answer());
    const element = await mount(dialog(fake.client, { buyAtOnce: true, spending: "adult_required" }));
    expect(fake.kinds()).toEqual(["read"]);
    expect(element.querySelector(".sparks-eligibility")!.textContent).toContain("Purchases are unavailable");
    expect(element.querySelector<HTMLButtonElement>("[aria-label='Buy Boost for 300 Sparks']")!.disabled).toBe(true);
  });

  it("a quote whose total changed shows The price changed; Refresh Store declines it first", async () => {
    const onRefreshStore = vi.fn();
    const fake = fakeClient((action) =>
      action.kind === "review" ? answer({ purchase: quote("awaiting_approval", { totalSparks: 350 }) }) : answer(),
    );
    const element = await mount(dialog(fake.client, { buyAtOnce: true, onRefreshStore }));
    expect(fake.itemPurchase).toHaveBeenCalledWith("u1", {
      kind: "review",
      gameId: "g1",
      offerId: "o1",
      expectedSparks: 300,
    });
    expect(element.querySelector(".error-notice strong")!.textContent).toBe("Item changed");
    await act(() => byText(element, "Refresh Store")!.click());
    await settle();
    expect(fake.itemPurchase).toHaveBeenLastCalledWith("u1", { kind: "decline", requestId: "req1" });
    expect(onRefreshStore).toHaveBeenCalledTimes(1);
  });

  it("closing while a purchase awaits approval declines it; after a rejection it finishes it", async () => {
    const onClose = vi.fn();
    const fake = fakeClient(() => answer({ purchase: quote("awaiting_approval") }));
    const element = await mount(dialog(fake.client, { onClose }));
    expect(byText(element, "Buy for 300 Sparks")).toBeDefined();
    await act(() => byText(element, "Cancel")!.click());
    expect(fake.itemPurchase).toHaveBeenLastCalledWith("u1", { kind: "decline", requestId: "req1" });
    expect(onClose).toHaveBeenCalledTimes(1);

    await act(() => render(null, root!));
    const rejected = fakeClient(() => answer({ purchase: quote("rejected", { errorCode: "insufficient_funds" }) }));
    await act(() => render(dialog(rejected.client, { onClose }), root!));
    await settle();
    expect(root!.querySelector("h3")!.textContent).toBe("Not enough Sparks");
    await act(() => root!.querySelector<HTMLButtonElement>("[aria-label=Close]")!.click());
    expect(rejected.itemPurchase).toHaveBeenLastCalledWith("u1", { kind: "finish", requestId: "req1" });
  });

  it("polls a pending purchase 12 times, then says it is taking longer; a second purchased counts once", async () => {
    vi.useFakeTimers();
    const onPurchased = vi.fn();
    let state = "pending";
    const fake = fakeClient(() => answer({ purchase: quote(state) }));
    const element = await mount(dialog(fake.client, { onPurchased }));
    expect(element.querySelector("[role=status]")!.textContent).toBe("Confirming your purchase. Don’t buy again.");
    await act(async () => void (await vi.advanceTimersByTimeAsync(30_000)));
    expect(fake.itemPurchase).toHaveBeenCalledTimes(1 + 12);
    expect(element.querySelector("[role=status]")!.textContent).toMatch(/^This is taking longer than usual/);
    state = "purchased";
    await act(() => byText(element, "Check purchase status")!.click());
    await act(async () => void (await vi.advanceTimersByTimeAsync(0)));
    expect(element.querySelector("h3")!.textContent).toBe("Purchase complete");
    await act(() => byText(element, "Done")!.click());
    await act(async () => void (await vi.advanceTimersByTimeAsync(0)));
    expect(onPurchased).toHaveBeenCalledTimes(1);
    expect(fake.kinds().at(-1)).toBe("finish");
  });
});

describe("the item store's purchase dialog holder", () => {
  it("tells its owner once that the balance changed when a purchase completes, not when one is only read", async () => {
    let state = "awaiting_approval";
    const fake = fakeClient(() => answer({ purchase: quote(state) }));
    const onBalanceChanged = vi.fn();
    let open: ((item: StoreItem, options?: { buy?: boolean }) => void) | null = null;
    const element = await mount(
      <ItemPurchaseProvider
        client={fake.client}
        playerId="u1"
        spending="allowed"
        onSparks={() => {}}
        onGame={() => {}}
        onPurchases={() => {}}
        onBalanceChanged={onBalanceChanged}
      >
        <StoreContext.Consumer>
          {(store) => {
            open = store?.open ?? null;
            return null;
          }}
        </StoreContext.Consumer>
      </ItemPurchaseProvider>,
    );
    await act(() => open!(item, { buy: true }));
    await settle();
    expect(element.querySelector("h3")?.textContent ?? "").not.toBe("Purchase complete");
    expect(onBalanceChanged).not.toHaveBeenCalled();
    state = "purchased";
    await armed();
    await act(() => byText(element, "Buy for 300 Sparks")!.click());
    await settle();
    expect(element.querySelector("h3")!.textContent).toBe("Purchase complete");
    expect(onBalanceChanged).toHaveBeenCalledTimes(1);
  });
});

describe("the shop's items", () => {
  let state: StoreItemsState | null = null;
  function Probe({ client }: { client: PurchaseClient }) {
    state = useStoreItems(client, "connected", "g1", "u1");
    return <LoadMoreSentinel cursor={state.cursor} loading={state.loading} failed={state.failed} more={state.more} />;
  }

  it("stops paging at a repeated cursor and says more items couldn't load; a later page replaces by id", async () => {
    const pages: Record<string, unknown> = {
      first: { items: [item], bundles: [], nextCursor: "c1" },
      c1: {
        items: [
          { ...item, sparks: 250 },
          { ...item, itemId: "i2" },
        ],
        bundles: [],
        nextCursor: "c1",
      },
    };
    const storeItems = vi.fn(async (cursor: string | null) => pages[cursor ?? "first"]);
    const client = { storeItems } as unknown as PurchaseClient;
    const element = await mount(
      <StoreContext.Provider value={{ open() {}, openBundle() {}, storeRevision: 0, ownedRevision: 0, playerId: "u1" }}>
        <Probe client={client} />
      </StoreContext.Provider>,
    );
    expect(storeItems).toHaveBeenCalledWith(null, "g1", "u1");
    await act(() => element.querySelector<HTMLButtonElement>("button")!.click());
    await settle();
    expect(state!.items!.map((entry) => [entry.itemId, entry.sparks])).toEqual([
      ["i1", 250],
      ["i2", 300],
    ]);
    // The answer's next cursor was loaded already: no further paging.
    expect(state!.failed).toBe(true);
    expect(state!.cursor).toBe("c1");
    expect(element.querySelector("[role=alert]")!.textContent).toBe(
      "More items couldn’t load. Your current items are still here.",
    );
    expect(sparksText(1)).toBe("1 Spark");
  });
});

describe("a game's shop", () => {
  const context = { open() {}, openBundle() {}, storeRevision: 0, ownedRevision: 0, playerId: "u1" };
  // Each case its own game: the page remembers the names it has read.
  const page = (client: unknown, connection: string, gameId: string) => (
    <StoreContext.Provider value={context}>
      <GameShopPage
        client={client as Parameters<typeof GameShopPage>[0]["client"]}
        connection={connection}
        gameId={gameId}
        playerId="u1"
        onGame={() => {}}
        onShop={() => {}}
        onBrowse={() => {}}
      />
    </StoreContext.Provider>
  );
  const named = (element: HTMLElement) => ({
    trail: [...element.querySelectorAll(".breadcrumb > button, .breadcrumb > span")].map((at) => at.textContent),
    heading: element.querySelector("h1")!.textContent,
    lead: element.querySelector(".shop-lead")!.textContent,
  });
  // A game's own page of items names no game (as the helper answers it).
  const untitled = { ...item, gameTitle: null };

  it.each([
    ["the detail's title", "g1", { game: { id: "g1", title: "Rally Days" } }, untitled, "Rally Days"],
    ["the items' title without a detail", "g2", null, item, "Rally"],
    ["none known", "g3", null, untitled, null],
  ])("is named by %s", async (_case, gameId, detail, shown, title) => {
    const gameDetail = vi.fn(async () => (detail ? detail : Promise.reject(new Error("not_found"))));
    const client = {
      storeItems: vi.fn(async () => ({ items: [shown], bundles: [], nextCursor: null })),
      bundlePrice: vi.fn(async () => Promise.reject(new Error("none"))),
      ownedItems: vi.fn(async () => Promise.reject(new Error("none"))),
      artwork: vi.fn(async () => ""),
      gameDetail,
    };
    const element = await mount(page(client, "connected", gameId));
    await settle();
    expect(gameDetail).toHaveBeenCalledWith(gameId, "u1");
    const expected = {
      trail: ["All Games", title ?? "Game", "Game Store"],
      heading: title ? `${title} shop` : "Game Shop",
      lead: `Items for ${title ?? "this game"}, priced in Sparks. What you buy stays with your Vantor account.`,
    };
    expect(named(element)).toEqual(expected);
    // While the helper is away the page keeps the name it had.
    await act(() => render(page(client, "disconnected", gameId), element));
    expect(named(element)).toEqual(expected);
  });

  it("opened while away, is named by what the page read of its game before", async () => {
    rememberGameName("g4", "Harbour Lights");
    const client = {
      storeItems: vi.fn(async () => Promise.reject("connection_required")),
      bundlePrice: vi.fn(async () => Promise.reject(new Error("none"))),
      ownedItems: vi.fn(async () => Promise.reject(new Error("none"))),
      artwork: vi.fn(async () => ""),
      gameDetail: vi.fn(async () => Promise.reject("connection_required")),
    };
    const element = await mount(page(client, "disconnected", "g4"));
    await settle();
    expect(named(element)).toEqual({
      trail: ["All Games", "Harbour Lights", "Game Store"],
      heading: "Harbour Lights shop",
      lead: "Items for Harbour Lights, priced in Sparks. What you buy stays with your Vantor account.",
    });
  });
});
