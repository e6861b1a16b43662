import { afterEach, describe, expect, it } from "vitest";
import { foldText, rankMatches, scoreMatch } from "../../src/features/search/match";
import {
  paletteActions,
  paletteCategories,
  paletteGroups,
  resultCountBucket,
  type PaletteGroup,
  type PaletteSources,
} from "../../src/features/search/palette-model";
import type { Game } from "../../src/features/store/catalog";
import {
  clearRecentSearches,
  readRecentSearches,
  recentSearchKey,
  rememberSearch,
} from "../../src/features/search/recent-searches";

describe("scoreMatch", () => {
  it.each([
    ["a prefix of a 7-letter title", "Lantern", "lan", 1000 - 0 - 0.07, [0, 1, 2]],
    ["mid-word from the fourth letter", "Lantern", "tern", 600 - 3 - 0.07, [3, 4, 5, 6]],
    ["a word start", "Dark Lantern", "lant", 800 - 5 - 0.12, [5, 6, 7, 8]],
    ["accents fall away in the query", "Lantern", "lántérn", 1000 - 0.07, [0, 1, 2, 3, 4, 5, 6]],
    ["accents fall away in the text", "Épée Duel", "epee", 1000 - 0.09, [0, 1, 2, 3]],
    ["runs of white space become one", "Star Field", "  star   fi ", 1000 - 0.1, [0, 1, 2, 3, 4, 5, 6]],
    ["initials match as a subsequence", "Moon Under Glass", "mug", 30 - 0 - 0.16, [0, 5, 11]],
    ["initials after a break character", "sky-high/rally", "shr", 30 - 0 - 0.14, [0, 4, 9]],
    ["a consecutive run after a word start", "Moon Under Glass", "mugl", 42 - 0 - 0.16, [0, 5, 11, 12]],
    ["an empty query", "Anything", "   ", 0, []],
  ])("%s", (_, text, query, score, indices) => {
    const match = scoreMatch(text, query);
    expect(match?.score).toBeCloseTo(score, 10);
    expect(match?.indices).toEqual(indices);
  });

  it.each([
    ["letters in the middle of a word", "Lantern", "ltr"],
    ["a first letter that is not at a word start", "Moon Over Glass", "oog"],
    ["letters out of order", "Moon Over Glass", "gom"],
  ])("does not match %s", (_, text, query) => expect(scoreMatch(text, query)).toBeNull());

  it("keeps positions aligned with the unfolded text", () => {
    expect(foldText("ÆÉß")).toHaveLength(3);
    expect(foldText("Ｆｕｌｌ")).toBe("full");
  });
});

describe("rankMatches", () => {
  const pages = [
    { label: "Library", keywords: "my games saved recent installed" },
    { label: "Settings", keywords: "account preferences appearance storage" },
    { label: "Downloads", keywords: "install queue progress" },
  ];
  const rank = (query: string) =>
    rankMatches(
      pages,
      query,
      (page) => page.label,
      (page) => page.keywords,
    ).map((entry) => [entry.item.label, entry.score, entry.indices]);

  it("ranks a keyword found at a word start at 0.4 times its score, without highlight", () => {
    expect(rank("install")).toEqual([
      ["Downloads", 0.4 * (1000 - 0.22), []],
      ["Library", 0.4 * (800 - 22 - 0.31), []],
    ]);
    expect(rank("saved")).toEqual([["Library", 0.4 * (800 - 9 - 0.31), []]]);
  });

  it("leaves out a keyword found only mid-word", () => {
    expect(rank("talled")).toEqual([]);
  });

  it("orders by score, ties in input order", () => {
    const same = rankMatches(["Alpha", "Alpha", "Alphabet"], "al", (text) => text);
    expect(same.map((entry) => entry.score)).toEqual([1000 - 0.05, 1000 - 0.05, 1000 - 0.08]);
  });
});

describe("recent searches", () => {
  afterEach(() => localStorage.clear());

  it("keeps five, newest first, one entry per text in any case, the latest spelling", () => {
    for (const text of ["one", "two", "three", "four", "five", "six"]) rememberSearch("p1", text);
    expect(readRecentSearches("p1")).toEqual(["six", "five", "four", "three", "two"]);
    rememberSearch("p1", "FOUR");
    expect(readRecentSearches("p1")).toEqual(["FOUR", "six", "five", "three", "two"]);
    expect(readRecentSearches(null)).toEqual([]);
    clearRecentSearches("p1");
    expect(readRecentSearches("p1")).toEqual([]);
  });

  it.each([
    ["not JSON", "[oops", []],
    ["not a list", '{"a":1}', []],
    ["with entries that are not texts", '["a", 1, null, "b"]', ["a", "b"]],
  ])("reads a stored value %s", (_, text, list) => {
    localStorage.setItem(recentSearchKey(null), text);
    expect(readRecentSearches(null)).toEqual(list);
  });
});

