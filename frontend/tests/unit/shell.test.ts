import { readFileSync } from "node:fs";
import { afterEach, describe, expect, it, vi } from "vitest";
import { initialSnapshot, type Snapshot } from "../../src/client/snapshot";
import { NativeError } from "../../src/errors/native-error";
import {
  ActionRunner,
  GameUpdateChecks,
  countText,
  linkEffect,
  orderOutcome,
  quitBody,
  shortcutOf,
  signOutBody,
  signOutEverywhereBody,
  socialPageOf,
  updateCheckFailure,
  updateStatusLine,
  watchesOrder,
} from "../../src/features/shell/flows";
import {
  accountKey,
  currentRoute,
  defaultRoute,
  initialStack,
  keepPlace,
  keepStack,
  keptStackKey,
  moveRoute,
  parsePresentation,
  placeKey,
  pushRoute,
  readPresentation,
  resultCountBucket,
  savePresentation,
  screenEvents,
  takeKeptStack,
  trackedScreens,
  type Route,
} from "../../src/features/shell/route";
import type { AppUpdate, Link } from "../../src/native/types";
import { RestoreMissed } from "../../src/client/restore-rule";

const route = (page: string, extra: Partial<Route> = {}): Route => ({ ...defaultRoute, page, ...extra });

describe("route stack", () => {
  it("keeps the last 50 of 51 pushes and stops going back at the oldest kept", () => {
    let nav = initialStack;
    for (let i = 1; i <= 51; i += 1) nav = pushRoute(nav, route(`p${i}`));
    expect(nav.stack).toHaveLength(50);
    expect(nav.stack[0]!.page).toBe("p2");
    for (let i = 0; i < 60; i += 1) nav = moveRoute(nav, -1);
    expect(currentRoute(nav).page).toBe("p2");
    expect(currentRoute(moveRoute(nav, -1)).page).toBe("p2");
  });

  it("drops the forward routes when pushing after going back", () => {
    let nav = pushRoute(pushRoute(initialStack, route("library")), route("downloads"));
    nav = moveRoute(moveRoute(nav, -1), -1);
    expect(currentRoute(nav).page).toBe("home");
    nav = pushRoute(nav, route("settings"));
    expect(nav.stack.map((entry) => entry.page)).toEqual(["home", "settings"]);
    expect(currentRoute(moveRoute(nav, 1)).page).toBe("settings");
  });

  it("adds no entry for a route to the place already shown, and keeps the forward routes", () => {
    const game = route("discover", { game: "game_a" });
    let nav = pushRoute(pushRoute(pushRoute(initialStack, route("library")), game), route("settings"));
    nav = moveRoute(nav, -1);
    for (const same of [game, { ...game }, { ...game, via: "link" as const }]) expect(pushRoute(nav, same)).toBe(nav);
    // Another field of the place is another place.
    for (const other of [
      route("discover"),
      route("discover", { game: "game_b" }),
      route("discover", { game: "game_a", tag: "Cosy" }),
      route("discover", { game: "game_a", query: "moon" }),
      route("discover", { game: "game_a", platform: "linux" }),
      route("discover", { game: "game_a", filter: "images" }),
    ])
      expect(pushRoute(nav, other).stack.map((entry) => entry.game ?? entry.page)).toEqual([
        "home",
        "library",
        "game_a",
        other.game ?? other.page,
      ]);
    expect(currentRoute(moveRoute(nav, -1)).page).toBe("library");
  });
});

/** A session storage of the test's own. */
const storage = () => {
  const items = new Map<string, string>();
  return {
    items,
    getItem: (key: string) => items.get(key) ?? null,
    setItem: (key: string, value: string) => void items.set(key, value),
    removeItem: (key: string) => void items.delete(key),
  };
};

