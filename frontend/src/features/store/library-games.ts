// The catalogue records of a list of game ids, for the pages that know only
// ids (saved, owned and recently viewed games).

import { useEffect, useState } from "preact/hooks";
import { isGameDetail, maxCatalogPages, readCatalogPage, type CatalogReader, type Game } from "./catalog";

export interface LibraryGamesClient extends CatalogReader {
  gameDetail(game: string, playerId?: string | null): Promise<unknown>;
}

/** Pages through the catalogue until every id is found; publishes after every page. */
export async function findLibraryGames(
  client: LibraryGamesClient,
  ids: string[],
  playerId: string | null,
  publish: (games: Game[]) => void,
  live: () => boolean = () => true,
): Promise<void> {
  const found = new Map<string, Game>();
  const ordered = () => ids.flatMap((id) => (found.has(id) ? [found.get(id)!] : []));
  const wanted = new Set(ids);
  const seen = new Set<string>();
  let cursor: string | null = null;
  for (let page = 0; page < maxCatalogPages; page += 1) {
    let answer;
    try {
      answer = await readCatalogPage(client, cursor);
    } catch {
      break;
    }
    if (!live()) return;
    for (const game of answer.items) if (wanted.has(game.id)) found.set(game.id, game);
    publish(ordered());
    const next = answer.nextCursor;
    if (found.size === wanted.size || !next || seen.has(next)) break;
    seen.add(next);
    cursor = next;
  }
  const missing = ids.filter((id) => !found.has(id));
  if (playerId === null || missing.length === 0) return;
  const details = await Promise.all(missing.map((id) => client.gameDetail(id, playerId).catch(() => null)));
  if (!live()) return;
  details.forEach((detail, index) => {
    if (isGameDetail(detail) && detail.game.id === missing[index]) found.set(missing[index], detail.game);
  });
  publish(ordered());
}

export function useLibraryGames(
  client: LibraryGamesClient,
  ids: string[],
  connected: boolean,
  playerId: string | null,
): Game[] {
  const [result, setResult] = useState<{ player: string | null; games: Game[] }>({ player: playerId, games: [] });
  const key = ids.join("\n");
  useEffect(() => {
    if (ids.length === 0 || !connected) {
      setResult({ player: playerId, games: [] });
      return;
    }
    let live = true;
    void findLibraryGames(
      client,
      ids,
      playerId,
      (games) => setResult({ player: playerId, games }),
      () => live,
    );
    return () => {
      live = false;
    };
  }, [client, key, connected, playerId]);
  return result.player === playerId ? result.games : [];
}

export function useLibraryGame(
  client: LibraryGamesClient,
  id: string | null,
  connected: boolean,
  playerId: string | null,
): Game | null {
  const games = useLibraryGames(client, id ? [id] : [], connected, playerId);
  return games[0] ?? null;
}
