import { describe, expect, it } from "vitest";
import type { FrontPage, Game, Row } from "../../src/features/store/catalog";
import { buildHomeModel, type HomeModel } from "../../src/features/store/home-model";

const now = Date.UTC(2026, 11, 17);
const day = 86_400_000;

const game = (id: string, extra: Partial<Game> = {}): Game => ({
  id,
  title: `Game ${id}`,
  artwork: `/art/${id}.png`,
  platforms: ["windows"],
  ...extra,
});
const games = (prefix: string, count: number, extra: Partial<Game> = {}): Game[] =>
  Array.from({ length: count }, (_, i) => game(`${prefix}${i}`, extra));
const row = (key: string, kind: string, items: Game[], extra: Partial<Row> = {}): Row => ({
  key,
  kind,
  title: key,
  items,
  ...extra,
});
const page = (...rows: Row[]): FrontPage => ({ servedId: "fps_1", rows });
const ids = (slots: HomeModel["all"]) => slots.map((slot) => slot.game.id);

describe("buildHomeModel", () => {
  it("without a front page and with two games: no showcase, both in the capsule, no tabs or shelves", () => {
    const model = buildHomeModel({ page: null, catalog: games("c", 2), platform: "windows", now });
    expect(ids(model.all)).toEqual(["c0", "c1"]);
    expect(model.showcase).toBe(false);
    expect(ids(model.heroes)).toEqual(["c0", "c1"]);
    expect(ids(model.capsule)).toEqual(["c0", "c1"]);
    expect(model.tabs).toEqual([]);
    expect(model.shelves).toEqual([]);
  });

  it("keeps art-less games, mods and upcoming games out of the catalogue pool", () => {
    const catalog = [
      game("a"),
      game("noart", { artwork: null }),
      game("mod:x"),
      game("soon", { upcoming: true }),
      game("hidden", { homeEligible: false }),
      game("a"),
    ];
    const model = buildHomeModel({ page: null, catalog, platform: null, now });
    expect(ids(model.all)).toEqual(["a", "hidden"]);
    expect(ids(model.listed)).toEqual(["a", "soon", "hidden"]);
    expect(model.heroes).toEqual([]);
  });

  it("takes heroes from the featured row only when they play on the platform; the capsule then starts with them", () => {
    const featured = row("feat", "featured", games("f", 3, { platforms: ["macos"] }));
    const model = buildHomeModel({ page: page(featured), catalog: games("c", 4), platform: "windows", now });
    expect(model.heroes).toEqual([]);
    expect(ids(model.capsule)).toEqual(["f0", "f1", "f2", "c0", "c1", "c2", "c3"]);
    expect(model.capsule[0]!.slot).toEqual({ row: "feat" });
    expect(model.capsule[3]!.slot).toEqual({});

    const playable = buildHomeModel({
      page: { ...page(featured), platform: "macos" },
      catalog: games("c", 4),
      platform: "windows",
      now,
    });
    expect(ids(playable.heroes)).toEqual(["f0", "f1", "f2"]);
    expect(ids(playable.capsule)).toEqual(["c0", "c1", "c2", "c3"]);
  });

  it.each([
    [59 * day, "New release", "New release"],
    [61 * day, "Featured", undefined],
  ])("badges a game published %d ms ago", (age, inFeatured, outside) => {
    const published = new Date(now - age).toISOString();
    const model = buildHomeModel({
      page: page(
        row("feat", "featured", [game("f", { publishedAt: published })]),
        row("pop", "popular", [game("p", { publishedAt: published })]),
      ),
      catalog: [game("soon", { upcoming: true, homeEligible: true })],
      platform: null,
      now,
    });
    expect(model.badges.get("f")).toBe(inFeatured);
    expect(model.badges.get("p")).toBe(outside);
  });

  it("badges an upcoming curated game as coming soon", () => {
    const model = buildHomeModel({
      page: page(row("feat", "featured", [game("u", { upcoming: true })])),
      catalog: [],
      platform: null,
      now,
    });
    expect(model.badges.get("u")).toBe("Coming soon");
  });

  const tagRow = (key: string, tag: string, count = 4) =>
    row(key, "tag", games(key, count, { tags: [tag] }), { tag, title: tag });

  it.each([
    ["two qualifying rows give two blocks", ["Horror", "Puzzle"], ["horror-row", "puzzle-row"]],
    ["three still give the first two", ["Horror", "Puzzle", "Racing"], ["horror-row", "puzzle-row"]],
    ["one gives none", ["Horror"], []],
    ["free to play never qualifies", ["Free to play", "Horror"], []],
  ])("tag blocks: %s", (_, tags, keys) => {
    const model = buildHomeModel({
      page: page(...tags.map((tag) => tagRow(`${tag.toLowerCase().replace(/ /g, "-")}-row`, tag))),
      catalog: [],
      platform: null,
      now,
    });
    expect(model.tagBlocks.map((block) => block.key)).toEqual(keys);
    for (const block of model.tagBlocks) {
      expect(block.games).toHaveLength(4);
      expect(model.shelves.map((shelf) => shelf.key)).not.toContain(block.key.replace(/-row$/, ""));
    }
  });

  it("merges tags whose slugs are equal; curated slugs take the curated label", () => {
    const catalog = [
      game("a", { tags: ["Sci-Fi & Cyberpunk", "deck building"] }),
      game("b", { tags: ["sci fi cyberpunk", "Deck-Building"] }),
      game("c", { tags: ["SCI-FI/CYBERPUNK"] }),
      game("d", { tags: ["Deck building"] }),
      game("e", { tags: ["Puzzle"] }),
      game("f", { tags: ["Puzzle"] }),
    ];
    const model = buildHomeModel({ page: null, catalog, platform: null, now });
    expect(model.categories).toEqual([]);
    const wider = buildHomeModel({
      page: null,
      catalog: [...catalog, game("g", { tags: ["Racing"] }), game("h", { tags: ["Casual"] })],
      platform: null,
      now,
    });
    expect(wider.categories.map((tile) => [tile.tag, tile.label])).toEqual([
      ["Casual", "Casual"],
      ["Puzzle", "Puzzle"],
      ["Racing", "Racing"],
      ["Sci-Fi & Cyberpunk", "Sci-fi & cyberpunk"],
      ["deck building", "Deck building"],
    ]);
    expect(wider.categories[4]!.art).toEqual(["/art/a.png", "/art/b.png", "/art/d.png"]);
  });

  it("skips a category whose games all sit on larger shelves and never makes more than 4", () => {
    const big = (tag: string, prefix: string, count: number) => games(prefix, count, { tags: [tag] });
    // Every Action game sits on the larger Horror shelf.
    const catalog = [
      ...games("h", 6, { tags: ["Horror", "Action"] }),
      ...games("hh", 2, { tags: ["Horror"] }),
      ...big("Puzzle", "p", 7),
      ...big("Racing", "r", 6),
      ...big("Sports", "s", 5),
      ...big("Casual", "c", 4),
    ];
    const model = buildHomeModel({ page: null, catalog, platform: null, now });
    expect(model.shelves.map((shelf) => [shelf.key, shelf.games.length])).toEqual([
      ["horror", 8],
      ["puzzle", 7],
      ["racing", 6],
      ["sports", 5],
    ]);
    expect(model.shelves[0]!.title).toBe("Horror games");
  });

  it("skips a shelf left with fewer than 4 fresh games and tries the next", () => {
    const shared = games("x", 5, { tags: ["Horror", "Action"] });
    const catalog = [...shared, game("a1", { tags: ["Action"] }), ...games("p", 4, { tags: ["Puzzle"] })];
    const model = buildHomeModel({ page: null, catalog, platform: null, now });
    expect(model.shelves.map((shelf) => shelf.key)).toEqual(["action", "puzzle"]);
  });

  it("makes tabs from list rows with their labels and filters, keeping 10 and dropping short ones", () => {
    const model = buildHomeModel({
      page: page(
        row("top", "top_rated", games("t", 12)),
        row("pop", "popular", games("p", 3)),
        row("mine", "staff_picks", games("m", 3), { title: "Staff picks" }),
        row("short", "rising", games("r", 2)),
        row("cat", "catalog", games("k", 5)),
      ),
      catalog: [],
      deals: games("d", 2),
      platform: null,
      now,
    });
    expect(model.tabs.map((tab) => [tab.id, tab.label, tab.filter, tab.games.length])).toEqual([
      ["top", "Top rated", null, 10],
      ["pop", "Trending", {}, 3],
      ["mine", "Staff picks", null, 3],
    ]);
  });

  it("adds the specials and free tabs and needs two tabs", () => {
    const free = { price: { currency: "USD", baseMinor: 0, finalMinor: 0 } };
    const one = buildHomeModel({ page: null, catalog: games("f", 3, free), platform: null, now });
    expect(one.tabs).toEqual([]);
    const two = buildHomeModel({ page: null, catalog: games("f", 3, free), deals: games("d", 3), platform: null, now });
    expect(two.tabs.map((tab) => [tab.id, tab.label, tab.filter])).toEqual([
      ["specials", "Specials", { filter: "specials" }],
      ["free", "Free to play", { filter: "free" }],
    ]);
  });

  it.each([
    [2, 0],
    [3, 3],
    [13, 12],
  ])("%d discounted games give %d deals", (count, shown) => {
    expect(
      buildHomeModel({ page: null, catalog: [], deals: games("d", count), platform: null, now }).deals,
    ).toHaveLength(shown);
  });

  it.each([
    [3, 0],
    [4, 4],
    [13, 12],
  ])("%d cheap games give %d under ten", (count, shown) => {
    const model = buildHomeModel({ page: null, catalog: [], underTen: games("u", count), platform: null, now });
    expect(model.underTen).toHaveLength(shown);
  });

  it("keeps the continue row whole, art or not, out of the curated pool", () => {
    const model = buildHomeModel({
      page: page(row("cont", "continue_playing", [game("a", { artwork: null }), game("b"), game("b")])),
      catalog: [game("c")],
      platform: null,
      now,
    });
    expect(ids(model.continuePlaying)).toEqual(["a", "b"]);
    expect(model.continuePlaying[0]!.slot).toEqual({ row: "cont" });
    expect(ids(model.all)).toEqual(["c"]);
  });
});
