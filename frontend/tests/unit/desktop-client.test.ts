import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  createDesktopClient,
  restoreRetryWait,
  SignInError,
  toSignInError,
  type DesktopClient,
  type RestoreEnding,
  type RestoreMiss,
  type RestorePress,
} from "../../src/client/desktop-client";
import { readLink } from "../../src/client/links";
import { isRestoreMiss } from "../../src/client/restore-rule";
import { currentSocial, isConnecting, SnapshotHolder } from "../../src/client/snapshot";
import { NativeError } from "../../src/errors/native-error";
import { installBridge } from "../../src/native/bridge";
import type { CommandName } from "../../src/native/commands";
import type { Account, LibraryItem, LibrarySnapshot } from "../../src/native/types";
import { FakeChannel, FakeNative } from "../support/fake-native";

const player = { userId: "u1", name: "Ada", handle: "ada" };
const account = (revision: number, status = "signed_in"): Account => ({ revision, status, player, problem: null });
const item = (extra: Partial<LibraryItem> = {}): LibraryItem => ({
  gameId: "g1",
  title: "Orbit",
  artwork: null,
  status: "complete",
  received: 0,
  total: 0,
  bytesPerSecond: 0,
  launch: "idle",
  installed: true,
  ...extra,
});
const library = (revision: number, items: LibraryItem[] = [item()], target = "windows-amd64"): LibrarySnapshot => ({
  revision,
  preferences: null,
  playerId: "u1",
  target,
  items,
  updates: [],
  checkingUpdates: false,
  storage: null,
  movingStorage: null,
  managementProblem: null,
});
const social = (revision: number, playerId = "u1") => ({ revision, playerId }) as never;

let fake: FakeNative;
let client: DesktopClient;
let status: FakeChannel;
let publishes: number;
const tick = () => new Promise((resolve) => setTimeout(resolve, 0));

async function connect(target = "windows-amd64", items?: LibraryItem[]): Promise<void> {
  fake.handle("desktop_connect", (args) => {
    status = args.onStatus as FakeChannel;
    status.send({ state: "connecting" });
    status.send({
      state: "connected",
      account: account(1),
      library: library(5, items, target),
      password_reset: { kind: "website", url: "https://create.vantor.games/auth/forgot-password" },
    });
    return null;
  });
  await client.reconnect();
}

beforeEach(() => {
  fake = new FakeNative();
  installBridge(fake);
  client = createDesktopClient();
  publishes = 0;
  client.subscribe(() => (publishes += 1));
});
afterEach(() => installBridge(null));

describe("snapshot", () => {
  it("starts connecting and signed out", () => {
    expect(client.snapshot.connection).toBe("connecting");
    expect(client.snapshot.account.status).toBe("signed_out");
    expect(isConnecting(client.snapshot)).toBe(true);
  });

  it("adopts library, social and checkout snapshots only at a greater revision", async () => {
    await connect();
    expect(client.snapshot.library?.revision).toBe(5);
    expect(client.capabilities).toMatchObject({
      play: true,
      platform: "windows",
      intelMac: false,
      passwordReset: "website",
    });
    const before = publishes;
    status.send({ state: "library", library: library(5, []) });
    expect(publishes).toBe(before);
    status.send({ state: "library", library: library(6, []) });
    expect(publishes).toBe(before + 1);
    expect(client.snapshot.games).toEqual([]);
    status.send({ state: "social", social: social(2) });
    status.send({ state: "social", social: social(2) });
    status.send({ state: "game_checkout", checkout: { revision: 1, prompt: null } });
    status.send({ state: "game_checkout", checkout: { revision: 0, prompt: null } });
    expect(publishes).toBe(before + 3);
    expect(currentSocial(client.snapshot)).toEqual(social(2));
  });

  it("publishes a status only when it changes what the pages see", async () => {
    const seen: string[] = [];
    client.subscribe((next) => seen.push(`${next.connection} ${next.account.status} ${next.webGames.length}`));
    const signedOut = { revision: 1, status: "signed_out", player: null, problem: null };
    fake.handle("desktop_connect", (args) => {
      status = args.onStatus as FakeChannel;
      // A signed-out start: the first statuses repeat what the page was started with.
      status.send({ state: "web_games", web_games: { playerId: null, accountRevision: 0, games: [] } });
      status.send({ state: "connecting" });
      status.send({ state: "connected", account: signedOut, library: library(1, []) });
      status.send({ state: "web_games", web_games: { playerId: null, accountRevision: 1, games: [] } });
      status.send({ state: "account", account: signedOut });
      return null;
    });
    await client.reconnect();
    expect(seen).toEqual(["connecting signed_out 0", "connected signed_out 0"]);

    // Another connection publishes its start again, and each change still reaches the pages.
    await connect();
    expect(seen.slice(2)).toEqual(["connecting signed_out 0", "connected signed_in 0"]);
    status.send({ state: "web_games", web_games: { playerId: "u1", accountRevision: 1, games: [{ id: "w" }] } });
    status.send({ state: "web_games", web_games: { playerId: "u1", accountRevision: 1, games: [] } });
    status.send({ state: "disconnected" });
    status.send({ state: "disconnected" });
    expect(seen.slice(4)).toEqual(["connected signed_in 1", "connected signed_in 0", "disconnected signed_in 0"]);
  });

  it("always installs the connected status's library as the baseline", async () => {
    await connect();
    status.send({ state: "library", library: library(9) });
    status.send({ state: "connected", account: account(1), library: library(2) });
    expect(client.snapshot.library?.revision).toBe(2);
  });

  it("takes an account status only while connected and only when newer", async () => {
    await connect();
    status.send({ state: "account", account: { ...account(1), problem: "x" } });
    expect(client.snapshot.account.problem).toBeNull();
    status.send({ state: "account", account: account(2, "signing_out") });
    expect(client.snapshot.account).toMatchObject({ revision: 2, status: "signing_out" });
    status.send({ state: "disconnected" });
    expect(client.snapshot.account).toMatchObject({ revision: 2, status: "signing_out" });
    status.send({ state: "account", account: account(7) });
    expect(client.snapshot.connection).toBe("disconnected");
    expect(client.snapshot.account.revision).toBe(2);
  });

  it("shows web games only for the signed-in account's revision", async () => {
    await connect();
    status.send({ state: "web_games", web_games: { playerId: "u1", accountRevision: 1, games: [{ id: "w" }] } });
    expect(client.snapshot.webGames).toEqual([{ id: "w" }]);
    status.send({ state: "account", account: account(2) });
    expect(client.snapshot.webGames).toEqual([]);
  });

  it("hides another player's library", async () => {
    await connect();
    status.send({ state: "library", library: { ...library(6), playerId: "u2" } });
    expect(client.snapshot.games).toEqual([]);
  });
});

