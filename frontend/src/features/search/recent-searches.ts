// The palette's recent searches: five texts per player, newest first.

export const recentSearchLimit = 5;

export function recentSearchKey(playerId: string | null): string {
  return `vg-palette-searches:${playerId ?? "signed-out"}`;
}

function storage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

export function readRecentSearches(playerId: string | null): string[] {
  try {
    const text = storage()?.getItem(recentSearchKey(playerId));
    if (!text) return [];
    const value: unknown = JSON.parse(text);
    if (!Array.isArray(value)) return [];
    return value.filter((entry): entry is string => typeof entry === "string").slice(0, recentSearchLimit);
  } catch {
    return [];
  }
}

function write(playerId: string | null, list: string[]): void {
  try {
    storage()?.setItem(recentSearchKey(playerId), JSON.stringify(list));
  } catch {
    // Recent searches are a convenience; a full storage drops them.
  }
}

/** Stores the text as the newest search; an equal text in any case gives way to it. */
export function rememberSearch(playerId: string | null, text: string): string[] {
  const lower = text.toLowerCase();
  const list = [text, ...readRecentSearches(playerId).filter((entry) => entry.toLowerCase() !== lower)].slice(
    0,
    recentSearchLimit,
  );
  write(playerId, list);
  return list;
}

export function clearRecentSearches(playerId: string | null): void {
  write(playerId, []);
}
