// Runs in Chromium: a game's shop showing 550 items, from its first render to
// its cards laid out, beside a plain list of the same 550 names rendered and
// laid out the same way, in the same page.

import { render } from "preact";
import type { DesktopClient } from "../src/client/desktop-client";
import { StoreContext, type ItemsClient, type StoreItem } from "../src/features/shop/items";
import { GameShopPage } from "../src/features/shop/ShopPages";

declare global {
  interface Window {
    benchResults?: Record<string, { subject: number; anchor: number; ratio: number }>;
  }
}

const count = 550;
const items: StoreItem[] = Array.from({ length: count }, (_, i) => ({
  itemId: `item_${i}`,
  gameId: "game_bench",
  gameTitle: "Bench Rally",
  name: `Item ${i}`,
  description: `Description of item ${i}.`,
  sparks: 100 + (i % 40) * 10,
  image: null,
  offerId: `offer_${i}`,
  listSparks: i % 4 === 0 ? 900 : null,
  saleEndsAt: i % 4 === 0 ? new Date(Date.now() + 86_400_000).toISOString() : null,
}));

const client: ItemsClient & Pick<DesktopClient, "gameDetail"> = {
  storeItems: async () => ({ items, bundles: [], nextCursor: null }),
  gameDetail: async () => ({ game: { id: "game_bench", title: "Bench Rally" } }),
  bundlePrice: async () => Promise.reject(new Error("none")),
  ownedItems: async () => Promise.reject(new Error("none")),
  artwork: async () => "",
};
const context = { open() {}, openBundle() {}, storeRevision: 0, ownedRevision: 0, playerId: null };

const root = document.getElementById("root")!;

/** Waits until the given number of elements match, then forces layout. */
async function shown(selector: string): Promise<void> {
  while (root.querySelectorAll(selector).length < count) await new Promise((resolve) => setTimeout(resolve, 0));
  void root.offsetHeight;
}

async function shop(): Promise<number> {
  const start = performance.now();
  render(
    <StoreContext.Provider value={context}>
      <GameShopPage
        client={client}
        connection="connected"
        gameId="game_bench"
        playerId={null}
        onGame={() => {}}
        onShop={() => {}}
        onBrowse={() => {}}
      />
    </StoreContext.Provider>,
    root,
  );
  await shown(".item-card");
  const took = performance.now() - start;
  render(null, root);
  return took;
}

async function plain(): Promise<number> {
  const start = performance.now();
  // The same first wait as the shop's read of its items.
  const page = await client.storeItems(null, "game_bench", null);
  render(
    <ul>
      {(page as { items: StoreItem[] }).items.map((item) => (
        <li key={item.itemId} class="plain-item">
          {item.name}
        </li>
      ))}
    </ul>,
    root,
  );
  await shown(".plain-item");
  const took = performance.now() - start;
  render(null, root);
  return took;
}

const subjects: number[] = [];
const anchors: number[] = [];
await shop();
await plain();
for (let round = 0; round < 15; round += 1) {
  subjects.push(await shop());
  anchors.push(await plain());
}
const median = (values: number[]) => values.sort((a, b) => a - b)[values.length >> 1]!;
const subject = median(subjects);
const anchor = median(anchors);
window.benchResults = { gameShop: { subject, anchor, ratio: subject / anchor } };
