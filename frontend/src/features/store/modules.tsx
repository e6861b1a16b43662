// The modules of the store home: the discovery hero, the featured
// carousel, the paged shelf rail, the list tabs, the pair of tag blocks and
// the browse sections.

import type { ComponentChildren, JSX } from "preact";
import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";
import type { Snapshot } from "../../client/snapshot";
import { Halftone, type HalftoneName } from "../../ui/primitives";
import { HeroSaveButton, type SignInPrompt } from "../game-page/marks-view";
import type { MarksClient } from "../game-page/marks";
import { ArtImage, CatalogArt } from "./art";
import { CatalogCard, ChevronIcon, PriceTag, TagChips, type CardClient } from "./cards";
import { isMod, type Game } from "./catalog";
import type { BrowseFilter, HomeModel, HomeSlot, TagBlock, ListTab } from "./home-model";
import type { Register } from "./store-events";

/** How a module's slots open and register for impressions. */
export interface Wire {
  onSelect(id: string): void;
  seen(id: string): Register | undefined;
}

// ---- Carousel arithmetic ---------------------------------------------------

/** The circular offset of game o from the current index a; beyond ±1 is not drawn. */
export function capsuleOffset(o: number, a: number, count: number): number {
  const r = (((o - a) % count) + count) % count;
  return r > count / 2 ? r - count : r;
}

export interface WheelGesture {
  sum: number;
  locked: boolean;
  last: number;
}

export const wheelStepDistance = 40;
export const wheelPause = 250;
export const idleGesture: WheelGesture = { sum: 0, locked: false, last: -Infinity };

/**
 * One wheel event of a horizontal gesture: the deltas add up until they
 * reach 40, which moves once and locks the gesture until a pause of more
 * than 250 ms. `handled` is false for wheels that are the page's.
 */
export function wheelStep(
  gesture: WheelGesture,
  event: { deltaX: number; deltaY: number; shiftKey: boolean },
  now: number,
  count: number,
): { gesture: WheelGesture; move: -1 | 0 | 1; handled: boolean } {
  const horizontal = event.shiftKey ? event.deltaY : event.deltaX;
  const vertical = event.shiftKey ? event.deltaX : event.deltaY;
  if (count < 2 || Math.abs(horizontal) <= Math.abs(vertical)) return { gesture, move: 0, handled: false };
  const fresh = now - gesture.last > wheelPause ? { ...idleGesture } : { ...gesture };
  fresh.last = now;
  if (fresh.locked) return { gesture: fresh, move: 0, handled: true };
  fresh.sum += horizontal;
  if (Math.abs(fresh.sum) >= wheelStepDistance) {
    const move = fresh.sum > 0 ? 1 : -1;
    return { gesture: { ...fresh, locked: true }, move, handled: true };
  }
  return { gesture: fresh, move: 0, handled: true };
}

// ---- Discovery hero --------------------------------------------------------

function prefersReducedMotion(): boolean {
  return typeof window !== "undefined" && window.matchMedia?.("(prefers-reduced-motion: reduce)").matches === true;
}

/** The current bar's fill: a 7 s animation whose end moves the hero on. */
function HeroFill({ reduced, paused, onEnd }: { reduced: boolean; paused: boolean; onEnd: () => void }) {
  const fill = useRef<HTMLSpanElement>(null);
  const ended = useRef(onEnd);
  ended.current = onEnd;
  useEffect(() => {
    const element = fill.current;
    if (!element || reduced) return;
    const done = () => ended.current();
    element.addEventListener("animationend", done);
    return () => element.removeEventListener("animationend", done);
  }, [reduced]);
  return (
    <span
      ref={fill}
      class={reduced ? "hero-fill hero-fill-full" : "hero-fill"}
      style={{ animationPlayState: paused ? "paused" : "running" }}
    />
  );
}

/** What the hero's save button needs: the game-page client, the snapshot and sign-in. */
export interface HeroSave {
  client: MarksClient;
  snapshot: Snapshot;
  signIn: SignInPrompt;
}

