// The play and invite actions that the shell gives every page, and the game
// it starts once its install completes.

import { createContext } from "preact";
import { useContext } from "preact/hooks";
import type { GameEntry } from "../../client/snapshot";

export interface PlayGame {
  id: string;
  title?: string | null;
}

export interface InviteRequest {
  gameId?: string | null;
  gameTitle?: string | null;
  friends?: string[];
}

export interface PlayActions {
  /** Starts an installed game; installs one that is not, to start it when ready. */
  play(game: PlayGame, options?: { install?: boolean }): void;
  openGame(id: string): void;
  openParty(): void;
  invite(request: InviteRequest): void;
}

export const PlayContext = createContext<PlayActions | null>(null);

export function usePlay(): PlayActions | null {
  return useContext(PlayContext);
}

/** What `play` does with a game, given the library's entry for it. */
export type PlayStep = "none" | "start" | "open" | "install";

export function playStep(entry: GameEntry | undefined, install: boolean, canPlay: boolean): PlayStep {
  if (entry && (entry.state === "starting" || entry.state === "running")) return "none";
  if (entry?.installed) return "start";
  return install && canPlay ? "install" : "open";
}

/** The game to start once its install completes: one at a time, the newest wins. */
export class PlayAfterInstall {
  #gameId: string | null = null;

  remember(gameId: string): void {
    this.#gameId = gameId;
  }

  /** Forgets the given game, or whichever is remembered. */
  forget(gameId?: string): void {
    if (gameId === undefined || this.#gameId === gameId) this.#gameId = null;
  }

  /** The remembered game once it is installed and idle, forgotten as it is returned. */
  take(games: readonly GameEntry[]): string | null {
    const id = this.#gameId;
    const entry = id === null ? undefined : games.find((candidate) => candidate.id === id);
    if (!entry?.installed || (entry.state !== "ready" && entry.state !== "installed")) return null;
    this.#gameId = null;
    return id;
  }
}
