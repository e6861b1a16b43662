// The account, passport, settings, library, ideas, mods and information pages
// against the fake desktop program. "?fresh" starts with an account that has
// not declared its birthday nor chosen a handle, and notifications off.
import { AppShell } from "../../src/features/shell/AppShell";
import { installBridge } from "../../src/native/bridge";
import type { LibrarySnapshot } from "../../src/native/types";
import { startFrontend } from "../../src/start";
import { FakeChannel, FakeNative, libraryItem as item, answerShellReads } from "../support/fake-native";

declare global {
  interface Window {
    pages: { fake: FakeNative; status(message: unknown): void };
  }
}

const fresh = new URLSearchParams(location.search).has("fresh");
if (!fresh) localStorage.setItem("vantor-desktop-notifications-asked-v1", "1");

let library: LibrarySnapshot = {
  revision: 1,
  preferences: { bytesPerSecond: 0, scheduleStart: 0, scheduleEnd: 0, pauseUpdates: false, pauseWhilePlaying: true },
  playerId: "u1",
  target: "windows-amd64",
  items: [
    item("game_moonfall", "Moonfall", {}),
    item("game_tidewater", "Tidewater", { collections: ["Cosy"], artwork: "/art/tidewater.png" }),
  ],
  updates: [],
  checkingUpdates: false,
  storage: { usedBytes: 12 * 1024 ** 3, availableBytes: 200 * 1024 ** 3, reclaimableBytes: 0, location: "C:\\Games" },
  movingStorage: false,
  managementProblem: null,
};

const account = {
  revision: 2,
  status: "signed_in",
  player: { userId: "u1", name: "Ada", handle: "ada" },
  problem: null,
};
let profile = fresh
  ? {
      ageBand: null as string | null,
      profile: { handle: null as string | null, displayName: "Player", version: 1, needsProfileSetup: true },
    }
  : { ageBand: "adult", profile: { handle: "ada", displayName: "Ada", version: 3, needsProfileSetup: false } };
let preferences = { openAtLogin: false, notifications: !fresh };

const idea = (id: string, title: string, fields: Record<string, unknown> = {}) => ({
  id,
  title,
  body: "Keep a lighthouse running through a long winter with a friend. Trade for oil with passing ships.",
  tags: ["Cozy", "Co-op"],
  images: ["/ideas/starter/tiny-lighthouse.webp"],
  status: "open",
  madeCount: 0,
  activeClaimCount: 0,
  likeCount: 12,
  commentCount: 1,
  author: "Mara",
  createdAt: "2026-11-02T10:00:00Z",
  ...fields,
});
const ideas = [
  idea("idea_1", "A cozy co-op lighthouse game"),
  idea("idea_2", "Robot bakery tycoon", {
    images: ["/ideas/starter/robot-bakery.webp"],
    status: "being_made",
    activeClaimCount: 1,
  }),
  idea("idea_3", "Volcano golf", { images: ["/ideas/starter/volcano-golf.webp"], status: "made", madeCount: 2 }),
];
const now = Date.now();
// The purchase waiting for the player's confirm.
let reviewed: { purchase: Record<string, unknown> } | null = null;
// The dragon game's shop: one item and one bundle, each buyable with Sparks.
const storeItem = (itemId: string, name: string, sparks: number) => ({
  itemId,
  gameId: "game_dragon",
  gameTitle: "Dragon Peak",
  name,
  description: `${name} for your climb.`,
  sparks,
  image: null,
  offerId: `offer_${itemId}`,
  listSparks: null,
  saleEndsAt: null,
});
const storeItems = [storeItem("item_lamp", "Ember Lamp", 300), storeItem("item_rope", "Summit Rope", 150)];
const storeBundle = {
  key: "bundle_starter",
  version: 1,
  name: "Starter Pack",
  description: "Everything to get climbing.",
  contents: storeItems.map((entry) => ({ itemId: entry.itemId, name: entry.name, quantity: 1, image: null })),
  sparks: 380,
  listSparks: 450,
  saleEndsAt: null,
  availableUntil: null,
};