describe("place kept across a reload", () => {
  it("comes back once, then the first route again", () => {
    const kept = storage();
    const nav = moveRoute(
      pushRoute(pushRoute(initialStack, route("ideas")), route("discover", { game: "game_a" })),
      -1,
    );
    keepStack(nav, kept);
    expect(takeKeptStack(kept)).toEqual(nav);
    expect(kept.items.has(keptStackKey)).toBe(false);
    expect(takeKeptStack(kept)).toBe(initialStack);
  });

  it.each([
    ["not JSON", "{"],
    ["no stack", "{}"],
    ["an empty stack", '{"stack":[],"index":0}'],
    ["an index past the end", JSON.stringify({ stack: [route("ideas")], index: 1 })],
    ["a route without its fields", '{"stack":[{"page":"ideas"}],"index":0}'],
    ["a foreign via", JSON.stringify({ stack: [route("ideas", { via: "elsewhere" as "link" })], index: 0 })],
    ["more than 50 routes", JSON.stringify({ stack: Array.from({ length: 51 }, () => route("home")), index: 0 })],
  ])("reads %s as the first route and drops it", (_, text) => {
    const kept = storage();
    kept.items.set(keptStackKey, text);
    expect(takeKeptStack(kept)).toBe(initialStack);
    expect(kept.items.has(keptStackKey)).toBe(false);
  });
});

describe("place kept as the shell moves", () => {
  // The document's address, as the window loads it again.
  const address = (hash = "") => ({
    hash,
    replace(next: string) {
      this.hash = next;
    },
  });
  const downloads = pushRoute(pushRoute(initialStack, route("library")), route("downloads"));
  const asked = pushRoute(initialStack, route("settings"));

  it.each([
    ["a load of the page's own", false, null, initialStack],
    ["a load of the window's own", true, null, downloads],
    ["a load of the window's own after the page asked to keep its place", true, asked, asked],
    ["a reload the page asked for", false, asked, asked],
  ])("%s starts where it should", (_, ownLoad, kept, expected) => {
    const place = storage();
    const at = address();
    keepPlace(downloads, place, at);
    if (kept) keepStack(kept, place);
    expect(takeKeptStack(place, ownLoad, at)).toEqual(expected);
    // The place as it moved stays for the next such load; the asked one is taken.
    expect(place.items.has(placeKey)).toBe(true);
    expect(place.items.has(keptStackKey)).toBe(false);
    expect(takeKeptStack(place, ownLoad, at)).toEqual(ownLoad ? downloads : initialStack);
  });

  it.each([
    ["nothing kept", null],
    ["not JSON", "{"],
    ["an index past the end", JSON.stringify({ stack: [route("ideas")], index: 1 })],
    ["a route without its fields", '{"stack":[{"page":"ideas"}],"index":0}'],
  ])("reads %s as the first route after a load of the window's own", (_, text) => {
    const place = storage();
    if (text !== null) place.items.set(placeKey, text);
    expect(takeKeptStack(place, true, address())).toBe(initialStack);
    // Nor does the address, holding the same.
    if (text !== null) expect(takeKeptStack(storage(), true, address(`#place=${text}`))).toBe(initialStack);
  });

  it.each([
    ["after a load of the window's own whose session went with its network process", true, downloads],
    ["not on a fresh start, whatever the address holds", false, initialStack],
  ])("the place in the address is taken %s", (_, ownLoad, expected) => {
    const at = address();
    keepPlace(downloads, storage(), at);
    expect(at.hash.startsWith("#place=")).toBe(true);
    expect(takeKeptStack(storage(), ownLoad, at)).toEqual(expected);
  });

  it.each([
    ["another fragment", "#top"],
    ["a mark with text that does not decode", "#place=%E0%A4%A"],
  ])("reads an address with %s as the first route", (_, hash) => {
    expect(takeKeptStack(storage(), true, address(hash))).toBe(initialStack);
  });

  it("moves on when the storage refuses", () => {
    const broken = {
      getItem: () => {
        throw new Error("denied");
      },
      setItem: () => {
        throw new Error("full");
      },
      removeItem: () => undefined,
    };
    const refusing = {
      hash: "",
      replace: () => {
        throw new Error("too many changes");
      },
    };
    expect(() => keepPlace(downloads, broken, refusing)).not.toThrow();
    expect(takeKeptStack(broken, true, refusing)).toBe(initialStack);
  });
});

