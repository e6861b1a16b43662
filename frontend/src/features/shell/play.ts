// The play and invite actions that the shell gives every page, and the game
// it starts once its install completes.

import { createContext } from "preact";
import { useContext } from "preact/hooks";
import type { GameEntry } from "../../client/snapshot";
import type { RestoreWaitingPress } from "./flows";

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
  /**
   * Starts an installed game; installs one that is not, to start it when
   * ready. As the shell's one action at a time, keyed by the game: `control`
   * names the control pressed, which shows a press that waits for the restore
   * of the saved sign-in and takes it back when pressed again.
   */
  play(game: PlayGame, options?: { install?: boolean; control?: string }): void;
  openGame(id: string): void;
  openParty(): void;
  invite(request: InviteRequest): void;
}

export const PlayContext = createContext<PlayActions | null>(null);

export function usePlay(): PlayActions | null {
  return useContext(PlayContext);
}

/** The shell's press that waits for the restore of the saved sign-in, for the controls that play through `PlayActions`. */
export const PlayWaitContext = createContext<RestoreWaitingPress | null>(null);

export function usePlayWait(): RestoreWaitingPress | null {
  return useContext(PlayWaitContext);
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
