// The few catalogue rules that the game page, the upcoming page and the
// queue read. The store home keeps the full set; these stay small and pure.

import type { DesktopClient } from "../../client/desktop-client";
import type { StoreGame } from "./types";

export function tagSlug(text: string): string {
  return text
    .toLowerCase()
    .replace(/&/g, " ")
    .replace(/[^a-z0-9]+/g, "-")
    .replace(/^-+|-+$/g, "");
}

const isMod = (game: StoreGame) => game.id.startsWith("mod:");

export function relatedGames(game: StoreGame, candidates: StoreGame[]): { title: string; games: StoreGame[] } {
  const others = candidates.filter((candidate) => candidate.id !== game.id && !isMod(candidate));
  const reference = new Set((game.tags ?? []).slice(0, 3).map(tagSlug));
  const platforms = new Set(game.platforms ?? []);
  const scored = others
    .map((candidate, index) => ({
      candidate,
      index,
      tags: (candidate.tags ?? []).filter((tag) => reference.has(tagSlug(tag))).length,
      platforms: (candidate.platforms ?? []).filter((platform) => platforms.has(platform)).length,
    }))
    .filter((entry) => entry.tags > 0)
    .sort((a, b) => b.tags - a.tags || b.platforms - a.platforms || a.index - b.index);
  if (scored.length === 0) return { title: "More games", games: others.slice(0, 12) };
  return { title: "More like this", games: scored.slice(0, 12).map((entry) => entry.candidate) };
}

export async function fetchAllCatalogPages(
  client: Pick<DesktopClient, "catalog">,
  shelf?: string,
): Promise<StoreGame[]> {
  const games: StoreGame[] = [];
  const seen = new Set<string>();
  let cursor: string | null = null;
  for (let page = 0; page < 20; page += 1) {
    const reply = await client.catalog(cursor, shelf);
    games.push(...(reply.items as StoreGame[]));
    const next = reply.nextCursor ?? null;
    if (next === null || seen.has(next)) break;
    seen.add(next);
    cursor = next;
  }
  return games;
}

const timeOf = (text: string | null | undefined): number => {
  const at = text ? Date.parse(text) : NaN;
  return Number.isNaN(at) ? 0 : at;
};

/** The release date as a time: a year, a month, a quarter or a date. */
export function releaseDateTime(value: string | null | undefined): number {
  if (!value) return 0;
  const quarter = /^(\d{4})-Q([1-4])$/.exec(value);
  if (quarter) return Date.UTC(Number(quarter[1]), (Number(quarter[2]) - 1) * 3, 1);
  if (/^\d{4}$/.test(value)) return Date.UTC(Number(value), 0, 1);
  const month = /^(\d{4})-(\d{2})$/.exec(value);
  if (month) return Date.UTC(Number(month[1]), Number(month[2]) - 1, 1);
  return timeOf(value);
}

const stable = <T>(games: T[], key: (game: T) => number): T[] =>
  games
    .map((game, index) => ({ game, index, key: key(game) }))
    .sort((a, b) => a.key - b.key || a.index - b.index)
    .map((entry) => entry.game);

export function inDevelopmentNewestFirst(games: StoreGame[]): StoreGame[] {
  return stable(
    games.filter((game) => game.inDevelopment === true),
    (game) => -(releaseDateTime(game.releaseDate) || timeOf(game.publishedAt)),
  );
}

export function upcomingSoonestFirst(games: StoreGame[]): StoreGame[] {
  return stable(
    games.filter((game) => game.upcoming === true),
    (game) => releaseDateTime(game.releaseDate) || Number.POSITIVE_INFINITY,
  );
}

/** Games playable on this platform first, each group in catalogue order. */
export function platformFirst(games: StoreGame[], platform: string | null): StoreGame[] {
  if (!platform) return games;
  const on = (game: StoreGame) => (game.platforms ?? []).includes(platform) || (game.platforms ?? []).includes("web");
  return [...games.filter(on), ...games.filter((game) => !on(game))];
}

export function priceText(game: StoreGame): string {
  const price = game.price;
  if (!price) return "See game listing";
  try {
    const format = new Intl.NumberFormat("en-US", { style: "currency", currency: price.currency });
    return format.format(price.finalMinor / 10 ** (format.resolvedOptions().maximumFractionDigits ?? 2));
  } catch {
    return "See game listing";
  }
}

export function accessLabel(game: StoreGame): string {
  if (game.accessModel === "paid") return priceText(game);
  if (game.accessModel === "free") return "Free to play";
  return "See game listing";
}

const languageNames = (() => {
  try {
    return new Intl.DisplayNames(["en"], { type: "language" });
  } catch {
    return null;
  }
})();

export function languageName(code: string): string {
  try {
    return languageNames?.of(code) ?? code;
  } catch {
    return code;
  }
}
