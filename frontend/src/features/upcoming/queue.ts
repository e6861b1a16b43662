// The discovery queue's rules: its candidates and the memory of the
// feedback already sent, so each response reaches the platform once.

import { playableFirst } from "../../format/library-format";
import { hasArt, isMod, type Game } from "../store/catalog";

export const QUEUE_SIZE = 12;

export type QueueAction = "impression" | "open" | "skip" | "not_interested";

export function queueCandidates(catalog: Game[], platform: string | null): Game[] {
  const seen = new Set<string>();
  const result: Game[] = [];
  for (const game of playableFirst(catalog, platform)) {
    if (result.length === QUEUE_SIZE) break;
    if (isMod(game) || !hasArt(game) || seen.has(game.id)) continue;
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
export function queueGames(gameIds: unknown, candidates: Game[]): Game[] {
  if (!Array.isArray(gameIds)) return [];
  const byId = new Map(candidates.map((game) => [game.id, game]));
  return gameIds.flatMap((id) => {
    const game = typeof id === "string" ? byId.get(id) : undefined;
    return game ? [game] : [];
  });
}
