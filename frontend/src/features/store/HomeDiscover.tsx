// The store page: loads and refreshes the catalogue, the front page and the
// price shelves, and shows the curated home or the "All games" index.

import type { ComponentChildren } from "preact";
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "preact/hooks";
import type { Snapshot } from "../../client/snapshot";
import { loadArtwork, type ArtworkSource } from "../../artwork/artwork-cache";
import { playableFirst, withoutInDevelopment } from "../../format/library-format";
import { lazyView } from "../../ui/lazy";
import { Button, SkeletonGrid, StateFrame } from "../../ui/primitives";
import { DisconnectedFrame } from "../../ui/disconnected";
import { useSignInRequest } from "../account/sign-in";
import type { ModDialogState } from "../mods/dialogs";
import { LiveJamBand, QueueInvite } from "../upcoming/home-bands";
import { AllGames, catalogFailure, repeatedCursorFailure, type IndexFilters } from "./all-games";
import { CatalogCard, type CardClient } from "./cards";
import {
  artForSlot,
  fetchAllCatalogPages,
  gamePage,
  inDevelopmentNewestFirst,
  prefetchGameArt,
  type CatalogReader,
  type FrontPage,
  type Game,
  type GamePage,
} from "./catalog";
import { buildHomeModel, type BrowseFilter, type HomeSlot } from "./home-model";
import { BrowseSections, CardRail, DiscoveryHero, FeaturedCarousel, ListTabs, TagBlocks, type Wire } from "./modules";
import type { CatalogCacheReads } from "./read-cache";
import { useRecentGames } from "./recent";
import { shelfOrigin, useFrontPageImpressions, useStoreEvents, type Origin } from "./store-events";
import type { SignInPrompt } from "../game-page/marks-view";
import type { MarksClient } from "../game-page/marks";
import "./store.css";
import { useResetEffect } from "../../ui/reset-effect";

// The mods and ideas rails come with their features' code, after the first view.
const HomeModsRail = lazyView(() => import("../mods/HomeModsRail").then((rail) => rail.HomeModsRail));
const HomeIdeasRail = lazyView(() => import("../ideas/IdeaBoardPage").then((board) => board.HomeIdeasRail));
const ModDialogView = lazyView(() => import("../mods/dialogs").then((dialogs) => dialogs.ModDialogView), {
  dialog: true,
});

// The crossover mods' catalogue is a chunk of its own, loaded once and kept.
type ModsCatalogue = typeof import("../mods/catalogue");
let modsCatalogue: ModsCatalogue | null = null;
let modsLoading: Promise<ModsCatalogue> | null = null;

function loadModsCatalogue(): Promise<ModsCatalogue> {
  modsLoading ??= import("../mods/catalogue").then(
    (loaded) => (modsCatalogue = loaded),
    (failure: unknown) => {
      // A later page tries again.
      modsLoading = null;
      throw failure;
    },
  );
  return modsLoading;
}

function useModsCatalogue(wanted: boolean): ModsCatalogue | null {
  const [loaded, setLoaded] = useState(modsCatalogue);
  useEffect(() => {
    if (!wanted || loaded) return;
    let live = true;
    loadModsCatalogue().then(
      (catalogue) => live && setLoaded(catalogue),
      () => {},
    );
    return () => void (live = false);
  }, [wanted]);
  return wanted ? loaded : null;
}

/** What the store page asks of the client. */
export type HomeClient = CardClient &
  CatalogReader &
  CatalogCacheReads & {
    frontPage(playerId: string | null): Promise<unknown>;
    /** The idea lists, for the ideas rail. */
    ideas?: (query: Record<string, unknown>) => Promise<unknown>;
  } & Partial<MarksClient>;

export const refreshAfter = 300_000;

function isFrontPage(value: unknown): value is FrontPage {
  return typeof value === "object" && value !== null && Array.isArray((value as { rows?: unknown }).rows);
}

