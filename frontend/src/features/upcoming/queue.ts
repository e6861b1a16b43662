// The discovery queue's rules: its candidates and the memory of the
// feedback already sent, so each response reaches the platform once.

import { platformFirst } from "../game-page/catalog-lite";
import type { StoreGame } from "../game-page/types";

export const QUEUE_SIZE = 12;

export type QueueAction = "impression" | "open" | "skip" | "not_interested";

const hasArt = (game: StoreGame) => Boolean(game.art?.keyArt?.path || game.art?.capsuleWide?.path || game.artwork);

export function queueCandidates(catalog: StoreGame[], platform: string | null): StoreGame[] {
  const seen = new Set<string>();
  const result: StoreGame[] = [];
  for (const game of platformFirst(catalog, platform)) {
    if (result.length === QUEUE_SIZE) break;
    if (game.id.startsWith("mod:") || !hasArt(game) || seen.has(game.id)) continue;
    seen.add(game.id);
    result.push(game);
  }
  return result;
}

/** Which responses of one queue were sent, per game. */
export class FeedbackMemory {
  #queueId: string | null = null;
  #sent = new Map<string, Set<QueueAction>>();

  /** Whether to send the action now; records it when so. A new queue starts afresh. */
  shouldSend(queueId: string, gameId: string, action: QueueAction): boolean {
    if (queueId !== this.#queueId) {
      this.#queueId = queueId;
      this.#sent = new Map();
    }
    let sent = this.#sent.get(gameId);
    if (!sent) {
      sent = new Set();
      this.#sent.set(gameId, sent);
    }
    const send =
      action === "open" || (action === "skip" ? !sent.has("skip") && !sent.has("not_interested") : !sent.has(action));
    if (send) sent.add(action);
    return send;
  }
}

/** Maps the server's game ids onto the candidates; unknown ids drop out. */
export function queueGames(gameIds: unknown, candidates: StoreGame[]): StoreGame[] {
  if (!Array.isArray(gameIds)) return [];
  const byId = new Map(candidates.map((game) => [game.id, game]));
  return gameIds.flatMap((id) => {
    const game = typeof id === "string" ? byId.get(id) : undefined;
    return game ? [game] : [];
  });
}
