import { afterEach, describe, expect, it, vi } from "vitest";
import {
  accessLabel,
  artForSlot,
  fetchAllCatalogPages,
  inDevelopmentNewestFirst,
  isUnder,
  relatedGames,
  releaseDateTime,
  tagLabel,
  tagSlug,
  upcomingSoonestFirst,
  type Game,
} from "../../src/features/store/catalog";
import {
  clearRecentGames,
  readRecentGames,
  recentEvent,
  recentKey,
  rememberRecentGame,
} from "../../src/features/store/recent";
import { findLibraryGames } from "../../src/features/store/library-games";

const game = (id: string, extra: Partial<Game> = {}): Game => ({ id, title: id, ...extra });

describe("tags", () => {
  it.each([
    ["Sci-fi & cyberpunk", "sci-fi-cyberpunk"],
    ["Free to play", "free-to-play"],
    ["City & settlement", "city-settlement"],
    ["  Role-Playing!! ", "role-playing"],
    ["Éclair", "clair"],
    ["&&", ""],
  ])("tagSlug(%j) is %j", (text, slug) => expect(tagSlug(text)).toBe(slug));

  it.each([
    ["free-to-play", "Free to play"],
    ["rpg", "Rpg"],
    ["", ""],
  ])("tagLabel(%j) is %j", (text, label) => expect(tagLabel(text)).toBe(label));
});

describe("prices", () => {
  const priced = (currency: string, finalMinor: number, baseMinor = finalMinor): Game =>
    game("g", { price: { currency, baseMinor, finalMinor } });

  it.each([
    ["999 cents are under 10, not under 5", priced("USD", 999), 10, true],
    ["999 cents are not under 5", priced("USD", 999), 5, false],
    ["999 yen are not under 10", priced("JPY", 999), 10, false],
    ["999 yen are not under 5", priced("JPY", 999), 5, false],
    ["9 yen are under 10", priced("JPY", 9), 10, true],
    ["1000 cents are not under 10", priced("USD", 1000), 10, false],
    ["a discount counts by its final amount", priced("EUR", 450, 2000), 5, true],
    ["free games are never under", priced("USD", 0), 10, false],
    ["without a price nothing is under", game("g", { accessModel: "paid" }), 10, false],
  ])("%s", (_, subject, whole, under) => expect(isUnder(subject, whole)).toBe(under));

  it("labels the access model", () => {
    expect(accessLabel(game("g", { accessModel: "free" }))).toBe("Free to play");
    expect(accessLabel(game("g", { accessModel: "subscription" }))).toBe("See game listing");
    expect(accessLabel(game("g", { accessModel: "paid" }))).toBe("Paid game");
  });
});

describe("release dates", () => {
  it.each([
    ["2027", Date.UTC(2027, 0, 1)],
    ["2027-05", Date.UTC(2027, 4, 1)],
    ["2027-05-09", Date.UTC(2027, 4, 9)],
    ["2027-Q3", Date.UTC(2027, 6, 1)],
    ["2027-Q5", 0],
    ["soon", 0],
  ])("%s", (releaseDate, time) => expect(releaseDateTime(game("g", { releaseDate }))).toBe(time));

  it("orders upcoming games soonest first, undated last, ties in input order", () => {
    const games = [
      game("undated", { upcoming: true }),
      game("q2", { upcoming: true, releaseDate: "2027-Q2" }),
      game("april", { upcoming: true, releaseDate: "2027-04" }),
      game("released"),
      game("march", { upcoming: true, releaseDate: "2027-03-31" }),
    ];
    expect(upcomingSoonestFirst(games).map((g) => g.id)).toEqual(["march", "q2", "april", "undated"]);
  });

  it("orders in-development games newest first", () => {
    const games = [
      game("old", { inDevelopment: true, publishedAt: "2025-01-01T00:00:00Z" }),
      game("new", { inDevelopment: true, publishedAt: "2026-01-01T00:00:00Z" }),
      game("out", { publishedAt: "2027-01-01T00:00:00Z" }),
    ];
    expect(inDevelopmentNewestFirst(games).map((g) => g.id)).toEqual(["new", "old"]);
  });
});

describe("relatedGames", () => {
  const subject = game("me", { tags: ["Puzzle", "Co-op", "Horror", "Racing"], platforms: ["windows", "macos"] });

  it("ranks by shared tags, then shared platforms, then input order; the game and mods are out", () => {
    const candidates = [
      subject,
      game("mod:lanternvale", { tags: ["Puzzle", "Co-op"] }),
      game("one-tag", { tags: ["puzzle"] }),
      game("racing-only", { tags: ["Racing"] }),
      game("two-tags", { tags: ["co-op", "Horror!"] }),
      game("one-tag-two-platforms", { tags: ["PUZZLE"], platforms: ["windows", "macos"] }),
    ];
    const related = relatedGames(subject, candidates);
    expect(related.title).toBe("More like this");
    expect(related.games.map((g) => g.id)).toEqual(["two-tags", "one-tag-two-platforms", "one-tag"]);
  });

  it("falls back to the first 12 other games", () => {
    const candidates = Array.from({ length: 15 }, (_, i) => game(`g${i}`, { tags: ["Sports"] }));
    const related = relatedGames(subject, [subject, ...candidates]);
    expect(related).toEqual({ title: "More games", games: candidates.slice(0, 12) });
  });

  it("matches a tag spelled as its slug", () => {
    const shown = game("shown", { tags: ["Puzzle", "Sci-fi & cyberpunk"], platforms: ["windows"] });
    const related = relatedGames(shown, [
      game("slugged", { tags: ["sci-fi-cyberpunk"] }),
      game("both", { tags: ["Puzzle", "sci-fi-cyberpunk"] }),
    ]);
    expect(related.games.map((g) => g.id)).toEqual(["both", "slugged"]);
  });

  it("keeps 12", () => {
    const candidates = Array.from({ length: 20 }, (_, i) => game(`g${i}`, { tags: ["Puzzle"] }));
    expect(relatedGames(subject, candidates).games).toHaveLength(12);
  });
});

