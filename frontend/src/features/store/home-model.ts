// The store home as one pure function of its inputs: the player's front
// page, the catalogue and the two price shelves become every module that the
// home view shows.

import { isHomeEligible, isPlayableOn } from "../../format/library-format";
import { hasArt, isFree, isMod, releaseTime, tagLabel, tagSlug, type FrontPage, type Game, type Row } from "./catalog";

export interface HomeSlot {
  game: Game;
  /** The front-page row the game came from; absent for catalogue games. */
  slot: { row?: string };
}

export interface TagBlock {
  key: string;
  tag: string;
  title: string;
  games: HomeSlot[];
}

export interface CategoryShelf {
  key: string;
  tag: string;
  title: string;
  games: HomeSlot[];
}

export interface BrowseFilter {
  tag?: string;
  platform?: string;
  filter?: string;
  query?: string;
}

export interface ListTab {
  id: string;
  label: string;
  filter: BrowseFilter | null;
  games: HomeSlot[];
}

export interface CategoryTile {
  tag: string;
  label: string;
  art: string[];
}

export interface HomeModel {
  all: HomeSlot[];
  listed: HomeSlot[];
  showcase: boolean;
  heroes: HomeSlot[];
  capsule: HomeSlot[];
  badges: Map<string, string>;
  continuePlaying: HomeSlot[];
  deals: HomeSlot[];
  tagBlocks: TagBlock[];
  shelves: CategoryShelf[];
  tabs: ListTab[];
  categories: CategoryTile[];
  underTen: HomeSlot[];
}

export const CURATED_TAGS: readonly string[] = [
  "Horror",
  "City & settlement",
  "Casual",
  "Anime",
  "Fighting",
  "Story rich",
  "Open world",
  "Visual novel",
  "Puzzle",
  "Role-playing",
  "Simulation",
  "Survival",
  "Racing",
  "Adventure",
  "Action",
  "Free to play",
  "Sci-fi & cyberpunk",
  "Cooperative",
  "Strategy",
  "Roguelike",
  "Platformer",
  "Sports",
];

export const ROW_TAB_LABELS: Readonly<Record<string, { label: string; filter: BrowseFilter | null }>> = {
  popular: { label: "Trending", filter: {} },
  new: { label: "New releases", filter: {} },
  top_rated: { label: "Top rated", filter: null },
  rising: { label: "Rising", filter: null },
};

export const TAB_EXCLUDED_KINDS: ReadonlySet<string> = new Set(["featured", "continue_playing", "tag", "catalog"]);

export const NEW_RELEASE_DAYS = 60;
const newReleaseMs = NEW_RELEASE_DAYS * 86_400_000;

const curatedBySlug = new Map(CURATED_TAGS.map((label) => [tagSlug(label), label]));

function dedupe(slots: HomeSlot[]): HomeSlot[] {
  const seen = new Set<string>();
  return slots.filter((slot) => {
    if (seen.has(slot.game.id)) return false;
    seen.add(slot.game.id);
    return true;
  });
}

export function rowSlots(row: Row): HomeSlot[] {
  return row.items.filter(hasArt).map((game) => ({ game, slot: { row: row.key } }));
}

export function catalogSlots(games: Game[]): HomeSlot[] {
  return dedupe(games.filter((game) => hasArt(game) && !isMod(game)).map((game) => ({ game, slot: {} })));
}

export function homeCatalogSlots(games: Game[]): HomeSlot[] {
  return catalogSlots(games).filter((slot) => isHomeEligible(slot.game) && !slot.game.upcoming);
}

export interface HomeInputs {
  page: FrontPage | null;
  catalog: Game[];
  deals?: Game[];
  underTen?: Game[];
  platform: string | null;
  now?: number;
}

interface Candidate {
  key: string;
  tag: string;
  label: string;
  rows: HomeSlot[];
  tagged: HomeSlot[];
}

