// The client as the pages get it: wrapped once with the store-event tracker
// and the catalogue read cache, for as long as the shell keeps the client.

import { useEffect, useLayoutEffect, useMemo, useRef } from "preact/hooks";
import type { DesktopClient } from "../../client/desktop-client";
import type { Snapshot } from "../../client/snapshot";
import { prefetchGameArt, readCatalogPage } from "./catalog";
import { catalogCache, withStoreEvents, type CatalogCache } from "./read-cache";
import { StoreEventTracker } from "./store-events";

export type StoreClient = CatalogCache<DesktopClient>;

export function useStoreClient(
  client: DesktopClient,
  snapshot: Snapshot,
  player: string | null,
): { client: StoreClient; tracker: StoreEventTracker } {
  const reader = useRef(player);
  reader.current = player;
  const store = useMemo(() => {
    const tracker = new StoreEventTracker(
      (playerId, events) => client.storeEvents(playerId, events),
      () => reader.current,
    );
    return { client: catalogCache(withStoreEvents(client, tracker)), tracker };
  }, [client]);

  useEffect(() => {
    for (const game of snapshot.games) if (game.installed) store.tracker.installed(game.id);
  }, [store, snapshot.games]);

  // Layout effects, both: the reads are forgotten before a new connection's
  // status can come, and the catalogue is asked in the status's own turn,
  // before any page has drawn the connection (the store pages then find it
  // on its way; the other pages have it ready for later).
  useLayoutEffect(() => {
    if (snapshot.connection !== "connected") store.client.forgetReads();
  }, [store, snapshot.connection]);
  useLayoutEffect(() => {
    let connected = false;
    return client.subscribe((next) => {
      const now = next.connection === "connected";
      if (now && !connected) {
        readCatalogPage(store.client, null).then(
          (page) => prefetchGameArt(store.client, page.items),
          () => {},
        );
      }
      connected = now;
    });
  }, [client, store]);

  useEffect(() => {
    const hidden = () => {
      if (document.visibilityState === "hidden") store.tracker.flush();
    };
    const leaving = () => store.tracker.flush();
    document.addEventListener("visibilitychange", hidden);
    window.addEventListener("pagehide", leaving);
    return () => {
      document.removeEventListener("visibilitychange", hidden);
      window.removeEventListener("pagehide", leaving);
      store.tracker.flush();
    };
  }, [store]);

  return store;
}
