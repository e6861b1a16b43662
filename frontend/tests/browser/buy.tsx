// Boots the application shell against a fake desktop program that installs
// and plays games: "desktop_install" adds a queued library item whose progress
// the test moves on (`buy.progress`, `buy.complete`), "desktop_download" play
// and stop move its launch state, and the password sign-in signs Ada in.
// "?signed-in" starts with Ada signed in; "?restoring" with her saved sign-in
// being restored while the platform cannot be reached (the account names
// nobody, the library names Ada, Sample Quest installed), until
// `buy.restored`; otherwise nobody is signed in.
import { AppShell } from "../../src/features/shell/AppShell";
import { installBridge } from "../../src/native/bridge";
import type { LibraryItem } from "../../src/native/types";
import { startFrontend } from "../../src/start";
import { FakeChannel, FakeNative } from "../support/fake-native";

declare global {
  interface Window {
    buy: {
      fake: FakeNative;
      openGame(game: string): void;
      progress(gameId: string, received: number): void;
      complete(gameId: string): void;
      launch(gameId: string, launch: string): void;
      restored(): void;
    };
  }
}

const game = (id: string, title: string, platforms: string[]) => ({
  id,
  title,
  subtitle: `${title}, a game`,
  description: `About ${title}.`,
  tags: ["Puzzle"],
  platforms,
  accessModel: "free",
  artwork: null,
  slug: id.replace("game_", ""),
  releaseDate: "2026-03-01",
});
const catalog = [
  game("game_sample", "Sample Quest", ["windows", "macos"]),
  game("game_pocket", "Pocket Tales", ["ios", "android"]),
];

const total = 64 * 1024 * 1024;
const ada = { userId: "u1", name: "Ada", handle: "ada" };
const signedIn = { revision: 2, status: "signed_in", player: ada, problem: null };
const signedOut = { revision: 2, status: "signed_out", player: null, problem: null };

let revision = 1;
let accountRevision = 2;
const items = new Map<string, LibraryItem>();
let status: FakeChannel | null = null;

const library = (playerId: string | null) => ({
  revision: ++revision,
  preferences: {},
  playerId,
  target: "windows-amd64",
  items: [...items.values()],
  updates: [],
  checkingUpdates: false,
  storage: null,
  movingStorage: false,
  managementProblem: null,
});

const restoring = { revision: 2, status: "restoring", player: null, problem: "unavailable" };

const params = new URLSearchParams(location.search);
let account: Record<string, unknown> = params.has("signed-in")
  ? signedIn
  : params.has("restoring")
    ? restoring
    : signedOut;
if (params.has("restoring")) {
  items.set("game_sample", {
    gameId: "game_sample",
    title: "Sample Quest",
    artwork: null,
    status: "complete",
    received: total,
    total,
    bytesPerSecond: 0,
    installed: true,
    installedSize: total,
    launch: "idle",
  });
}
const sendLibrary = () => status?.send({ state: "library", library: library(ada.userId) });
const change = (gameId: string, fields: Partial<LibraryItem>) => {
  const item = items.get(gameId);
  if (!item) throw new Error(`no library item ${gameId}`);
  items.set(gameId, { ...item, ...fields });
  sendLibrary();
};

let pendingLink: unknown = null;
const fake = new FakeNative("main");
fake
  .handle("desktop_connect", (args) => {
    status = args.onStatus as FakeChannel;
    const restored = account.status === "restoring" ? ada.userId : null;
    const player = (account.player as { userId: string } | null)?.userId ?? restored;
    status.send({ state: "connected", account, library: library(player) });
    return null;
  })
  .reply("desktop_report_error", null)
  .reply("desktop_set_theme", null)
  .reply("desktop_update", null)
  .handle("desktop_take_link", () => {
    const link = pendingLink;
    pendingLink = null;
    return link;
  })
  .reply("desktop_manage_library", null)
  .reply("desktop_analytics", null)
  .reply("desktop_store_events", null)
  .reply("desktop_open_website", null)
  .reply("desktop_sign_in", null)
  .reply("desktop_cancel_sign_in", null)
  .reply("desktop_game_link", "https://vantor.test/games/sample")
  .reply("desktop_onboarding", {
    userId: "u1",
    ageBand: "adult",
    profile: { handle: "ada", displayName: "Ada", version: 1, needsProfileSetup: false },
  })
  .reply("desktop_sparks", { playerId: "u1", balance: { amount: 0, revision: 1 } })
  .refuse("desktop_artwork", "not_found")
  .refuse("desktop_game_page", "not_supported")
  .handle("desktop_catalog", () => ({ items: catalog, nextCursor: null }))
  .handle("desktop_game_detail", (args) => ({
    game: catalog.find((entry) => entry.id === args.game) ?? catalog[0],
    webPlayable: false,
    trailers: [],
    comments: null,
  }))
  .handle("desktop_password_sign_in", () => {
    account = { ...signedIn, revision: ++accountRevision };
    status?.send({ state: "account", account });
    sendLibrary();
    return null;
  })
  .handle("desktop_install", (args) => {
    const gameId = String(args.gameId);
    items.set(gameId, {
      gameId,
      title: String(args.title),
      artwork: (args.artwork as string | null) ?? null,
      status: "queued",
      received: 0,
      total,
      bytesPerSecond: 0,
      installed: false,
      launch: "idle",
    });
    sendLibrary();
    return null;
  })
  .handle("desktop_download", (args) => {
    const gameId = String(args.gameId);
    if (args.action === "play") change(gameId, { launch: "starting" });
    else if (args.action === "stop") change(gameId, { launch: "idle" });
    else if (args.action === "pause") change(gameId, { status: "paused" });
    else if (args.action === "resume") change(gameId, { status: "downloading" });
    return null;
  });
installBridge(fake);
startFrontend(document.getElementById("root"), (client) => <AppShell client={client} />);

window.buy = {
  fake,
  openGame: (gameId) => {
    pendingLink = { kind: "game", game: gameId };
    fake.emit("desktop-link", null);
  },
  progress: (gameId, received) => change(gameId, { status: "downloading", received, bytesPerSecond: 8 * 1024 * 1024 }),
  complete: (gameId) =>
    change(gameId, { status: "complete", received: total, bytesPerSecond: 0, installed: true, installedSize: total }),
  launch: (gameId, launch) => change(gameId, { launch: launch as LibraryItem["launch"] }),
  restored: () => {
    account = { ...signedIn, revision: ++accountRevision };
    status?.send({ state: "account", account });
  },
};