function asPage(value: unknown): GamePage {
  return gamePage(value && typeof value === "object" ? (value as { items: unknown[] }) : { items: [] });
}

function failureText(failure: unknown): string {
  return failure instanceof Error && failure.message ? failure.message : catalogFailure;
}

/** The loaded pages; `first` counts the first page's games, null until it came. */
interface ShownCatalog {
  items: Game[];
  nextCursor: string | null;
  first: number | null;
}

const noCatalog: ShownCatalog = { items: [], nextCursor: null, first: null };

function shownCatalog(cached: unknown): ShownCatalog {
  if (cached === undefined) return noCatalog;
  const page = asPage(cached);
  const items = withoutInDevelopment(page.items);
  return { items, nextCursor: page.nextCursor ?? null, first: items.length };
}

/** How long the modules below the hero wait for its art at most. */
export const belowHeroWait = 300;

/**
 * Whether the modules below the hero may render: at once without a hero,
 * else once the hero's first art is drawn (the frame after it loads) or has
 * failed, and at the latest belowHeroWait after the home is ready. Drawn
 * together, the whole page's render held the hero's art behind it. Once
 * shown they stay.
 */
function useBelowHero(client: ArtworkSource, ready: boolean, heroArt: string | null): boolean {
  const [shown, setShown] = useState(false);
  useEffect(() => {
    if (!ready || shown) return;
    if (heroArt === null) {
      setShown(true);
      return;
    }
    let live = true;
    let frame = 0;
    const show = () => live && setShown(true);
    const latest = setTimeout(show, belowHeroWait);
    loadArtwork(client, heroArt).then(
      // Its frame first: the rest renders in the task after it.
      () => {
        if (live) frame = requestAnimationFrame(() => setTimeout(show, 0));
      },
      show,
    );
    return () => {
      live = false;
      clearTimeout(latest);
      cancelAnimationFrame(frame);
    };
  }, [client, ready, heroArt, shown]);
  return shown;
}

/** The catalogue with the crossover mods after its first page, once that page came. */
function withMods(catalog: ShownCatalog, mods: Game[]): Game[] {
  if (catalog.first === null || mods.length === 0) return catalog.items;
  const ids = new Set(catalog.items.map((game) => game.id));
  const added = mods.filter((mod) => !ids.has(mod.id));
  return [...catalog.items.slice(0, catalog.first), ...added, ...catalog.items.slice(catalog.first)];
}

/** Merges a later page after the loaded games; a repeated id keeps its place and takes the new record. */
function mergePages(items: Game[], more: Game[]): Game[] {
  const index = new Map(items.map((game, i) => [game.id, i]));
  const merged = [...items];
  for (const game of more) {
    const at = index.get(game.id);
    if (at === undefined) {
      index.set(game.id, merged.length);
      merged.push(game);
    } else {
      merged[at] = game;
    }
  }
  return merged;
}

/** Calls back when the player returns to the window after the interval. */
function useRefreshOnReturn(callback: () => void, enabled: boolean, interval = refreshAfter): void {
  const latest = useRef(callback);
  latest.current = callback;
  useEffect(() => {
    if (!enabled) return;
    let armed = Date.now();
    const returned = () => {
      if (document.visibilityState !== "visible" || Date.now() - armed < interval) return;
      armed = Date.now();
      latest.current();
    };
    window.addEventListener("focus", returned);
    document.addEventListener("visibilitychange", returned);
    return () => {
      window.removeEventListener("focus", returned);
      document.removeEventListener("visibilitychange", returned);
    };
  }, [enabled, interval]);
}

interface FrontState {
  page: FrontPage | null;
  failed: boolean;
  key: string;
}