describe("derived entries", () => {
  const cases: {
    name: string;
    item: Partial<LibraryItem>;
    target?: string;
    game: Record<string, unknown> | null;
    download: Record<string, unknown> | null;
    absent?: string[];
  }[] = [
    {
      name: "queued and installed",
      item: { status: "queued" },
      game: { state: "updating" },
      download: { state: "queued", update: true },
    },
    {
      name: "not installed",
      item: { status: "not_installed", installed: false },
      game: { state: "not_installed" },
      download: null,
    },
    {
      name: "downloading a quarter",
      item: { status: "downloading", installed: false, received: 50, total: 200 },
      game: null,
      download: { state: "downloading", update: false },
    },
    {
      name: "progress while updating",
      item: { status: "downloading", received: 50, total: 200 },
      game: { state: "updating", progress: 25 },
      download: {},
    },
    {
      name: "no progress without a total",
      item: { status: "downloading", received: 50, total: 0 },
      game: {},
      download: {},
      absent: ["progress"],
    },
    { name: "ready on windows", item: {}, game: { state: "ready" }, download: { state: "complete" } },
    { name: "installed on an Intel Mac", item: {}, target: "macos-amd64", game: { state: "installed" }, download: {} },
    { name: "running", item: { launch: "running" }, game: { state: "running" }, download: {} },
    {
      name: "failed update",
      item: { status: "failed", problem: "integrity_failed" },
      game: { updateFailed: true, problem: "The downloaded files could not be verified. Please retry." },
      download: { error: "The downloaded files could not be verified. Please retry." },
    },
    {
      name: "crash text",
      item: { problem: "launch_failed", crash: { starting: true } },
      game: { problem: "Orbit closed unexpectedly while starting. Try playing again." },
      download: {},
      absent: ["error"],
    },
    {
      name: "space",
      item: {
        status: "paused",
        installed: false,
        problem: "not_enough_space",
        space: { neededBytes: 1024 ** 3, availableBytes: 0, disk: "D:" },
      },
      game: null,
      download: {
        error: "Not enough space to install Orbit. It needs 1 GB. 0 GB is free on D:.",
        space: { neededBytes: 1024 ** 3, availableBytes: 0, disk: "D:" },
      },
    },
    {
      name: "choose program",
      item: { problem: "choose_program", programs: ["a.exe", "b.exe"] },
      game: { programs: ["a.exe", "b.exe"] },
      download: {},
    },
    {
      name: "update required on play",
      item: { updateAvailable: true, updateMode: "on_play" },
      game: { updateRequired: true },
      download: {},
    },
  ];
  it.each(cases)("$name", async ({ item: extra, target, game, download, absent = [] }) => {
    await connect(target, [item(extra)]);
    if (game === null) expect(client.snapshot.games).toEqual([]);
    else expect(client.snapshot.games[0]).toMatchObject(game);
    if (download === null) expect(client.snapshot.downloads).toEqual([]);
    else expect(client.snapshot.downloads[0]).toMatchObject(download);
    for (const key of absent) {
      expect(client.snapshot.games[0]).not.toHaveProperty(key);
      expect(client.snapshot.downloads[0]).not.toHaveProperty(key);
    }
  });

  it("orders downloads by priority and keeps private versions apart", async () => {
    await connect("windows-amd64", [
      item({ gameId: "b", priority: 2, status: "queued" }),
      item({ gameId: "a", priority: 1, status: "downloading" }),
      item({ gameId: "p", privateReleaseId: "r1", privateVersionLabel: null, status: "paused" }),
    ]);
    expect(client.snapshot.downloads.map((d) => d.id)).toEqual(["a", "b"]);
    expect(client.snapshot.privateVersions).toEqual([
      expect.objectContaining({ gameId: "p", releaseId: "r1", version: "Private version", launch: "idle" }),
    ]);
  });
});

describe("reconnect", () => {
  it("drops statuses of an older generation and ignores its failed connect", async () => {
    const channels: FakeChannel[] = [];
    let failFirst!: (reason: unknown) => void;
    fake.handle("desktop_connect", (args) => {
      channels.push(args.onStatus as FakeChannel);
      if (channels.length === 1) return new Promise((_, reject) => (failFirst = reject));
      return null;
    });
    const first = client.reconnect();
    await tick();
    await client.reconnect();
    channels[0]!.send({ state: "connected", account: account(1), library: library(1) });
    expect(client.snapshot.connection).toBe("connecting");
    failFirst("Vantor could not connect. Try again.");
    await expect(first).resolves.toBeUndefined();
    expect(client.snapshot.connection).toBe("connecting");
    channels[1]!.send({ state: "connected", account: account(1), library: library(1) });
    expect(client.snapshot.connection).toBe("connected");
  });

  it("marks the client disconnected when the current connect fails", async () => {
    fake.refuse("desktop_connect", "Vantor could not connect. Try again.");
    await expect(client.reconnect()).rejects.toThrow("Could not connect to Vantor Games. Try again.");
    expect(client.snapshot.connection).toBe("disconnected");
  });

  it("passes on the sentence of a helper that could not start, and only that one", async () => {
    const cases: [string, string][] = [
      [
        "Vantor Games can't use its data folder /home/p/data: it is read-only.",
        "Vantor Games can't use its data folder /home/p/data: it is read-only.",
      ],
      [
        "Vantor Games can't use its data folder /d: start_or_run_failed kind=permission denied",
        "Vantor Games can't use its data folder /d: start_or_run_failed kind=permission denied",
      ],
      ["Could not connect to your library", "Could not connect to Vantor Games. Try again."],
      ["Vantor Games can't", "Could not connect to Vantor Games. Try again."],
    ];
    for (const [refusal, shown] of cases) {
      fake.refuse("desktop_connect", refusal);
      await expect(client.reconnect()).rejects.toThrow(shown);
      expect(client.snapshot.connection).toBe("disconnected");
    }
  });
});

