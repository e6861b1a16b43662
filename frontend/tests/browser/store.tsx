// Boots the application shell against the fake desktop program with a
// store: a small catalogue, one game's detail with two trailers and three
// screenshots, comments, updates and a discovery queue. "?queue" shows the
// discovery queue page alone.
import { useEffect, useState } from "preact/hooks";
import type { DesktopClient } from "../../src/client/desktop-client";
import type { Snapshot } from "../../src/client/snapshot";
import { AppShell } from "../../src/features/shell/AppShell";
import { DiscoveryQueuePage } from "../../src/features/upcoming/DiscoveryQueuePage";
import { installBridge } from "../../src/native/bridge";
import { startFrontend } from "../../src/start";
import { FakeChannel, FakeNative, answerShellReads } from "../support/fake-native";

declare global {
  interface Window {
    store: { fake: FakeNative; openGame(game: string): void; opened: string[] };
  }
}

/** A picture drawn on a canvas: wide, or square for the icon. */
function picture(width: number, height: number, hue: number): string {
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext("2d")!;
  const gradient = context.createLinearGradient(0, 0, width, height);
  gradient.addColorStop(0, `hsl(${hue} 70% 45%)`);
  gradient.addColorStop(1, `hsl(${(hue + 80) % 360} 70% 25%)`);
  context.fillStyle = gradient;
  context.fillRect(0, 0, width, height);
  context.fillStyle = "#fff";
  context.font = `${Math.round(height / 6)}px sans-serif`;
  context.fillText(String(hue), width / 10, height / 2);
  return canvas.toDataURL("image/png");
}

const game = (
  id: string,
  title: string,
  extra: Record<string, unknown> = {},
): Record<string, unknown> & { id: string } => ({
  id,
  title,
  subtitle: `${title}, a game`,
  description: `About ${title}.`,
  tags: ["Puzzle", "Casual"],
  platforms: ["windows", "macos"],
  accessModel: "free",
  artwork: `/art/${id}.png`,
  slug: id.replace("game_", ""),
  releaseDate: "2026-03-01",
  languages: ["en", "de"],
  minimumAge: null,
  ...extra,
});

// Alpha has no build for this computer, so its buy box offers the save button.
const alpha = game("game_alpha", "Alpha Garden", {
  platforms: ["macos"],
  inDevelopment: true,
  spinnable: true,
  screenshots: ["/shots/a1.png", "/shots/a2.png", "/shots/a3.png"],
  fullScreenshots: ["/shots/a1-full.png", "/shots/a2-full.png", "/shots/a3-full.png"],
});
const catalog = [
  alpha,
  game("game_beta", "Beta Rally", { tags: ["Racing"] }),
  game("game_gamma", "Gamma Puzzles"),
  game("game_delta", "Delta Drift", { upcoming: true, releaseDate: "2027-Q1" }),
];
// Echo has no screenshots, artwork or trailers: its page shows the art's
// placeholder. It is not in the catalogue, so the other pages stay as they are.
const echo = game("game_echo", "Echo Caves", { artwork: null });
const comment = (id: string, extra: Record<string, unknown> = {}) => ({
  id,
  author: `Player ${id}`,
  body: `Comment ${id}`,
  createdAt: "2026-12-01T10:00:00Z",
  edited: false,
  score: 2,
  replyCount: 0,
  ...extra,
});
const update = (n: number) => ({
  id: `u${n}`,
  activatedAt: `2026-11-${String(20 - n).padStart(2, "0")}T10:00:00Z`,
  reason: n === 2 ? "recovery" : "release",
  title: n === 3 ? "" : `Version ${n}`,
  markdown: n === 1 ? "## Big update\n\n" + "New levels. ".repeat(20) : "",
});
const detail = {
  game: alpha,
  webPlayable: false,
  trailers: [
    { url: "/src/features/update/film/update-film.mp4", poster: "/posters/t1.png" },
    { url: "/src/features/update/film/update-film.mp4?second", poster: "/posters/t2.png" },
  ],
  likes: 1200,
  updates: { items: [update(1), update(2)], nextCursor: "updates-2" },
  comments: { items: [comment("c1"), comment("c2", { body: null, score: 0 })], nextCursor: "comments-2", total: 3 },
  rating: { averageTenths: 82, votes: 1, observedAt: "2026-12-01" },
  credits: { developer: "Garden Works", publisher: "Vantor" },
  plays: { total: 5400, since: "2026-01-01" },
  moreFrom: { name: "Garden Works", games: ["game_gamma"] },
};