describe("presentation setting", () => {
  it.each([
    [null, "system", "grid"],
    ['{"theme":"dark","view":"list"}', "dark", "list"],
    ['{"theme":"light","view":"grid"}', "light", "grid"],
    ['{"theme":"sepia","view":"tiles"}', "system", "grid"],
    ["not json", "system", "grid"],
    ["null", "system", "grid"],
    ['"dark"', "system", "grid"],
  ])("%s reads as %s and %s", (text, theme, view) => {
    expect(parsePresentation(text)).toEqual({ theme, view });
  });

  it("reads failing storage as the default and reports a failed write", () => {
    const broken = {
      getItem: () => {
        throw new Error("denied");
      },
      setItem: () => {
        throw new Error("full");
      },
    };
    expect(readPresentation(broken)).toEqual({ theme: "system", view: "grid" });
    expect(savePresentation({ theme: "dark", view: "list" }, broken)).toBe(false);
    const stored = new Map<string, string>();
    const storage = { setItem: (key: string, value: string) => void stored.set(key, value) };
    expect(savePresentation({ theme: "dark", view: "list" }, storage)).toBe(true);
    expect(JSON.parse(stored.get("vantor-desktop-presentation-v1")!)).toEqual({ theme: "dark", view: "list" });
  });
});

describe("account key", () => {
  const player = { userId: "u1", name: "Ada", handle: null };
  it.each([
    ["connected", "signed_in", player, "7:u1"],
    // The account kept while the helper is away stays the player's.
    ["connecting", "signed_in", player, "7:u1"],
    ["disconnected", "signed_in", player, "7:u1"],
    ["disconnected", "signed_out", null, ""],
    ["connected", "signed_out", null, ""],
    ["connected", "signing_out", player, ""],
  ])("%s and %s gives %j", (connection, status, who, key) => {
    const snapshot: Snapshot = {
      ...initialSnapshot,
      connection,
      account: { revision: 7, status, player: who, problem: null },
    };
    expect(accountKey(snapshot)).toBe(key);
  });
});

