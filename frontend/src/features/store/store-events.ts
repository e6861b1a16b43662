// How players reach and act on store games: impressions and opens on the
// front page, opens from shelves and searches, views, plays, downloads,
// installs and saves, sent to the platform in batches.

import { createContext } from "preact";
import { useCallback, useContext, useEffect, useMemo, useRef } from "preact/hooks";

export type StoreAction = "impression" | "open" | "view" | "play" | "download" | "install" | "save";
export type Surface =
  "front_page" | "discovery" | "browse" | "search" | "tag" | "library" | "game_shelf" | "creator" | "social" | "direct";

export interface Origin {
  surface: Surface;
  servedId?: string;
  row?: string;
  list?: string;
  position?: number;
}

export interface StoreEvent extends Origin {
  action: StoreAction;
  gameId: string;
}

export interface ServedPage {
  servedId?: string | null;
  rows: Array<{ key: string; kind: string; items: Array<{ id: string }> }>;
}

export const storeEventBatch = 50;
export const storeEventDelay = 1000;

const printable = /^[\x21-\x7e]{1,128}$/;
const listPattern = /^[A-Za-z0-9][A-Za-z0-9:._-]{0,127}$/;

function validGameId(id: string): boolean {
  return printable.test(id) && !id.startsWith("mod:");
}

function validPosition(position: number | undefined): boolean {
  return position === undefined || (Number.isInteger(position) && position >= 0 && position <= 999);
}

export function validStoreEvent(event: StoreEvent): boolean {
  if (!validGameId(event.gameId) || !validPosition(event.position)) return false;
  const { servedId, row, list, surface } = event;
  if (servedId !== undefined || row !== undefined) {
    if (surface !== "front_page" || servedId === undefined || !servedId.startsWith("fps_")) return false;
    if (!printable.test(servedId) || (row !== undefined && !printable.test(row))) return false;
  }
  if (list !== undefined && (surface === "front_page" || !listPattern.test(list))) return false;
  const carriesFront = servedId !== undefined || row !== undefined;
  if (event.action === "impression" && !carriesFront) return false;
  if (event.action === "open" && surface === "front_page" && !carriesFront) return false;
  return true;
}

/** An origin that keeps its list and position only when they are valid. */
export function storeEventOrigin(surface: Surface, context: { list?: string; position?: number } = {}): Origin {
  const origin: Origin = { surface };
  if (context.list !== undefined && listPattern.test(context.list)) origin.list = context.list;
  if (context.position !== undefined && validPosition(context.position)) origin.position = context.position;
  return origin;
}

/** The origin of each game of a shelf: its index among the shelf's ids. */
export function shelfOrigin(surface: Surface, list: string, ids: string[]): (gameId: string) => Origin {
  return (gameId) => {
    const index = ids.indexOf(gameId);
    return storeEventOrigin(surface, index < 0 ? { list } : { list, position: index });
  };
}

function eventKey(reader: string | null, event: StoreEvent): string {
  return [
    reader ?? "",
    event.action,
    event.gameId,
    event.surface,
    event.servedId ?? "",
    event.row ?? "",
    event.list ?? "",
    event.position ?? "",
  ].join("\0");
}

interface Queued {
  reader: string | null;
  event: StoreEvent;
  key: string;
}

export type SendStoreEvents = (reader: string | null, events: StoreEvent[]) => Promise<unknown>;

export class StoreEventTracker {
  #send: SendStoreEvents;
  #reader: () => string | null;
  #page: ServedPage | null = null;
  #pagePlayer: string | null = null;
  #frontSent = new Set<string>();
  #origins = new Map<string, Origin>();
  #awaitingInstall = new Set<string>();
  #queue: Queued[] = [];
  #timer: ReturnType<typeof setTimeout> | null = null;

  constructor(send: SendStoreEvents, reader: () => string | null) {
    this.#send = send;
    this.#reader = reader;
  }

