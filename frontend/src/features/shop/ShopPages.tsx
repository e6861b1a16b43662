// The shop of every game's items, and one game's shop with its filters.

import { useEffect, useRef, useState } from "preact/hooks";
import { ChevronRight } from "lucide-preact";
import { Button, PageTitle, SkeletonGrid, StateFrame } from "../../ui/primitives";
import { DisconnectedFrame } from "../../ui/disconnected";
import { SparksGlyph } from "../shell/glyphs";
import { BundlesSection, ItemCard, LoadMoreSentinel } from "./cards";
import { useOwnedItems, useStoreContext, useStoreItems, type ItemsClient, type StoreItem } from "./items";
import type { DesktopClient } from "../../client/desktop-client";
import { useGameDetail } from "../game-page/blocks";
import { knownGameName } from "../store/game-names";
// Its sections are the store page's cards, whichever page is shown first.
import "../game-page/store-page.css";

const unavailableText = "The Store isn’t available right now. You can still explore games and return here later.";
const emptyText = "Nothing here yet. Items appear as soon as the creator puts them on sale.";

export function ShopPage({
  client,
  connection,
  onSparks,
  onGame,
  onBrowse,
}: {
  client: ItemsClient;
  connection: string;
  onSparks: () => void;
  onGame: (gameId: string) => void;
  onBrowse: () => void;
}) {
  const store = useStoreContext();
  const items = useStoreItems(client, connection, null, null);
  const list = items.items ?? [];
  const groups = new Map<string, StoreItem[]>();
  for (const item of list) groups.set(item.gameId, [...(groups.get(item.gameId) ?? []), item]);
  const connected = connection === "connected";
  let body;
  if (!connected && connection !== "connecting" && (items.items === null || (items.failed && list.length === 0))) {
    body = <DisconnectedFrame page="shop" />;
  } else if (items.failed && list.length === 0) {
    body = (
      <StateFrame title="The shop can’t load right now" body={unavailableText}>
        <Button onClick={onBrowse}>Browse games</Button>
      </StateFrame>
    );
  } else if (items.items === null) {
    body = <SkeletonGrid count={4} />;
  } else if (list.length === 0) {
    body = (
      <StateFrame title="No items yet" body={emptyText}>
        <Button onClick={onBrowse}>Browse games</Button>
      </StateFrame>
    );
  } else {
    body = (
      <>
        {[...groups].map(([gameId, games]) => (
          <section key={gameId} class="shop-game" aria-label={games[0]!.gameTitle || "Items"}>
            <div class="store-section-head">
              <h2>{games[0]!.gameTitle || "Items"}</h2>
              <button type="button" class="text-link" onClick={() => onGame(gameId)}>
                Open game
              </button>
            </div>
            <ul class="item-grid">
              {games.map((item) => (
                <ItemCard
                  key={item.itemId}
                  client={client}
                  item={item}
                  onOpen={() => store?.open(item, { game: true })}
                />
              ))}
            </ul>
          </section>
        ))}
        {items.cursor !== null && connected && (
          <Button busy={items.loading} onClick={items.more}>
            {items.loading ? "Loading…" : "Load more items"}
          </Button>
        )}
      </>
    );
  }
  return (
    <section class="page shop-page" data-page="shop" aria-labelledby="shop-page-title">
      <PageTitle
        id="shop-page-title"
        title="Shop"
        lead="Sparks, plus passes, items and upgrades from games on Vantor. Every item shows its game and its price in Sparks."
      />
      <section class="shop-sparks" aria-labelledby="shop-sparks">
        <div>
          <h2 id="shop-sparks">
            <SparksGlyph size={18} /> Sparks
          </h2>
          <p class="shop-lead">Spend Sparks on items in any game on Vantor.</p>
        </div>
        <Button tone="primary" onClick={onSparks}>
          Get Sparks
        </Button>
      </section>
      {body}
    </section>
  );
}

type Products = "all" | "items" | "bundles";
type Ownership = "all" | "owned" | "unowned";

