// Boots the application shell against a fake desktop program that serves a
// catalogue of 60 games in pages of 20, a front page and drawn artwork.
// Address options: "?repeat" makes the third page return the second page's
// cursor again; "?nofront" refuses the front page; "?modhero" features a
// crossover mod first; "?signedout" connects with nobody signed in; "?noart"
// serves the catalogue's games without artwork.
import { allModItems } from "../../src/features/mods/catalogue";
import { AppShell } from "../../src/features/shell/AppShell";
import type { FrontPage, Game } from "../../src/features/store/catalog";
import { installBridge } from "../../src/native/bridge";
import { startFrontend } from "../../src/start";
import { FakeChannel, FakeNative, answerShellReads } from "../support/fake-native";

const options = new URLSearchParams(location.search);
const tags = ["Puzzle", "Horror", "Racing", "Adventure", "Strategy", "Cooperative"];
const platforms = [["windows"], ["windows", "macos"], ["web"], ["ios", "android"]];

const games: Game[] = Array.from({ length: 60 }, (_, i) => ({
  id: `game_${String(i).padStart(2, "0")}`,
  title: `${["Amber", "Brook", "Cinder", "Drift", "Ember", "Fable"][i % 6]} ${["Harbor", "Signal", "Tides", "Vault", "Lantern"][i % 5]} ${i}`,
  subtitle: `A ${tags[i % tags.length]!.toLowerCase()} game`,
  description: "Made for tests.",
  tags: [tags[i % tags.length]!, tags[(i + 1) % tags.length]!],
  platforms: platforms[i % platforms.length],
  accessModel: i % 4 === 0 ? "free" : "paid",
  price:
    i % 4 === 0
      ? null
      : {
          currency: "USD",
          baseMinor: 1999,
          finalMinor: i % 3 === 0 ? 499 : 1999,
          discountPercent: i % 3 === 0 ? 75 : 0,
        },
  artwork: `/art/${i}.png`,
  art: { keyArt: { path: `/art/${i}-key.png`, focusX: 50, focusY: 40 } },
  publishedAt: new Date(Date.UTC(2026, 0, 1 + i)).toISOString(),
  screenshots: i < 3 ? [`/shots/${i}-a.png`, `/shots/${i}-b.png`, `/shots/${i}-c.png`] : [],
})).map(({ artwork, art, ...game }) => (options.has("noart") ? game : { ...game, artwork, art }));

const page = (cursor: string | null) => {
  const index = cursor === null ? 0 : Number(cursor.slice(1));
  const next = index + 1 < 3 ? `p${index + 1}` : null;
  const repeated = options.has("repeat") && index === 2 ? "p2" : next;
  return { items: games.slice(index * 20, index * 20 + 20), nextCursor: repeated };
};

const frontPage: FrontPage = {
  servedId: "fps_test",
  platform: "windows",
  rows: [
    {
      key: "featured",
      kind: "featured",
      title: "Featured",
      items: options.has("modhero") ? [allModItems()[1]!, ...games.slice(0, 5)] : games.slice(0, 6),
    },
    { key: "popular", kind: "popular", title: "Popular", items: games.slice(6, 16) },
    { key: "top", kind: "top_rated", title: "Top rated", items: games.slice(16, 26) },
    {
      key: "tag-puzzle",
      kind: "tag",
      tag: "Puzzle",
      title: "Puzzle",
      items: games.filter((g) => g.tags?.includes("Puzzle")),
    },
    {
      key: "tag-horror",
      kind: "tag",
      tag: "Horror",
      title: "Horror",
      items: games.filter((g) => g.tags?.includes("Horror")),
    },
  ],
};

function picture(path: string): string {
  let hash = 0;
  for (const char of path) hash = (hash * 31 + char.charCodeAt(0)) >>> 0;
  const hue = hash % 360;
  const svg = `<svg xmlns="http://www.w3.org/2000/svg" width="320" height="180"><rect width="320" height="180" fill="hsl(${hue} 60% 55%)"/><circle cx="${hash % 320}" cy="90" r="60" fill="hsl(${(hue + 120) % 360} 70% 70%)"/></svg>`;
  return `data:image/svg+xml,${encodeURIComponent(svg)}`;
}

const connected = {
  state: "connected",
  account: options.has("signedout")
    ? { revision: 2, status: "signed_out", player: null, problem: null }
    : { revision: 2, status: "signed_in", player: { userId: "u1", name: "Ada", handle: "ada" }, problem: null },
  library: {
    revision: 1,
    preferences: {},
    playerId: "u1",
    target: "windows-amd64",
    items: [],
    updates: [],
    checkingUpdates: false,
    storage: null,
    movingStorage: false,
    managementProblem: null,
  },
};

const fake = new FakeNative("main");
fake
  .handle("desktop_connect", (args) => {
    (args.onStatus as FakeChannel).send(connected);
    return null;
  })
  .handle("desktop_catalog", (args) => {
    const shelf = args.shelf as string | undefined;
    if (shelf === "discounted")
      return { items: games.filter((g) => (g.price?.discountPercent ?? 0) > 0), nextCursor: null };
    if (shelf === "under_ten")
      return {
        items: games.filter((g) => (g.price?.finalMinor ?? 1e9) < 1000 && g.price!.baseMinor > 0),
        nextCursor: null,
      };
    if (shelf === "in_development") return { items: [], nextCursor: null };
    return page((args.cursor as string | null) ?? null);
  })
  .handle("desktop_artwork", (args) => picture(args.path as string))
  .handle("desktop_front_page", () => (options.has("nofront") ? Promise.reject("unavailable") : frontPage))
  .refuse("desktop_store_events", "unavailable")
  .reply("desktop_report_error", null)
  .reply("desktop_set_theme", null)
  .reply("desktop_update", null)
  .reply("desktop_take_link", null)
  .reply("desktop_manage_library", null)
  .reply("desktop_analytics", null)
  .reply("desktop_onboarding", {
    userId: "u1",
    ageBand: "adult",
    profile: { handle: "ada", displayName: "Ada", version: 1, needsProfileSetup: false },
  });
installBridge(answerShellReads(fake));
startFrontend(document.getElementById("root"), (client) => <AppShell client={client} />);

window.app = { fake, connect: () => {}, status: () => {} };
