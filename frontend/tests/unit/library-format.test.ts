import { describe, expect, it } from "vitest";
import {
  downloadPercent,
  downloadSpeedText,
  filterLibrary,
  formatBytes,
  isHomeEligible,
  isRecentlyUpdated,
  lastPlayedText,
  playableFirst,
  playStatsText,
  playtimeText,
  timeLeftText,
  updateFailureText,
  updatingText,
  withoutInDevelopment,
  type LibraryGame,
} from "../../src/format/library-format";

describe("texts", () => {
  it.each([
    [59, "Under a minute played"],
    [60, "1 m played"],
    [2700, "45 m played"],
    [3600, "1 h played"],
    [3660, "1 h 1 m played"],
    [7500, "2 h 5 m played"],
    [0, ""],
    [-1, ""],
    [Number.NaN, ""],
    [undefined, ""],
  ])("playtimeText(%s)", (seconds, expected) => expect(playtimeText(seconds)).toBe(expected));

  it.each([
    [30, "Less than a minute left"],
    [60, "About 1 min left"],
    [3599, "About 60 min left"],
    [3600, "About 1 h left"],
    [5400, "About 1 h 30 min left"],
    [359_999, "About 100 h left"],
    [360_000, null],
    [-1, null],
    [Infinity, null],
  ])("timeLeftText(%s)", (seconds, expected) => expect(timeLeftText(seconds)).toBe(expected));

  it.each([
    [0, "0 B"],
    [-3, "0 B"],
    [Number.NaN, "0 B"],
    [1023, "1,023 B"],
    [1536, "2 KB"],
    [1_572_864, "1.5 MB"],
    [5 * 1024 ** 3, "5 GB"],
    [3 * 1024 ** 5, "3,072 TB"],
  ])("formatBytes(%s)", (bytes, expected) => expect(formatBytes(bytes)).toBe(expected));

  it("lastPlayedText counts calendar days", () => {
    const now = new Date(2026, 2, 12, 0, 1);
    const cases: [Date | number | null, string][] = [
      [new Date(2026, 2, 11, 23, 59), "Last played yesterday"],
      [new Date(2026, 2, 12, 0, 0), "Last played today"],
      [new Date(2026, 2, 14), "Last played today"],
      [new Date(2026, 2, 9), "Last played Monday"],
      [new Date(2026, 2, 5), "Last played Mar 5"],
      [new Date(2024, 2, 5), "Last played Mar 5, 2024"],
      [null, ""],
      [Number.NaN, ""],
    ];
    for (const [time, expected] of cases) expect(lastPlayedText(time, now)).toBe(expected);
    expect(playStatsText({ playSeconds: 3600, lastPlayed: new Date(2026, 2, 12).getTime() }, now)).toBe(
      "1 h played · Last played today",
    );
    expect(playStatsText({}, now)).toBe("");
  });

  it("download speed, percent and recency", () => {
    const base = { state: "downloading", received: 0, total: 0, bytesPerSecond: 3.2 * 1024 * 1024 };
    expect(downloadSpeedText(base, false)).toBe("3.2 MB/s");
    expect(downloadSpeedText({ ...base, total: 3.2 * 1024 * 1024 * 240 }, false)).toBe("3.2 MB/s · About 4 min left");
    expect(downloadSpeedText(base, true)).toBe("Waiting for data…");
    expect(downloadSpeedText({ ...base, bytesPerSecond: 0 }, false)).toBe("");
    expect(downloadPercent({ ...base, received: 1000, total: 999 })).toBe(100);
    expect(downloadPercent({ ...base, received: 50, total: 200 })).toBe(25);
    expect(downloadPercent({ ...base, received: 50, total: 0 })).toBe(0);
    const now = 100_000_000;
    expect(isRecentlyUpdated({ ...base, state: "complete", updatedAt: now - 86_399_999 }, now)).toBe(true);
    expect(isRecentlyUpdated({ ...base, state: "complete", updatedAt: now - 86_400_000 }, now)).toBe(false);
    expect(isRecentlyUpdated({ ...base, state: "complete" }, now)).toBe(false);
    expect(isRecentlyUpdated({ ...base, updatedAt: now }, now)).toBe(false);
    expect(updatingText({})).toBe("Updating…");
    expect(updatingText({ progress: 40 })).toBe("Updating… 40%");
    expect(updateFailureText("game_running")).toBe(
      "Close your game first. Vantor Games won’t restart while a game is running.",
    );
    expect(updateFailureText("unavailable")).toBe("Vantor Games couldn’t install the update. It will try again later.");
  });
});

describe("catalogue rules", () => {
  const games = [
    { id: "a", platforms: ["macos"] },
    { id: "b", platforms: ["windows"], upcoming: true },
    { id: "c", platforms: ["windows", "web"], inDevelopment: true, homeEligible: false },
    { id: "d", platforms: ["windows"], homeEligible: null },
  ];
  it("orders playable games first and filters", () => {
    expect(playableFirst(games, "windows").map((g) => g.id)).toEqual(["c", "d", "a", "b"]);
    expect(playableFirst(games, null).map((g) => g.id)).toEqual(["a", "b", "c", "d"]);
    expect(withoutInDevelopment(games).map((g) => g.id)).toEqual(["a", "b", "d"]);
    expect(games.map(isHomeEligible)).toEqual([true, true, false, true]);
  });
});

describe("filterLibrary", () => {
  const game = (title: string, extra: Partial<LibraryGame> = {}): LibraryGame => ({
    title,
    studio: "",
    installed: false,
    state: "not_installed",
    favorite: false,
    collections: [],
    lastPlayed: 0,
    ...extra,
  });
  const library = [
    game("Zeta", { installed: true, state: "ready", lastPlayed: 5, playSeconds: 10, collections: ["Co-op"] }),
    game("alpha", { studio: "Orbit Works", favorite: true, playSeconds: 99 }),
    game("Beta", { installed: true, state: "installed", lastPlayed: 9 }),
    game("Ábaco"),
  ];
  const cases: [string, string, string, string[]][] = [
    ["", "all", "recent", ["Beta", "Zeta", "Ábaco", "alpha"]],
    ["", "all", "name", ["Ábaco", "alpha", "Beta", "Zeta"]],
    ["", "all", "playtime", ["alpha", "Zeta", "Beta", "Ábaco"]],
    ["  ORBIT ", "all", "name", ["alpha"]],
    ["", "installed", "name", ["Beta", "Zeta"]],
    ["", "ready", "name", ["Zeta"]],
    ["", "favorites", "name", ["alpha"]],
    ["", "collection:Co-op", "name", ["Zeta"]],
    ["", "collection:Solo", "name", []],
  ];
  it.each(cases)("%j %s %s", (text, filter, sort, titles) => {
    expect(filterLibrary([...library], text, filter, sort).map((g) => g.title)).toEqual(titles);
  });
});