describe("runAction", () => {
  // Steps: "run k" and "quit k" press ("run k lasting", "run k ends" and
  // "run k own" with those options, the last saying its own failure); "ok k" and "fail k" end the newest press of k that has
  // started; "cancel k" takes a waiting press back, "take k" the key's press
  // that waits its turn or the restore (a dialog's cancel); "drop page" and "drop all"
  // drop what waits; "restore on" and "restore off" say whether presses wait
  // for the restore of the saved sign-in, and "run k@c" presses the control c
  // of the key k. What is seen: the actions started, in order, the running
  // keys, the waiting lists and the press waiting for the restore ("key@control")
  // as the runner published them (each change once), the notices, which
  // presses have settled and which actions were taken back.
  type Seen = {
    started: string[];
    busy: (string | null)[];
    waiting: string[];
    restoring: string[];
    errors: (string | null)[];
    settled: string[];
    takenBack: string[];
    tookBack: boolean[];
  };
  async function play(steps: string[]): Promise<Seen> {
    const seen: Seen = {
      started: [],
      busy: [],
      waiting: [],
      restoring: [],
      errors: [],
      settled: [],
      takenBack: [],
      tookBack: [],
    };
    let restore = false;
    const runner = new ActionRunner(
      (state) => {
        if (seen.busy.length === 0 || seen.busy.at(-1) !== state.running) seen.busy.push(state.running);
        const waiting = state.waiting.join(",");
        if (seen.waiting.at(-1) !== waiting) seen.waiting.push(waiting);
        const press = state.restoring ? `${state.restoring.key}@${state.restoring.control ?? ""}` : "";
        if (seen.restoring.at(-1) !== press) seen.restoring.push(press);
      },
      (message) => seen.errors.push(message),
      () => restore,
    );
    const ends = new Map<string, { ok(): void; fail(): void; miss(): void }>();
    const pressed: Promise<void>[] = [];
    for (const step of steps) {
      const [verb, target, option] = step.split(" ") as [string, string, string | undefined];
      const [key, control] = target.split("@") as [string, string | undefined];
      if (verb === "restore") {
        restore = key === "on";
      } else if (verb === "run" || verb === "quit") {
        const action = (signal?: AbortSignal) => {
          seen.started.push(key);
          return new Promise<void>((ok, fail) => {
            // As the client's press does while it waits for the restore.
            signal?.addEventListener("abort", () => {
              seen.takenBack.push(key);
              fail(signal!.reason);
            });
            ends.set(key, {
              ok,
              fail: () => fail(new NativeError("desktop_x", "x", `No ${key}.`, "", false)),
              miss: () => fail(new RestoreMissed({ ending: "unreachable", press: "play" }, "unavailable")),
            });
          });
        };
        const options = {
          lasting: option === "lasting",
          endsSession: option === "ends",
          saysItsFailure: option === "own",
          ...(control === undefined ? {} : { control }),
        };
        const press = verb === "run" ? runner.run(key, action, options) : runner.quit(key, action);
        pressed.push(press.then(() => void seen.settled.push(step)));
      } else if (verb === "cancel") {
        runner.cancel(key);
      } else if (verb === "take") {
        seen.tookBack.push(runner.takeBack(key));
      } else if (verb === "drop") {
        runner.drop(key as "page" | "all");
      } else {
        const end = ends.get(key)!;
        if (verb === "ok") end.ok();
        else if (verb === "miss") end.miss();
        else end.fail();
      }
      for (let i = 0; i < 5; i += 1) await Promise.resolve();
    }
    expect(runner.busy).toBe(seen.busy.at(-1) ?? null);
    expect(runner.state.waiting.join(",")).toBe(seen.waiting.at(-1) ?? "");
    return seen;
  }

  it.each<[string, string[], Partial<Seen>]>([
    [
      "one at a time, a failure's sentence shown",
      ["run a", "ok a", "run b", "fail b"],
      { started: ["a", "b"], busy: ["a", null, "b", null], errors: [null, null, "No b."] },
    ],
    [
      "a press that the restore of the saved sign-in did not carry: the notices say it, not the runner",
      ["run a", "miss a", "run b", "fail b"],
      { started: ["a", "b"], busy: ["a", null, "b", null], errors: [null, null, "No b."] },
    ],
    [
      "a press while one runs runs after it, in order",
      ["run a", "run b", "run c", "ok a", "ok b", "ok c"],
      {
        started: ["a", "b", "c"],
        busy: ["a", "b", "c", null],
        waiting: ["", "b", "b,c", "c", ""],
        settled: ["run a", "run b", "run c"],
      },
    ],
    [
      "a press that waited keeps the sentence of the one before",
      ["run a", "run b", "fail a", "ok b"],
      { started: ["a", "b"], errors: [null, "No a."] },
    ],
    [
      "a key waits once: pressed again while it waits it is the same press",
      ["run a", "run b", "run b", "ok a", "ok b"],
      { started: ["a", "b"], waiting: ["", "b", ""], settled: ["run a", "run b", "run b"] },
    ],
    [
      "the running key pressed again waits once",
      ["run a", "run a", "run a", "ok a", "ok a"],
      { started: ["a", "a"], waiting: ["", "a", ""] },
    ],
    [
      "a press taken back settles without running, and the next goes on",
      ["run a", "run b", "run c", "cancel b", "ok a", "ok c"],
      {
        started: ["a", "c"],
        busy: ["a", "c", null],
        waiting: ["", "b", "b,c", "c", ""],
        settled: ["run b", "run a", "run c"],
      },
    ],
    [
      "taking back what does not wait changes nothing",
      ["run a", "cancel a", "cancel b", "ok a"],
      { started: ["a"], busy: ["a", null], waiting: [""], settled: ["run a"] },
    ],
    [
      "a page change drops the page's presses and keeps the shell's",
      ["run a", "run b", "run sign-out lasting", "run c", "drop page", "ok a", "ok sign-out"],
      {
        started: ["a", "sign-out"],
        waiting: ["", "b", "b,sign-out", "b,sign-out,c", "sign-out", ""],
        settled: ["run b", "run c", "run a", "run sign-out lasting"],
      },
    ],
    [
      "another player drops everything that waits",
      ["run a", "run b", "run sign-out lasting", "drop all", "ok a"],
      { started: ["a"], busy: ["a", null], settled: ["run b", "run sign-out lasting", "run a"] },
    ],
    [
      "what waited behind a sign-out goes with it",
      ["run sign-out ends", "run b", "ok sign-out"],
      { started: ["sign-out"], busy: ["sign-out", null], settled: ["run b", "run sign-out ends"] },
    ],
    [
      "what waited behind a sign-out that failed runs after it",
      ["run sign-out ends", "run b", "fail sign-out", "ok b"],
      { started: ["sign-out", "b"], busy: ["sign-out", "b", null], errors: [null, "No sign-out."] },
    ],
    [
      "a press that says its own failure leaves the notice quiet, at once or after waiting",
      ["run a own", "fail a", "run b", "run c own", "ok b", "fail c", "run d", "fail d"],
      { started: ["a", "b", "c", "d"], errors: [null, null, null, "No d."] },
    ],
    [
      "the quit goes ahead of what runs and of what waits",
      ["run reconnect", "run b", "quit quit"],
      { started: ["reconnect", "quit"], busy: ["reconnect", "quit"], errors: [null, null], settled: ["run b"] },
    ],
    [
      "what the quit abandoned ends without a word",
      ["run reconnect", "quit quit", "fail reconnect"],
      { started: ["reconnect", "quit"], busy: ["reconnect", "quit"], errors: [null, null] },
    ],
    [
      "a quit asked again while it runs is the same quit",
      ["run reconnect", "quit quit", "quit quit", "ok reconnect", "ok quit"],
      {
        started: ["reconnect", "quit"],
        busy: ["reconnect", "quit", null],
        settled: ["run reconnect", "quit quit", "quit quit"],
      },
    ],
    [
      "a press that waits for the restore is taken back by its control pressed again, without a word",
      ["restore on", "run a@play", "run a@play", "restore off", "run b", "ok b"],
      {
        started: ["a", "b"],
        takenBack: ["a"],
        busy: ["a", null, "b", null],
        restoring: ["a@play", ""],
        errors: [null, null],
        settled: ["run a@play", "run a@play", "run b"],
      },
    ],
    [
      "another control of the key waits its turn behind the press that waits for the restore",
      ["restore on", "run a@play", "run a@repair", "restore off", "ok a", "ok a"],
      { started: ["a", "a"], takenBack: [], waiting: ["", "a", ""], restoring: ["a@play", ""] },
    ],
    [
      "once presses wait no more the control pressed again waits its turn: its command may have gone",
      ["restore on", "run a@play", "restore off", "run a@play", "ok a", "ok a"],
      { started: ["a", "a"], takenBack: [], waiting: ["", "a", ""] },
    ],
    [
      "a press begun before the restore is not taken back by its control",
      ["run a@play", "restore on", "run a@play", "ok a", "ok a"],
      // The one that waited its turn starts during the restore: that one waits for it.
      { started: ["a", "a"], takenBack: [], restoring: ["", "a@play", ""], waiting: ["", "a", ""] },
    ],
    [
      "a press of no named control is not taken back: pressed again, it waits its turn",
      ["restore on", "run a", "run a", "restore off", "ok a", "ok a"],
      { started: ["a", "a"], takenBack: [], restoring: [""], waiting: ["", "a", ""] },
    ],
    [
      "the quit takes back the press that waits for the restore",
      ["restore on", "run a@play", "quit quit", "ok quit"],
      { started: ["a", "quit"], takenBack: ["a"], busy: ["a", "quit", null], errors: [null, null] },
    ],
    [
      "a dialog's cancel takes back the key's press that waits for the restore, without a word",
      ["restore on", "run a@retry", "take a", "restore off", "run b", "ok b"],
      { started: ["a", "b"], takenBack: ["a"], tookBack: [true], restoring: ["a@retry", ""], errors: [null, null] },
    ],
    [
      "a dialog's cancel takes back the key's press that waits its turn, and leaves the one that runs",
      ["run a", "run b@retry", "take b", "ok a"],
      { started: ["a"], takenBack: [], tookBack: [true], settled: ["run b@retry", "run a"] },
    ],
    [
      "a dialog's cancel takes back nothing that runs without waiting for the restore (begun before it), nor another key's",
      ["run a@retry", "take a", "restore on", "take a", "take b", "ok a"],
      { started: ["a"], takenBack: [], tookBack: [false, false, false], busy: ["a", null] },
    ],
    [
      "once presses wait no more a dialog's cancel takes nothing back: its command may have gone",
      ["restore on", "run a@retry", "restore off", "take a", "ok a"],
      { started: ["a"], takenBack: [], tookBack: [false] },
    ],
    [
      "a quit that failed says so, and a press during it runs after",
      ["quit quit", "run a", "fail quit", "ok a"],
      { started: ["quit", "a"], busy: ["quit", "a", null], errors: [null, "No quit."] },
    ],
  ])("%s", async (_, steps, expected) => {
    expect(await play(steps)).toMatchObject(expected);
  });
});

