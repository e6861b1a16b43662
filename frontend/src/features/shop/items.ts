// The item side of the store: the records, the shared purchase context, and
// the hooks that read a game's items, the player's bundle prices and owned
// items.

import { createContext } from "preact";
import { useContext, useEffect, useRef, useState } from "preact/hooks";
import type { PlayerReply } from "../../native/types";
import type { BundlePrice } from "./offers";
import { usDigits } from "../../format/numbers";
import { rememberGameName } from "../store/game-names";

export interface StoreItem {
  itemId: string;
  gameId: string;
  gameTitle?: string | null;
  name: string;
  description?: string | null;
  sparks: number;
  image?: string | null;
  offerId?: string | null;
  listSparks?: number | null;
  saleEndsAt?: string | null;
}

export interface BundleContent {
  itemId: string;
  name: string;
  quantity: number;
  image?: string | null;
}

export interface StoreBundle {
  key: string;
  version: number;
  name: string;
  description?: string | null;
  contents: BundleContent[];
  sparks: number;
  listSparks?: number | null;
  saleEndsAt?: string | null;
  availableUntil?: string | null;
}

export interface ItemPage {
  items: StoreItem[];
  bundles?: StoreBundle[] | null;
  nextCursor?: string | null;
}

export interface PlayerBundlePrice extends BundlePrice {
  playerId: string;
  gameId: string;
  key: string;
  version: number;
}

export interface BundleProduct {
  bundle: StoreBundle;
  gameId: string;
  gameTitle?: string | null;
  personal: PlayerBundlePrice | null;
}

export interface OpenOptions {
  buy?: boolean;
  game?: boolean;
  owned?: boolean;
}

export interface StoreContextValue {
  open(item: StoreItem, options?: OpenOptions): void;
  openBundle(product: BundleProduct, options?: OpenOptions): void;
  storeRevision: number;
  ownedRevision: number;
  playerId: string | null;
}

export const StoreContext = createContext<StoreContextValue | null>(null);

export function useStoreContext(): StoreContextValue | null {
  return useContext(StoreContext);
}

export interface ItemsClient {
  storeItems(cursor: string | null, game?: string | null, playerId?: string | null): Promise<unknown>;
  bundlePrice(playerId: string, gameId: string, key: string): Promise<PlayerReply>;
  ownedItems(playerId: string, gameId: string): Promise<PlayerReply>;
  artwork(path: string): Promise<string>;
}

/** "1 Spark", "1,200 Sparks". */
export function sparksText(amount: number): string {
  return `${usDigits.format(amount)} ${amount === 1 ? "Spark" : "Sparks"}`;
}

export const shopClockMs = 30_000;

/** The time now, refreshed every 30 s, for sale ends. */
export function useShopClock(): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), shopClockMs);
    return () => clearInterval(timer);
  }, []);
  return now;
}

export interface StoreItemsState {
  items: StoreItem[] | null;
  bundles: StoreBundle[];
  cursor: string | null;
  failed: boolean;
  loading: boolean;
  more(): void;
}

function merge<T>(shown: readonly T[], more: readonly T[], id: (entry: T) => string): T[] {
  const result = [...shown];
  const at = new Map(result.map((entry, index) => [id(entry), index]));
  for (const entry of more) {
    const index = at.get(id(entry));
    if (index === undefined) {
      at.set(id(entry), result.length);
      result.push(entry);
    } else {
      result[index] = entry;
    }
  }
  return result;
}

interface ItemsState {
  items: StoreItem[] | null;
  bundles: StoreBundle[];
  cursor: string | null;
  failed: boolean;
  loading: boolean;
}

