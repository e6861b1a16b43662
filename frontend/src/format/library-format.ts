// How the library, downloads, home and settings views write times, sizes and
// speeds, and how the library is searched, filtered and sorted. English
// number formatting and US date names, whatever the system language.

import type { DownloadPreferences } from "../native/types";
import { collation, dateFormat, numberFormat } from "./intl";

export const defaultDownloadPreferences: Readonly<DownloadPreferences> = Object.freeze({
  notifications: false,
  bytesPerSecond: 0,
  pauseWhilePlaying: true,
  scheduleStart: 0,
  scheduleEnd: 0,
  pauseUpdates: false,
});

export function updateFailureText(problem: unknown): string {
  return problem === "game_running" || String(problem) === "game_running"
    ? "Close your game first. Vantor Games won’t restart while a game is running."
    : "Vantor Games couldn’t install the update. It will try again later.";
}

export function playtimeText(seconds: number | null | undefined): string {
  if (typeof seconds !== "number" || !Number.isFinite(seconds) || seconds <= 0) return "";
  if (seconds < 60) return "Under a minute played";
  const minutes = Math.floor(seconds / 60);
  const hours = Math.floor(minutes / 60);
  const rest = minutes % 60;
  if (hours > 0) return rest === 0 ? `${hours} h played` : `${hours} h ${rest} m played`;
  return `${rest} m played`;
}

const weekday = dateFormat("en-US", { weekday: "long" });
const monthDay = dateFormat("en-US", { month: "short", day: "numeric" });
const monthDayYear = dateFormat("en-US", { month: "short", day: "numeric", year: "numeric" });

function localDay(date: Date): number {
  return Date.UTC(date.getFullYear(), date.getMonth(), date.getDate()) / 86_400_000;
}

export function lastPlayedText(
  time: number | string | Date | null | undefined,
  now: number | Date = Date.now(),
): string {
  if (time === null || time === undefined || time === "" || time === 0) return "";
  const date = new Date(time);
  if (Number.isNaN(date.getTime())) return "";
  const today = new Date(now);
  const days = Math.round(localDay(today) - localDay(date));
  if (days <= 0) return "Last played today";
  if (days === 1) return "Last played yesterday";
  if (days < 7) return `Last played ${weekday.format(date)}`;
  const format = date.getFullYear() === today.getFullYear() ? monthDay : monthDayYear;
  return `Last played ${format.format(date)}`;
}

export interface PlayStats {
  playSeconds?: number | null;
  lastPlayed?: number | null;
}

export function playStatsText(game: PlayStats, now: number | Date = Date.now()): string {
  return [playtimeText(game.playSeconds ?? 0), lastPlayedText(game.lastPlayed, now)]
    .filter((part) => part !== "")
    .join(" · ");
}

export interface CatalogGameFlags {
  inDevelopment?: boolean | null;
  homeEligible?: boolean | null;
  upcoming?: boolean | null;
  platforms?: string[] | null;
}

export function withoutInDevelopment<T extends CatalogGameFlags>(games: T[]): T[] {
  return games.filter((game) => !game.inDevelopment);
}

export function isHomeEligible(game: CatalogGameFlags): boolean {
  return game.homeEligible !== false;
}

export function isPlayableOn(game: CatalogGameFlags, platform: string | null): boolean {
  return platform !== null && !game.upcoming && (game.platforms ?? []).includes(platform);
}

export function playableFirst<T extends CatalogGameFlags>(games: T[], platform: string | null): T[] {
  const playable = games.filter((game) => isPlayableOn(game, platform));
  return [...playable, ...games.filter((game) => !isPlayableOn(game, platform))];
}

const byteUnits = ["B", "KB", "MB", "GB", "TB"];
const wholeNumber = numberFormat("en", { maximumFractionDigits: 0 });
const oneDecimal = numberFormat("en", { maximumFractionDigits: 1 });

export function formatBytes(bytes: number): string {
  if (!Number.isFinite(bytes) || !(bytes > 0)) return "0 B";
  const index = Math.max(0, Math.min(Math.floor(Math.log(bytes) / Math.log(1024)), 4));
  const value = bytes / 1024 ** index;
  return `${(index >= 2 ? oneDecimal : wholeNumber).format(value)} ${byteUnits[index]}`;
}

export function timeLeftText(seconds: number): string | null {
  if (!Number.isFinite(seconds) || seconds < 0) return null;
  if (seconds < 60) return "Less than a minute left";
  const minutes = Math.ceil(seconds / 60);
  if (seconds < 3600) return `About ${minutes} min left`;
  if (seconds >= 360_000) return null;
  const hours = Math.floor(minutes / 60);
  const rest = minutes % 60;
  return rest === 0 ? `About ${hours} h left` : `About ${hours} h ${rest} min left`;
}

export interface DownloadProgress {
  state: string;
  received: number;
  total: number;
  bytesPerSecond: number;
  updatedAt?: number;
}

export function downloadSpeedText(download: DownloadProgress, stalled: boolean): string {
  if (stalled) return "Waiting for data…";
  if (!(download.bytesPerSecond > 0)) return "";
  const parts = [`${formatBytes(download.bytesPerSecond)}/s`];
  if (download.total > 0) {
    const left = timeLeftText(Math.ceil(Math.max(0, download.total - download.received) / download.bytesPerSecond));
    if (left) parts.push(left);
  }
  return parts.join(" · ");
}

export function isRecentlyUpdated(download: DownloadProgress, now: number = Date.now()): boolean {
  return download.state === "complete" && download.updatedAt !== undefined && now - download.updatedAt < 86_400_000;
}

export function updatingText(game: { progress?: number }): string {
  return game.progress === undefined ? "Updating…" : `Updating… ${game.progress}%`;
}

export function downloadPercent(download: DownloadProgress): number {
  if (!(download.total > 0)) return 0;
  return Math.min(100, Math.max(0, Math.floor((download.received / download.total) * 100)));
}

export interface LibraryGame {
  title: string;
  studio: string;
  installed: boolean;
  state: string;
  favorite: boolean;
  collections: string[];
  playSeconds?: number;
  lastPlayed: number;
}

const collator = collation();

export function filterLibrary<T extends LibraryGame>(games: T[], text: string, filter: string, sort: string): T[] {
  const query = text.trim().toLocaleLowerCase();
  const found = games.filter(
    (game) => query === "" || `${game.title} ${game.studio}`.toLocaleLowerCase().includes(query),
  );
  const kept = found.filter((game) => {
    if (filter === "installed") return game.installed;
    if (filter === "ready") return game.state === "ready";
    if (filter === "favorites") return game.favorite;
    if (filter.startsWith("collection:")) return game.collections.includes(filter.slice(11));
    return true;
  });
  if (sort === "name") return kept.sort((a, b) => collator.compare(a.title, b.title));
  if (sort === "playtime") return kept.sort((a, b) => (b.playSeconds ?? 0) - (a.playSeconds ?? 0));
  return kept.sort((a, b) => b.lastPlayed - a.lastPlayed || collator.compare(a.title, b.title));
}
