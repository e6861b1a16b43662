// The two wrappers that the shell puts around the client once: store events
// around the game actions, and a one-minute cache of catalogue, front-page
// and idea-list reads that changes drop when they make them stale.

import type { DesktopClient } from "../../client/desktop-client";
import type { CatalogPage } from "../../native/types";
import { rememberCatalogNames } from "./game-names";
import type { StoreEvents } from "./store-events";
import { waitsForRestore } from "../../ui/restore-wait";

export const readCacheLifetime = 60_000;

/** A client with some methods replaced; every other member is the client's own, bound to it. */
export function overrideClient<T extends object>(client: T, overrides: Partial<T>): T {
  const bound = new Map<PropertyKey, unknown>();
  return new Proxy(client, {
    get(target, property) {
      if (Object.prototype.hasOwnProperty.call(overrides, property)) return overrides[property as keyof T];
      const value: unknown = Reflect.get(target, property, target);
      if (typeof value !== "function") return value;
      let method = bound.get(property);
      if (method === undefined || (method as { original?: unknown }).original !== value) {
        const fn = (value as (...args: unknown[]) => unknown).bind(target);
        method = Object.assign(fn, { original: value });
        bound.set(property, method);
      }
      return method;
    },
  });
}

type Client = Pick<DesktopClient, "gameAction" | "gamePage">;

/** Records "play" before a play, "download" after an install and "save" after a save. */
export function withStoreEvents<T extends Client>(client: T, tracker: StoreEvents): T {
  const overrides: Partial<Client> = {
    async gameAction(...args) {
      const [gameId, action] = args;
      if (action === "play") tracker.record("play", gameId);
      await client.gameAction(...args);
      if (action === "install") tracker.record("download", gameId);
    },
    async gamePage(playerId, gameId, action) {
      const reply = await client.gamePage(playerId, gameId, action);
      if (action.kind === "save" && action.saved === true) tracker.record("save", gameId);
      return reply;
    },
  };
  return overrideClient(client, overrides as Partial<T>);
}

interface Entry {
  value?: unknown;
  at?: number;
  load?: Promise<unknown>;
}

/** Shared, time-limited reads: one load per key, a minute per value. */
export class ReadCache {
  #entries = new Map<string, Entry>();
  #now: () => number;

  constructor(now: () => number = Date.now) {
    this.#now = now;
  }