describe("screen analytics", () => {
  it.each([
    [route("library"), [["$screen", { $screen_name: "library" }]]],
    [
      route("discover", { game: "game_abc", via: "link" }),
      [
        ["$screen", { $screen_name: "game" }],
        ["game_viewed", { game_id: "game_abc", source: "link" }],
      ],
    ],
    [
      route("library", { game: "game_abc" }),
      [
        ["$screen", { $screen_name: "game" }],
        ["game_viewed", { game_id: "game_abc", source: "library" }],
      ],
    ],
    [
      route("discover", { game: "game_x1", query: "cats" }),
      [
        ["$screen", { $screen_name: "game" }],
        ["game_viewed", { game_id: "game_x1", source: "search" }],
      ],
    ],
    [route("mods", { game: "quillrock" }), [["$screen", { $screen_name: "game" }]]],
    [route("discover", { game: "game_" }), [["$screen", { $screen_name: "game" }]]],
    [
      route("discover", { platform: "web" }),
      [
        ["$screen", { $screen_name: "discover" }],
        ["platform_browsed", { browsed_platform: "web" }],
      ],
    ],
    [route("discover", { platform: "linux" }), [["$screen", { $screen_name: "discover" }]]],
    // Pages the catalogue has no screen for send nothing it would refuse.
    [route("shop"), []],
    [route("ideas"), []],
    [route("upcoming"), []],
  ])("%j", (shown, events) => {
    expect(screenEvents(shown)).toEqual(events);
  });

  it("knows the event catalogue's screens, no more and no fewer", () => {
    const catalogue = JSON.parse(
      readFileSync(`${process.cwd()}/../daemon/src/analytics/product-events.json`, "utf8"),
    ) as { screens: string[] };
    expect([...trackedScreens].sort()).toEqual([...catalogue.screens].sort());
  });

  it.each([
    [0, "0"],
    [-1, "0"],
    [1, "1-5"],
    [5, "1-5"],
    [6, "6-20"],
    [20, "6-20"],
    [21, "21+"],
  ])("%i results are bucketed as %s", (count, bucket) => {
    expect(resultCountBucket(count)).toBe(bucket);
  });
});

