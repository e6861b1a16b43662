// A game's content block on its store page: the first of its items and a
// way to its Game Shop.

import { useOwnedItems, useStoreContext, useStoreItems, type ItemsClient } from "./items";
import { ItemCard } from "./cards";
import "./shop.css";
import "../game-page/store-page.css";

export function GameContentSection({
  client,
  connection,
  gameId,
  playerId,
  title,
  onShop,
}: {
  client: ItemsClient;
  connection: string;
  gameId: string;
  playerId: string | null;
  title: string;
  onShop: () => void;
}) {
  const store = useStoreContext();
  const items = useStoreItems(client, connection, gameId, playerId);
  const { owned } = useOwnedItems(client, gameId);
  const list = items.items ?? [];
  if (list.length === 0) return null;
  const more = list.length > 3 || items.cursor !== null;
  return (
    <section class="store-section game-content" aria-labelledby="shop-title">
      <h2 id="shop-title">Content for this game</h2>
      <p class="shop-lead">Items for {title}, priced in Sparks.</p>
      <ul class="item-grid">
        {list.slice(0, 3).map((item) => (
          <ItemCard
            key={item.itemId}
            client={client}
            item={item}
            owned={owned.has(item.itemId)}
            onOpen={() => store?.open(item, { owned: owned.has(item.itemId) })}
          />
        ))}
      </ul>
      <button type="button" class="text-link" onClick={onShop}>
        {more ? "Browse all" : "Open Game Shop"}
      </button>
    </section>
  );
}
