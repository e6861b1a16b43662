// The catalogue as the store pages read it: the records of games, rows and
// the front page, the rules the pages share about them, and the readers that
// page through the catalogue.

import { prefetchArtwork, type ArtworkSource } from "../../artwork/artwork-cache";
import type { CatalogPage } from "../../native/types";
import { collation } from "../../format/intl";

export interface Price {
  currency: string;
  baseMinor: number;
  finalMinor: number;
  discountPercent?: number | null;
  purchasable?: boolean | null;
}

export interface Art {
  path: string;
  focusX?: number | null;
  focusY?: number | null;
}

export interface DesktopArt {
  keyArt?: Art | null;
  capsuleTall?: Art | null;
  capsuleWide?: Art | null;
}

export interface Game {
  id: string;
  title: string;
  subtitle?: string | null;
  description?: string | null;
  tags?: string[] | null;
  platforms?: string[] | null;
  accessModel?: string | null;
  price?: Price | null;
  artwork?: string | null;
  art?: DesktopArt | null;
  slug?: string | null;
  publishedAt?: string | null;
  releaseDate?: string | null;
  languages?: string[] | null;
  minimumAge?: number | null;
  screenshots?: string[] | null;
  fullScreenshots?: string[] | null;
  upcoming?: boolean | null;
  inDevelopment?: boolean | null;
  earlyAccess?: boolean | null;
  spinnable?: boolean | null;
  homeEligible?: boolean | null;
}

export interface Row {
  key: string;
  kind: string;
  title: string;
  tag?: string | null;
  items: Game[];
}

export interface FrontPage {
  servedId?: string | null;
  platform?: string | null;
  rows: Row[];
}

/** A game's store page as the daemon reads it. */
export interface GameDetail {
  game: Game;
  webPlayable?: boolean | null;
  credits?: { developer?: string | null; publisher?: string | null; franchise?: string | null } | null;
  trailers?: Array<{ url: string; poster?: string | null }> | null;
  likes?: number | null;
  updates?: unknown;
  comments?: unknown;
  rating?: { averageTenths: number; votes: number; observedAt?: string | null } | null;
  plays?: { total: number; since?: string | null } | null;
  moreFrom?: { name: string; games: string[] } | null;
}

export function isGameDetail(value: unknown): value is GameDetail {
  return typeof value === "object" && value !== null && isGameRecord((value as { game?: unknown }).game);
}

export interface GamePage {
  items: Game[];
  nextCursor?: string | null;
}

/** The catalogue reads that the store pages make of the client. */
export interface CatalogReader extends ArtworkSource {
  catalog(cursor: string | null, shelf?: string): Promise<CatalogPage>;
}

/** A catalogue page as its records: anything that is not a game record is left out. */
export function gamePage(page: CatalogPage): GamePage {
  const items = Array.isArray(page.items) ? page.items.filter(isGameRecord) : [];
  return { items, nextCursor: typeof page.nextCursor === "string" ? page.nextCursor : null };
}

function isGameRecord(value: unknown): value is Game {
  if (typeof value !== "object" || value === null) return false;
  const game = value as { id?: unknown; title?: unknown };
  return typeof game.id === "string" && typeof game.title === "string";
}

export async function readCatalogPage(client: CatalogReader, cursor: string | null, shelf?: string): Promise<GamePage> {
  return gamePage(await client.catalog(cursor, shelf));
}

export const maxCatalogPages = 20;

/** Every page of a shelf, at most 20; a repeated cursor ends the reading. */
export async function fetchAllCatalogPages(client: CatalogReader, shelf?: string): Promise<Game[]> {
  const games: Game[] = [];
  const seen = new Set<string>();
  let cursor: string | null = null;
  for (let page = 0; page < maxCatalogPages; page += 1) {
    const answer = await readCatalogPage(client, cursor, shelf);
    games.push(...answer.items);
    const next = answer.nextCursor;
    if (!next || seen.has(next)) break;
    seen.add(next);
    cursor = next;
  }
  return games;
}

// ---- Tags ------------------------------------------------------------------