describe("game-update checks", () => {
  afterEach(() => vi.useRealTimers());

  it("checks at once, again on focus only after 300,000 ms, and once", async () => {
    vi.useFakeTimers();
    const check = vi.fn(() => Promise.resolve());
    const failed = vi.fn();
    const checks = new GameUpdateChecks(check, failed);
    checks.start();
    expect(check).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(240_000);
    checks.poke(true);
    expect(check).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(60_000);
    checks.poke(false);
    expect(check).toHaveBeenCalledTimes(1);
    checks.poke(true);
    checks.poke(true);
    expect(check).toHaveBeenCalledTimes(2);
    expect(failed).not.toHaveBeenCalled();
  });

  it("shows a failure of the first check only", async () => {
    vi.useFakeTimers();
    const failed = vi.fn();
    const checks = new GameUpdateChecks(() => Promise.reject(new Error("x")), failed);
    checks.start();
    await vi.runAllTimersAsync();
    expect(failed).toHaveBeenCalledWith(updateCheckFailure);
    vi.advanceTimersByTime(300_000);
    checks.poke(true);
    await vi.runAllTimersAsync();
    expect(failed).toHaveBeenCalledTimes(1);
  });
});

describe("links", () => {
  it.each<[Link, unknown]>([
    [
      { kind: "page", page: "games" },
      { kind: "navigate", page: "discover" },
    ],
    [
      { kind: "page", page: "downloads" },
      { kind: "navigate", page: "downloads" },
    ],
    [
      { kind: "game", game: "game_1" },
      { kind: "navigate", page: "discover", options: { game: "game_1", via: "link" }, arrive: "game_1" },
    ],
    [
      { kind: "mod", slug: "quillrock" },
      { kind: "navigate", page: "mods", options: { game: "quillrock" } },
    ],
    [
      { kind: "private_test", requestId: 4 },
      { kind: "navigate", page: "library", privateTest: 4 },
    ],
    [
      { kind: "settings", section: "about" },
      { kind: "navigate", page: "settings", settingsSection: "about" },
    ],
    [{ kind: "settings" }, { kind: "navigate", page: "settings" }],
  ])("%j", (link, effect) => {
    expect(linkEffect(link)).toEqual(effect);
  });

  it.each<[Link, string]>([
    [{ kind: "conversation", playerId: "p" }, "messages"],
    [{ kind: "profile", handle: "ada" }, "friends"],
    [{ kind: "invite", invitationId: "i" }, "party"],
    [{ kind: "party", partyId: "x" }, "party"],
  ])("%j goes to the social page %s with the link", (link, page) => {
    expect(linkEffect(link)).toEqual({ kind: "social", route: { ...defaultRoute, page }, link });
  });
});

