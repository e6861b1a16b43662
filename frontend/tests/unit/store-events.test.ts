import type { DesktopClient } from "../../src/client/desktop-client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { catalogCache, withStoreEvents } from "../../src/features/store/read-cache";
import {
  StoreEventTracker,
  shelfOrigin,
  storeEventOrigin,
  validStoreEvent,
  type StoreEvent,
} from "../../src/features/store/store-events";

function tracker(initial: string | null = "p1") {
  const sent: Array<{ reader: string | null; events: StoreEvent[] }> = [];
  let reader = initial;
  const subject = new StoreEventTracker(
    (who, events) => {
      sent.push({ reader: who, events });
      return Promise.resolve();
    },
    () => reader,
  );
  return { subject, sent, become: (player: string | null) => (reader = player) };
}

const page = {
  servedId: "fps_7",
  rows: [
    { key: "featured", kind: "featured", items: [{ id: "a" }, { id: "b" }] },
    { key: "continue", kind: "continue_playing", items: [{ id: "c" }] },
  ],
};

describe("StoreEventTracker", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("sends a repeated view once per batch, after a second, and again after the flush", () => {
    const { subject, sent } = tracker();
    subject.view("g1");
    subject.view("g1");
    vi.advanceTimersByTime(999);
    expect(sent).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(sent).toEqual([{ reader: "p1", events: [{ action: "view", gameId: "g1", surface: "direct" }] }]);
    subject.view("g1");
    subject.flush();
    expect(sent).toHaveLength(2);
  });

  it("sends 120 events as 50, 50 and 20, and two players in separate calls", () => {
    const { subject, sent, become } = tracker();
    for (let i = 0; i < 120; i += 1) subject.open(`g${i}`, { surface: "browse", list: "sort:new", position: i });
    expect(sent.map((call) => call.events.length)).toEqual([50, 50]);
    become("p2");
    subject.open("other", { surface: "search" });
    vi.advanceTimersByTime(1000);
    expect(sent.map((call) => [call.reader, call.events.length])).toEqual([
      ["p1", 50],
      ["p1", 50],
      ["p1", 20],
      ["p2", 1],
    ]);
  });

  it("never tracks a mod", () => {
    const { subject, sent } = tracker();
    subject.open("mod:lanternvale", { surface: "browse" });
    subject.arriveDirectly("mod:lanternvale");
    subject.view("mod:lanternvale");
    subject.served({ ...page, rows: [{ key: "r", kind: "tag", items: [{ id: "mod:x" }] }] }, "p1");
    subject.openFrontPage("r", "mod:x");
    subject.impression("r", "mod:x");
    subject.flush();
    expect(sent).toEqual([]);
  });

  it("sends a front-page open once and no impression after it; a new served page starts over", () => {
    const { subject, sent } = tracker();
    subject.served(page, "p1");
    subject.openFrontPage("featured", "b");
    subject.impression("featured", "b");
    subject.openFrontPage("featured", "b");
    subject.impression("featured", "a");
    subject.impression("featured", "a");
    subject.flush();
    expect(sent[0]!.events).toEqual([
      { action: "open", gameId: "b", surface: "front_page", servedId: "fps_7", row: "featured", position: 1 },
      { action: "impression", gameId: "a", surface: "front_page", servedId: "fps_7", row: "featured", position: 0 },
    ]);
    subject.served({ ...page, servedId: "fps_8" }, "p1");
    subject.openFrontPage("featured", "b");
    subject.flush();
    expect(sent[1]!.events).toEqual([
      { action: "open", gameId: "b", surface: "front_page", servedId: "fps_8", row: "featured", position: 1 },
    ]);
  });

  it("queues front-page events under the player the page was served to", () => {
    const { subject, sent, become } = tracker();
    subject.served(page, "p1");
    become("p2");
    subject.impression("featured", "a");
    subject.flush();
    expect(sent[0]!.reader).toBe("p1");
  });

  it("attributes later actions to the stored origin; continue playing carries no row", () => {
    const { subject, sent } = tracker();
    subject.served(page, "p1");
    subject.openFrontPage("continue", "c");
    subject.record("play", "c");
    subject.record("play", "unknown");
    subject.open("d", storeEventOrigin("library", { list: "downloads", position: 2 }));
    subject.record("download", "d");
    subject.installed("d");
    subject.installed("d");
    subject.flush();
    expect(sent[0]!.events).toEqual([
      { action: "play", gameId: "c", surface: "front_page", position: 0 },
      { action: "open", gameId: "d", surface: "library", list: "downloads", position: 2 },
      { action: "download", gameId: "d", surface: "library", list: "downloads", position: 2 },
      { action: "install", gameId: "d", surface: "library", list: "downloads", position: 2 },
    ]);
  });

  it("does not send opens from the discovery queue but keeps their origin", () => {
    const { subject, sent } = tracker();
    subject.open("q", { surface: "discovery" });
    subject.view("q");
    subject.flush();
    expect(sent[0]!.events).toEqual([{ action: "view", gameId: "q", surface: "discovery" }]);
  });

  it("gives a shelf game its index, and a stranger no position", () => {
    const origin = shelfOrigin("browse", "shelf:games", ["x", "y"]);
    expect(origin("y")).toEqual({ surface: "browse", list: "shelf:games", position: 1 });
    expect(origin("z")).toEqual({ surface: "browse", list: "shelf:games" });
    expect(storeEventOrigin("search", { list: "bad list", position: 1000 })).toEqual({ surface: "search" });
  });
});