/** The hero's crossover mods: which ids are mods, how one plays, and whether its dialog is open. */
export interface HeroMods {
  isMod(id: string): boolean;
  onPlay(id: string): void;
  dialogOpen: boolean;
}

export function DiscoveryHero({
  games,
  client,
  wire,
  save,
  mods,
}: {
  games: HomeSlot[];
  client: CardClient;
  wire: Wire;
  save?: HeroSave;
  mods?: HeroMods;
}) {
  const shown = games.slice(0, 5);
  const [index, setIndex] = useState(0);
  const [paused, setPaused] = useState(false);
  const reduced = prefersReducedMotion();
  if (shown.length === 0) return null;
  const current = Math.min(index, shown.length - 1);
  const game = shown[current]!.game;
  const mod = mods?.isMod(game.id) === true;
  // The mod's dialog holds the hero where it is until it closes.
  const held = mods?.dialogOpen === true;
  const advance = () => setIndex((current + 1) % shown.length);
  return (
    <section
      class="discovery-hero"
      aria-label="Explore Vantor games"
      ref={wire.seen(game.id)}
      onMouseEnter={() => setPaused(true)}
      onMouseLeave={() => setPaused(false)}
      onFocusIn={() => setPaused(true)}
      onFocusOut={(event) => {
        if (!event.currentTarget.contains(event.relatedTarget as Node | null)) setPaused(false);
      }}
    >
      <CatalogArt game={game} client={client} hero slot="hero" />
      <div class="hero-shade" />
      <div class="hero-copy">
        <p class="hero-eyebrow">{mod ? "Mod" : "Featured"}</p>
        <h2 class="hero-title">{game.title}</h2>
        {game.subtitle && <p class="hero-description">{game.subtitle}</p>}
        <div class="hero-actions">
          <PriceTag game={game} onArt />
          {mod ? (
            <>
              <button type="button" class="button primary" onClick={() => mods!.onPlay(game.id)}>
                Play
              </button>
              <button type="button" class="button secondary" onClick={() => wire.onSelect(game.id)}>
                Details
              </button>
            </>
          ) : (
            <button
              type="button"
              class="button primary"
              aria-label={`Explore ${game.title}`}
              onClick={() => wire.onSelect(game.id)}
            >
              View game
            </button>
          )}
          {save && !isMod(game) && (
            <HeroSaveButton
              client={save.client}
              gameId={game.id}
              title={game.title}
              snapshot={save.snapshot}
              signIn={save.signIn}
            />
          )}
        </div>
      </div>
      {shown.length > 1 && (
        <div class="hero-pagination" role="group" aria-label="Choose a game">
          {shown.map((slot, i) => (
            <button
              key={slot.game.id}
              type="button"
              class={i === current ? "hero-bar hero-bar-on" : i < current ? "hero-bar hero-bar-done" : "hero-bar"}
              aria-label={`Show ${slot.game.title}`}
              aria-pressed={i === current}
              onClick={() => {
                if (!held) setIndex(i);
              }}
            >
              {i === current && (
                <HeroFill
                  key={`${current}-${slot.game.id}`}
                  reduced={reduced}
                  paused={paused || held}
                  onEnd={advance}
                />
              )}
            </button>
          ))}
        </div>
      )}
    </section>
  );
}

// ---- Featured carousel -----------------------------------------------------

