// The "All games" index: search, sort, tag, platform and price filters over
// the loaded catalogue, and paging.

import { Button, SkeletonGrid, StateFrame } from "../../ui/primitives";
import { DisconnectedFrame } from "../../ui/disconnected";
import { CatalogCard, type CardClient } from "./cards";
import { PLATFORM_CHOICES, PRICE_FILTERS, byTitle, newestFirst, tagLabel, type Game } from "./catalog";
import { gameCount } from "./modules";
import { storeEventOrigin, type Origin } from "./store-events";

export const catalogFailure = "Could not load Vantor's games. Try again.";
export const repeatedCursorFailure = "The catalog could not load the next page. Refresh to try again.";

export type SortOrder = "new" | "name";

export interface IndexFilters {
  query: string;
  sort: SortOrder;
  platform: string;
  price: string;
  tag: string;
}

/** The games that pass every filter, in the chosen order. */
export function matchingGames(games: Game[], filters: IndexFilters): Game[] {
  const query = filters.query.trim().toLowerCase();
  const price = PRICE_FILTERS.find((entry) => entry.id === filters.price);
  const matches = games.filter((game) => {
    if (query !== "") {
      const text = [game.title, game.subtitle ?? "", ...(game.tags ?? [])].join(" ").toLowerCase();
      if (!text.includes(query)) return false;
    }
    if (filters.platform && !(game.platforms ?? []).includes(filters.platform)) return false;
    if (filters.tag && !(game.tags ?? []).includes(filters.tag)) return false;
    return !price || price.test(game);
  });
  return filters.sort === "name" ? byTitle(matches) : newestFirst(matches);
}

/** Where an open from the index came from. */
export function indexOrigin(filters: IndexFilters, position: number): Origin {
  if (filters.query.trim() !== "") return storeEventOrigin("search", { position });
  if (filters.tag) return storeEventOrigin("tag", { list: `tag:${filters.tag}`, position });
  const list = filters.price
    ? `price:${filters.price}`
    : filters.platform
      ? `platform:${filters.platform}`
      : `sort:${filters.sort}`;
  return storeEventOrigin("browse", { list, position });
}

export function noMatchTitle(filters: IndexFilters): string {
  if (filters.query.trim() !== "") return "No games match that search";
  const price = PRICE_FILTERS.find((entry) => entry.id === filters.price);
  if (price) return `Nothing in ${price.label.toLowerCase()} right now`;
  const platform = PLATFORM_CHOICES.find((entry) => entry.id === filters.platform);
  if (platform) return `No ${platform.label} games yet`;
  return "No games yet";
}

function Chips({
  label,
  options,
  value,
  onChoose,
}: {
  label: string;
  options: Array<{ id: string; label: string }>;
  value: string;
  onChoose: (id: string) => void;
}) {
  return (
    <div class="games-segments index-chips" role="group" aria-label={label}>
      {options.map((option) => (
        <button key={option.id} type="button" aria-pressed={value === option.id} onClick={() => onChoose(option.id)}>
          {option.label}
        </button>
      ))}
    </div>
  );
}

export function AllGames({
  client,
  connected,
  catalog,
  searched,
  hasMore,
  loading,
  error,
  filters,
  onFilters,
  onOpen,
  onRetry,
  onMore,
}: {
  client: CardClient;
  connected: boolean;
  catalog: Game[];
  /** The catalogue plus, while searching, the in-development games. */
  searched: Game[];
  hasMore: boolean;
  loading: boolean;
  error: string | null;
  filters: IndexFilters;
  onFilters: (change: Partial<IndexFilters>) => void;
  onOpen: (id: string, origin: Origin) => void;
  onRetry: () => void;
  onMore: () => void;
}) {
  const matches = matchingGames(searched, filters);
  const platforms = PLATFORM_CHOICES.filter((choice) =>
    catalog.some((game) => (game.platforms ?? []).includes(choice.id)),
  );
  const prices = PRICE_FILTERS.filter((choice) => catalog.some(choice.test));
  let body;
  if (catalog.length === 0 && loading) {
    body = (
      <>
        <p class="visually-hidden" role="status">
          Loading Vantor’s games.
        </p>
        <SkeletonGrid />
      </>
    );
  } else if (catalog.length === 0) {
    body = error ? null : connected ? (
      <StateFrame title="No games yet" body="New games appear here as soon as they’re published." />
    ) : (
      <DisconnectedFrame page="catalog" />
    );
  } else if (matches.length === 0) {
    body = (
      <StateFrame
        title={noMatchTitle(filters)}
        body={
          filters.query.trim() !== ""
            ? "Try another name, or clear the search."
            : "New games appear here as soon as they’re published."
        }
      >
        <Button onClick={() => onFilters({ query: "", platform: "", price: "", tag: "" })}>See all games</Button>
      </StateFrame>
    );
  } else {
    body = (
      <div class="catalog-grid">
        {matches.map((game, position) => (
          <CatalogCard
            key={game.id}
            game={game}
            client={client}
            onSelect={(id) => onOpen(id, indexOrigin(filters, position))}
          />
        ))}
      </div>
    );
  }
  return (
    <section class="page all-games" data-page="discover">
      <div class="page-title">
        <div>
          <h1>All games</h1>
          {catalog.length > 0 && (
            <p class="title-count">
              {gameCount(matches.length)}
              {hasMore ? " loaded" : ""}
            </p>
          )}
        </div>
      </div>
      <div class="index-toolbar">
        <label class="search">
          <input
            type="search"
            value={filters.query}
            placeholder="Search games"
            aria-label="Search games"
            onInput={(event) => onFilters({ query: event.currentTarget.value })}
          />
          {filters.query !== "" && (
            <button type="button" class="text-link" onClick={() => onFilters({ query: "" })}>
              Clear
            </button>
          )}
        </label>
        <Chips
          label="Sort"
          options={[
            { id: "new", label: "Newest" },
            { id: "name", label: "A to Z" },
          ]}
          value={filters.sort}
          onChoose={(id) => onFilters({ sort: id as SortOrder })}
        />
      </div>
      {filters.tag && (
        <div class="games-segments index-chips" role="group" aria-label="Tag">
          <button
            type="button"
            aria-label={`Remove ${tagLabel(filters.tag)} filter`}
            onClick={() => onFilters({ tag: "" })}
          >
            {tagLabel(filters.tag)} ×
          </button>
        </div>
      )}
      <Chips
        label="Platform"
        options={[{ id: "", label: "All platforms" }, ...platforms]}
        value={filters.platform}
        onChoose={(platform) => onFilters({ platform })}
      />
      <Chips
        label="Price"
        options={[{ id: "", label: "Any price" }, ...prices]}
        value={filters.price}
        onChoose={(price) => onFilters({ price })}
      />
      {error && (
        <StateFrame
          title="Games can’t load right now"
          body={error === catalogFailure ? "The catalog didn’t respond. Try again in a moment." : error}
          alert
        >
          <Button disabled={loading || !connected} onClick={onRetry}>
            Try again
          </Button>
        </StateFrame>
      )}
      {body}
      {hasMore && (
        <div class="index-more">
          <Button busy={loading} disabled={!connected} onClick={onMore}>
            {loading ? "Loading more…" : "Load more games"}
          </Button>
        </div>
      )}
    </section>
  );
}