describe("validStoreEvent", () => {
  const base: StoreEvent = { action: "view", gameId: "g", surface: "browse" };
  it.each([
    ["a plain view", base, true],
    ["a game id with a space", { ...base, gameId: "a b" }, false],
    ["a game id of 129 characters", { ...base, gameId: "g".repeat(129) }, false],
    ["a game id of 128 characters", { ...base, gameId: "g".repeat(128) }, true],
    ["position 999", { ...base, position: 999 }, true],
    ["position 1000", { ...base, position: 1000 }, false],
    ["position 1.5", { ...base, position: 1.5 }, false],
    ["a list on the front page", { ...base, surface: "front_page", list: "x" }, false],
    ["a list starting with a colon", { ...base, list: ":x" }, false],
    ["a served id off the front page", { ...base, servedId: "fps_1" }, false],
    ["a served id without its prefix", { ...base, surface: "front_page", servedId: "x" }, false],
    ["an impression without a row or served id", { ...base, action: "impression" }, false],
    ["a front-page open without a row", { ...base, action: "open", surface: "front_page" }, false],
  ] as const)("%s", (_, event, valid) => expect(validStoreEvent(event as StoreEvent)).toBe(valid));
});

function fakeClient() {
  const calls: string[] = [];
  let catalogAnswer: () => Promise<unknown> = () => Promise.resolve({ items: [{ id: "g" }], nextCursor: null });
  const client = {
    calls,
    setCatalog: (answer: () => Promise<unknown>) => (catalogAnswer = answer),
    catalog: vi.fn((cursor: string | null, shelf?: string) => {
      calls.push(`catalog ${shelf ?? ""}:${cursor ?? ""}`);
      return catalogAnswer();
    }),
    frontPage: vi.fn((player: string | null) => {
      calls.push(`front ${player}`);
      return Promise.resolve({ servedId: "fps_1", rows: [] });
    }),
    ideas: vi.fn((query: Record<string, unknown>) => {
      calls.push(`ideas ${String(query.kind)}`);
      return Promise.resolve({ kind: "page" });
    }),
    gameAction: vi.fn(() => Promise.resolve()),
    manageLibrary: vi.fn(() => Promise.resolve()),
    gamePage: vi.fn(() => Promise.resolve({ playerId: "p", gameId: "g" })),
    discovery: vi.fn(() => Promise.resolve({ playerId: "p" })),
    gamePurchase: vi.fn((_p: string, _g: string, _a: Record<string, unknown>) =>
      Promise.resolve({ playerId: "p", gameId: "g", owned: false }),
    ),
    idea: vi.fn(() => Promise.resolve({ playerId: "p", ideaId: "i" })),
    ideaBoard: vi.fn(() => Promise.resolve({ playerId: "p" })),
  };
  return client;
}