/** A game's items (or every game's, without a game), page by page. */
export function useStoreItems(
  client: ItemsClient,
  connection: string,
  gameId: string | null,
  playerId: string | null,
): StoreItemsState {
  const storeRevision = useStoreContext()?.storeRevision ?? 0;
  const [state, setState] = useState<ItemsState>({
    items: null,
    bundles: [],
    cursor: null,
    failed: false,
    loading: false,
  });
  const run = useRef({ token: 0, loading: false, loaded: new Set<string>(), cursor: null as string | null });
  const load = (cursor: string | null) => {
    const current = run.current;
    if (current.loading) return;
    current.loading = true;
    const token = current.token;
    setState((now) => ({ ...now, loading: true, failed: false }));
    client.storeItems(cursor, gameId, gameId ? playerId : null).then(
      (answer) => {
        if (run.current.token !== token) return;
        current.loading = false;
        const page = answer as ItemPage;
        for (const item of page.items ?? []) rememberGameName(item.gameId, item.gameTitle);
        const next = page.nextCursor ?? null;
        if (cursor !== null) current.loaded.add(cursor);
        const repeated = next !== null && current.loaded.has(next);
        if (!repeated) current.cursor = next;
        setState((now) => ({
          items: merge(now.items ?? [], page.items ?? [], (item) => item.itemId),
          bundles: merge(now.bundles, page.bundles ?? [], (bundle) => bundle.key),
          cursor: current.cursor,
          failed: repeated,
          loading: false,
        }));
      },
      () => {
        if (run.current.token !== token) return;
        current.loading = false;
        setState((now) => ({ ...now, loading: false, failed: true }));
      },
    );
  };
  const latest = useRef(load);
  latest.current = load;
  const shownFor = useRef(gameId);
  useEffect(() => {
    const sameGame = shownFor.current === gameId;
    shownFor.current = gameId;
    if (connection !== "connected" && sameGame) {
      // Away, what was loaded stays; a load the loss cut off is dropped and
      // the first page is read again once connected.
      run.current = { ...run.current, token: run.current.token + 1, loading: false };
      setState((now) => ({ ...now, loading: false }));
      return;
    }
    run.current = { token: run.current.token + 1, loading: false, loaded: new Set(), cursor: null };
    setState({ items: null, bundles: [], cursor: null, failed: false, loading: false });
    if (connection === "connected") latest.current(null);
  }, [connection, storeRevision, gameId]);
  return {
    ...state,
    more: () => {
      if (connection !== "connected") return;
      const { cursor } = run.current;
      if (cursor !== null || state.failed) latest.current(cursor);
    },
  };
}

/** The player's own price of each bundle, by key. */
export function useBundlePrices(
  client: ItemsClient,
  gameId: string,
  bundles: readonly StoreBundle[],
): Record<string, PlayerBundlePrice> {
  const context = useStoreContext();
  const playerId = context?.playerId ?? null;
  const storeRevision = context?.storeRevision ?? 0;
  const [prices, setPrices] = useState<{ owner: string; byKey: Record<string, PlayerBundlePrice> }>({
    owner: "",
    byKey: {},
  });
  const keys = bundles.map((bundle) => bundle.key).join("\n");
  const owner = `${playerId ?? ""}\n${gameId}`;
  useEffect(() => {
    setPrices({ owner, byKey: {} });
    if (playerId === null || keys === "") return;
    let live = true;
    for (const key of keys.split("\n")) {
      client.bundlePrice(playerId, gameId, key).then(
        (answer) => {
          if (!live) return;
          const price = answer as unknown as PlayerBundlePrice;
          if (price.playerId !== playerId || price.gameId !== gameId || price.key !== key) return;
          setPrices((now) => (now.owner === owner ? { owner, byKey: { ...now.byKey, [key]: price } } : now));
        },
        () => {
          if (!live) return;
          setPrices((now) => {
            if (now.owner !== owner) return now;
            const byKey = { ...now.byKey };
            delete byKey[key];
            return { owner, byKey };
          });
        },
      );
    }
    return () => {
      live = false;
    };
  }, [client, gameId, keys, playerId, storeRevision]);
  return prices.owner === owner ? prices.byKey : {};
}

/** The player's own price of a bundle when it is for this version of it. */
export function personalPrice(
  bundle: StoreBundle,
  prices: Record<string, PlayerBundlePrice>,
): PlayerBundlePrice | null {
  const price = prices[bundle.key];
  return price && price.version === bundle.version ? price : null;
}

/** The items the player owns in a game, once known. */
export function useOwnedItems(client: ItemsClient, gameId: string): { owned: Set<string>; known: boolean } {
  const context = useStoreContext();
  const playerId = context?.playerId ?? null;
  const [state, setState] = useState<{ owner: string; owned: Set<string>; known: boolean }>({
    owner: "",
    owned: new Set(),
    known: false,
  });
  const owner = `${playerId ?? ""}\n${gameId}`;
  useEffect(() => {
    if (playerId === null) {
      setState({ owner, owned: new Set(), known: false });
      return;
    }
    let live = true;
    client.ownedItems(playerId, gameId).then(
      (answer) => {
        const reply = answer as unknown as { playerId: string; gameId: string; itemIds?: string[] };
        if (!live || reply.playerId !== playerId || reply.gameId !== gameId) return;
        setState({ owner, owned: new Set(reply.itemIds ?? []), known: true });
      },
      () => live && setState({ owner, owned: new Set(), known: false }),
    );
    return () => {
      live = false;
    };
  }, [client, gameId, playerId, context?.storeRevision, context?.ownedRevision]);
  return state.owner === owner ? state : { owned: new Set(), known: false };
}