export interface HomeDiscoverProps {
  client: HomeClient;
  snapshot: Snapshot;
  player: string | null;
  view?: "home" | "games";
  tag?: string;
  platform?: string;
  filter?: string;
  query?: string;
  /** The route's game; with onSelect the selection is the route's. */
  selected?: string | null;
  onSelect?: (id: string | null) => void;
  onBrowse?: (filter: BrowseFilter) => void;
  onOpenLibrary?: () => void;
  onJam?: (slug: string) => void;
  onQueue?: () => void;
  /**
   * Sign-in for the hero's save button and its mod's "Play"; without it (or
   * without `gamePage`) the hero offers no save.
   */
  onSignIn?: SignInPrompt;
  /** The game's store page, shown in place of the lists while a game is selected. */
  gamePage?: (id: string, onTag: (tag: string) => void) => ComponentChildren;
  /**
   * Opens a crossover mod's page by its slug; with it the catalogue lists the
   * mods, the home shows the "Mods" rail and a mod hero offers "Play".
   */
  onMod?: (slug: string) => void;
  /** Opens all mods. */
  onMods?: () => void;
  /** Opens an idea; with it and onPostIdea the home shows the ideas rail. */
  onIdea?: (id: string) => void;
  onPostIdea?: () => void;
}

export function HomeDiscover({
  client,
  snapshot,
  player,
  view = "games",
  tag = "",
  platform = "",
  filter = "",
  query = "",
  selected,
  onSelect,
  onBrowse,
  onOpenLibrary,
  onJam,
  onQueue,
  onSignIn,
  gamePage: renderGame,
  onMod,
  onMods,
  onIdea,
  onPostIdea,
}: HomeDiscoverProps) {
  const connected = snapshot.connection === "connected";
  const connecting = snapshot.connection === "connecting";
  const tracker = useStoreEvents();
  const [catalog, setCatalog] = useState<ShownCatalog>(() => shownCatalog(client.peekCatalog(null)));
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [filters, setFilters] = useState<IndexFilters>({ query, sort: "new", platform, price: filter, tag });
  const [inDevelopment, setInDevelopment] = useState<Game[]>([]);
  const frontKey = `${snapshot.connection}|${player ?? ""}|${view}`;
  const [front, setFront] = useState<FrontState>(() => {
    const cached = view === "home" ? client.peekFrontPage(player) : undefined;
    return { page: isFrontPage(cached) ? cached : null, failed: false, key: frontKey };
  });
  const [shelves, setShelves] = useState(() => ({
    deals: shownCatalog(client.peekCatalog(null, "discounted")).items,
    underTen: shownCatalog(client.peekCatalog(null, "under_ten")).items,
  }));
  const [refresh, setRefresh] = useState(0);
  const [modToPlay, setModToPlay] = useState<ModDialogState>(null);
  // Quillrock's installer is reached through Vantor: without it the dialog
  // would only cover the page's Reconnect.
  useResetEffect(() => {
    if (!connected && modToPlay?.mod.slug === "quillrock") setModToPlay(null);
  }, [connected]);
  // The mods join the catalogue after its first page: their code waits until that page is in.
  const modsWanted = useRef(false);
  if (catalog.first !== null) modsWanted.current = true;
  const mods = useModsCatalogue(onMod !== undefined && modsWanted.current);
  const requestSignIn = useSignInRequest();
  const modItems = useMemo(() => mods?.allModItems() ?? [], [mods]);
  const [ownSelection, setOwnSelection] = useState<string | null>(null);
  const controlled = onSelect !== undefined;
  const selection = controlled ? (selected ?? null) : ownSelection;

  const generation = useRef(0);
  const inFlight = useRef(false);
  const cursors = useRef(new Set<string>());
  const inDevelopmentRead = useRef(false);

  const select = useCallback(
    (id: string | null) => {
      // A crossover mod opens its own page.
      if (id !== null && id.startsWith("mod:") && onMod) onMod(id.slice(4));
      else if (controlled) onSelect(id);
      else setOwnSelection(id);
    },
    [controlled, onSelect, onMod],
  );

  useEffect(() => {
    window.scrollTo?.({ top: 0 });
  }, [selection]);

  const loadCatalogPage = useCallback(
    async (cursor: string | null) => {
      if (inFlight.current) return;
      inFlight.current = true;
      const mine = ++generation.current;
      setLoading(true);
      setError(null);
      if (cursor === null) {
        setCatalog(noCatalog);
        if (!controlled) setOwnSelection(null);
        cursors.current = new Set();
      }
      try {
        const answer = asPage(await client.catalog(cursor));
        if (generation.current !== mine) return;
        const items = withoutInDevelopment(answer.items);
        prefetchGameArt(client, items);
        if (cursor !== null) cursors.current.add(cursor);
        const next = answer.nextCursor ?? null;
        if (next !== null && cursors.current.has(next)) throw new Error(repeatedCursorFailure);
        setCatalog((old) =>
          cursor === null
            ? { items, nextCursor: next, first: items.length }
            : { items: mergePages(old.items, items), nextCursor: next, first: old.first },
        );
      } catch (failure) {
        if (generation.current === mine) setError(failureText(failure));
      } finally {
        if (generation.current === mine) {
          inFlight.current = false;
          setLoading(false);
        }
      }
    },
    [client, controlled],
  );

  const listed = useMemo(() => withMods(catalog, modItems), [catalog, modItems]);

  // Start and reconnection: a cached first page shows at once and refreshes quietly.
  useResetEffect(() => {
    if (!connected) {
      setCatalog(noCatalog);
      if (!controlled) setOwnSelection(null);
      setLoading(connecting);
      return;
    }
    const cached = client.peekCatalog(null);
    if (cached !== undefined) {
      setCatalog(shownCatalog(cached));
      const mine = generation.current;
      client.catalog(null).then(
        (fresh) => {
          if (fresh === cached || generation.current !== mine || inFlight.current) return;
          const page = shownCatalog(fresh);
          prefetchGameArt(client, page.items);
          setCatalog(page);
        },
        () => {},
      );
    } else {
      void loadCatalogPage(null);
    }
    return () => {
      generation.current += 1;
      inFlight.current = false;
    };
  }, [client, connected]);

  // Coming back after a while: fresh records for the shown games, and a fresh front page.
  useRefreshOnReturn(() => {
    setRefresh((count) => count + 1);
    if (inFlight.current) return;
    const mine = generation.current;
    client.catalog(null).then(
      (fresh) => {
        if (generation.current !== mine) return;
        const byId = new Map(asPage(fresh).items.map((game) => [game.id, game]));
        setCatalog((old) => ({ ...old, items: old.items.map((game) => byId.get(game.id) ?? game) }));
      },
      () => {},
    );
  }, connected);

  // A search covers the whole catalogue, and the games in development.
  const searching = filters.query.trim() !== "";
  useEffect(() => {
    if (searching && connected && !loading && error === null && catalog.nextCursor) {
      void loadCatalogPage(catalog.nextCursor);
    }
  }, [searching, connected, loading, error, catalog.nextCursor, loadCatalogPage]);
  useEffect(() => {
    if (!searching || !connected || inDevelopmentRead.current) return;
    inDevelopmentRead.current = true;
    fetchAllCatalogPages(client, "in_development").then(
      (games) => setInDevelopment(inDevelopmentNewestFirst(games)),
      () => {},
    );
  }, [searching, connected, client]);

  // The front page of the player, on the home view only. A layout effect:
  // asked in the turn of the render that shows the connection, not after
  // its paint, since the hero waits for it.
  useLayoutEffect(() => {
    setFront((old) => (old.key === frontKey ? old : { page: null, failed: false, key: frontKey }));
    if (view !== "home" || !connected) return;
    let live = true;
    client.frontPage(player).then(
      (answer) => {
        if (!live) return;
        if (!isFrontPage(answer)) {
          setFront((old) => (old.key === frontKey && old.page ? old : { page: null, failed: true, key: frontKey }));
          return;
        }
        prefetchGameArt(
          client,
          answer.rows.flatMap((row) => row.items),
        );
        setFront((old) =>
          old.key === frontKey && old.page === answer ? old : { page: answer, failed: false, key: frontKey },
        );
      },
      () => {
        if (!live) return;
        setFront((old) => (old.key === frontKey && old.page ? old : { page: null, failed: true, key: frontKey }));
      },
    );
    return () => {
      live = false;
    };
  }, [client, frontKey, view, connected, refresh]);

  // The two price shelves, on the home view only.
  useEffect(() => {
    if (view !== "home" || !connected) return;
    let live = true;
    const read = (shelf: string, key: "deals" | "underTen") =>
      client.catalog(null, shelf).then(
        (answer) => {
          if (!live) return;
          const items = withoutInDevelopment(asPage(answer).items);
          prefetchGameArt(client, items);
          setShelves((old) => ({ ...old, [key]: items }));
        },
        () => {},
      );
    void read("discounted", "deals");
    void read("under_ten", "underTen");
    return () => {
      live = false;
    };
  }, [client, view, connected]);

  const openFrom = useCallback(
    (id: string, origin: Origin) => {
      tracker.open(id, origin);
      select(id);
    },
    [tracker, select],
  );

  const changeFilters = (change: Partial<IndexFilters>) => {
    if (change.query !== undefined && change.query.trim() === "") inDevelopmentRead.current = false;
    setFilters((old) => ({ ...old, ...change }));
  };

  const shownFront = front.key === frontKey ? front : { page: null, failed: false, key: frontKey };
  const unusable =
    shownFront.failed || (shownFront.page !== null && shownFront.page.rows.every((row) => row.items.length === 0));
  const computer = client.capabilities.platform;
  const home = useMemo(
    () =>
      buildHomeModel({
        page: unusable ? null : shownFront.page,
        catalog: unusable ? playableFirst(listed, computer) : listed,
        deals: shelves.deals,
        underTen: shelves.underTen,
        platform: computer,
      }),
    [unusable, shownFront.page, listed, shelves, computer],
  );
  const impressions = useFrontPageImpressions(tracker, unusable ? null : shownFront.page, player);
  const rowKinds = useMemo(
    () => new Map((shownFront.page?.rows ?? []).map((row) => [row.key, row.kind])),
    [shownFront.page],
  );
  const recent = useRecentGames();
  const ready = connected && (shownFront.page !== null || unusable);
  const homeReady = view === "home" && selection === null && ready;
  const firstHero = homeReady ? home.heroes[0] : undefined;
  const belowHero = useBelowHero(client, homeReady, firstHero ? artForSlot(firstHero.game, "hero").path : null);

  if (selection !== null) {
    const onTag = (chosen: string) => {
      if (view === "games") {
        changeFilters({ tag: chosen });
        select(null);
      } else {
        onBrowse?.({ tag: chosen });
      }
    };
    if (renderGame) return <>{renderGame(selection, onTag)}</>;
    const game = [...listed, ...inDevelopment].find((entry) => entry.id === selection);
    return (
      <section class="page" data-page={view === "home" ? "home" : "discover"}>
        <StateFrame title={game?.title ?? "Game"} body={game?.description || game?.subtitle || ""}>
          <Button onClick={() => select(null)}>Back to games</Button>
        </StateFrame>
      </section>
    );
  }

  if (view === "games") {
    const searched = searching
      ? [...listed, ...inDevelopment.filter((game) => !listed.some((shown) => shown.id === game.id))]
      : listed;
    return (
      <AllGames
        client={client}
        connected={connected}
        catalog={listed}
        searched={searched}
        hasMore={Boolean(catalog.nextCursor)}
        loading={loading}
        error={error}
        filters={filters}
        onFilters={changeFilters}
        onOpen={openFrom}
        onRetry={() => void loadCatalogPage(catalog.nextCursor ?? null)}
        onMore={() => void loadCatalogPage(catalog.nextCursor ?? null)}
      />
    );
  }

  const wireFor = (slots: HomeSlot[], list: string): Wire => {
    const ids = slots.map((slot) => slot.game.id);
    const origin = shelfOrigin("browse", list, ids);
    const rowOf = (id: string) => slots.find((slot) => slot.game.id === id)?.slot.row;
    return {
      onSelect: (id) => {
        const row = rowOf(id);
        if (row !== undefined) {
          impressions.opened(row, id);
          select(id);
        } else {
          openFrom(id, origin(id));
        }
      },
      seen: (id) => {
        const row = rowOf(id);
        return row !== undefined && rowKinds.get(row) !== "continue_playing" ? impressions.seen(row, id) : undefined;
      },
    };
  };

  const library = onOpenLibrary && (
    <button type="button" class="text-link" onClick={onOpenLibrary}>
      Library
    </button>
  );
  const browse = (change: BrowseFilter) => onBrowse?.(change);
  const newWire = wireFor(home.all, "shelf:games");
  const gameLists =
    home.tabs.length > 0 ? (
      <ListTabs
        tabs={home.tabs}
        client={client}
        wireFor={(tab) => wireFor(tab.games, `shelf:${tab.id}`)}
        onBrowse={onBrowse}
      />
    ) : home.all.length > 0 ? (
      <section class="home-module" aria-labelledby="new-title">
        <div class="module-head">
          <h2 id="new-title">New on Vantor</h2>
          {onBrowse && (
            <button type="button" class="text-link" onClick={() => browse({})}>
              See all
            </button>
          )}
        </div>
        <div class="catalog-grid">
          {home.all.map(({ game }) => (
            <CatalogCard
              key={game.id}
              game={game}
              client={client}
              onSelect={newWire.onSelect}
              register={newWire.seen(game.id)}
            />
          ))}
        </div>
      </section>
    ) : null;

  // The first state that applies: an empty home says so even when the front
  // page failed, so a catalogue of games without art never leaves it blank.
  let stateLine: ComponentChildren = null;
  if (connected && ready) {
    if (!loading && error === null && home.all.length === 0 && home.continuePlaying.length === 0) {
      stateLine = (
        <StateFrame
          title="The next good find is on its way."
          body="Check back for new games from the Vantor community."
        >
          <Button onClick={() => browse({})}>Browse the catalog</Button>
        </StateFrame>
      );
    } else if (unusable && listed.length === 0) {
      if (loading) {
        stateLine = (
          <>
            <p class="visually-hidden" role="status">
              Loading Vantor’s games.
            </p>
            <SkeletonGrid />
          </>
        );
      } else if (error === null) {
        stateLine = <StateFrame title="No games yet" body="New games appear here as soon as they’re published." />;
      }
    }
  } else if (connected) {
    stateLine = (
      <>
        <p class="visually-hidden" role="status">
          Loading Vantor’s games.
        </p>
        <SkeletonGrid />
      </>
    );
  } else if (connecting) {
    stateLine = <SkeletonGrid />;
  } else {
    stateLine = <DisconnectedFrame page="catalog" />;
  }

  const known = new Map([...shelves.deals, ...shelves.underTen, ...listed].map((game) => [game.id, game]));
  const recentSlots: HomeSlot[] = recent.flatMap((entry) => {
    const game = known.get(entry.gameId);
    return game ? [{ game, slot: {} }] : [];
  });

  // A hero's mod plays as on its own page: sign-in first, then its play or setup dialog.
  const modOf = (id: string) => (mods && onMod ? mods.findMod(mods.modSlugFromId(id)) : null);
  const playMod = (id: string) => {
    const mod = modOf(id);
    if (!mod) return;
    const open = () => setModToPlay({ mod, purpose: "play" });
    if (player !== null) open();
    else if (onSignIn) onSignIn({ title: `Sign in to play ${mod.title}`, continuation: open });
    else requestSignIn({ title: `Sign in to play ${mod.title}`, then: open });
  };

  return (
    <section class="page store-home" data-page="home">
      {modToPlay && <ModDialogView client={client} state={modToPlay} onClose={() => setModToPlay(null)} />}
      {ready && home.heroes.length > 0 && (
        <DiscoveryHero
          games={home.heroes}
          client={client}
          wire={wireFor(home.heroes, "shelf:games")}
          {...(onSignIn && client.gamePage
            ? { save: { client: client as MarksClient, snapshot, signIn: onSignIn } }
            : {})}
          mods={{ isMod: (id) => modOf(id) !== null, onPlay: playMod, dialogOpen: modToPlay !== null }}
        />
      )}
      {unusable && error !== null && (
        <StateFrame title="The games couldn’t load." body="Try browsing the catalog again in a moment." alert>
          <Button disabled={loading || !connected} onClick={() => void loadCatalogPage(catalog.nextCursor ?? null)}>
            Try again
          </Button>
        </StateFrame>
      )}
      {ready && home.continuePlaying.length > 0 && (
        <CardRail
          id="continue-title"
          title="Continue playing"
          action={library}
          slots={home.continuePlaying}
          client={client}
          wire={wireFor(home.continuePlaying, "shelf:continue")}
        />
      )}
      {stateLine}
      {ready && belowHero && (
        <>
          {!home.showcase && gameLists}
          {home.showcase && home.capsule.length > 0 && (
            <FeaturedCarousel
              games={home.capsule}
              badges={home.badges}
              client={client}
              wire={wireFor(home.capsule, "shelf:games")}
            />
          )}
          {onJam && <LiveJamBand onJam={onJam} />}
          {home.deals.length > 0 && (
            <CardRail
              id="deals-title"
              title="Discounts and events"
              columns={3}
              action={
                onBrowse && (
                  <button type="button" class="text-link" onClick={() => browse({ filter: "specials" })}>
                    See more
                  </button>
                )
              }
              slots={home.deals}
              client={client}
              wire={wireFor(home.deals, "shelf:discounted")}
            />
          )}
          {onQueue && home.all.length > 0 && <QueueInvite signedIn={player !== null} onOpen={onQueue} />}
          <TagBlocks
            blocks={home.tagBlocks}
            client={client}
            wireFor={(block) => wireFor(block.games, `row:${block.key}`)}
            onBrowse={onBrowse}
          />
          {home.showcase && gameLists}
          {home.shelves.map((shelf) => (
            <CardRail
              key={shelf.key}
              id={`category-${shelf.key}-title`}
              title={shelf.title}
              action={
                onBrowse && (
                  <button type="button" class="text-link" onClick={() => browse({ tag: shelf.tag })}>
                    See all
                  </button>
                )
              }
              slots={shelf.games}
              client={client}
              wire={wireFor(shelf.games, `category:${shelf.key}`)}
            />
          ))}
          {home.all.length > 0 && onMod && (
            <HomeModsRail client={client} onMod={onMod} onAll={() => (onMods ? onMods() : undefined)} />
          )}
          {home.all.length > 0 && (
            <BrowseSections
              home={home}
              client={client}
              wire={wireFor(home.underTen, "shelf:under_ten")}
              onBrowse={onBrowse}
            />
          )}
          {home.continuePlaying.length === 0 && recentSlots.length > 0 && (
            <CardRail
              id="recent-shelf-title"
              title="Jump back in"
              action={library}
              slots={recentSlots}
              client={client}
              wire={wireFor(recentSlots, "shelf:recent")}
            />
          )}
          {home.all.length > 0 && onIdea && onPostIdea && client.ideas && (
            <HomeIdeasRail
              client={client as HomeClient & { ideas: NonNullable<HomeClient["ideas"]> }}
              connection={snapshot.connection}
              onOpen={onIdea}
              onPost={onPostIdea}
            />
          )}
        </>
      )}
    </section>
  );
}