describe("a start that restores the saved sign-in", () => {
  const restoring = (revision: number, problem: string | null = null): Account => ({
    revision,
    status: "restoring",
    player: null,
    problem,
  });
  const start = async (first: Account, snapshot: LibrarySnapshot) => {
    fake.handle("desktop_connect", (args) => {
      status = args.onStatus as FakeChannel;
      status.send({ state: "connected", account: first, library: snapshot });
      return null;
    });
    await client.reconnect();
  };

  it("shows the games of the player the helper's library lists while the restore runs, naming nobody", async () => {
    const nobodys = { ...library(6), playerId: null };
    // The account the helper names, its library, and the games shown.
    const cases: [string, Account, LibrarySnapshot, string[]][] = [
      ["restoring", restoring(2), library(6), ["g1"]],
      ["restoring, the platform unreachable", restoring(3, "unavailable"), library(6), ["g1"]],
      ["restoring, the keychain locked", restoring(3, "keychain_locked"), library(6), ["g1"]],
      ["restoring, the library nobody's", restoring(3, "unavailable"), nobodys, []],
      ["back signed in", account(3), library(6), ["g1"]],
      ["ended signed out", { revision: 3, status: "signed_out", player: null, problem: null }, library(6), []],
      ["refused", { revision: 3, status: "error", player: null, problem: "session_expired" }, library(6), []],
    ];
    for (const [name, shown, snapshot, games] of cases) {
      await start(shown, snapshot);
      expect(
        client.snapshot.games.map((game) => game.id),
        name,
      ).toEqual(games);
      // Not signed in meanwhile: the account is the helper's as it stands.
      expect(client.snapshot.account, name).toEqual(shown);
      if (shown.status !== "signed_in") expect(client.signedInAs("u1"), name).toBeNull();
    }
  });

  it("holds Play on the installed game until the player is back, then plays it once", async () => {
    fake.handle("desktop_download", () => null);
    await start(restoring(3, "unavailable"), library(6));
    const played = client.gameAction("g1", "play");
    await tick();
    expect(client.commandsWait()).toBe(true);
    expect(fake.callsOf("desktop_download")).toEqual([]);
    status.send({ state: "account", account: account(4) });
    await played;
    expect(fake.callsOf("desktop_download").map((call) => call.args)).toEqual([{ gameId: "g1", action: "play" }]);
  });
});

