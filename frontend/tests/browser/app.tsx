// Boots the real application shell against the fake desktop program. With
// "?hold" in the address the connection stays "connecting" until the test
// calls `app.connect()`, which may change fields of the connected status
// (another account, a password_reset record).
import { AppShell } from "../../src/features/shell/AppShell";
import { installBridge } from "../../src/native/bridge";
import type { LibrarySnapshot } from "../../src/native/types";
import { startFrontend } from "../../src/start";
import { FakeChannel, FakeNative, gib, libraryItem as item } from "../support/fake-native";

declare global {
  interface Window {
    app: {
      fake: FakeNative;
      /** The newest library sent (this harness's own). */
      library?: LibrarySnapshot;
      connect(change?: Record<string, unknown>): void;
      status(message: unknown): void;
      /** The assistant's latest turn: its event channel and a way to end its command. */
      turn?: { channel: FakeChannel; finish(): void } | null;
    };
  }
}

const library: LibrarySnapshot = {
  revision: 1,
  preferences: {},
  playerId: "u1",
  target: "windows-amd64",
  items: [
    item("game_moonfall", "Moonfall", {}),
    item("game_tidewater", "Tidewater", { collections: ["Cosy"] }),
    item("game_ember", "Ember Relay", {
      status: "downloading",
      installed: false,
      received: 3 * gib,
      total: 8 * gib,
      bytesPerSecond: 12 * 1024 * 1024,
    }),
  ],
  updates: [],
  checkingUpdates: false,
  storage: null,
  movingStorage: false,
  managementProblem: null,
};

const connected = {
  state: "connected",
  account: { revision: 2, status: "signed_in", player: { userId: "u1", name: "Ada", handle: "ada" }, problem: null },
  library,
};

const hold = new URLSearchParams(location.search).has("hold");
const fake = new FakeNative("main");
let status: FakeChannel | null = null;
fake
  .handle("desktop_connect", (args) => {
    status = args.onStatus as FakeChannel;
    if (!hold) status.send(connected);
    return null;
  })
  .reply("desktop_report_error", null)
  // An install starts the game's first download, one revision on from the newest library.
  .handle("desktop_install", (args) => {
    const newest = window.app.library!;
    const items = newest.items.map((entry) =>
      entry.gameId === args.gameId
        ? { ...entry, status: "downloading" as const, installed: false, received: gib, total: 4 * gib }
        : entry,
    );
    window.app.library = { ...newest, revision: newest.revision + 1, items };
    status?.send({ ...connected, library: window.app.library });
    return null;
  })
  .reply("desktop_set_theme", null)
  // As the program answers with no update known and a feed it cannot reach;
  // its own files are those that this page's server does not answer as not
  // found, and "?install=" says how it was installed.
  .handle("desktop_update", async (args) => {
    if (args.action === "retry") return Promise.reject("unavailable");
    if (args.action !== "files") return null;
    const missing: string[] = [];
    for (const path of args.paths as string[]) {
      const answer = await fetch(path, { cache: "no-store" }).catch(() => null);
      if (answer?.status === 404) missing.push(path);
    }
    return { missing, install: new URLSearchParams(location.search).get("install") ?? "per_user" };
  })
  .reply("desktop_take_link", null)
  .reply("desktop_manage_library", null)
  .reply("desktop_quit_shown", null)
  .reply("desktop_quit", null)
  .reply("desktop_analytics", null)
  .reply("desktop_open_website", null)
  .reply("desktop_sparks", { playerId: "u1", balance: { amount: 1200, revision: 1 } })
  .reply("desktop_onboarding", {
    userId: "u1",
    ageBand: "adult",
    profile: { handle: "ada", displayName: "Ada", version: 1, needsProfileSetup: false },
  })
  .handle("desktop_settings", (args) => {
    const action = args.action as { kind: string };
    return action.kind === "idea_email"
      ? { playerId: "u1", kind: "idea_email", enabled: true }
      : { playerId: "u1", kind: "preferences", language: "en", contentRegion: "", version: 1 };
  });
// The assistant: available, an empty history, turns driven by the test.
fake
  .handle("desktop_assistant", (args) => {
    const action = args.action as { kind: string };
    if (action.kind === "status") {
      return { kind: "status", playerId: "u1", available: true, consentVersion: "v1", consented: true };
    }
    return { kind: "cleared", playerId: "u1" };
  })
  .handle(
    "desktop_assistant_turn",
    (args) =>
      new Promise((resolve) => {
        window.app.turn = { channel: args.onEvent as FakeChannel, finish: () => resolve(null) };
      }),
  )
  .reply("desktop_assistant_stop", null)
  // Reports are taken; the assistant panel reports its replies.
  .handle("desktop_social", (args) => {
    const action = args.action as { kind: string };
    return action.kind === "report" ? { kind: "reported", alreadyOpen: false } : Promise.reject("unavailable");
  })
  .reply("desktop_catalog", {
    items: [
      { id: "game_dragon", title: "Dragon Peak", tags: ["platformer"], platforms: ["windows"] },
      { id: "game_meadow", title: "Meadow", tags: ["farming"], platforms: ["windows"] },
    ],
    nextCursor: null,
  });
installBridge(fake);
startFrontend(document.getElementById("root"), (client) => <AppShell client={client} />);

window.app = {
  fake,
  library,
  connect: (change = {}) => status?.send({ ...connected, ...change }),
  status: (message) => status?.send(message),
  turn: null,
};
