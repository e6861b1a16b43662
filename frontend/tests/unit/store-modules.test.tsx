import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, describe, expect, it } from "vitest";
import { CatalogCard, PriceTag } from "../../src/features/store/cards";
import { DiscoveryHero } from "../../src/features/store/modules";
import type { Game } from "../../src/features/store/catalog";
import { capsuleOffset, idleGesture, railPages, wheelStep, type WheelGesture } from "../../src/features/store/modules";
import { indexOrigin, matchingGames, noMatchTitle, type IndexFilters } from "../../src/features/store/all-games";

describe("capsuleOffset", () => {
  it.each([
    [5, 0, [0, 1, 2, -2, -1]],
    [3, 2, [1, -1, 0]],
    // Two games: the other one is always the next neighbour, never the previous.
    [2, 0, [0, 1]],
    [2, 1, [1, 0]],
    [1, 0, [0]],
  ])("%d games, current %d", (count, current, offsets) => {
    expect(Array.from({ length: count }, (_, o) => capsuleOffset(o, current, count))).toEqual(offsets);
  });
});

describe("wheelStep", () => {
  const run = (events: Array<[number, number, number, boolean?]>, count = 5) => {
    let gesture: WheelGesture = idleGesture;
    const moves: number[] = [];
    const handled: boolean[] = [];
    for (const [at, deltaX, deltaY, shiftKey = false] of events) {
      const step = wheelStep(gesture, { deltaX, deltaY, shiftKey }, at, count);
      gesture = step.gesture;
      moves.push(step.move);
      handled.push(step.handled);
    }
    return { moves, handled };
  };

  it("moves exactly once for a fast swipe", () => {
    const swipe: Array<[number, number, number]> = Array.from({ length: 12 }, (_, i) => [i * 16, 15, 1]);
    expect(run(swipe).moves.filter((move) => move !== 0)).toEqual([1]);
    expect(run(swipe).moves.slice(0, 3)).toEqual([0, 0, 1]);
  });

  it("moves again after a pause of more than 250 ms, not after 250 ms", () => {
    expect(
      run([
        [0, -45, 0],
        [250, -45, 0],
        [501, -45, 0],
      ]).moves,
    ).toEqual([-1, 0, -1]);
  });

  it("accumulates small deltas up to 40 in either direction", () => {
    expect(
      run([
        [0, 20, 0],
        [10, 19, 0],
        [20, 1, 0],
      ]).moves,
    ).toEqual([0, 0, 1]);
    expect(
      run([
        [0, 30, 0],
        [10, -60, 0],
        [20, -15, 0],
      ]).moves,
    ).toEqual([0, 0, -1]);
  });

  it("leaves vertical wheels to the page unless Shift is held", () => {
    expect(run([[0, 0, 80]])).toEqual({ moves: [0], handled: [false] });
    expect(run([[0, 30, 30]])).toEqual({ moves: [0], handled: [false] });
    expect(run([[0, 0, 80, true]])).toEqual({ moves: [1], handled: [true] });
  });

  it("ignores gestures with fewer than 2 games", () => {
    expect(run([[0, 80, 0]], 1)).toEqual({ moves: [0], handled: [false] });
  });
});

describe("railPages", () => {
  it.each([
    ["no width yet", 0, 0, 0, [0, 0]],
    ["items that fit", 800, 800, 0, [1, 0]],
    ["three pages, on the second", 2400, 800, 790, [3, 1]],
    ["the end", 2400, 800, 1600, [3, 2]],
  ] as const)("%s", (_, scroll, visible, left, pages) => {
    expect(railPages(scroll, visible, left)).toEqual(pages);
  });
});

const game = (id: string, extra: Partial<Game> = {}): Game => ({ id, title: id, ...extra });

describe("the All games rules", () => {
  const filters = (extra: Partial<IndexFilters> = {}): IndexFilters => ({
    query: "",
    sort: "new",
    platform: "",
    price: "",
    tag: "",
    ...extra,
  });
  const games = [
    game("b", { title: "Beta", tags: ["Puzzle"], publishedAt: "2026-02-01T00:00:00Z", platforms: ["web"] }),
    game("a", { title: "alpha", subtitle: "Night drive", publishedAt: "2026-03-01T00:00:00Z" }),
    game("c", { title: "Gamma", price: { currency: "USD", baseMinor: 999, finalMinor: 499 } }),
  ];

  it.each([
    ["newest first", filters(), ["a", "b", "c"]],
    ["A to Z", filters({ sort: "name" }), ["a", "b", "c"]],
    ["a query in the subtitle", filters({ query: "  NIGHT " }), ["a"]],
    ["a query in a tag", filters({ query: "puzz" }), ["b"]],
    ["an exact tag", filters({ tag: "Puzzle" }), ["b"]],
    ["a platform", filters({ platform: "web" }), ["b"]],
    ["under $5", filters({ price: "under-5" }), ["c"]],
  ])("%s", (_, chosen, ids) => expect(matchingGames(games, chosen).map((g) => g.id)).toEqual(ids));

  it.each([
    [filters({ query: "x", tag: "Puzzle" }), { surface: "search", position: 3 }],
    [filters({ tag: "Puzzle", price: "free" }), { surface: "tag", list: "tag:Puzzle", position: 3 }],
    [filters({ price: "free", platform: "web" }), { surface: "browse", list: "price:free", position: 3 }],
    [filters({ platform: "web" }), { surface: "browse", list: "platform:web", position: 3 }],
    [filters({ sort: "name" }), { surface: "browse", list: "sort:name", position: 3 }],
  ])("opens from %j with %j", (chosen, origin) => expect(indexOrigin(chosen, 3)).toEqual(origin));

  it.each([
    [filters({ query: "zzz" }), "No games match that search"],
    [filters({ price: "under-5" }), "Nothing in under $5 right now"],
    [filters({ platform: "ios" }), "No iPhone and iPad games yet"],
    [filters({ tag: "Racing" }), "No games yet"],
  ])("names the empty result of %j", (chosen, title) => expect(noMatchTitle(chosen)).toBe(title));
});