describe("while the helper is away", () => {
  const other = { userId: "u2", name: "Bo", handle: "bo" };
  const seen = (): string[] => {
    const list: string[] = [];
    client.subscribe((next) =>
      list.push(`${next.connection} ${next.account.status} ${next.account.player?.userId ?? "-"}`),
    );
    // Only what is published from now on, not the snapshot that a subscriber is given first.
    list.length = 0;
    return list;
  };

  it("keeps the account it had until the next connected status says who is signed in", async () => {
    const cases: [string, Account, string][] = [
      ["the same player", account(1), "connected signed_in u1"],
      ["the same player at a new revision", account(4), "connected signed_in u1"],
      ["another player", { revision: 1, status: "signed_in", player: other, problem: null }, "connected signed_in u2"],
      [
        "a signed-out account",
        { revision: 3, status: "signed_out", player: null, problem: null },
        "connected signed_out -",
      ],
    ];
    for (const [name, next, shown] of cases) {
      await connect();
      status.send({ state: "social", social: social(3) });
      const list = seen();
      status.send({ state: "disconnected" });
      // Nothing of the account's is shown as current while away: the games and the social snapshot wait.
      expect(client.snapshot, name).toMatchObject({ connection: "disconnected", account: account(1), games: [] });
      expect(currentSocial(client.snapshot), name).toBeNull();
      fake.handle("desktop_connect", (args) => {
        status = args.onStatus as FakeChannel;
        status.send({ state: "connecting" });
        status.send({ state: "connected", account: next, library: library(6) });
        return null;
      });
      await client.reconnect();
      expect(list, name).toEqual(["disconnected signed_in u1", "connecting signed_in u1", shown]);
      expect(client.snapshot.account, name).toEqual(next);
    }
  });

  it("keeps the player while the new helper restores the saved sign-in, and takes what the restore ends in", async () => {
    const restoring = (revision: number, problem: string | null = null): Account => ({
      revision,
      status: "restoring",
      player: null,
      problem,
    });
    const cases: [string, Account, string, string][] = [
      ["signed in again", account(3), "connected restoring u1", "connected signed_in u1"],
      [
        "signed out",
        { revision: 3, status: "signed_out", player: null, problem: null },
        "connected restoring u1",
        "connected signed_out -",
      ],
      // The helper tries these again after a pause: the player may yet come back.
      [
        "a restore that meets an unreachable platform",
        restoring(3, "unavailable"),
        "connected restoring u1",
        "connected restoring u1",
      ],
      [
        "a restore that meets a locked keychain",
        restoring(3, "keychain_locked"),
        "connected restoring u1",
        "connected restoring u1",
      ],
      [
        "a refused restore",
        { revision: 3, status: "error", player: null, problem: "session_expired" },
        "connected restoring u1",
        "connected error -",
      ],
    ];
    for (const [name, ended, first, last] of cases) {
      await connect();
      status.send({ state: "disconnected" });
      const list = seen();
      fake.handle("desktop_connect", (args) => {
        status = args.onStatus as FakeChannel;
        status.send({ state: "connected", account: restoring(2), library: library(6) });
        return null;
      });
      await client.reconnect();
      status.send({ state: "account", account: ended });
      expect(list, name).toEqual(["connecting signed_in u1", first, last]);
    }
  });

  it("holds a command of the player's until the restore ends, then carries it on or says why not", async () => {
    const restoring: Account = { revision: 2, status: "restoring", player: null, problem: null };
    const retrying: Account = { revision: 3, status: "restoring", player: null, problem: "unavailable" };
    const signedOut: Account = { revision: 3, status: "signed_out", player: null, problem: null };
    const refused: Account = { revision: 3, status: "error", player: null, problem: "session_expired" };
    const tooOld: Account = { revision: 3, status: "error", player: null, problem: "app_update_required" };
    const commands: [string, () => Promise<unknown>, CommandName, RestorePress | null][] = [
      ["a Sparks order", () => client.sparks("u1", { kind: "order", packId: "p1" }), "desktop_sparks", null],
      [
        "an item purchase's review",
        () => client.itemPurchase("u1", { kind: "review", offerId: "o1" }),
        "desktop_item_purchase",
        null,
      ],
      ["social", () => client.social("u1", { kind: "friend_code" }), "desktop_social", null],
      ["an idea's Like", () => client.idea("u1", "idea_1", { kind: "like", liked: true }), "desktop_idea", "like"],
      [
        "a game's Save",
        () => client.gamePage("u1", "game_1", { kind: "save", saved: true }),
        "desktop_game_page",
        "save",
      ],
      [
        "a game's comment",
        () => client.gamePage("u1", "game_1", { kind: "comment", body: "Hi", key: "k" }),
        "desktop_game_page",
        "comment",
      ],
      ["a remix", () => client.remix("u1", "game_1"), "desktop_remix", null],
    ];
    const send = (next: Account) => status.send({ state: "account", account: next });
    // Each way the restore can end, what the command that waited comes to, and what the notices are told.
    type End = (waiting: () => Promise<void>) => Promise<void>;
    const ends: [string, End, "carried on" | "connection" | string, RestoreEnding | null][] = [
      ["signed in as the same player", async () => send(account(3)), "carried on", null],
      ["signed out", async () => send(signedOut), "sign_in_required", "not_restored"],
      ["refused", async () => send(refused), "sign_in_required", "not_restored"],
      ["refused for an app update", async () => send(tooOld), "sign_in_required", "update_required"],
      [
        "signed in as another player",
        async () => send({ revision: 3, status: "signed_in", player: other, problem: null }),
        "sign_in_required",
        "other_player",
      ],
      [
        "with a problem that clears",
        async (waiting) => {
          send(retrying);
          await waiting();
          send(account(4));
        },
        "carried on",
        null,
      ],
      [
        "with a problem that does not clear",
        async (waiting) => {
          vi.useFakeTimers();
          try {
            send(retrying);
            await vi.advanceTimersByTimeAsync(restoreRetryWait - 1);
            await waiting();
            await vi.advanceTimersByTimeAsync(1);
          } finally {
            vi.useRealTimers();
          }
        },
        "unavailable",
        "unreachable",
      ],
      ["with the connection lost", async () => status.send({ state: "disconnected" }), "connection", "disconnected"],
      [
        "with a problem, then the connection lost",
        async (waiting) => {
          send(retrying);
          await waiting();
          status.send({ state: "disconnected" });
        },
        "connection",
        "disconnected",
      ],
    ];
    fake
      .handle("desktop_sparks", () => ({ playerId: "u1", balance: { amount: 5, revision: 1 } }))
      .handle("desktop_item_purchase", () => ({ playerId: "u1", kind: "read" }))
      .handle("desktop_social", () => ({ kind: "friend_code", code: null }))
      .handle("desktop_idea", () => ({ playerId: "u1", ideaId: "idea_1", liked: true }))
      .handle("desktop_game_page", () => ({ playerId: "u1", gameId: "game_1", saved: true }))
      .handle("desktop_front_page", () => ({ servedId: "fps_1", rows: [] }))
      .handle("desktop_remix", () => ({ remixSource: {} }));
    for (const [commandName, run, command, press] of commands) {
      for (const [name, end, outcome, ending] of ends) {
        const label = `${commandName}, restore ended ${name}`;
        await connect();
        status.send({ state: "disconnected" });
        // What a command is refused with once the restore is over, as it is refused outside one.
        const refusal = await run().catch((failure: unknown) => failure);
        fake.handle("desktop_connect", (args) => {
          status = args.onStatus as FakeChannel;
          status.send({ state: "connected", account: restoring, library: library(6) });
          return null;
        });
        await client.reconnect();
        const waits: boolean[] = [];
        const misses: RestoreMiss[] = [];
        const stopWaits = client.onRestoreWait((waiting) => waits.push(waiting));
        const stopMisses = client.onRestoreMissed((miss) => misses.push(miss));
        const before = fake.callsOf(command).length;
        let settled = false;
        expect(client.commandsWait(), label).toBe(true);
        const pressed = run().then(
          (reply) => ({ reply }),
          (failure: unknown) => ({ failure }),
        );
        void pressed.then(() => (settled = true));
        // Nothing sent and nothing refused while the restore runs, nor while it tries again.
        const waiting = async () => {
          await Promise.resolve();
          await Promise.resolve();
          expect(settled, label).toBe(false);
          expect(fake.callsOf(command).length, label).toBe(before);
          expect(waits, label).toEqual([false, true]);
          expect(client.snapshot.account.player, label).toEqual(player);
        };
        await tick();
        await waiting();
        await end(waiting);
        const result = await pressed;
        stopWaits();
        stopMisses();
        expect(waits, label).toEqual([false, true, false]);
        if (outcome === "carried on") {
          expect(result, label).toHaveProperty("reply");
          expect(fake.callsOf(command).length, label).toBe(before + 1);
        } else {
          // A named press is refused as one the notices have named; another command with its code.
          const failure = (result as { failure: unknown }).failure;
          expect(isRestoreMiss(failure), label).toBe(press !== null);
          expect(isRestoreMiss(failure) ? failure.code : failure, label).toEqual(
            outcome === "connection" ? refusal : outcome,
          );
          expect(fake.callsOf(command).length, label).toBe(before);
        }
        expect(misses, label).toEqual(ending === null ? [] : [{ ending, press }]);
      }
    }
  });

  it("waits anew, for a while, for a command pressed while the helper tries the restore again", async () => {
    await connect();
    status.send({ state: "disconnected" });
    fake.handle("desktop_connect", (args) => {
      status = args.onStatus as FakeChannel;
      status.send({
        state: "connected",
        account: { revision: 2, status: "restoring", player: null, problem: "unavailable" },
        library: library(6),
      });
      return null;
    });
    await client.reconnect();
    fake.handle("desktop_idea", () => ({ playerId: "u1", ideaId: "idea_1", liked: true }));
    expect(client.commandsWait()).toBe(true);
    vi.useFakeTimers();
    try {
      const first = client.idea("u1", "idea_1", { kind: "like", liked: true }).catch((failure: unknown) => failure);
      await vi.advanceTimersByTimeAsync(restoreRetryWait / 2);
      const second = client.idea("u1", "idea_1", { kind: "like", liked: false }).catch((failure: unknown) => failure);
      await vi.advanceTimersByTimeAsync(restoreRetryWait / 2);
      expect(await first).toMatchObject({ code: "unavailable", miss: { ending: "unreachable", press: "like" } });
      // The second's own while is not over: the next try brings the player back, and it goes out.
      status.send({ state: "account", account: account(3) });
      expect(await second).toMatchObject({ playerId: "u1", ideaId: "idea_1" });
    } finally {
      vi.useRealTimers();
    }
    expect(fake.callsOf("desktop_idea").map((call) => call.args.action)).toEqual([{ kind: "like", liked: false }]);
    expect(client.commandsWait()).toBe(false);
  });

  it("reads a game for the player the restore ends in", async () => {
    const restoring: Account = { revision: 2, status: "restoring", player: null, problem: null };
    const ends: [string, Account, string | null][] = [
      ["signed in again", account(3), "u1"],
      ["signed out", { revision: 3, status: "signed_out", player: null, problem: null }, null],
    ];
    fake.handle("desktop_game_detail", () => ({ game: { id: "game_1" } }));
    for (const [name, ended, reader] of ends) {
      await connect();
      status.send({ state: "disconnected" });
      fake.handle("desktop_connect", (args) => {
        status = args.onStatus as FakeChannel;
        status.send({ state: "connected", account: restoring, library: library(6) });
        return null;
      });
      await client.reconnect();
      const before = fake.callsOf("desktop_game_detail").length;
      const read = client.gameDetail("game_1", "u1");
      await tick();
      expect(fake.callsOf("desktop_game_detail").length, name).toBe(before);
      status.send({ state: "account", account: ended });
      await read;
      expect(fake.callsOf("desktop_game_detail").at(-1)?.args, name).toEqual({ game: "game_1", playerId: reader });
    }
  });

  it("reads at once for nobody while the restore tries again, and no press waits for the reads", async () => {
    const restoring: Account = { revision: 2, status: "restoring", player: null, problem: null };
    const retrying = (problem: string): Account => ({ revision: 3, status: "restoring", player: null, problem });
    // Each read, its command, and the player it is sent for.
    const reads: [string, () => Promise<unknown>, CommandName, (args: Record<string, unknown>) => unknown][] = [
      ["a game's detail", () => client.gameDetail("game_1", "u1"), "desktop_game_detail", (args) => args.playerId],
      [
        "a game's comments",
        () => client.gameComments("game_1", { sort: "new" }, "u1"),
        "desktop_game_comments",
        (args) => args.playerId,
      ],
      [
        "a game's updates",
        () => client.gameUpdates("game_1", null, "u1"),
        "desktop_game_updates",
        (args) => args.playerId,
      ],
      [
        "a game's shop items",
        () => client.storeItems(null, "game_1", "u1"),
        "desktop_store_items",
        (args) => args.playerId,
      ],
      ["the player's front page", () => client.frontPage("u1"), "desktop_front_page", (args) => args.playerId],
    ];
    fake
      .handle("desktop_game_detail", () => ({ game: { id: "game_1" } }))
      .handle("desktop_game_comments", () => ({ comments: [] }))
      .handle("desktop_game_updates", () => ({ updates: [] }))
      .handle("desktop_store_items", () => ({ items: [] }))
      .handle("desktop_front_page", () => ({ servedId: "fps_1", rows: [] }));
    // When the read is asked: while the restore tries again, or before, the problem coming while it waits.
    const moments: [string, boolean][] = [
      ["while the restore tries again", true],
      ["before the restore meets its problem", false],
    ];
    for (const problem of ["unavailable", "keychain_locked"]) {
      for (const [read, run, command, reader] of reads) {
        for (const [moment, already] of moments) {
          const label = `${read}, ${problem}, ${moment}`;
          await connect();
          status.send({ state: "disconnected" });
          fake.handle("desktop_connect", (args) => {
            status = args.onStatus as FakeChannel;
            status.send({ state: "connected", account: already ? retrying(problem) : restoring, library: library(6) });
            return null;
          });
          await client.reconnect();
          const waits: boolean[] = [];
          const stop = client.onRestoreWait((waiting) => waits.push(waiting));
          const before = fake.callsOf(command).length;
          const asked = run();
          if (!already) {
            await tick();
            expect(fake.callsOf(command).length, label).toBe(before);
            status.send({ state: "account", account: retrying(problem) });
          }
          await expect(asked, label).resolves.toBeDefined();
          expect(fake.callsOf(command).length, label).toBe(before + 1);
          expect(reader(fake.callsOf(command).at(-1)!.args as Record<string, unknown>), label).toBeNull();
          // A read is no press: the notices do not say that something waits.
          expect(waits, label).toEqual([false]);
          stop();
        }
      }
      // A read that is only ever the player's is refused at once with the problem: the page says it cannot load.
      const own: [string, () => Promise<unknown>, CommandName][] = [
        ["the Sparks balance", () => client.sparks("u1", { kind: "read" }), "desktop_sparks"],
        ["a game's marks", () => client.gamePage("u1", "game_1", { kind: "read" }), "desktop_game_page"],
        ["the passport", () => client.passport("u1"), "desktop_passport"],
        ["a game's owned items", () => client.ownedItems("u1", "game_1"), "desktop_owned_items"],
      ];
      for (const [read, run, command] of own) {
        const label = `${read}, ${problem}`;
        await connect();
        status.send({ state: "disconnected" });
        fake.handle("desktop_connect", (args) => {
          status = args.onStatus as FakeChannel;
          status.send({ state: "connected", account: restoring, library: library(6) });
          return null;
        });
        await client.reconnect();
        const misses: RestoreMiss[] = [];
        const stop = client.onRestoreMissed((miss) => misses.push(miss));
        const asked = run().catch((failure: unknown) => failure);
        await tick();
        status.send({ state: "account", account: retrying(problem) });
        expect(await asked, label).toBe(problem);
        expect(fake.callsOf(command), label).toEqual([]);
        expect(misses, label).toEqual([]);
        stop();
      }
    }
  });

  it("ends a press that waited for a locked keychain with the keychain's own problem", async () => {
    await connect();
    status.send({ state: "disconnected" });
    fake.handle("desktop_connect", (args) => {
      status = args.onStatus as FakeChannel;
      status.send({
        state: "connected",
        account: { revision: 2, status: "restoring", player: null, problem: "keychain_locked" },
        library: library(6),
      });
      return null;
    });
    await client.reconnect();
    const misses: RestoreMiss[] = [];
    client.onRestoreMissed((miss) => misses.push(miss));
    vi.useFakeTimers();
    try {
      const like = client.idea("u1", "idea_1", { kind: "like", liked: true }).catch((failure: unknown) => failure);
      const sparks = client.sparks("u1", { kind: "order", packId: "p1" }).catch((failure: unknown) => failure);
      // A try in between, which meets the locked keychain again.
      await vi.advanceTimersByTimeAsync(restoreRetryWait / 2);
      status.send({ state: "account", account: { revision: 3, status: "restoring", player: null, problem: null } });
      await vi.advanceTimersByTimeAsync(restoreRetryWait / 2);
      expect(await like).toMatchObject({ code: "keychain_locked", miss: { ending: "keychain_locked", press: "like" } });
      expect(await sparks).toBe("keychain_locked");
    } finally {
      vi.useRealTimers();
    }
    expect(misses).toEqual([
      { ending: "keychain_locked", press: "like" },
      { ending: "keychain_locked", press: null },
    ]);
    expect(fake.callsOf("desktop_idea")).toEqual([]);
  });

  it("holds a game's action while the restore runs, taken back by its signal, and refused once as not carried", async () => {
    const restoring: Account = { revision: 2, status: "restoring", player: null, problem: null };
    // The new helper knows nobody's games until the restore is done.
    const nobodys = { ...library(6, []), playerId: null };
    const intoRestore = async () => {
      await connect();
      status.send({ state: "disconnected" });
      fake.handle("desktop_connect", (args) => {
        status = args.onStatus as FakeChannel;
        status.send({ state: "connected", account: restoring, library: nobodys });
        return null;
      });
      await client.reconnect();
    };
    fake.handle("desktop_download", () => null).handle("desktop_install", () => null);
    // While the restore runs, the player's installed game stays theirs: it offers Play.
    await intoRestore();
    expect(client.snapshot.games.map((game) => [game.id, game.state])).toEqual([["g1", "ready"]]);
    const played = client.gameAction("g1", "play");
    await tick();
    expect(fake.callsOf("desktop_download")).toEqual([]);
    status.send({ state: "account", account: account(3) });
    await played;
    expect(fake.callsOf("desktop_download").map((call) => call.args)).toEqual([{ gameId: "g1", action: "play" }]);
    // Back, the player's games stay shown until the helper's library is theirs, then it is that one.
    expect(client.snapshot.games.map((game) => [game.id, game.state])).toEqual([["g1", "ready"]]);
    status.send({ state: "library", library: library(7, [item({ launch: "running" })]) });
    expect(client.snapshot.games.map((game) => [game.id, game.state])).toEqual([["g1", "running"]]);

    // Taken back while it waits: nothing is sent, and nothing said.
    await intoRestore();
    const misses: RestoreMiss[] = [];
    client.onRestoreMissed((miss) => misses.push(miss));
    const taking = new AbortController();
    const taken = client
      .gameAction("g1", "install", { title: "Orbit" }, taking.signal)
      .catch((failure: unknown) => failure);
    await tick();
    taking.abort();
    expect(await taken).toBe(taking.signal.reason);
    expect(client.commandsWait()).toBe(true);

    // The restore ends signed out: refused as not carried, named once.
    const update = client.gameAction("g1", "update").catch((failure: unknown) => failure);
    await tick();
    status.send({ state: "account", account: { revision: 3, status: "signed_out", player: null, problem: null } });
    expect(await update).toMatchObject({ code: "sign_in_required", miss: { ending: "not_restored", press: "update" } });
    expect(misses).toEqual([{ ending: "not_restored", press: "update" }]);
    expect(fake.callsOf("desktop_download")).toHaveLength(1);
    expect(fake.callsOf("desktop_install")).toEqual([]);
    // Signed out, the kept games are gone.
    expect(client.snapshot.games).toEqual([]);
  });

  it("sends a command at once while no restore runs, and tells no wait", async () => {
    await connect();
    fake.handle("desktop_sparks", () => ({ playerId: "u1", balance: { amount: 5, revision: 1 } }));
    const waits: boolean[] = [];
    client.onRestoreWait((waiting) => waits.push(waiting));
    await expect(client.sparks("u1", { kind: "read" })).resolves.toMatchObject({ playerId: "u1" });
    expect(waits).toEqual([false]);
  });

  it("keeps it through a reconnect whose connect fails, and takes no account status meanwhile", async () => {
    await connect();
    const list = seen();
    status.send({ state: "disconnected" });
    status.send({ state: "account", account: { revision: 9, status: "signed_out", player: null, problem: null } });
    fake.refuse("desktop_connect", "Vantor could not connect. Try again.");
    await expect(client.reconnect()).rejects.toThrow("Could not connect to Vantor Games. Try again.");
    expect(list).toEqual(["disconnected signed_in u1", "connecting signed_in u1", "disconnected signed_in u1"]);
    expect(client.snapshot.account).toEqual(account(1));
    // The account checks still refuse while away, as a connection they need.
    await expect(client.sparks("u1", { kind: "read" })).rejects.toBe("connection_required");
    expect(fake.callsOf("desktop_sparks")).toEqual([]);
  });

  it("keeps it across two reconnects in a row, the first one's failure and statuses dropped", async () => {
    await connect();
    status.send({ state: "disconnected" });
    const list = seen();
    const channels: FakeChannel[] = [];
    let failFirst!: (reason: unknown) => void;
    fake.handle("desktop_connect", (args) => {
      channels.push(args.onStatus as FakeChannel);
      if (channels.length === 1) return new Promise((_, reject) => (failFirst = reject));
      return null;
    });
    const first = client.reconnect();
    await tick();
    const second = client.reconnect();
    await tick();
    channels[0]!.send({ state: "connected", account: { ...account(5), player: other }, library: library(1) });
    failFirst("Vantor could not connect. Try again.");
    await expect(first).resolves.toBeUndefined();
    expect(client.snapshot).toMatchObject({ connection: "connecting", account: account(1) });
    channels[1]!.send({ state: "connected", account: account(2), library: library(1) });
    await second;
    expect(list).toEqual(["connecting signed_in u1", "connected signed_in u1"]);
    expect(client.snapshot.account).toEqual(account(2));
  });
});