export function GameShopPage({
  client,
  connection,
  gameId,
  playerId,
  onGame,
  onShop,
  onBrowse,
  itemId = null,
}: {
  client: ItemsClient & Pick<DesktopClient, "gameDetail">;
  connection: string;
  gameId: string;
  playerId: string | null;
  onGame: (gameId: string) => void;
  onShop: () => void;
  onBrowse: () => void;
  itemId?: string | null;
}) {
  const store = useStoreContext();
  const items = useStoreItems(client, connection, gameId, playerId);
  const { owned, known } = useOwnedItems(client, gameId);
  const [query, setQuery] = useState("");
  const [products, setProducts] = useState<Products>("all");
  const [ownership, setOwnership] = useState<Ownership>("all");
  const opened = useRef<string | null>(null);
  const list = items.items ?? [];
  const wanted = itemId !== null && opened.current !== itemId ? itemId : null;
  const wantedItem = wanted !== null ? (list.find((item) => item.itemId === wanted) ?? null) : null;

  // Searching, filtering by ownership or looking for an item loads every page.
  const eager = query.trim() !== "" || ownership !== "all" || (wanted !== null && wantedItem === null);
  useEffect(() => {
    if (eager && items.cursor !== null && !items.loading && !items.failed) items.more();
  }, [eager, items.cursor, items.loading, items.failed]);
  useEffect(() => {
    if (!wantedItem) return;
    opened.current = wantedItem.itemId;
    store?.open(wantedItem, { game: true, owned: owned.has(wantedItem.itemId) });
  }, [wantedItem?.itemId]);

  // A game's own page of items names no game: its title is the detail's,
  // kept while the helper is away, else the one the page read before.
  const detail = useGameDetail(client, connection, gameId, playerId).detail;
  const detailTitle = useRef<string | null>(null);
  if (detail?.game.title) detailTitle.current = detail.game.title;
  const title = detailTitle.current || list.find((item) => item.gameTitle)?.gameTitle || knownGameName(gameId) || null;
  const needle = query.trim().toLowerCase();
  const ownershipUsable = known || ownership === "all";
  const shown = list.filter((item) => {
    if (needle && !`${item.name} ${item.description ?? ""}`.toLowerCase().includes(needle)) return false;
    if (ownership === "owned" && !owned.has(item.itemId)) return false;
    if (ownership === "unowned" && owned.has(item.itemId)) return false;
    return true;
  });
  const missing = wanted !== null && wantedItem === null && items.items !== null && items.cursor === null;

  const connected = connection === "connected";
  let body;
  const nothing = list.length === 0 && items.bundles.length === 0;
  if (!connected && connection !== "connecting" && (items.items === null || (items.failed && nothing))) {
    body = <DisconnectedFrame page="gameShop" />;
  } else if (items.failed && list.length === 0 && items.bundles.length === 0) {
    body = (
      <StateFrame title="Game Shop" body={unavailableText}>
        <Button onClick={() => items.more()}>Try again</Button>
      </StateFrame>
    );
  } else if (items.items === null) {
    body = <SkeletonGrid count={4} />;
  } else if (list.length === 0 && items.bundles.length === 0) {
    body = (
      <StateFrame title="No products yet" body={emptyText}>
        <Button onClick={onShop}>Open Store</Button>
      </StateFrame>
    );
  } else {
    body = (
      <>
        {products !== "items" && (
          <BundlesSection
            client={client}
            gameId={gameId}
            gameTitle={title}
            bundles={items.bundles}
            ownership={known ? ownership : "all"}
          />
        )}
        {products !== "bundles" && (
          <ul class="item-grid">
            {shown.map((item) => (
              <ItemCard
                key={item.itemId}
                client={client}
                item={item}
                owned={owned.has(item.itemId)}
                onOpen={() => store?.open(item, { game: true, owned: owned.has(item.itemId) })}
                onBuy={() => store?.open(item, { game: true, buy: true })}
              />
            ))}
          </ul>
        )}
        {products !== "bundles" && shown.length === 0 && ownershipUsable && <p>No items match these filters.</p>}
        {/* Away, no more pages are asked for. */}
        <LoadMoreSentinel
          cursor={connected ? items.cursor : null}
          loading={items.loading}
          failed={connected && items.failed}
          more={items.more}
        />
        <footer class="shop-footer">
          <h2>Looking for more?</h2>
          <Button onClick={onBrowse}>Browse the shop</Button>
        </footer>
      </>
    );
  }

  return (
    <section class="page shop-page" data-page="shop" aria-labelledby="game-shop-title">
      <nav class="breadcrumb" aria-label="Breadcrumb">
        <button type="button" class="text-link" onClick={onShop}>
          All Games
        </button>
        <ChevronRight size={14} aria-hidden="true" />
        <button type="button" class="text-link" onClick={() => onGame(gameId)}>
          {title ?? "Game"}
        </button>
        <ChevronRight size={14} aria-hidden="true" />
        <span aria-current="page">Game Store</span>
      </nav>
      <header>
        <h1 id="game-shop-title">{title ? `${title} shop` : "Game Shop"}</h1>
        <p class="shop-lead">
          Items for {title ?? "this game"}, priced in Sparks. What you buy stays with your Vantor account.
        </p>
      </header>
      <div class="shop-filters">
        <input
          type="search"
          aria-label="Search items"
          placeholder="Search items"
          value={query}
          onInput={(event) => setQuery(event.currentTarget.value)}
        />
        <select
          aria-label="Products"
          value={products}
          onChange={(event) => setProducts(event.currentTarget.value as Products)}
        >
          <option value="all">All products</option>
          <option value="items">Items</option>
          <option value="bundles">Bundles</option>
        </select>
        <select
          aria-label="Ownership"
          value={ownership}
          onChange={(event) => setOwnership(event.currentTarget.value as Ownership)}
        >
          <option value="all">All items</option>
          <option value="owned" disabled={!known}>
            Owned
          </option>
          <option value="unowned" disabled={!known}>
            Not owned
          </option>
        </select>
      </div>
      {!known && (playerId !== null || ownership !== "all") && (
        <p role="status">
          Ownership filters are unavailable until Vantor can confirm your items.{" "}
          {ownership !== "all" && (
            <button type="button" class="text-link" onClick={() => setOwnership("all")}>
              Show all items
            </button>
          )}
        </p>
      )}
      {missing && <p role="status">This item is no longer available. You can still browse this game’s store.</p>}
      {body}
    </section>
  );
}