// A catalogue spells few distinct tags, and the home model slugs each of them
// once per game.
const slugs = new Map<string, string>();
const slugLimit = 4096;

export function tagSlug(text: string): string {
  let slug = slugs.get(text);
  if (slug === undefined) {
    slug = text
      .toLowerCase()
      .replace(/&/g, " ")
      .replace(/[^a-z0-9]+/g, "-")
      .replace(/^-|-$/g, "");
    if (slugs.size >= slugLimit) slugs.clear();
    slugs.set(text, slug);
  }
  return slug;
}

export function tagLabel(text: string): string {
  const spaced = text.replace(/-/g, " ");
  return spaced.charAt(0).toUpperCase() + spaced.slice(1);
}

// ---- Game facts ------------------------------------------------------------

export function hasArt(game: Game): boolean {
  return Boolean(game.artwork) || Boolean(game.art?.keyArt);
}

export function isMod(game: { id: string }): boolean {
  return game.id.startsWith("mod:");
}

export function releaseTime(game: Game): number {
  if (!game.publishedAt) return 0;
  const time = Date.parse(game.publishedAt);
  return Number.isFinite(time) ? time : 0;
}

const releaseDatePattern = /^(\d{4})(?:-Q([1-4])|-(\d{2})(?:-(\d{2}))?)?$/;

export function releaseDateTime(game: Game): number {
  const match = game.releaseDate ? releaseDatePattern.exec(game.releaseDate.trim()) : null;
  if (!match) return 0;
  const year = Number(match[1]);
  const month = match[2] ? 3 * Number(match[2]) - 2 : match[3] ? Number(match[3]) : 1;
  const day = match[4] ? Number(match[4]) : 1;
  if (month < 1 || month > 12 || day < 1 || day > 31) return 0;
  const time = Date.UTC(year, month - 1, day);
  return Number.isFinite(time) ? time : 0;
}

export function isFree(game: Game): boolean {
  return game.price ? game.price.baseMinor === 0 : game.accessModel === "free";
}

export function isDiscounted(game: Game): boolean {
  const price = game.price;
  return Boolean(
    price && price.baseMinor > 0 && (price.discountPercent ?? 0) > 0 && price.finalMinor < price.baseMinor,
  );
}

// One formatter per currency, made at its first price: a card's price is
// drawn at every render. Null where the currency has none.
const currencyFormats = new Map<string, { format: Intl.NumberFormat; digits: number } | null>();

function currencyFormat(currency: string): { format: Intl.NumberFormat; digits: number } | null {
  let made = currencyFormats.get(currency);
  if (made === undefined) {
    try {
      const format = new Intl.NumberFormat(undefined, { style: "currency", currency });
      made = { format, digits: format.resolvedOptions().maximumFractionDigits ?? 2 };
    } catch {
      made = null;
    }
    currencyFormats.set(currency, made);
  }
  return made;
}

/** The fraction digits that a currency format of the currency shows; 2 when it says nothing. */
export function currencyDigits(currency: string): number {
  return currencyFormat(currency)?.digits ?? 2;
}

export function isUnder(game: Game, whole: number): boolean {
  const price = game.price;
  if (!price || price.baseMinor === 0) return false;
  return price.finalMinor < whole * 10 ** currencyDigits(price.currency);
}

export function formatMinorAmount(minor: number, currency: string): string {
  const made = currencyFormat(currency);
  if (made === null) return `${(minor / 100).toFixed(2)} ${currency}`;
  return made.format.format(minor / 10 ** made.digits);
}

export function priceLabel(game: Game): string {
  if (game.price) return formatMinorAmount(game.price.finalMinor, game.price.currency);
  return game.accessModel === "free" ? "Free" : "Paid game";
}

export function accessLabel(game: Game): string {
  if (game.accessModel === "paid") return priceLabel(game);
  if (game.accessModel === "free") return "Free to play";
  return "See game listing";
}

// ---- Filters ---------------------------------------------------------------