describe("account guards", () => {
  it("social accepts a reply after the revision moved but not after a reconnect", async () => {
    await connect();
    fake.handle("desktop_social", () => {
      status.send({ state: "account", account: account(2) });
      return { kind: "rivals" };
    });
    await expect(client.social("u1", { kind: "rivals" })).resolves.toEqual({ kind: "rivals" });
    fake.handle("desktop_social", async () => {
      void client.reconnect();
      return { kind: "rivals" };
    });
    await expect(client.social("u1", { kind: "rivals" })).rejects.toBe("sign_in_required");
  });

  it("refuses replies of another player or after the revision moved", async () => {
    await connect();
    fake.reply("desktop_settings", { playerId: "u2" });
    await expect(client.settings("u1", { kind: "preferences" })).rejects.toBe("sign_in_required");
    fake.handle("desktop_settings", () => {
      status.send({ state: "account", account: account(3) });
      return { playerId: "u1" };
    });
    await expect(client.settings("u1", { kind: "preferences" })).rejects.toBe("sign_in_required");
    fake.reply("desktop_settings", { playerId: "u1", kind: "preferences" });
    await expect(client.settings("u1", { kind: "preferences" })).resolves.toMatchObject({ kind: "preferences" });
    await expect(client.settings("u2", { kind: "preferences" })).rejects.toBe("sign_in_required");
    expect(fake.callsOf("desktop_settings")).toHaveLength(3);
  });

  it("checks the game of a game-page reply and the kind of a purchases reply", async () => {
    await connect();
    fake.reply("desktop_game_page", { playerId: "u1", gameId: "other" });
    await expect(client.gamePage("u1", "g1", { kind: "read" })).rejects.toBe("sign_in_required");
    fake.reply("desktop_purchases", { kind: "refund", playerId: "u1" });
    await expect(client.purchases("u1")).rejects.toBe("invalid_response");
    fake.reply("desktop_purchases", { kind: "page", playerId: "u1", receipts: [], nextCursor: null });
    await expect(client.purchases("u1")).resolves.toEqual({ playerId: "u1", receipts: [], nextCursor: null });
    expect(fake.callsOf("desktop_purchases")[1]!.args).toEqual({
      playerId: "u1",
      action: { kind: "page", cursor: null },
    });
  });

  it("frontPage works signed out but not disconnected", async () => {
    fake.reply("desktop_front_page", { rows: [] });
    await expect(client.frontPage(null)).rejects.toBe("connection_required");
    await connect();
    status.send({ state: "account", account: { revision: 2, status: "signed_out", player: null, problem: null } });
    await expect(client.frontPage(null)).resolves.toEqual({ rows: [] });
  });

  it("refuses a player's command as a connection it needs while away, as a sign-in once connected", async () => {
    const signedOut = { revision: 2, status: "signed_out", player: null, problem: null };
    const other = { userId: "u2", name: "Bo", handle: "bo" };
    const thrown = (run: () => unknown) => {
      try {
        run();
      } catch (failure) {
        return failure;
      }
      return undefined;
    };
    const cases: [string, () => void, string][] = [
      ["disconnected", () => status.send({ state: "disconnected" }), "connection_required"],
      ["connecting", () => status.send({ state: "connecting" }), "connection_required"],
      ["connected, signed out", () => status.send({ state: "account", account: signedOut }), "sign_in_required"],
      [
        "connected, another player",
        () => status.send({ state: "account", account: { ...account(2), player: other } }),
        "sign_in_required",
      ],
    ];
    fake.reply("desktop_idea", { playerId: "u1", ideaId: "i1" });
    fake.reply("desktop_item_purchase", { playerId: "u1" });
    fake.reply("desktop_front_page", { rows: [] });
    fake.reply("desktop_remix", { remixSource: {} });
    for (const [name, move, refusal] of cases) {
      await connect();
      move();
      const calls = fake.calls.length;
      await expect(client.idea("u1", "i1", { kind: "like", liked: true }), name).rejects.toBe(refusal);
      await expect(client.itemPurchase("u1", { kind: "buy" }), name).rejects.toBe(refusal);
      await expect(client.frontPage("u1"), name).rejects.toBe(refusal);
      await expect(client.remix("u1", "game_1"), name).rejects.toBe(refusal);
      expect(
        thrown(() => client.guardAccount("u1")),
        name,
      ).toBe(refusal);
      // Refused before anything is asked.
      expect(fake.calls.length, name).toBe(calls);
    }
  });

  it("drops assistant events once the account moved", async () => {
    await connect();
    const seen: unknown[] = [];
    fake.handle("desktop_assistant_turn", (args) => {
      const events = args.onEvent as FakeChannel;
      events.send({ type: "start", turnId: "t" });
      status.send({ state: "account", account: account(2) });
      events.send({ type: "text", text: "late" });
      return null;
    });
    await expect(client.assistantTurn("u1", { message: "hi" }, (event) => seen.push(event))).rejects.toBe(
      "sign_in_required",
    );
    expect(seen).toEqual([{ type: "start", turnId: "t" }]);
  });
});