describe("catalogCache", () => {
  it("reads a page once a minute and shares one load", async () => {
    let now = 0;
    const client = fakeClient();
    const cached = catalogCache(client as unknown as DesktopClient, () => now);
    const [a, b] = await Promise.all([cached.catalog(null), cached.catalog(null)]);
    expect(a).toBe(b);
    now = 59_999;
    await cached.catalog(null);
    expect(client.calls).toEqual(["catalog :"]);
    now = 60_000;
    await cached.catalog(null);
    await cached.catalog(null, "discounted");
    expect(client.calls).toEqual(["catalog :", "catalog :", "catalog discounted:"]);
  });

  it("keeps the previous page when a refresh fails, and shows it while the refresh runs", async () => {
    let now = 0;
    const client = fakeClient();
    const cached = catalogCache(client as unknown as DesktopClient, () => now);
    const first = await cached.catalog(null);
    now = 120_000;
    let fail: (e: Error) => void = () => {};
    client.setCatalog(() => new Promise((_, reject) => (fail = reject)));
    const refresh = cached.catalog(null);
    expect(cached.peekCatalog(null)).toBe(first);
    fail(new Error("Could not load Vantor's games. Try again."));
    await expect(refresh).rejects.toThrow("Could not load");
    expect(cached.peekCatalog(null)).toBe(first);
    client.setCatalog(() => Promise.reject(new Error("down")));
    await expect(cached.catalog(null, "under_ten")).rejects.toThrow("down");
    expect(cached.peekCatalog(null, "under_ten")).toBeUndefined();
  });

  it("keeps no front page read while the saved sign-in is restored: it may be nobody's", async () => {
    const client = { ...fakeClient(), restoring: true, commandsWait: () => client.restoring };
    const cached = catalogCache(client as unknown as DesktopClient, () => 0);
    await cached.frontPage("p");
    await cached.frontPage("p");
    expect(cached.peekFrontPage("p")).toBeUndefined();
    // Signed out, or once the restore is over, a read is kept as before.
    await cached.frontPage(null);
    await cached.frontPage(null);
    client.restoring = false;
    await cached.frontPage("p");
    await cached.frontPage("p");
    expect(client.calls).toEqual(["front p", "front p", "front null", "front p"]);
  });

  it("does not store a load that a forget overtook", async () => {
    const client = fakeClient();
    const cached = catalogCache(client as unknown as DesktopClient, () => 0);
    const load = cached.catalog(null);
    cached.forgetReads();
    await load;
    expect(cached.peekCatalog(null)).toBeUndefined();
  });

  it.each([
    [
      "a failed game action",
      (c: ReturnType<typeof fakeClient>) => c.gameAction.mockRejectedValueOnce(new Error("x")),
      (s: DesktopClient) => s.gameAction("g", "play").catch(() => {}),
      true,
    ],
    ["organizing the library", () => {}, (s: DesktopClient) => s.manageLibrary({ kind: "organize" }), true],
    ["checking for updates", () => {}, (s: DesktopClient) => s.manageLibrary({ kind: "check_updates" }), false],
    ["reading marks", () => {}, (s: DesktopClient) => s.gamePage("p", "g", { kind: "read" }), false],
    [
      "saving a game",
      () => {},
      (s: DesktopClient) =>
        s.gamePage("p", "g", {
          kind: "save",
          saved: true,
        }),
      true,
    ],
    ["queue feedback", () => {}, (s: DesktopClient) => s.discovery("p", { kind: "feedback" }), true],
  ])("%s drops the front page: %s", async (_, arrange, act, dropped) => {
    const client = fakeClient();
    const cached = catalogCache(client as unknown as DesktopClient, () => 0);
    await cached.frontPage("p");
    arrange(client);
    await act(cached);
    await cached.frontPage("p");
    expect(client.frontPage).toHaveBeenCalledTimes(dropped ? 2 : 1);
  });

  it("drops the front page when a game first read as not owned turns owned, even on a read", async () => {
    const client = fakeClient();
    const cached = catalogCache(client as unknown as DesktopClient, () => 0);
    await cached.frontPage("p");
    await cached.gamePurchase("p", "g", { kind: "read" });
    await cached.frontPage("p");
    expect(client.frontPage).toHaveBeenCalledTimes(1);
    client.gamePurchase.mockResolvedValueOnce({ playerId: "p", gameId: "g", owned: true });
    await cached.gamePurchase("p", "g", { kind: "read" });
    await cached.frontPage("p");
    expect(client.frontPage).toHaveBeenCalledTimes(2);
    client.gamePurchase.mockResolvedValueOnce({ playerId: "p", gameId: "g", owned: true });
    await cached.gamePurchase("p", "g", { kind: "read" });
    await cached.frontPage("p");
    expect(client.frontPage).toHaveBeenCalledTimes(2);
  });

  it("caches idea lists only, and drops them after a post", async () => {
    const client = fakeClient();
    const cached = catalogCache(client as unknown as DesktopClient, () => 0);
    await cached.ideas({ kind: "list", sort: "new" });
    await cached.ideas({ kind: "list", sort: "new" });
    await cached.ideas({ kind: "one", id: "i" });
    await cached.ideas({ kind: "one", id: "i" });
    await cached.ideaBoard("p", { kind: "post" });
    await cached.ideas({ kind: "list", sort: "new" });
    expect(client.calls).toEqual(["ideas list", "ideas one", "ideas one", "ideas list"]);
  });
});

describe("withStoreEvents", () => {
  it("records play before playing, download after a successful install, save after a save", async () => {
    const record = vi.fn();
    const order: string[] = [];
    const client = {
      gameAction: vi.fn(async (_g: string, action: string) => {
        order.push(`native ${action}`);
        if (action === "install") throw new Error("no space");
      }),
      gamePage: vi.fn((_p: string, _g: string, _a: object) => Promise.resolve({ playerId: "p", gameId: "g" })),
    };
    record.mockImplementation((action: string) => order.push(`record ${action}`));
    const wrapped = withStoreEvents(client as never, { record } as never) as typeof client;
    await wrapped.gameAction("g", "play");
    await expect(wrapped.gameAction("g", "install")).rejects.toThrow();
    await wrapped.gamePage("p", "g", { kind: "save", saved: false });
    await wrapped.gamePage("p", "g", { kind: "save", saved: true });
    expect(order).toEqual(["record play", "native play", "native install", "record save"]);
  });
});