export function FeaturedCarousel({
  games,
  badges,
  client,
  wire,
}: {
  games: HomeSlot[];
  badges: Map<string, string>;
  client: CardClient;
  wire: Wire;
}) {
  const count = games.length;
  const [active, setActive] = useState(0);
  const [shot, setShot] = useState<string | null>(null);
  const gesture = useRef<WheelGesture>(idleGesture);
  const stage = useRef<HTMLDivElement>(null);
  const current = count === 0 ? 0 : Math.min(active, count - 1);
  const go = (i: number) => {
    setActive(((i % count) + count) % count);
    setShot(null);
  };
  const goRef = useRef(go);
  goRef.current = go;
  const state = useRef({ current, count });
  state.current = { current, count };

  useEffect(() => {
    const element = stage.current;
    if (!element) return;
    const onWheel = (event: WheelEvent) => {
      const step = wheelStep(gesture.current, event, performance.now(), state.current.count);
      gesture.current = step.gesture;
      if (!step.handled) return;
      event.preventDefault();
      if (step.move !== 0) goRef.current(state.current.current + step.move);
    };
    element.addEventListener("wheel", onWheel, { passive: false });
    return () => element.removeEventListener("wheel", onWheel);
  }, []);

  if (count === 0) return null;
  return (
    <section class="home-module featured-carousel" aria-labelledby="featured-title">
      <h2 id="featured-title">Featured and recommended</h2>
      <div
        ref={stage}
        class="capsule-stage"
        aria-roledescription="carousel"
        tabIndex={-1}
        onKeyDown={(event) => {
          if (event.key === "ArrowRight") go(current + 1);
          else if (event.key === "ArrowLeft") go(current - 1);
        }}
      >
        {games.map((slot, o) => {
          const offset = capsuleOffset(o, current, count);
          if (Math.abs(offset) > 1) return null;
          const on = offset === 0;
          const game = slot.game;
          const shots = game.screenshots ?? [];
          return (
            <div
              key={game.id}
              class={on ? "capsule capsule-on" : "capsule"}
              style={{ "--at": offset } as JSX.CSSProperties}
              aria-hidden={on ? undefined : "true"}
              onClick={on ? undefined : () => go(o)}
            >
              <button
                type="button"
                class="featured-capsule"
                aria-label={`Featured: ${game.title}`}
                tabIndex={on ? 0 : -1}
                ref={on ? wire.seen(game.id) : undefined}
                onClick={(event) => {
                  if (!on) return;
                  event.stopPropagation();
                  wire.onSelect(game.id);
                }}
              >
                <div class="featured-art">
                  <CatalogArt game={game} client={client} hero slot="hero" />
                  {on && shot && <ArtImage className="featured-shot" path={shot} client={client} alt="" />}
                </div>
                <div class="featured-panel">
                  <h3>{game.title}</h3>
                  <TagChips tags={game.tags} />
                  {shots.length > 1 ? (
                    <div class="featured-thumbs" onPointerLeave={() => on && setShot(null)}>
                      {shots.slice(1, 5).map((path) => (
                        <span key={path} class="featured-thumb" onPointerEnter={() => on && setShot(path)}>
                          <ArtImage path={path} client={client} alt="" />
                        </span>
                      ))}
                    </div>
                  ) : (
                    <p class="featured-text">{game.description || game.subtitle}</p>
                  )}
                  <div class="featured-foot">
                    {badges.get(game.id) ? (
                      <span class="featured-flag">{badges.get(game.id)}</span>
                    ) : (
                      <span class="featured-spacer" />
                    )}
                    <PriceTag game={game} />
                  </div>
                </div>
              </button>
            </div>
          );
        })}
      </div>
      {count > 1 && (
        <div class="carousel-controls">
          <button
            type="button"
            class="icon-button"
            aria-label="Previous featured game"
            data-repeats
            onClick={() => go(current - 1)}
          >
            <ChevronIcon flip />
          </button>
          <div class="carousel-dots" role="tablist" aria-label="Choose a featured game">
            {games.map((slot, i) => (
              <button
                key={slot.game.id}
                type="button"
                role="tab"
                class="carousel-dot"
                aria-label={slot.game.title}
                aria-selected={i === current}
                onClick={() => go(i)}
              />
            ))}
          </div>
          <button
            type="button"
            class="icon-button"
            aria-label="Next featured game"
            data-repeats
            onClick={() => go(current + 1)}
          >
            <ChevronIcon />
          </button>
        </div>
      )}
    </section>
  );
}

