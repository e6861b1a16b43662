// Boots the application shell, signed in as Ada, against a fake desktop
// program with a paid game, Sparks packs, a game's items and bundles, and a
// purchase history; `commerce.go` opens a route through a deep link.
import { AppShell } from "../../src/features/shell/AppShell";
import { installBridge } from "../../src/native/bridge";
import { startFrontend } from "../../src/start";
import { FakeNative, type FakeChannel, answerShellReads } from "../support/fake-native";

declare global {
  interface Window {
    commerce: { fake: FakeNative; go(link: unknown): void };
  }
}

const paid = {
  id: "game_rally",
  title: "Rally Days",
  subtitle: "Rally Days, a game",
  description: "About Rally Days.",
  tags: ["Racing"],
  platforms: ["windows", "macos"],
  accessModel: "paid",
  price: { currency: "USD", baseMinor: 1999, finalMinor: 1499, discountPercent: 25, purchasable: true },
  artwork: null,
  slug: "rally",
  releaseDate: "2026-03-01",
};
const item = (itemId: string, name: string, sparks: number, listSparks: number | null = null) => ({
  itemId,
  gameId: paid.id,
  gameTitle: paid.title,
  name,
  description: `${name} for your car.`,
  sparks,
  image: null,
  offerId: `offer_${itemId}`,
  listSparks,
  saleEndsAt: listSparks ? new Date(Date.now() + 5 * 3_600_000).toISOString() : null,
});
const items = [item("i1", "Turbo Boost", 300, 400), item("i2", "Chrome Paint", 150), item("i3", "Night Lights", 90)];
const bundle = {
  key: "b1",
  version: 1,
  name: "Starter Pack",
  description: "Everything to get going.",
  contents: items.slice(0, 2).map((entry) => ({ itemId: entry.itemId, name: entry.name, quantity: 1, image: null })),
  sparks: 380,
  listSparks: 450,
  saleEndsAt: null,
  availableUntil: null,
};
const receipts = [
  {
    receiptId: "rcpt_00000001",
    commandId: "cmd_1",
    operation: "CATALOG_PURCHASE",
    status: "confirmed",
    createdAt: "2026-05-02T10:00:00Z",
    purchase: {
      gameName: paid.title,
      totalSparks: 300,
      items: [{ name: "Turbo Boost", quantity: 1, sparks: 300 }],
      bundle: null,
    },
  },
  {
    receiptId: "rcpt_00000002",
    commandId: "cmd_2",
    operation: "ISSUE_PURCHASED",
    status: "completed",
    createdAt: "2026-05-01T10:00:00Z",
    purchase: null,
  },
];

const ada = { userId: "u1", name: "Ada", handle: "ada" };
const account = { revision: 2, status: "signed_in", player: ada, problem: null };
const library = {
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
};

let pendingLink: unknown = null;
let status: FakeChannel | null = null;
const fake = new FakeNative("main");
fake
  .handle("desktop_connect", (args) => {
    status = args.onStatus as FakeChannel;
    status.send({ state: "connected", account, library });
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
  .reply("desktop_analytics", null)
  .reply("desktop_store_events", null)
  .reply("desktop_open_website", null)
  .reply("desktop_game_link", "https://vantor.test/games/rally")
  .reply("desktop_onboarding", {
    userId: "u1",
    ageBand: "adult",
    profile: { handle: "ada", displayName: "Ada", version: 1, needsProfileSetup: false },
  })
  .reply("desktop_checkout_state", null)
  .refuse("desktop_artwork", "not_found")
  .refuse("desktop_game_page", "not_supported")
  .handle("desktop_catalog", () => ({ items: [paid], nextCursor: null }))
  .handle("desktop_game_detail", () => ({ game: paid, webPlayable: false, trailers: [], comments: null }))
  .reply("desktop_game_purchase", {
    playerId: "u1",
    gameId: paid.id,
    owned: false,
    pending: true,
    purchase: { purchaseId: "gpu_1", state: "open", amountMinor: 1499, currency: "USD" },
  })
  .reply("desktop_sparks", {
    playerId: "u1",
    balance: { amount: 1250, revision: 3 },
    catalog: {
      sandbox: true,
      canPurchaseSparks: true,
      purchaseBlockReason: null,
      packs: [
        { packId: "p1", displayName: "Handful", sparksAmount: 500, currency: "USD", fiatMinorAmount: 499 },
        { packId: "p2", displayName: "Bucket", sparksAmount: 1200, currency: "USD", fiatMinorAmount: 999 },
      ],
    },
    pending: { packId: "p1", displayName: "Handful", sparksAmount: 500, currency: "USD", fiatMinorAmount: 499 },
    checkout: { orderId: "spo_7", status: "open", complete: false },
    problem: null,
  })
  // One game's page names no game, as the helper answers it.
  .handle("desktop_store_items", (args) => ({
    items: args.game ? items.map((entry) => ({ ...entry, gameTitle: null })) : items,
    bundles: [bundle],
    nextCursor: null,
  }))
  .handle("desktop_bundle_price", (args) => ({
    playerId: "u1",
    gameId: args.gameId,
    key: args.key,
    version: 1,
    priceSparks: 380,
    itemsSparks: 450,
    savePercent: 15,
    ownedItemIds: ["i2"],
    purchasable: true,
  }))
  .handle("desktop_owned_items", (args) => ({ playerId: "u1", gameId: args.gameId, itemIds: ["i2"] }))
  .handle("desktop_item_purchase", () => ({
    playerId: "u1",
    balance: { amount: 1250 },
    saved: false,
    purchase: {
      requestId: "req_1",
      version: 1,
      state: "awaiting_approval",
      lines: [{ offerId: "offer_i1", name: "Turbo Boost", quantity: 1, lineSparks: 300 }],
      totalSparks: 300,
      errorCode: null,
    },
    bundle: null,
    problem: null,
  }))
  .handle("desktop_purchases", (args) =>
    (args.action as { kind: string }).kind === "page"
      ? { kind: "page", playerId: "u1", receipts, nextCursor: null }
      : { kind: "refund", playerId: "u1", commandId: (args.action as { commandId: string }).commandId, refunds: [] },
  )
  .reply("desktop_social", { kind: "reported", alreadyOpen: false });
installBridge(answerShellReads(fake));
startFrontend(document.getElementById("root"), (client) => <AppShell client={client} />);

window.commerce = {
  fake,
  go: (link) => {
    pendingLink = link;
    fake.emit("desktop-link", null);
  },
};
