// Games opened on this computer, newest first, kept in local storage and
// announced to every view that shows them.

import { useEffect, useState } from "preact/hooks";

export interface RecentGame {
  gameId: string;
  title: string;
  at: number;
}

export const recentKey = "vantor-desktop-recent-v1";
export const recentEvent = "vantor-desktop-recent";
export const recentLimit = 12;

let parsed: { text: string | null; list: RecentGame[] } = { text: null, list: [] };

function isRecent(value: unknown): value is RecentGame {
  if (typeof value !== "object" || value === null) return false;
  const entry = value as Partial<RecentGame>;
  return typeof entry.gameId === "string" && typeof entry.title === "string" && typeof entry.at === "number";
}

function storage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

/** The stored list; the same list object while the stored text is unchanged. */
export function readRecentGames(): RecentGame[] {
  let text: string | null = null;
  try {
    text = storage()?.getItem(recentKey) ?? null;
  } catch {
    text = null;
  }
  if (text === parsed.text) return parsed.list;
  let list: RecentGame[] = [];
  if (text !== null) {
    try {
      const value: unknown = JSON.parse(text);
      list = Array.isArray(value) ? value.filter(isRecent) : [];
    } catch {
      list = [];
    }
  }
  parsed = { text, list };
  return list;
}

function store(list: RecentGame[]): void {
  try {
    storage()?.setItem(recentKey, JSON.stringify(list));
  } catch {
    // A full or missing storage only loses the list.
  }
  globalThis.dispatchEvent?.(new Event(recentEvent));
}

export function rememberRecentGame(game: { gameId: string; title: string }, now: number = Date.now()): void {
  const list = readRecentGames().filter((entry) => entry.gameId !== game.gameId);
  store([{ gameId: game.gameId, title: game.title, at: now }, ...list].slice(0, recentLimit));
}

export function clearRecentGames(): void {
  store([]);
}

export function useRecentGames(): RecentGame[] {
  const [list, setList] = useState(readRecentGames);
  useEffect(() => {
    const changed = () => setList(readRecentGames());
    changed();
    globalThis.addEventListener?.(recentEvent, changed);
    return () => globalThis.removeEventListener?.(recentEvent, changed);
  }, []);
  return list;
}