describe("artForSlot", () => {
  const art = { path: "/key.png", focusX: 30, focusY: 70 };
  it.each([
    ["tall without a tall capsule takes the artwork", "tall", { path: "/artwork.png", position: null }],
    ["wide without a wide capsule takes the key art", "wide", { path: "/key.png", position: "30% 70%" }],
    ["hero takes the key art", "hero", { path: "/key.png", position: "30% 70%" }],
  ] as const)("%s", (_, slot, expected) => {
    expect(artForSlot(game("g", { artwork: "/artwork.png", art: { keyArt: art } }), slot)).toEqual(expected);
  });
});

describe("fetchAllCatalogPages", () => {
  it("stops at a repeated cursor and after 20 pages", async () => {
    const cursors: Array<string | null> = [];
    const repeating = {
      artwork: () => Promise.reject(new Error("none")),
      catalog: (cursor: string | null) => {
        cursors.push(cursor);
        const next = cursor === null ? "a" : cursor === "a" ? "b" : "a";
        return Promise.resolve({ items: [game(`after-${cursor}`)], nextCursor: next });
      },
    };
    expect((await fetchAllCatalogPages(repeating)).map((g) => g.id)).toEqual(["after-null", "after-a", "after-b"]);
    expect(cursors).toEqual([null, "a", "b"]);

    let calls = 0;
    const endless = {
      artwork: () => Promise.reject(new Error("none")),
      catalog: () => Promise.resolve({ items: [game(`p${calls}`)], nextCursor: `c${++calls}` }),
    };
    expect(await fetchAllCatalogPages(endless)).toHaveLength(20);
  });
});

describe("recent games", () => {
  afterEach(() => localStorage.clear());

  it("keeps 12, newest first, each game once, and announces every change", () => {
    let announced = 0;
    const count = () => (announced += 1);
    window.addEventListener(recentEvent, count);
    for (let i = 0; i < 14; i += 1) rememberRecentGame({ gameId: `g${i}`, title: `Game ${i}` }, 1000 + i);
    rememberRecentGame({ gameId: "g5", title: "Game 5" }, 5000);
    const list = readRecentGames();
    expect(list.map((entry) => entry.gameId)).toEqual([
      "g5",
      "g13",
      "g12",
      "g11",
      "g10",
      "g9",
      "g8",
      "g7",
      "g6",
      "g4",
      "g3",
      "g2",
    ]);
    expect(list[0]).toEqual({ gameId: "g5", title: "Game 5", at: 5000 });
    expect(announced).toBe(15);
    expect(readRecentGames()).toBe(list);
    clearRecentGames();
    expect(readRecentGames()).toEqual([]);
    window.removeEventListener(recentEvent, count);
  });

  it.each([["{"], ['{"gameId":"g"}'], ["null"], ["3"]])("reads %j as empty", (text) => {
    localStorage.setItem(recentKey, text);
    expect(readRecentGames()).toEqual([]);
  });

  it("ignores storage that throws", () => {
    const read = vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("denied");
    });
    const write = vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("full");
    });
    try {
      expect(readRecentGames()).toEqual([]);
      expect(() => rememberRecentGame({ gameId: "g1", title: "G" })).not.toThrow();
    } finally {
      read.mockRestore();
      write.mockRestore();
    }
  });
});

describe("findLibraryGames", () => {
  const pages: Record<string, { items: Game[]; nextCursor: string | null }> = {
    "": { items: [game("a"), game("x")], nextCursor: "p1" },
    p1: { items: [game("b")], nextCursor: "p2" },
    p2: { items: [game("c")], nextCursor: null },
  };
  const client = (details: Record<string, unknown> = {}) => {
    const cursors: Array<string | null> = [];
    const asked: string[] = [];
    return {
      cursors,
      asked,
      artwork: () => Promise.reject(new Error("none")),
      catalog: (cursor: string | null) => {
        cursors.push(cursor);
        return Promise.resolve(pages[cursor ?? ""]!);
      },
      gameDetail: (id: string) => {
        asked.push(id);
        return id in details
          ? Promise.resolve(details[id])
          : Promise.reject(new Error("This game’s page couldn’t load."));
      },
    };
  };

  it("stops paging once every id is found and publishes after every page, in the order of the ids", async () => {
    const reader = client();
    const published: string[][] = [];
    await findLibraryGames(reader, ["b", "a"], "p", (games) => published.push(games.map((g) => g.id)));
    expect(reader.cursors).toEqual([null, "p1"]);
    expect(published).toEqual([["a"], ["b", "a"]]);
    expect(reader.asked).toEqual([]);
  });

  it("asks the game details of the missing ids when a player is given, keeping only matching answers", async () => {
    const reader = client({ z: { game: game("z") }, w: { game: game("other") } });
    const published: string[][] = [];
    await findLibraryGames(reader, ["z", "a", "w"], "p", (games) => published.push(games.map((g) => g.id)));
    expect(reader.cursors).toEqual([null, "p1", "p2"]);
    expect(reader.asked).toEqual(["z", "w"]);
    expect(published.at(-1)).toEqual(["z", "a"]);

    const signedOut = client({ z: { game: game("z") } });
    await findLibraryGames(signedOut, ["z"], null, () => {});
    expect(signedOut.asked).toEqual([]);
  });
});