const fake = new FakeNative("main");
let status: FakeChannel | null = null;
fake
  .reply("desktop_report_error", null)
  .reply("desktop_set_theme", null)
  .reply("desktop_update", null)
  .reply("desktop_take_link", null)
  .reply("desktop_quit_shown", null)
  .reply("desktop_analytics", null)
  .reply("desktop_open_website", null)
  .reply("desktop_sparks", { playerId: "u1", balance: { amount: 1200, revision: 1 } })
  .reply("desktop_catalog", {
    items: [{ id: "game_dragon", title: "Dragon Peak", tags: ["platformer"], platforms: ["windows"] }],
    nextCursor: null,
  })
  .reply("desktop_analytics_preference", { eligible: false, share: false })
  .handle("desktop_manage_library", (args) => {
    const action = args.action as { kind: string; preferences?: object };
    if (action.kind === "preferences") {
      library = { ...library, revision: library.revision + 1, preferences: action.preferences! };
      status?.send({ state: "library", library });
    }
    return null;
  })
  .handle("desktop_preferences", (args) => {
    preferences = { ...preferences, ...((args.changes as object | null) ?? {}) };
    return preferences;
  })
  .handle("desktop_onboarding", (args) => {
    const action = args.action as { kind: string; handle?: string; displayName?: string };
    if (action.kind === "save_birthday") profile = { ...profile, ageBand: "adult" };
    if (action.kind === "setup_profile") {
      profile = {
        ...profile,
        profile: { handle: action.handle!, displayName: action.displayName!, version: 2, needsProfileSetup: false },
      };
    }
    if (action.kind === "update_profile")
      profile = {
        ...profile,
        profile: { ...profile.profile, displayName: action.displayName!, version: profile.profile.version + 1 },
      };
    return { userId: "u1", ...profile };
  })
  .handle("desktop_settings", (args) => {
    const action = args.action as { kind: string };
    return action.kind === "idea_email"
      ? { playerId: "u1", kind: "idea_email", enabled: true }
      : { playerId: "u1", kind: "preferences", language: "en", contentRegion: "", version: 1 };
  })
  .handle("desktop_referrals", (args) => {
    const action = args.action as { kind: string; email?: string };
    return {
      playerId: "u1",
      handle: "ada",
      invitation: action.kind === "invite" ? { email: action.email, alreadyInvited: false } : null,
      inviteUrl: "https://vantor.example.com/join/ada",
      referredCount: 3,
      goal: 10,
      invitationsRemainingToday: 4,
      stamp: { state: "locked", itemId: null },
      referrerHandle: null,
    };
  })
  .handle("desktop_passport", () => ({
    playerId: "u1",
    items: [
      {
        ownedItemId: "own_1",
        definitionId: "item_referral",
        name: "Referral stamp",
        obtainedAt: "2026-10-01T09:00:00Z",
        artwork: { url: "https://cdn.example.com/stamps/referral.png", digest: "sha256-x" },
        removed: false,
      },
      {
        ownedItemId: "own_2",
        definitionId: "item_old",
        name: "Launch week",
        obtainedAt: "2026-02-01T09:00:00Z",
        artwork: null,
        removed: true,
      },
    ],
    nextCursor: null,
  }))
  .reply("desktop_passport_artwork", "/src/assets/brand/vantor-mark.svg")
  // A 4:3 picture, as a store's pictures often are: wider boxes crop it.
  .reply(
    "desktop_artwork",
    `data:image/svg+xml,${encodeURIComponent(
      '<svg xmlns="http://www.w3.org/2000/svg" width="400" height="300"><rect width="400" height="300" fill="#3a7ca5"/><circle cx="200" cy="150" r="90" fill="#f4d35e"/></svg>',
    )}`,
  )
  .reply("desktop_saved_games", {
    playerId: "u1",
    gameIds: ["game_moonfall", "game_dragon"],
    accountGameIds: [],
    complete: true,
  })
  .reply("desktop_game_page", { playerId: "u1", gameId: "game_moonfall", saved: true })
  .handle("desktop_ideas", (args) => {
    const query = args.query as { kind: string; id?: string; status?: string | null };
    if (query.kind === "one") {
      return {
        kind: "one",
        idea: ideas.find((entry) => entry.id === query.id) ?? ideas[0],
        comments: [
          {
            id: "c1",
            author: "Kim",
            authorId: "u2",
            createdAt: "2026-11-03T10:00:00Z",
            body: "I would play this every evening.",
          },
        ],
        made: [],
        claims: [
          {
            id: "claim_1",
            state: "active",
            claimant: "Studio Ash",
            claimedAt: new Date(now - 2 * 86400000).toISOString(),
            deadlineAt: new Date(now + 5 * 86400000).toISOString(),
          },
        ],
      };
    }
    return {
      kind: "page",
      items: ideas.filter((entry) => !query.status || entry.status === query.status),
      nextCursor: null,
    };
  })
  .handle("desktop_idea", (args) => ({
    playerId: "u1",
    ideaId: args.ideaId,
    liked: false,
    likes: 12,
    viewer: { canEdit: true, canDelete: true, canClaim: true, revision: 2, ownClaimId: null },
  }))
  .handle("desktop_idea_board", (args) => {
    const action = args.action as { kind: string };
    // The player makes the robot bakery and likes the lighthouse.
    if (action.kind === "mine") {
      const claim = {
        id: "claim_2",
        state: "active",
        claimant: "Ada",
        claimedAt: new Date(now - 86400000).toISOString(),
        deadlineAt: new Date(now + 6 * 86400000).toISOString(),
      };
      const list = (action as { list?: string }).list;
      return {
        playerId: "u1",
        kind: "mine",
        items: list === "likes" ? [ideas[0]] : [{ claim, idea: ideas[1] }],
        nextCursor: null,
      };
    }
    if (action.kind === "image") return { kind: "image", imageId: "img_1" };
    return { kind: "posted", ideaId: "idea_1" };
  })
  .reply("desktop_store_items", { items: storeItems, bundles: [storeBundle], nextCursor: null })
  .handle("desktop_bundle_price", (args) => ({
    playerId: "u1",
    gameId: args.gameId,
    key: args.key,
    version: 1,
    priceSparks: 380,
    itemsSparks: 450,
    savePercent: 15,
    ownedItemIds: [],
    purchasable: true,
  }))
  // A review waits for the player's confirm; the confirm buys.
  .handle("desktop_item_purchase", (args) => {
    const action = args.action as { kind: string; offerId?: string; key?: string; requestId?: string };
    const answer = { playerId: "u1", balance: { amount: 1200 }, saved: false, purchase: null as object | null };
    if (action.kind === "review" || action.kind === "review_bundle") {
      const bundle = action.kind === "review_bundle";
      const lines = bundle
        ? storeItems.map((entry) => ({
            offerId: entry.offerId,
            name: entry.name,
            quantity: 1,
            lineSparks: entry.sparks,
          }))
        : [{ offerId: action.offerId!, name: "Ember Lamp", quantity: 1, lineSparks: 300 }];
      const totalSparks = bundle ? 380 : 300;
      return (reviewed = {
        ...answer,
        purchase: { requestId: "req_1", version: 1, state: "awaiting_approval", lines, totalSparks },
        ...(bundle
          ? { bundle: { key: action.key, name: "Starter Pack", itemsSparks: 450, savePercent: 15, ownedItemIds: [] } }
          : {}),
      });
    }
    if (action.kind === "accept" && reviewed) {
      const done = { ...reviewed, purchase: { ...reviewed.purchase, version: 2, state: "purchased" } };
      reviewed = null;
      return done;
    }
    return answer;
  })
  // Play starts the game and Stop ends it, as the program's snapshot then says.
  .handle("desktop_download", (args) => {
    const launch = args.action === "play" ? "running" : args.action === "stop" ? "idle" : null;
    if (launch !== null) {
      library = {
        ...library,
        revision: library.revision + 1,
        items: library.items.map((entry) => (entry.gameId === args.gameId ? { ...entry, launch } : entry)),
      };
      status?.send({ state: "library", library });
    }
    return null;
  })
  .refuse("desktop_mod", "Mods are not available on this computer yet.")
  .reply("desktop_checkout_state", null)
  .reply("desktop_store_events", null)
  .reply("desktop_front_page", { servedId: "fps_pages", platform: "windows", rows: [] })
  // The library game's store page, for its genre and "About this game".
  .handle("desktop_game_detail", (args) => ({
    game: {
      id: args.game,
      title: args.game === "game_tidewater" ? "Tidewater" : "Moonfall",
      subtitle: "A calm sailing game",
      description: "Sail between quiet islands and trade what you find.",
      tags: ["Adventure", "Cozy"],
      platforms: ["windows"],
      accessModel: "free",
      artwork: null,
      slug: String(args.game).replace("game_", ""),
      // The store's game shows its pictures: the gallery and its full-screen view, with its Previous and Next.
      ...(args.game === "game_dragon" ? { screenshots: ["/shots/peak-1.png", "/shots/peak-2.png"] } : {}),
    },
    comments: null,
  }))
  .handle("desktop_social", (args) => {
    const action = args.action as { kind: string };
    if (action.kind === "game_microphone")
      return { kind: "game_microphone", microphone: { state: "missing", revision: 1 } };
    return { kind: "done" };
  });