describe("game actions and sign-in", () => {
  it("installs with the entry's title and turns failures into sentences", async () => {
    await connect("windows-amd64", [item({ status: "not_installed", installed: false, title: "Orbit Deluxe" })]);
    fake.refuse("desktop_install", "not_owned");
    await expect(client.gameAction("g1", "install")).rejects.toThrow("Buy this game to play it.");
    expect(fake.callsOf("desktop_install")[0]!.args).toEqual({ gameId: "g1", title: "Orbit Deluxe", artwork: null });
    fake.reply("desktop_download", null);
    await client.gameAction("g1", "repair");
    expect(fake.callsOf("desktop_download")[0]!.args).toEqual({ gameId: "g1", action: "repair" });
  });

  it("refuses to launch on an Intel Mac", async () => {
    await connect("macos-amd64");
    await expect(client.gameAction("g1", "play")).rejects.toThrow("Game launching is not available on this computer.");
    expect(fake.callsOf("desktop_download")).toHaveLength(0);
  });

  it("maps sign-in failures onto the known problems", async () => {
    expect(toSignInError("weak_password").problem).toBe("weak_password");
    expect(toSignInError(new NativeError("c", "captcha_failed", "x", "r", false)).problem).toBe("captcha_failed");
    expect(toSignInError("Something else").problem).toBe("unavailable");
    fake.refuse("desktop_password_sign_in", "invalid_credentials");
    const failure = await client.signInWithPassword("a@b.c", "pw").catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(SignInError);
    expect(failure).toMatchObject({ problem: "invalid_credentials", message: "invalid_credentials" });
  });

  it("wraps failures as NativeErrors", async () => {
    fake.refuse("desktop_artwork", "Artwork unavailable");
    const failure = await client.artwork("/x").catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(NativeError);
    expect(failure).toMatchObject({ command: "desktop_artwork", message: "Artwork unavailable.", unexpected: false });
  });
});