describe("cards", () => {
  let root: HTMLDivElement;
  afterEach(() => {
    render(null, root);
    root.remove();
  });
  const show = (node: preact.ComponentChild) => {
    root = document.createElement("div");
    document.body.append(root);
    act(() => render(node, root));
    return root;
  };

  it.each([
    ["a free game without a price", game("f", { accessModel: "free" }), "Free to play"],
    ["a paid game without a price", game("p", { accessModel: "paid" }), ""],
    [
      "a discount",
      game("d", { price: { currency: "USD", baseMinor: 2000, finalMinor: 500, discountPercent: 75 } }),
      "−75%$5.00",
    ],
  ])("price tag of %s", (_, subject, text) => {
    expect(show(<PriceTag game={subject} />).textContent).toBe(text);
  });

  it("turns a failed image into the placeholder with the product mark", async () => {
    const client = {
      artwork: () => Promise.resolve("data:image/png;base64,AAAA"),
      capabilities: { platform: "windows", intelMac: false },
    };
    const selected: string[] = [];
    const element = show(
      <CatalogCard
        game={game("g1", { title: "Glass", artwork: "/g1.png", subtitle: "Sub", earlyAccess: true })}
        client={client}
        onSelect={(id) => void selected.push(id)}
      />,
    );
    expect(element.querySelector(".catalog-art-placeholder img")).not.toBeNull();
    await act(async () => {
      await new Promise((resolve) => setTimeout(resolve, 0));
    });
    const image = element.querySelector<HTMLImageElement>(".catalog-art > img");
    expect(image?.alt).toBe("Glass artwork");
    act(() => void image!.dispatchEvent(new Event("error")));
    expect(element.querySelector(".catalog-art-placeholder img")).not.toBeNull();
    expect(element.querySelector(".catalog-stage")?.textContent).toBe("Early access");
    const button = element.querySelector<HTMLButtonElement>(".catalog-card")!;
    expect(button.getAttribute("aria-label")).toBe("View Glass");
    act(() => button.click());
    expect(selected).toEqual(["g1"]);
  });
});

describe("DiscoveryHero", () => {
  let root: HTMLDivElement;
  afterEach(() => {
    render(null, root);
    root.remove();
  });
  const client = {
    artwork: () => Promise.reject(new Error("Artwork unavailable")),
    capabilities: { platform: "windows", intelMac: false },
  };
  const wire = { onSelect: () => {}, seen: () => undefined };
  const slots = (count: number) => Array.from({ length: count }, (_, i) => ({ game: game(`h${i}`), slot: {} }));
  const mount = (count: number) => {
    root = document.createElement("div");
    document.body.append(root);
    act(() => render(<DiscoveryHero games={slots(count)} client={client} wire={wire} />, root));
    return root;
  };
  const title = () => root.querySelector(".hero-title")?.textContent;

  it("advances when the bar's fill ends, wraps, and pauses under the pointer", () => {
    mount(7);
    expect(root.querySelectorAll(".hero-pagination button")).toHaveLength(5);
    for (const expected of ["h1", "h2", "h3", "h4", "h0"]) {
      act(() => void root.querySelector(".hero-fill")!.dispatchEvent(new Event("animationend")));
      expect(title()).toBe(expected);
    }
    act(() => void root.querySelector(".discovery-hero")!.dispatchEvent(new MouseEvent("mouseenter")));
    expect(root.querySelector<HTMLElement>(".hero-fill")!.style.animationPlayState).toBe("paused");
    act(() => root.querySelectorAll<HTMLButtonElement>(".hero-bar")[3]!.click());
    expect(title()).toBe("h3");
    expect(root.querySelectorAll(".hero-bar-done")).toHaveLength(3);
  });

  it("shows no bars for one game", () => {
    mount(1);
    expect(root.querySelector(".hero-pagination")).toBeNull();
    expect(title()).toBe("h0");
  });
});