installBridge(answerShellReads(fake));

// While its helper is away the program still does what it does alone; every
// command that the helper answers fails as the program fails it then.
const ownCommands = new Set([
  "desktop_connect",
  "desktop_set_theme",
  "desktop_game_link",
  "desktop_take_link",
  "desktop_analytics",
  "desktop_analytics_preference",
  "desktop_quit",
  "desktop_quit_shown",
  "desktop_open_website",
  "desktop_report_error",
  "desktop_update",
  "desktop_open_diagnostics",
  "desktop_export_diagnostics",
  "desktop_toggle_fullscreen",
  "desktop_assistant_stop",
  "desktop_private_close",
  "desktop_checkout_state",
]);
let away = false;
const served = fake.invoke.bind(fake);
fake.invoke = async (command, args) => {
  if (!away || !command.startsWith("desktop_") || ownCommands.has(command)) return served(command, args);
  fake.calls.push({ command, args: JSON.parse(JSON.stringify(args ?? {})) as Record<string, unknown> });
  throw "unavailable";
};
fake.handle("desktop_connect", (args) => {
  away = false;
  status = args.onStatus as FakeChannel;
  status.send({ state: "connected", account, library });
  return null;
});

startFrontend(document.getElementById("root"), (client) => <AppShell client={client} />);

window.pages = {
  fake,
  status: (message) => {
    const state = (message as { state?: string }).state;
    if (state === "disconnected" || state === "connecting") away = true;
    status?.send(message);
  },
};
