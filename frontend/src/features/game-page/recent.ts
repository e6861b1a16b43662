// The recently opened games, kept on this computer for the library's
// "recent" row and the palette.

import { useEffect, useState } from "preact/hooks";

export const recentKey = "vantor-desktop-recent-v1";
export const recentEvent = "vantor-desktop-recent";
export const recentLimit = 12;

export interface RecentGame {
  gameId: string;
  title: string;
  at: number;
}

let parsed: { text: string | null; list: RecentGame[] } = { text: null, list: [] };

function storage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

export function readRecentGames(store: Pick<Storage, "getItem"> | null = storage()): RecentGame[] {
  let text: string | null;
  try {
    text = store?.getItem(recentKey) ?? null;
  } catch {
    return [];
  }
  if (text === null) return [];
  if (text === parsed.text) return parsed.list;
  let list: RecentGame[] = [];
  try {
    const value: unknown = JSON.parse(text);
    if (Array.isArray(value)) list = value as RecentGame[];
  } catch {
    list = [];
  }
  parsed = { text, list };
  return list;
}

export function rememberRecentGame(
  game: { gameId: string; title: string },
  store: Pick<Storage, "getItem" | "setItem"> | null = storage(),
  now: number = Date.now(),
): void {
  const entry: RecentGame = { gameId: game.gameId, title: game.title, at: now };
  const list = [entry, ...readRecentGames(store).filter((item) => item.gameId !== game.gameId)].slice(0, recentLimit);
  try {
    store?.setItem(recentKey, JSON.stringify(list));
  } catch {
    return;
  }
  globalThis.dispatchEvent?.(new Event(recentEvent));
}

export function useRecentGames(): RecentGame[] {
  const [list, setList] = useState(() => readRecentGames());
  useEffect(() => {
    const changed = () => setList(readRecentGames());
    window.addEventListener(recentEvent, changed);
    return () => window.removeEventListener(recentEvent, changed);
  }, []);
  return list;
}