// ---- Shelf rail ------------------------------------------------------------

/** Page count and active page of a scrolled track. */
export function railPages(scrollWidth: number, clientWidth: number, scrollLeft: number): [number, number] {
  if (clientWidth <= 0) return [0, 0];
  const count = Math.max(1, Math.round(scrollWidth / clientWidth));
  return [count, Math.min(Math.round(scrollLeft / clientWidth), count - 1)];
}

export function ShelfRail({
  id,
  title,
  action,
  columns = 4,
  children,
}: {
  id: string;
  title: string;
  action?: ComponentChildren;
  columns?: number;
  children: ComponentChildren;
}) {
  const track = useRef<HTMLDivElement>(null);
  const [[count, active], setPages] = useState<[number, number]>([0, 0]);
  useLayoutEffect(() => {
    const element = track.current;
    if (!element) return;
    const measure = () => setPages(railPages(element.scrollWidth, element.clientWidth, element.scrollLeft));
    measure();
    element.addEventListener("scroll", measure, { passive: true });
    const observer = typeof ResizeObserver !== "undefined" ? new ResizeObserver(measure) : null;
    observer?.observe(element);
    return () => {
      element.removeEventListener("scroll", measure);
      observer?.disconnect();
    };
  }, []);
  const go = (i: number) => {
    const element = track.current;
    if (!element || count === 0) return;
    element.scrollTo?.({ left: (((i % count) + count) % count) * element.clientWidth, behavior: "smooth" });
  };
  // A card that takes the keyboard's focus out of view is brought in at its
  // own snap position before the engine's reveal: scrolled to its end, the
  // rail is sometimes left there by the engine, with focus on a card out of
  // sight. A click's focus moves nothing, or the click would miss.
  const reveal = (event: FocusEvent) => {
    const element = track.current;
    const target = event.target;
    if (!element || !(target instanceof Element) || !target.matches(":focus-visible")) return;
    const card = [...element.children].find((child) => child.contains(target));
    if (!card) return;
    const view = element.getBoundingClientRect();
    const box = card.getBoundingClientRect();
    const inset = parseFloat(getComputedStyle(element).scrollPaddingLeft) || 0;
    if (box.left >= view.left + inset - 0.5 && box.right <= view.right - inset + 0.5) return;
    element.scrollTo?.({ left: element.scrollLeft + box.left - view.left - inset, behavior: "instant" });
  };
  return (
    <section class="home-module shelf-rail" aria-labelledby={id}>
      <div class="module-head">
        <h2 id={id}>{title}</h2>
        {action}
        {count > 1 && (
          <div class="rail-arrows">
            <button
              type="button"
              class="icon-button"
              aria-label={`Previous ${title}`}
              data-repeats
              onClick={() => go(active - 1)}
            >
              <ChevronIcon flip />
            </button>
            <button
              type="button"
              class="icon-button"
              aria-label={`Next ${title}`}
              data-repeats
              onClick={() => go(active + 1)}
            >
              <ChevronIcon />
            </button>
          </div>
        )}
      </div>
      <div ref={track} class="carousel-track" style={{ "--columns": columns } as JSX.CSSProperties} onFocusIn={reveal}>
        {children}
      </div>
      {count > 1 && (
        <div class="carousel-dots carousel-dots-row">
          {Array.from({ length: count }, (_, i) => (
            <button
              key={i}
              type="button"
              class="carousel-dot"
              aria-label={`${title}, page ${i + 1} of ${count}`}
              aria-current={i === active ? "true" : undefined}
              onClick={() => go(i)}
            />
          ))}
        </div>
      )}
    </section>
  );
}