  read<T>(key: string, load: () => Promise<T>): Promise<T> {
    const entry = this.#entries.get(key);
    if (entry?.load) return entry.load as Promise<T>;
    if (entry && entry.at !== undefined && this.#now() - entry.at < readCacheLifetime) {
      return Promise.resolve(entry.value as T);
    }
    const fresh: Entry = entry ? { value: entry.value, at: entry.at } : {};
    const previous = entry ? { value: entry.value, at: entry.at } : null;
    fresh.load = load().then(
      (value) => {
        if (this.#entries.get(key) === fresh) this.#entries.set(key, { value, at: this.#now() });
        return value;
      },
      (failure: unknown) => {
        if (this.#entries.get(key) === fresh) {
          if (previous && previous.at !== undefined) this.#entries.set(key, previous);
          else this.#entries.delete(key);
        }
        throw failure;
      },
    );
    this.#entries.set(key, fresh);
    return fresh.load as Promise<T>;
  }

  /** The stored value, also while a refresh runs; undefined when none. */
  peek<T>(key: string): T | undefined {
    const entry = this.#entries.get(key);
    return entry && entry.at !== undefined ? (entry.value as T) : undefined;
  }

  drop(prefix: string): void {
    for (const key of [...this.#entries.keys()]) if (key.startsWith(prefix)) this.#entries.delete(key);
  }

  clear(): void {
    this.#entries.clear();
  }
}

type Cached = Pick<
  DesktopClient,
  | "catalog"
  | "frontPage"
  | "ideas"
  | "gameAction"
  | "manageLibrary"
  | "gamePage"
  | "discovery"
  | "gamePurchase"
  | "idea"
  | "ideaBoard"
>;

export interface CatalogCacheReads {
  peekCatalog(cursor: string | null, shelf?: string): CatalogPage | undefined;
  peekFrontPage(player: string | null): unknown;
  peekIdeas(query: Record<string, unknown>): unknown;
  forgetReads(): void;
}

export type CatalogCache<T> = T & CatalogCacheReads;

const catalogKey = (cursor: string | null, shelf?: string) => `catalog:${shelf ?? ""}:${cursor ?? ""}`;
const frontKey = (player: string | null) => `front:${player ?? ""}`;
const ideasKey = (query: Record<string, unknown>) =>
  `ideas:${String(query.sort ?? "")}:${String(query.status ?? "")}:${String(query.cursor ?? "")}`;

function ownedReply(reply: unknown): boolean | null {
  if (typeof reply !== "object" || reply === null) return null;
  const owned = (reply as { owned?: unknown }).owned;
  return typeof owned === "boolean" ? owned : null;
}

/** The client with cached catalogue, front-page and idea-list reads. */
export function catalogCache<T extends Cached>(client: T, now: () => number = Date.now): CatalogCache<T> {
  const cache = new ReadCache(now);
  const notOwned = new Set<string>();
  const dropFront = () => cache.drop("front:");
  const dropIdeas = () => cache.drop("ideas:");
  const overrides: Partial<Cached> & CatalogCacheReads = {
    catalog: (cursor, shelf) =>
      cache.read(catalogKey(cursor, shelf), async () => {
        const page = await client.catalog(cursor, shelf);
        rememberCatalogNames(page);
        return page;
      }),
    // While the saved sign-in is restored the player's front page may be read for nobody: not kept as theirs.
    frontPage: (player) =>
      player !== null && waitsForRestore(client)
        ? client.frontPage(player)
        : cache.read(frontKey(player), () => client.frontPage(player)),
    ideas: (query) =>
      query.kind === "list" ? cache.read(ideasKey(query), () => client.ideas(query)) : client.ideas(query),
    async gameAction(...args) {
      try {
        await client.gameAction(...args);
      } finally {
        dropFront();
      }
    },
    async manageLibrary(...args) {
      const [action] = args;
      await client.manageLibrary(...args);
      if (action.kind === "organize") dropFront();
    },
    async gamePage(playerId, gameId, action) {
      const reply = await client.gamePage(playerId, gameId, action);
      if (action.kind !== "read") dropFront();
      return reply;
    },
    async discovery(playerId, action) {
      const reply = await client.discovery(playerId, action);
      if (action.kind === "feedback") dropFront();
      return reply;
    },
    async gamePurchase(playerId, gameId, action) {
      const reply = await client.gamePurchase(playerId, gameId, action);
      const owned = ownedReply(reply);
      if (owned === true) {
        if (notOwned.has(gameId) || action.kind !== "read") dropFront();
        notOwned.delete(gameId);
      } else if (owned === false) {
        notOwned.add(gameId);
      }
      return reply;
    },
    async idea(playerId, ideaId, action) {
      const reply = await client.idea(playerId, ideaId, action);
      if (action.kind !== "read") dropIdeas();
      return reply;
    },
    async ideaBoard(playerId, action) {
      const reply = await client.ideaBoard(playerId, action);
      if (action.kind === "post") dropIdeas();
      return reply;
    },
    peekCatalog: (cursor, shelf) => cache.peek<CatalogPage>(catalogKey(cursor, shelf)),
    peekFrontPage: (player) => cache.peek(frontKey(player)),
    peekIdeas: (query) => cache.peek(ideasKey(query)),
    forgetReads: () => cache.clear(),
  };
  return overrideClient(client, overrides as Partial<T>) as CatalogCache<T>;
}