describe("event subscriptions", () => {
  it("onAppUpdate prefers an event that overtook the status reply", async () => {
    const seen: unknown[] = [];
    fake.handle("desktop_update", () => {
      fake.emit("desktop-update", { version: "2.0.0" });
      return { version: "1.9.0" };
    });
    await client.onAppUpdate((update) => seen.push(update.version));
    expect(seen).toEqual(["2.0.0"]);
  });

  it("onLink takes the link once at start and on every event", async () => {
    const links = [{ kind: "page", page: "library" }, { kind: "game", game: ".." }, { kind: "settings" }];
    fake.handle("desktop_take_link", () => links.shift() ?? null);
    const seen: unknown[] = [];
    const stop = await client.onLink((link) => seen.push(link));
    fake.emit("desktop-link", null);
    fake.emit("desktop-link", null);
    await tick();
    stop();
    expect(seen).toEqual([{ kind: "page", page: "library" }, { kind: "settings" }]);
  });

  it("onQuitRequested acknowledges the prompt", async () => {
    fake.reply("desktop_quit_shown", null);
    let asked = 0;
    await client.onQuitRequested(() => (asked += 1));
    fake.emit("desktop-quit-requested", null);
    await tick();
    expect([asked, fake.callsOf("desktop_quit_shown").length]).toEqual([1, 1]);
  });

  it("about reads the channel from the identifier", async () => {
    expect(await client.about()).toEqual({ name: "Vantor Games", version: "0.1.0", channel: "production" });
    fake.identity.identifier = "games.vantor.desktop.staging";
    expect((await client.about()).channel).toBe("staging");
  });

  it("the window frame reads state at start and after a resize", async () => {
    const states: unknown[] = [];
    const stop = await client.windowFrame.onState((state) => states.push(state));
    fake.windowState.maximized = true;
    fake.emit("window:resized", { width: 1, height: 1 }, "main");
    await tick();
    stop();
    expect(states).toEqual([
      { fullscreen: false, maximized: false },
      { fullscreen: false, maximized: true },
    ]);
  });
});

