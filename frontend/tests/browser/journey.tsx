// Boots the application shell against a fake desktop program with a small
// store, a front page, a library of one installed game and one download, and
// drawn artwork, for walking a player through the store and reading the
// store events it records. Address options: "?hold" keeps the connection at
// "connecting" until `journey.connect()`; "?signedout" connects signed out.
import { AppShell } from "../../src/features/shell/AppShell";
import type { FrontPage, Game } from "../../src/features/store/catalog";
import { installBridge } from "../../src/native/bridge";
import { startFrontend } from "../../src/start";
import { FakeChannel, FakeNative, gib, libraryItem as item } from "../support/fake-native";

declare global {
  interface Window {
    journey: {
      fake: FakeNative;
      connect(): void;
      status(message: unknown): void;
      link(link: unknown): void;
      artworkPeak: number;
    };
  }
}

const options = new URLSearchParams(location.search);

const game = (id: string, title: string, tags: string[], extra: Partial<Game> = {}): Game => ({
  id,
  title,
  subtitle: `${title}, a ${tags[0]!.toLowerCase()} game`,
  description: `About ${title}.`,
  tags,
  platforms: ["windows"],
  accessModel: "paid",
  price: { currency: "USD", baseMinor: 1999, finalMinor: 1999, discountPercent: 0 },
  artwork: `/art/${id}.png`,
  art: { keyArt: { path: `/art/${id}-key.png`, focusX: 50, focusY: 40 } },
  slug: id.replace("game_", ""),
  publishedAt: "2026-06-01T00:00:00Z",
  ...extra,
});

const catalog: Game[] = [
  game("game_alpha", "Alpha Garden", ["Open world", "Puzzle"]),
  game("game_beta", "Beta Rally", ["Racing", "Open world"]),
  game("game_gamma", "Gamma Puzzles", ["Puzzle", "Open world"]),
  game("game_moonfall", "Moonfall", ["Adventure", "Puzzle"]),
  game("game_ember", "Ember Relay", ["Racing", "Adventure"]),
  game("game_zeta", "Zeta Harbor", ["Strategy"]),
];
const inDevelopment = [game("game_delta", "Delta Drift", ["Puzzle"], { inDevelopment: true })];
const everyGame = [...catalog, ...inDevelopment];

const frontPage: FrontPage = {
  servedId: "fps_walk",
  platform: "windows",
  rows: [
    { key: "featured", kind: "featured", title: "Featured", items: catalog.slice(0, 4) },
    { key: "popular", kind: "popular", title: "Popular", items: catalog.slice(2) },
  ],
};

const library = {
  revision: 1,
  preferences: {},
  playerId: "u1",
  target: "windows-amd64",
  items: [
    item("game_moonfall", "Moonfall", {}),
    item("game_ember", "Ember Relay", {
      status: "paused",
      installed: false,
      received: 512 * 1024 * 1024,
      total: gib,
      bytesPerSecond: 12 * 1024 * 1024,
    }),
  ],
  updates: [],
  checkingUpdates: false,
  storage: null,
  movingStorage: false,
  managementProblem: null,
};

const signedOut = options.has("signedout");
const connected = {
  state: "connected",
  account: signedOut
    ? { revision: 2, status: "signed_out", player: null, problem: null }
    : { revision: 2, status: "signed_in", player: { userId: "u1", name: "Ada", handle: "ada" }, problem: null },
  library,
};

function picture(path: string): string {
  let hash = 0;
  for (const char of path) hash = (hash * 31 + char.charCodeAt(0)) >>> 0;
  const hue = hash % 360;
  // Bright art: the hero's text has to hold on it.
  const svg = `<svg xmlns="http://www.w3.org/2000/svg" width="640" height="360"><rect width="640" height="360" fill="hsl(${hue} 80% 82%)"/><circle cx="${hash % 640}" cy="180" r="120" fill="#fff"/></svg>`;
  return `data:image/svg+xml,${encodeURIComponent(svg)}`;
}

let artworkInFlight = 0;
let saved = false;
const fake = new FakeNative("main");
let status: FakeChannel | null = null;
let pendingLink: unknown = null;
fake
  .handle("desktop_connect", (args) => {
    status = args.onStatus as FakeChannel;
    if (!options.has("hold")) status.send(connected);
    return null;
  })
  .handle("desktop_catalog", (args) => {
    const shelf = args.shelf as string | undefined;
    if (shelf === "in_development") return { items: inDevelopment, nextCursor: null };
    if (shelf) return { items: [], nextCursor: null };
    return { items: catalog, nextCursor: null };
  })
  .handle("desktop_artwork", async (args) => {
    artworkInFlight += 1;
    window.journey.artworkPeak = Math.max(window.journey.artworkPeak, artworkInFlight);
    await new Promise((resolve) => setTimeout(resolve, 20));
    artworkInFlight -= 1;
    return picture(args.path as string);
  })
  .handle("desktop_front_page", () => frontPage)
  .handle("desktop_game_detail", (args) => {
    const found = everyGame.find((entry) => entry.id === args.game || entry.slug === args.game);
    if (!found) return Promise.reject("This game’s page couldn’t load.");
    const moreFrom = found.id === "game_zeta" ? {} : { moreFrom: { name: "Harbor Works", games: ["game_zeta"] } };
    return { game: found, webPlayable: false, ...moreFrom };
  })
  .handle("desktop_game_page", (args) => {
    const action = args.action as { kind: string; saved?: boolean };
    if (action.kind === "save") saved = action.saved === true;
    return { playerId: args.playerId, gameId: args.gameId, saved, liked: false, likes: 3 };
  })
  .refuse("desktop_store_events", "unavailable")
  .reply("desktop_download", null)
  .reply("desktop_game_comments", { items: [], nextCursor: null, total: 0 })
  .reply("desktop_game_updates", { items: [], nextCursor: null })
  .refuse("desktop_game_link", "This game page isn’t available")
  .refuse("desktop_discovery", "unavailable")
  .handle("desktop_take_link", () => {
    const link = pendingLink;
    pendingLink = null;
    return link;
  })
  .reply("desktop_report_error", null)
  .reply("desktop_set_theme", null)
  .reply("desktop_update", null)
  .reply("desktop_manage_library", null)
  .reply("desktop_analytics", null)
  .reply("desktop_open_website", null)
  .reply("desktop_sparks", { playerId: "u1", balance: { amount: 1200, revision: 1 } })
  .reply("desktop_onboarding", {
    userId: "u1",
    ageBand: "adult",
    profile: { handle: "ada", displayName: "Ada", version: 1, needsProfileSetup: false },
  });
installBridge(fake);
startFrontend(document.getElementById("root"), (client) => <AppShell client={client} />);

window.journey = {
  fake,
  connect: () => status?.send(connected),
  status: (message) => status?.send(message),
  link: (link) => {
    pendingLink = link;
    fake.emit("desktop-link", null);
  },
  artworkPeak: 0,
};
