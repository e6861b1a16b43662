// Artwork that the desktop program serves by path, cached per client: one
// bounded map in recency order, oldest first out, one load per path.

import { useEffect, useState } from "preact/hooks";
import { embeddedArtwork } from "./embedded";

/** Counted in characters of image source text, not in decoded bytes. */
export const artworkCacheLimit = 96 * 1_048_576;

export interface ArtworkSource {
  artwork(path: string): Promise<string>;
}

type Entry = { src: string } | { load: Promise<string> };

interface ArtworkCache {
  entries: Map<string, Entry>;
  size: number;
}

// A replaced client takes its cache with it.
const caches = new WeakMap<ArtworkSource, ArtworkCache>();

function cacheOf(client: ArtworkSource): ArtworkCache {
  let cache = caches.get(client);
  if (!cache) {
    cache = { entries: new Map(), size: 0 };
    caches.set(client, cache);
  }
  return cache;
}

function cacheArtwork(cache: ArtworkCache, path: string, src: string): void {
  const previous = cache.entries.get(path);
  if (previous && "src" in previous) cache.size -= previous.src.length;
  cache.entries.delete(path);
  cache.entries.set(path, { src });
  cache.size += src.length;
  for (const [key, entry] of cache.entries) {
    if (cache.size <= artworkCacheLimit) break;
    if (key === path || !("src" in entry)) continue;
    cache.entries.delete(key);
    cache.size -= entry.src.length;
  }
}

/** The loaded source, marked most recently used; null when not loaded. */
export function cachedArtwork(client: ArtworkSource, path: string): string | null {
  const cache = cacheOf(client);
  const entry = cache.entries.get(path);
  if (!entry || !("src" in entry)) return null;
  cache.entries.delete(path);
  cache.entries.set(path, entry);
  return entry.src;
}

async function decoded(src: string): Promise<void> {
  if (typeof Image === "undefined") return;
  const image = new Image();
  if (typeof image.decode !== "function") return;
  image.src = src;
  try {
    await image.decode();
  } catch {
    // An image that cannot decode still fails visibly where it is shown.
  }
}

export function loadArtwork(client: ArtworkSource, path: string): Promise<string> {
  const cache = cacheOf(client);
  const entry = cache.entries.get(path);
  if (entry) return "src" in entry ? Promise.resolve(entry.src) : entry.load;
  const embedded = embeddedArtwork(path);
  const source = embedded !== null ? Promise.resolve(embedded) : client.artwork(path);
  // The page's own pictures are files of the program, decoded when first
  // drawn: decoding each as it loads kept every rail's offscreen cards in
  // memory as bitmaps. What comes through the daemon is decoded first, so
  // that it never shows half drawn.
  const load = source.then(
    async (src) => {
      if (embedded === null) await decoded(src);
      cacheArtwork(cache, path, src);
      return src;
    },
    (failure: unknown) => {
      // A later call tries again.
      if (cache.entries.get(path) === record) cache.entries.delete(path);
      throw failure;
    },
  );
  const record: Entry = { load };
  cache.entries.set(path, record);
  return load;
}

export function prefetchArtwork(client: ArtworkSource, paths: string[], parallel = 4): void {
  const cache = cacheOf(client);
  const queue = [...new Set(paths)].filter((path) => path !== "" && !cache.entries.has(path));
  const worker = async () => {
    for (let path = queue.shift(); path !== undefined; path = queue.shift()) {
      await loadArtwork(client, path).catch(() => {});
    }
  };
  for (let i = 0; i < Math.min(parallel, queue.length); i += 1) void worker();
}

interface Loaded {
  client: ArtworkSource;
  path: string;
  src: string | null;
}

export function useArtwork(client: ArtworkSource | null, path: string | null): { src: string | null; failed: boolean } {
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const ready = client && path ? cachedArtwork(client, path) : null;
  useEffect(() => {
    if (!client || !path || ready !== null) return;
    let interested = true;
    loadArtwork(client, path).then(
      (src) => interested && setLoaded({ client, path, src }),
      () => interested && setLoaded({ client, path, src: null }),
    );
    return () => {
      interested = false;
    };
  }, [client, path, ready]);
  if (ready !== null) return { src: ready, failed: false };
  if (loaded && loaded.client === client && loaded.path === path)
    return { src: loaded.src, failed: loaded.src === null };
  return { src: null, failed: false };
}