describe("readLink", () => {
  const cases: [unknown, boolean][] = [
    [{ kind: "private_test", requestId: 4 }, true],
    [{ kind: "private_test", requestId: 0 }, false],
    [{ kind: "private_test", requestId: 1.5 }, false],
    [{ kind: "mod", slug: "quillrock" }, true],
    [{ kind: "mod", slug: "other" }, false],
    [{ kind: "game", game: "orbit-2.0_x~" }, true],
    [{ kind: "game", game: ".." }, false],
    [{ kind: "game", game: "a".repeat(129) }, false],
    [{ kind: "game", game: "a/b" }, false],
    [{ kind: "profile", handle: "ada_99" }, true],
    [{ kind: "profile", handle: "a".repeat(24) }, true],
    [{ kind: "profile", handle: "a".repeat(25) }, false],
    [{ kind: "profile", handle: "9ada" }, false],
    [{ kind: "page", page: "library" }, true],
    [{ kind: "page", page: "settings" }, false],
    [{ kind: "settings" }, true],
    [{ kind: "settings", section: "storage" }, true],
    [{ kind: "settings", section: "secret" }, false],
    [{ kind: "invite", invitationId: "i1", extra: 1 }, false],
    [{ kind: "party", partyId: "p1" }, true],
    [{ kind: "conversation", playerId: "u1" }, true],
    [null, false],
    ["page", false],
  ];
  it.each(cases)("%j → %s", (value, valid) => {
    const link = readLink(value);
    if (valid) expect(link).toEqual(value);
    else expect(link).toBeNull();
  });
});

describe("SnapshotHolder", () => {
  it("begins a generation by clearing its snapshots", () => {
    const holder = new SnapshotHolder();
    expect(holder.adoptLibrary(library(3))).toBe(true);
    expect(holder.adoptLibrary(library(3))).toBe(false);
    expect(holder.begin()).toBe(1);
    expect(holder.library).toBeNull();
    expect(holder.adoptLibrary(library(1))).toBe(true);
  });
});

describe("windows closed because of the connection", () => {
  it("tells each connect's closed windows to its listeners once, and nothing for a connect that closed none", async () => {
    const told: unknown[] = [];
    const stop = client.onWindowsClosed((closed) => told.push(closed));
    const replies: unknown[] = [
      { closedWindows: ["purchase", "game_windows"], closedBy: "connection" },
      null,
      { closedWindows: [] },
      { closedWindows: ["checkout"] },
    ];
    fake.handle("desktop_connect", (args) => {
      status = args.onStatus as FakeChannel;
      status.send({ state: "connected", account: account(1), library: library(5) });
      return replies.shift() ?? null;
    });
    await client.reconnect();
    expect(told).toEqual([{ windows: ["game_windows", "purchase"], by: "connection" }]);
    await client.reconnect();
    await client.reconnect();
    expect(told).toHaveLength(1);
    await client.reconnect();
    expect(told).toEqual([
      { windows: ["game_windows", "purchase"], by: "connection" },
      { windows: ["checkout"], by: "reload" },
    ]);
    stop();
    replies.push({ closedWindows: ["checkout"], closedBy: "account" });
    await client.reconnect();
    expect(told).toHaveLength(2);
  });

  it("tells what a connect that another one replaced closed: the program names them to no other", async () => {
    const told: unknown[] = [];
    client.onWindowsClosed((closed) => told.push(closed));
    const answers: ((value: unknown) => void)[] = [];
    fake.handle("desktop_connect", () => new Promise((resolve) => answers.push(resolve)));
    const first = client.reconnect();
    const second = client.reconnect();
    await vi.waitFor(() => expect(answers).toHaveLength(2));
    answers[0]!({ closedWindows: ["game_windows"], closedBy: "reload" });
    answers[1]!(null);
    await Promise.all([first, second]);
    expect(told).toEqual([{ windows: ["game_windows"], by: "reload" }]);
    expect(client.closedByConnect).toEqual([]);
  });
});

describe("windows closed while the page is connected", () => {
  it("tells what the account closed to the listeners at once, once, and leaves the connection as it is", async () => {
    await connect();
    const told: unknown[] = [];
    client.onWindowsClosed((closed) => told.push(closed));
    const count = publishes;
    status.send({ state: "account", account: { ...account(2, "signed_out"), player: null } });
    status.send({ state: "windows_closed", closedWindows: ["checkout", "game_windows"], closedBy: "account" });
    expect(told).toEqual([{ windows: ["game_windows", "checkout"], by: "account" }]);
    expect(client.snapshot.connection).toBe("connected");
    expect(client.snapshot.account.status).toBe("signed_out");
    expect(publishes).toBe(count + 1);
    // A record that names nothing it knows tells nothing, and is no connection state either.
    status.send({ state: "windows_closed", closedWindows: ["elsewhere"], closedBy: "account" });
    expect(told).toHaveLength(1);
    expect(client.snapshot.connection).toBe("connected");
  });
});