export const PLATFORM_CHOICES: ReadonlyArray<{ id: string; label: string }> = [
  { id: "ios", label: "iPhone and iPad" },
  { id: "macos", label: "Mac" },
  { id: "windows", label: "Windows" },
  { id: "android", label: "Android" },
  { id: "web", label: "Browser" },
];

export const PRICE_FILTERS: ReadonlyArray<{ id: string; label: string; test: (game: Game) => boolean }> = [
  { id: "specials", label: "Specials", test: isDiscounted },
  { id: "free", label: "Free to play", test: isFree },
  { id: "upcoming", label: "Upcoming", test: (game) => Boolean(game.upcoming) },
  { id: "under-10", label: "Under $10", test: (game) => isUnder(game, 10) },
  { id: "under-5", label: "Under $5", test: (game) => isUnder(game, 5) },
];

// ---- Orders ----------------------------------------------------------------

/** A stable sort: ties keep their input order. */
function stableSort<T>(items: T[], compare: (a: T, b: T) => number): T[] {
  return items
    .map((item, index) => ({ item, index }))
    .sort((a, b) => compare(a.item, b.item) || a.index - b.index)
    .map((entry) => entry.item);
}

export function inDevelopmentNewestFirst(games: Game[]): Game[] {
  return stableSort(
    games.filter((game) => game.inDevelopment),
    (a, b) => releaseTime(b) - releaseTime(a),
  );
}

export function upcomingSoonestFirst(games: Game[]): Game[] {
  const at = (game: Game) => releaseDateTime(game) || Infinity;
  return stableSort(
    games.filter((game) => game.upcoming),
    (a, b) => {
      const x = at(a);
      const y = at(b);
      return x === y ? 0 : x < y ? -1 : 1;
    },
  );
}

export function newestFirst(games: Game[]): Game[] {
  return stableSort(games, (a, b) => releaseTime(b) - releaseTime(a));
}

const titleOrder = collation();

export function byTitle(games: Game[]): Game[] {
  return stableSort(games, (a, b) => titleOrder.compare(a.title, b.title));
}

// ---- Related games ---------------------------------------------------------

export function relatedGames(game: Game, candidates: Game[]): { title: string; games: Game[] } {
  const pool = candidates.filter((candidate) => candidate.id !== game.id && !isMod(candidate));
  const reference = new Set((game.tags ?? []).slice(0, 3).map(tagSlug));
  const platforms = new Set(game.platforms ?? []);
  const scored = pool
    .map((candidate, index) => ({
      candidate,
      index,
      tags: (candidate.tags ?? []).filter((tag) => reference.has(tagSlug(tag))).length,
      platforms: (candidate.platforms ?? []).filter((platform) => platforms.has(platform)).length,
    }))
    .filter((entry) => entry.tags > 0)
    .sort((a, b) => b.tags - a.tags || b.platforms - a.platforms || a.index - b.index)
    .slice(0, 12)
    .map((entry) => entry.candidate);
  if (scored.length === 0) return { title: "More games", games: pool.slice(0, 12) };
  return { title: "More like this", games: scored };
}

// ---- Artwork ---------------------------------------------------------------

export type ArtSlot = "hero" | "tall" | "wide" | "any";

export interface SlotArt {
  path: string | null;
  position: string | null;
}

export function artForSlot(game: Game, slot: ArtSlot): SlotArt {
  const art = game.art;
  const chosen = slot === "tall" ? art?.capsuleTall : slot === "wide" ? (art?.capsuleWide ?? art?.keyArt) : art?.keyArt;
  if (chosen?.path) {
    return { path: chosen.path, position: `${chosen.focusX ?? 50}% ${chosen.focusY ?? 50}%` };
  }
  return { path: game.artwork ?? null, position: null };
}

const artSlots: ArtSlot[] = ["hero", "tall", "wide", "any"];

export function prefetchGameArt(client: ArtworkSource, games: Game[]): void {
  const paths = games.flatMap((game) => artSlots.map((slot) => artForSlot(game, slot).path));
  prefetchArtwork(
    client,
    paths.filter((path): path is string => path !== null && path !== ""),
    4,
  );
}