export function buildHomeModel({
  page,
  catalog,
  deals = [],
  underTen = [],
  platform,
  now = Date.now(),
}: HomeInputs): HomeModel {
  const rows = page?.rows ?? [];
  const featuredRow = rows.find((row) => row.kind === "featured") ?? null;
  const continueRow = rows.find((row) => row.kind === "continue_playing") ?? null;
  const featured = featuredRow ? rowSlots(featuredRow) : [];
  const curated = dedupe([
    ...featured,
    ...rows.filter((row) => row !== featuredRow && row !== continueRow).flatMap(rowSlots),
  ]);
  const homeCatalog = homeCatalogSlots(catalog);
  const base = page ? curated : catalogSlots(catalog).filter((slot) => !slot.game.upcoming);
  const all = dedupe([...base, ...homeCatalog]);

  const lineup = page?.platform || platform || null;
  const heroes =
    lineup === null ? [] : (page ? featured : base).filter((slot) => isPlayableOn(slot.game, lineup)).slice(0, 5);

  const heroIds = new Set(heroes.map((slot) => slot.game.id));
  const rest = all.filter((slot) => !heroIds.has(slot.game.id));
  const capsule = (rest.length >= 3 ? rest : all).slice(0, 8);

  const featuredIds = new Set(featured.map((slot) => slot.game.id));
  const badges = new Map<string, string>();
  for (const { game } of capsule) {
    const released = releaseTime(game);
    if (game.upcoming) badges.set(game.id, "Coming soon");
    else if (released > 0 && now - released < newReleaseMs) badges.set(game.id, "New release");
    else if (featuredIds.has(game.id)) badges.set(game.id, "Featured");
  }

  const dealSlots = homeCatalogSlots(deals);
  const underTenSlots = homeCatalogSlots(underTen);

  const tagRows = rows.filter((row) => row.kind === "tag");
  const rowSlug = (row: Row) => tagSlug(row.tag || row.title);
  const tagBlocksFound = tagRows
    .map((row) => ({ row, slots: rowSlots(row) }))
    .filter(({ row, slots }) => slots.length >= 4 && rowSlug(row) !== "free-to-play")
    .slice(0, 2)
    .map(({ row, slots }) => ({
      key: row.key,
      tag: row.tag || row.title,
      title: `${tagLabel(row.title)} games`,
      games: slots.slice(0, 4),
    }));
  const tagBlocks = tagBlocksFound.length === 2 ? tagBlocksFound : [];

  const rowsByTag = new Map<string, HomeSlot[]>();
  for (const row of tagRows) rowsByTag.set(rowSlug(row), rowSlots(row));

  const tagged = new Map<string, { tag: string; slots: HomeSlot[]; ids: Set<string> }>();
  for (const slot of all) {
    for (const tag of slot.game.tags ?? []) {
      const slug = tagSlug(tag);
      let entry = tagged.get(slug);
      if (!entry) {
        entry = { tag, slots: [], ids: new Set() };
        tagged.set(slug, entry);
      }
      if (!entry.ids.has(slot.game.id)) {
        entry.ids.add(slot.game.id);
        entry.slots.push(slot);
      }
    }
  }

  const candidates: Candidate[] = [];
  for (const [slug, label] of curatedBySlug) {
    const entry = tagged.get(slug);
    const rowGames = rowsByTag.get(slug) ?? [];
    if (!entry && rowGames.length === 0) continue;
    candidates.push({ key: slug, tag: entry?.tag ?? slug, label, rows: rowGames, tagged: entry?.slots ?? [] });
  }
  for (const [slug, entry] of tagged) {
    if (curatedBySlug.has(slug) || entry.slots.length < 2) continue;
    candidates.push({
      key: slug,
      tag: entry.tag,
      label: tagLabel(entry.tag),
      rows: rowsByTag.get(slug) ?? [],
      tagged: entry.slots,
    });
  }

  const tiles = candidates.map((candidate) => ({
    tag: candidate.tag,
    label: candidate.label,
    art: (candidate.rows.length > 0 ? candidate.rows : candidate.tagged)
      .slice(0, 3)
      .map(({ game }) => game.art?.keyArt?.path || game.artwork || "")
      .filter((path) => path !== ""),
  }));
  const categories = tiles.length >= 4 ? tiles : [];

  const blockSlugs = new Set(tagBlocks.map((block) => tagSlug(block.tag)));
  const shelfPool = candidates
    .filter((candidate) => candidate.key !== "free-to-play" && !blockSlugs.has(candidate.key))
    .map((candidate, index) => ({
      candidate,
      index,
      games: dedupe([...candidate.rows, ...candidate.tagged.map(({ game }) => ({ game, slot: {} }))]),
    }))
    .sort((a, b) => b.games.length - a.games.length || a.index - b.index);
  const used = new Set<string>();
  const shelves: CategoryShelf[] = [];
  for (const { candidate, games } of shelfPool) {
    if (shelves.length >= 4) break;
    const fresh = games.filter(({ game }) => !used.has(game.id)).slice(0, 12);
    if (fresh.length < 4) continue;
    for (const { game } of fresh) used.add(game.id);
    shelves.push({ key: candidate.key, tag: candidate.tag, title: `${candidate.label} games`, games: fresh });
  }

  const tabsFound: ListTab[] = [
    ...rows
      .filter((row) => !TAB_EXCLUDED_KINDS.has(row.kind))
      .map((row) => {
        const known = ROW_TAB_LABELS[row.kind];
        return {
          id: row.key,
          label: known ? known.label : row.title,
          filter: known ? known.filter : null,
          games: rowSlots(row),
        };
      }),
    { id: "specials", label: "Specials", filter: { filter: "specials" }, games: dealSlots },
    { id: "free", label: "Free to play", filter: { filter: "free" }, games: homeCatalog.filter((s) => isFree(s.game)) },
  ]
    .map((tab) => ({ ...tab, games: tab.games.slice(0, 10) }))
    .filter((tab) => tab.games.length >= 3);
  const tabs = tabsFound.length >= 2 ? tabsFound : [];

  const listed = dedupe([...curated, ...catalogSlots(catalog)]);
  const continuePlaying = continueRow
    ? dedupe(continueRow.items.map((game) => ({ game, slot: { row: continueRow.key } })))
    : [];

  return {
    all,
    listed,
    showcase: all.length >= 3,
    heroes,
    capsule,
    badges,
    continuePlaying,
    deals: dealSlots.length >= 3 ? dealSlots.slice(0, 12) : [],
    tagBlocks,
    shelves,
    tabs,
    categories,
    underTen: underTenSlots.length >= 4 ? underTenSlots.slice(0, 12) : [],
  };
}