describe("paletteGroups", () => {
  const games: Game[] = Array.from({ length: 9 }, (_, i) => ({
    id: `g${i}`,
    title: `Lantern ${i}`,
    subtitle: i === 8 ? "A quiet harbor" : null,
    tags: i % 2 ? ["Puzzle"] : ["Horror", "Puzzle-ish"],
  }));
  const sources = (query: string, extra: Partial<PaletteSources> = {}): PaletteSources => ({
    query,
    games,
    categories: paletteCategories(games),
    social: false,
    actions: paletteActions(false, false),
    recents: ["old"],
    ...extra,
  });
  const shape = (groups: PaletteGroup[]) => groups.map((group) => [group.title, group.items.map((item) => item.key)]);

  it("offers recent searches and five popular games without a query", () => {
    expect(shape(paletteGroups(sources("  ")))).toEqual([
      ["Recent searches", ["r:old"]],
      ["Popular", ["g:g0", "g:g1", "g:g2", "g:g3", "g:g4"]],
    ]);
    expect(shape(paletteGroups(sources("", { recents: [], games: [] })))).toEqual([]);
  });

  it("keeps 6 games, 4 categories, 4 pages and 3 actions, the search item last", () => {
    const groups = paletteGroups(sources("lantern"));
    expect(shape(groups)).toEqual([
      ["Games", ["g:g0", "g:g1", "g:g2", "g:g3", "g:g4", "g:g5"]],
      [null, ["s"]],
    ]);
    expect(shape(paletteGroups(sources("harbor")))).toEqual([
      ["Games", ["g:g8"]],
      [null, ["s"]],
    ]);
  });

  it("counts categories as spelled and finds pages and actions by label and keywords", () => {
    expect(paletteCategories(games).map((c) => [c.tag, c.count])).toEqual([
      ["Horror", 5],
      ["Puzzle-ish", 5],
      ["Puzzle", 4],
    ]);
    // Games match through their tags, at 0.4 times: a tag at the start first.
    expect(shape(paletteGroups(sources("puzzle")))).toEqual([
      ["Games", ["g:g1", "g:g3", "g:g5", "g:g7", "g:g0", "g:g2"]],
      ["Categories", ["c:Puzzle", "c:Puzzle-ish"]],
      [null, ["s"]],
    ]);
    expect(shape(paletteGroups(sources("dark")))).toEqual([
      ["Actions", ["a:theme"]],
      [null, ["s"]],
    ]);
    expect(shape(paletteGroups(sources("inbox")))).toEqual([[null, ["s"]]]);
    expect(shape(paletteGroups(sources("inbox", { social: true })))).toEqual([
      ["Pages", ["p:inbox"]],
      [null, ["s"]],
    ]);
  });

  it.each([
    [
      "a four-word question first, even when games match",
      "lant er n 0",
      {},
      [
        [null, ["ask"]],
        ["Games", ["g:g0"]],
        [null, ["s"]],
      ],
    ],
    [
      "nothing matched in a loaded catalogue: first",
      "zzz",
      { gamesLoaded: true },
      [
        [null, ["ask"]],
        [null, ["s"]],
      ],
    ],
    ["the catalogue still loading: after the search item", "zzz", { gamesLoaded: false }, [[null, ["s", "ask"]]]],
    [
      "games matched: after the search item",
      "harbor",
      { gamesLoaded: true },
      [
        ["Games", ["g:g8"]],
        [null, ["s", "ask"]],
      ],
    ],
    [
      "asking not allowed: none",
      "lant er n 0",
      { askable: false },
      [
        ["Games", ["g:g0"]],
        [null, ["s"]],
      ],
    ],
  ])("places the ask item: %s", (_, query, extra, expected) => {
    expect(shape(paletteGroups(sources(query, { askable: true, ...extra })))).toEqual(expected);
  });

  it("buckets the reported result counts", () => {
    expect([0, 1, 5, 6, 20, 21].map(resultCountBucket)).toEqual(["0", "1-5", "1-5", "6-20", "6-20", "21+"]);
  });
});