describe("social sheets", () => {
  it.each([
    ["friends", "friends"],
    ["profile", "friends"],
    ["chat", "messages"],
    ["room", "party"],
    ["invite_friends", "party"],
  ])("%s opens %s", (sheet, page) => {
    expect(socialPageOf(sheet)).toBe(page);
  });
});

describe("Sparks orders", () => {
  const order = { orderId: "spo_1", playerId: "u1", accountRevision: 3 };
  it.each([
    [order, "3:u1", 3, "u1", true],
    [{ ...order, orderId: "ord_1" }, "3:u1", 3, "u1", false],
    [{ ...order, accountRevision: 2 }, "3:u1", 3, "u1", false],
    [{ ...order, playerId: "u2" }, "3:u1", 3, "u1", false],
    [order, "", 3, null, false],
  ])("%j watched under %s: %s", (given, key, revision, player, watched) => {
    expect(watchesOrder(given, key, revision, player)).toBe(watched);
  });

  it.each([
    [null, { kind: "wait" }],
    [{ orderId: "spo_2", status: "paid", complete: true, fulfillment: { state: "credited" } }, { kind: "wait" }],
    [{ orderId: "spo_1", status: "open", complete: false }, { kind: "wait" }],
    [{ orderId: "spo_1", status: "expired", complete: true }, { kind: "forget" }],
    [{ orderId: "spo_1", status: "paid", complete: true, fulfillment: { state: "pending" } }, { kind: "wait" }],
    [
      {
        orderId: "spo_1",
        status: "paid",
        complete: true,
        fulfillment: { state: "credited", receipt: { sparksAmount: 1200 } },
      },
      { kind: "receipt", amount: 1200 },
    ],
  ] as const)("%j gives %j", (checkout, outcome) => {
    expect(orderOutcome("spo_1", checkout as never)).toEqual(outcome);
  });
});