/** A rail of catalogue cards. */
export function CardRail({
  id,
  title,
  action,
  columns,
  slots,
  client,
  wire,
}: {
  id: string;
  title: string;
  action?: ComponentChildren;
  columns?: number;
  slots: HomeSlot[];
  client: CardClient;
  wire: Wire;
}) {
  return (
    <ShelfRail id={id} title={title} action={action} columns={columns}>
      {slots.map(({ game }) => (
        <CatalogCard key={game.id} game={game} client={client} onSelect={wire.onSelect} register={wire.seen(game.id)} />
      ))}
    </ShelfRail>
  );
}

// ---- List tabs -------------------------------------------------------------

export function releaseFact(game: Game): string | null {
  if (!game.releaseDate && !game.publishedAt) return null;
  const text = game.releaseDate ?? game.publishedAt ?? "";
  const time = Date.parse(text);
  if (!Number.isFinite(time)) return `Released ${text}`;
  return `Released ${new Date(time).toLocaleDateString(undefined, { year: "numeric", month: "short", day: "numeric" })}`;
}

export function ListTabs({
  tabs,
  client,
  wireFor,
  onBrowse,
}: {
  tabs: ListTab[];
  client: CardClient;
  wireFor: (tab: ListTab) => Wire;
  onBrowse?: (filter: BrowseFilter) => void;
}) {
  const [selected, setSelected] = useState<string | null>(null);
  const [hovered, setHovered] = useState<string | null>(null);
  if (tabs.length === 0) return null;
  const tab = tabs.find((entry) => entry.id === selected) ?? tabs[0]!;
  const wire = wireFor(tab);
  const previewed = tab.games.find((slot) => slot.game.id === hovered)?.game ?? tab.games[0]?.game ?? null;
  return (
    <section class="home-module list-tabs" aria-labelledby="lists-title">
      <h2 id="lists-title" class="visually-hidden">
        Browse games
      </h2>
      <div class="games-segments" role="tablist" aria-label="Game lists">
        {tabs.map((entry) => (
          <button
            key={entry.id}
            type="button"
            role="tab"
            aria-selected={entry.id === tab.id}
            onClick={() => {
              setSelected(entry.id);
              setHovered(null);
            }}
          >
            {entry.label}
          </button>
        ))}
      </div>
      <div class="list-body">
        <div class="list-panel" role="tabpanel" aria-label={tab.label}>
          {tab.games.map(({ game }) => {
            const fact = releaseFact(game);
            return (
              <button
                key={game.id}
                type="button"
                class={game.id === previewed?.id ? "list-row list-row-on" : "list-row"}
                aria-label={`Open ${game.title}`}
                ref={wire.seen(game.id)}
                onPointerEnter={() => setHovered(game.id)}
                onFocus={() => setHovered(game.id)}
                onClick={() => wire.onSelect(game.id)}
              >
                <CatalogArt game={game} client={client} slot="any" />
                <span class="list-row-text">
                  <span class="list-row-title">{game.title}</span>
                  <TagChips tags={game.tags} />
                  {fact && <span class="list-row-fact">{fact}</span>}
                </span>
                <PriceTag game={game} />
              </button>
            );
          })}
          {tab.filter && onBrowse && (
            <button type="button" class="text-link" onClick={() => onBrowse(tab.filter!)}>
              See more: {tab.label}
            </button>
          )}
        </div>
        {previewed && (
          <div class="list-preview" aria-label={`${previewed.title} preview`}>
            <h3>{previewed.title}</h3>
            <TagChips tags={previewed.tags} limit={6} />
            <div class="list-preview-shots">
              {(previewed.screenshots ?? []).length > 0 ? (
                (previewed.screenshots ?? [])
                  .slice(0, 4)
                  .map((path) => <ArtImage key={path} path={path} client={client} alt="" />)
              ) : (
                <CatalogArt game={previewed} client={client} slot="any" />
              )}
            </div>
          </div>
        )}
      </div>
    </section>
  );
}

// ---- Tag blocks ------------------------------------------------------------

