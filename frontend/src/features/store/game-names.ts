// The names of the games that this page has read (the catalogue, a game's
// detail, a shop's items), so that a page opened while Vantor is away can
// still name its game.

const names = new Map<string, string>();

export function rememberGameName(gameId: unknown, title: unknown): void {
  if (typeof gameId === "string" && typeof title === "string" && title.trim() !== "") names.set(gameId, title);
}

/** Each game of a catalogue page, as its reply lists them. */
export function rememberCatalogNames(page: unknown): void {
  const items = (page as { items?: unknown } | null)?.items;
  if (!Array.isArray(items)) return;
  for (const item of items as { id?: unknown; title?: unknown }[]) rememberGameName(item?.id, item?.title);
}

export function knownGameName(gameId: string): string | null {
  return names.get(gameId) ?? null;
}
