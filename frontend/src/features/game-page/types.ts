// The records of the store that the game page reads. Catalogue games come
// from `desktop_catalog`; the detail from `desktop_game_detail`.

import type { Game } from "../store/catalog";

export interface Trailer {
  url: string;
  poster?: string | null;
}

export interface Comment {
  id: string;
  author: string;
  body?: string | null;
  createdAt: string;
  edited?: boolean;
  score?: number | null;
  replyCount?: number;
}

export interface CommentsPage {
  items: Comment[];
  nextCursor?: string | null;
  total?: number;
}

export interface GameUpdate {
  id: string;
  activatedAt: string;
  reason?: string | null;
  title?: string | null;
  markdown?: string | null;
}

export interface UpdatesPage {
  items: GameUpdate[];
  nextCursor?: string | null;
}

export interface GameDetail {
  game: Game;
  webPlayable?: boolean;
  trailers?: Trailer[];
  likes?: number | null;
  updates?: UpdatesPage | GameUpdate[] | null;
  comments?: CommentsPage | null;
  rating?: { averageTenths: number; votes: number; observedAt?: string | null } | null;
  credits?: { developer: string; publisher?: string | null; franchise?: string | null } | null;
  plays?: { total: number; since?: string | null } | null;
  moreFrom?: { name: string; games: string[] } | null;
}

/** The first page of updates a detail carries, in either of its forms. */
export function detailUpdates(detail: GameDetail | null): GameUpdate[] {
  const updates = detail?.updates;
  if (!updates) return [];
  return Array.isArray(updates) ? updates : (updates.items ?? []);
}

/** The problem code of a failure, when it carries one. */
export function failureCode(failure: unknown): string | null {
  if (typeof failure === "string") return failure;
  if (failure && typeof failure === "object" && "code" in failure) {
    const code = (failure as { code: unknown }).code;
    if (typeof code === "string") return code;
  }
  return null;
}