export function TagBlocks({
  blocks,
  client,
  wireFor,
  onBrowse,
}: {
  blocks: TagBlock[];
  client: CardClient;
  wireFor: (block: TagBlock) => Wire;
  onBrowse?: (filter: BrowseFilter) => void;
}) {
  if (blocks.length !== 2) return null;
  return (
    <div class="home-module tag-blocks">
      {blocks.map((block, i) => {
        const wire = wireFor(block);
        return (
          <section key={block.key} class="tag-block" aria-labelledby={`tag-block-${i}`}>
            <div class="module-head">
              <h2 id={`tag-block-${i}`}>{block.title}</h2>
              {onBrowse && (
                <button type="button" class="text-link" onClick={() => onBrowse({ tag: block.tag })}>
                  See more
                </button>
              )}
            </div>
            <div class="tag-block-grid">
              {block.games.map(({ game }) => (
                <CatalogCard
                  key={game.id}
                  game={game}
                  client={client}
                  wide
                  onSelect={wire.onSelect}
                  register={wire.seen(game.id)}
                />
              ))}
            </div>
          </section>
        );
      })}
    </div>
  );
}

// ---- Browse sections -------------------------------------------------------

export const PLATFORM_TILES: ReadonlyArray<{ id: string; label: string; picture: HalftoneName }> = [
  { id: "ios", label: "iPhone and iPad", picture: "iphone" },
  { id: "android", label: "Android", picture: "android" },
  { id: "macos", label: "Mac", picture: "mac" },
  { id: "windows", label: "Windows", picture: "windows" },
  { id: "web", label: "Browser", picture: "browser" },
  { id: "linux", label: "Linux", picture: "empty" },
];

export function gameCount(count: number): string {
  return count === 1 ? "1 game" : `${count} games`;
}

function CategoryArt({ client, path }: { client: CardClient; path: string }) {
  return <ArtImage path={path} client={client} alt="" />;
}

export function BrowseSections({
  home,
  client,
  wire,
  onBrowse,
}: {
  home: HomeModel;
  client: CardClient;
  wire: Wire;
  onBrowse?: (filter: BrowseFilter) => void;
}) {
  const platformCounts = PLATFORM_TILES.map((tile) => ({
    ...tile,
    count: home.listed.filter(({ game }) => (game.platforms ?? []).includes(tile.id)).length,
  })).filter((tile) => tile.count > 0);
  return (
    <>
      {home.categories.length > 0 && (
        <ShelfRail id="categories-title" title="Browse by category">
          {home.categories.map((tile) => (
            <button key={tile.tag} type="button" class="category-tile" onClick={() => onBrowse?.({ tag: tile.tag })}>
              <span class="category-art">
                {tile.art.map((path) => (
                  <CategoryArt key={path} client={client} path={path} />
                ))}
              </span>
              <span class="category-label">{tile.label}</span>
            </button>
          ))}
        </ShelfRail>
      )}
      {home.underTen.length > 0 && (
        <CardRail
          id="under-ten-title"
          title="Under $10"
          action={
            onBrowse && (
              <span class="module-links">
                <button type="button" class="text-link" onClick={() => onBrowse({ filter: "under-10" })}>
                  Under $10
                </button>
                <button type="button" class="text-link" onClick={() => onBrowse({ filter: "under-5" })}>
                  Under $5
                </button>
              </span>
            )
          }
          slots={home.underTen}
          client={client}
          wire={wire}
        />
      )}
      {platformCounts.length > 0 && (
        <section class="home-module platform-tiles" aria-labelledby="platforms-title">
          <h2 id="platforms-title">Browse by platform</h2>
          <div class="platform-grid">
            {platformCounts.map((tile) => (
              <button
                key={tile.id}
                type="button"
                class="platform-tile"
                onClick={() => onBrowse?.({ platform: tile.id })}
              >
                <Halftone name={tile.picture} />
                <span class="platform-label">{tile.label}</span>
                <span class="platform-count">{gameCount(tile.count)}</span>
              </button>
            ))}
          </div>
        </section>
      )}
    </>
  );
}