  served(page: ServedPage | null, player: string | null): void {
    if ((page?.servedId ?? null) !== (this.#page?.servedId ?? null) || player !== this.#pagePlayer) {
      this.#frontSent.clear();
    }
    this.#page = page;
    this.#pagePlayer = player;
  }

  impression(rowKey: string, gameId: string): void {
    this.#front("impression", rowKey, gameId);
  }

  openFrontPage(rowKey: string, gameId: string): void {
    const origin = this.#frontOrigin(rowKey, gameId);
    if (origin && validGameId(gameId)) this.#origins.set(gameId, origin);
    this.#front("open", rowKey, gameId);
  }

  open(gameId: string, origin: Origin): void {
    if (origin.surface === "front_page" || !validGameId(gameId)) return;
    this.#origins.set(gameId, origin);
    if (origin.surface !== "discovery") this.#enqueue({ action: "open", gameId, ...origin });
  }

  arrive(gameId: string, origin: Origin): void {
    if (validGameId(gameId)) this.#origins.set(gameId, origin);
  }

  arriveDirectly(gameId: string): void {
    this.arrive(gameId, { surface: "direct" });
  }

  view(gameId: string): void {
    const origin = this.#origins.get(gameId) ?? { surface: "direct" };
    this.arrive(gameId, origin);
    this.#enqueue({ action: "view", gameId, ...origin });
  }

  record(action: "play" | "download" | "install" | "save", gameId: string): void {
    const origin = this.#origins.get(gameId);
    if (!origin) return;
    this.#enqueue({ action, gameId, ...origin });
    if (action === "download") this.#awaitingInstall.add(gameId);
  }

  installed(gameId: string): void {
    if (!this.#awaitingInstall.delete(gameId)) return;
    this.record("install", gameId);
  }

  flush(): void {
    if (this.#timer !== null) clearTimeout(this.#timer);
    this.#timer = null;
    const queue = this.#queue;
    this.#queue = [];
    const groups = new Map<string | null, StoreEvent[]>();
    for (const { reader, event } of queue) {
      const group = groups.get(reader) ?? [];
      group.push(event);
      groups.set(reader, group);
    }
    for (const [reader, events] of groups) {
      for (let start = 0; start < events.length; start += storeEventBatch) {
        // Events are not retried: a lost batch only thins the statistics.
        this.#send(reader, events.slice(start, start + storeEventBatch)).catch(() => {});
      }
    }
  }

  #frontOrigin(rowKey: string, gameId: string): Origin | null {
    const row = this.#page?.rows.find((entry) => entry.key === rowKey);
    if (!row) return null;
    const index = row.items.findIndex((item) => item.id === gameId);
    const position = index < 0 ? undefined : index;
    const servedId = this.#page?.servedId;
    if (!servedId || row.kind === "continue_playing") return { surface: "front_page", position };
    return { surface: "front_page", servedId, row: rowKey, position };
  }

  #front(action: "impression" | "open", rowKey: string, gameId: string): void {
    if (!this.#page?.servedId) return;
    const origin = this.#frontOrigin(rowKey, gameId);
    if (!origin) return;
    const key = (kind: string) => [kind, rowKey, gameId].join("\0");
    if (this.#frontSent.has(key(action))) return;
    if (action === "impression" && this.#frontSent.has(key("open"))) return;
    const event: StoreEvent = { action, gameId, ...origin };
    if (!validStoreEvent(event)) return;
    this.#frontSent.add(key(action));
    this.#enqueue(event, this.#pagePlayer);
  }

  #enqueue(event: StoreEvent, reader: string | null = this.#reader()): void {
    for (const field of ["servedId", "row", "list", "position"] as const) {
      if (event[field] === undefined) delete event[field];
    }
    if (!validStoreEvent(event)) return;
    const key = eventKey(reader, event);
    if (this.#queue.some((queued) => queued.key === key)) return;
    this.#queue.push({ reader, event, key });
    if (this.#queue.length >= storeEventBatch) this.flush();
    else if (this.#timer === null) this.#timer = setTimeout(() => this.flush(), storeEventDelay);
  }
}

/** What the pages may ask of the tracker. */
export type StoreEvents = Pick<
  StoreEventTracker,
  | "served"
  | "impression"
  | "openFrontPage"
  | "open"
  | "arrive"
  | "arriveDirectly"
  | "view"
  | "record"
  | "installed"
  | "flush"
>;

const nothing = () => {};
export const quietStoreEvents: StoreEvents = {
  served: nothing,
  impression: nothing,
  openFrontPage: nothing,
  open: nothing,
  arrive: nothing,
  arriveDirectly: nothing,
  view: nothing,
  record: nothing,
  installed: nothing,
  flush: nothing,
};

export const StoreEventsContext = createContext<StoreEvents>(quietStoreEvents);

export function useStoreEvents(): StoreEvents {
  return useContext(StoreEventsContext);
}

export type Register = (element: Element | null) => void;

export interface FrontPageImpressions {
  /** A stable element callback for one row and game. */
  seen(rowKey: string, gameId: string): Register;
  opened(rowKey: string, gameId: string): void;
}

/** Registers the served page and sends an impression once half of an element shows. */
export function useFrontPageImpressions(
  tracker: StoreEvents,
  page: ServedPage | null,
  player: string | null,
): FrontPageImpressions {
  const observer = useRef<IntersectionObserver | null>(null);
  const callbacks = useRef(new Map<string, Register>());
  const targets = useRef(new Map<Element, { row: string; game: string }>());
  const servedId = page?.servedId ?? null;

  useEffect(() => {
    tracker.served(page, player);
    callbacks.current = new Map();
    if (servedId && typeof IntersectionObserver !== "undefined") {
      observer.current = new IntersectionObserver(
        (entries, watcher) => {
          // An element registered while the page changed may have reached the old observer.
          if (watcher !== observer.current) {
            watcher.disconnect();
            return;
          }
          for (const entry of entries) {
            const target = targets.current.get(entry.target);
            if (!target || entry.intersectionRatio < 0.5) continue;
            tracker.impression(target.row, target.game);
            targets.current.delete(entry.target);
            watcher.unobserve(entry.target);
          }
        },
        { threshold: 0.5 },
      );
      // Elements registered before the observer existed.
      for (const element of targets.current.keys()) observer.current.observe(element);
    }
    return () => {
      observer.current?.disconnect();
      observer.current = null;
      tracker.flush();
    };
  }, [tracker, page, player, servedId]);

  const seen = useCallback((rowKey: string, gameId: string): Register => {
    const key = `${rowKey}\0${gameId}`;
    let register = callbacks.current.get(key);
    if (!register) {
      let current: Element | null = null;
      register = (element) => {
        if (current) {
          observer.current?.unobserve(current);
          targets.current.delete(current);
        }
        current = element;
        if (element) {
          targets.current.set(element, { row: rowKey, game: gameId });
          observer.current?.observe(element);
        }
      };
      callbacks.current.set(key, register);
    }
    return register;
  }, []);

  return useMemo(
    () => ({ seen, opened: (rowKey: string, gameId: string) => tracker.openFrontPage(rowKey, gameId) }),
    [seen, tracker],
  );
}