describe("confirmation dialogs", () => {
  const game = { title: "Moonfall" };
  it("name the running game", () => {
    expect(quitBody(game)).toBe(
      "Moonfall will close. Unsaved progress may be lost. This closes the app and stops Vantor Games in the background. You can open it again whenever you’re ready.",
    );
    expect(quitBody(null)).toBe(
      "This closes the app and stops Vantor Games in the background. You can open it again whenever you’re ready.",
    );
    expect(signOutBody(game)).toBe("Moonfall will close. Unsaved progress may be lost.");
    expect(signOutBody(null)).toBe("You can sign in again whenever you’re ready.");
    expect(signOutEverywhereBody(game)).toBe(
      "Moonfall will close. Unsaved progress may be lost. Everyone signed in to your Vantor account, including you on this computer, will need to sign in again.",
    );
  });
});

describe("update status line", () => {
  const update = (phase: string): AppUpdate => ({
    version: "2.1.0",
    phase,
    received: 0,
    total: 0,
    required: false,
    highlights: [],
  });
  it.each([
    [update("ready"), "checking", "Version 2.1.0 is ready. Restart Vantor Games to finish updating."],
    [update("downloading"), "failed", "Downloading version 2.1.0…"],
    [update("failed"), "checking", "Checking for updates…"],
    [update("failed"), "checked", "Version 2.1.0 couldn’t download. Check again to retry."],
    [null, "failed", "Vantor Games couldn’t check for updates. Try again later."],
    [null, "package_manager", "Vantor Games is updated by your system’s package manager."],
    [null, "checking", "Checking for updates…"],
    [null, "checked", "Vantor Games is up to date."],
    [null, "idle", ""],
  ] as const)("%j while %s", (given, check, line) => {
    expect(updateStatusLine(given, check)).toBe(line);
  });
});

describe("shortcuts", () => {
  const key = (key: string, mods: Partial<Record<"ctrlKey" | "altKey" | "metaKey" | "shiftKey", boolean>> = {}) => ({
    key,
    ctrlKey: false,
    altKey: false,
    metaKey: false,
    shiftKey: false,
    ...mods,
  });
  const linux = "Mozilla/5.0 (X11; Linux x86_64)";
  const mac = "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)";
  const field = document.createElement("input");
  const body = document.body;
  it.each([
    [key("F11"), body, linux, "fullscreen"],
    [key("F11", { shiftKey: true }), body, linux, null],
    [key("F11"), body, mac, null],
    [key("q", { ctrlKey: true }), body, linux, "quit"],
    [key("q", { ctrlKey: true, shiftKey: true }), body, linux, null],
    [key("q", { ctrlKey: true }), body, mac, null],
    [key("ArrowLeft", { altKey: true }), body, linux, "back"],
    [key("ArrowRight", { altKey: true }), body, linux, "forward"],
    [key("ArrowLeft", { altKey: true }), field, linux, null],
    [key("[", { metaKey: true }), field, linux, "back"],
    [key("]", { metaKey: true }), body, mac, "forward"],
    [key("ArrowLeft"), body, linux, null],
  ])("%j in %s", (event, target, agent, shortcut) => {
    expect(shortcutOf(event, target, agent)).toBe(shortcut);
  });

  it.each([
    [99, "99"],
    [100, "99+"],
  ])("%i shows as %s", (count, text) => {
    expect(countText(count)).toBe(text);
  });
});