const connected = {
  state: "connected",
  account: { revision: 2, status: "signed_in", player: { userId: "u1", name: "Ada", handle: "ada" }, problem: null },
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

const pictures = new Map<string, string>();
let betaReads = 0;
const fake = new FakeNative("main");
let pendingLink: unknown = null;
fake
  .handle("desktop_connect", (args) => {
    (args.onStatus as FakeChannel).send(connected);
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
  .reply("desktop_open_website", null)
  .reply("desktop_game_link", "https://vantor.test/games/alpha")
  .handle("desktop_artwork", (args) => {
    const path = String(args.path);
    if (!pictures.has(path)) {
      const hue = [...path].reduce((sum, char) => sum + char.charCodeAt(0), 0) % 360;
      pictures.set(
        path,
        path.endsWith("a3.png") || path.endsWith("a3-full.png") ? picture(256, 256, hue) : picture(640, 360, hue),
      );
    }
    return pictures.get(path);
  })
  .handle("desktop_catalog", (args) => ({
    items: args.shelf === "in_development" ? catalog.filter((entry) => entry.inDevelopment) : catalog,
    nextCursor: null,
  }))
  // Beta's trailer never plays: its address fails again after a renewal.
  .handle("desktop_game_detail", (args) => {
    if (args.game === "game_echo") return { game: echo, trailers: [], comments: null };
    return args.game === "game_beta"
      ? {
          game: catalog[1],
          trailers: [{ url: `/missing/trailer.mp4?read=${++betaReads}`, poster: null }],
          comments: null,
        }
      : detail;
  })
  .handle("desktop_game_comments", (args) => {
    const query = args.query as { cursor: string | null; parent: string | null; sort: string };
    if (query.cursor === "comments-2") return { items: [comment("c2"), comment("c3")], nextCursor: null, total: 3 };
    return { items: [comment(query.sort === "top" ? "c9" : "c1")], nextCursor: null, total: 3 };
  })
  .handle("desktop_game_updates", (args) =>
    args.cursor === "updates-2"
      ? { items: [update(2), update(3)], nextCursor: null }
      : { items: [update(1), update(2)], nextCursor: "updates-2" },
  )
  .refuse("desktop_game_page", "not_supported")
  .handle("desktop_discovery", (args) => {
    const action = args.action as { kind: string };
    if (action.kind === "start") return { playerId: "u1", queueId: "queue_1", gameIds: ["game_gamma", "game_beta"] };
    return { playerId: "u1" };
  });
installBridge(answerShellReads(fake));

const opened: string[] = [];
const params = new URLSearchParams(location.search);
const root = document.getElementById("root");

function QueueOnly({ client }: { client: DesktopClient }) {
  const [snapshot, setSnapshot] = useState<Snapshot>(client.snapshot);
  useEffect(() => {
    const stop = client.subscribe(setSnapshot);
    void client.reconnect();
    return stop;
  }, [client]);
  return (
    <DiscoveryQueuePage
      client={client}
      connection={snapshot.connection}
      snapshot={snapshot}
      onSignIn={() => {}}
      onGame={(entry) => opened.push(entry.id)}
      onLibrary={() => opened.push("library")}
      onBrowse={() => opened.push("browse")}
    />
  );
}

startFrontend(root, (client) => (params.has("queue") ? <QueueOnly client={client} /> : <AppShell client={client} />));

window.store = {
  fake,
  opened,
  openGame: (gameId: string) => {
    pendingLink = { kind: "game", game: gameId };
    fake.emit("desktop-link", null);
  },
};
