// The signed-in player's saved games: what decides a library game's "Save"
// state, and the games of the account not yet saved.

import { useEffect, useRef, useState } from "preact/hooks";
import type { Snapshot } from "../../client/snapshot";
import type { PlayerReply } from "../../native/types";
import { failureCode } from "../game-page/types";
import { gamePageProblemSentences } from "../game-page/marks";
import { isRestoreMiss } from "../../client/restore-rule";

export interface SavedGamesClient {
  savedGames(playerId: string): Promise<PlayerReply>;
  gamePage(playerId: string, gameId: string, action: Record<string, unknown>): Promise<PlayerReply>;
}

export interface SavedList {
  gameIds: string[];
  accountGameIds: string[];
}

export interface SavedGames {
  /** The player whose list this is, once it is read. */
  player: string | null;
  saved: SavedList | null;
  failed: boolean;
  toggle(gameId: string, saved: boolean): Promise<void>;
}

const ids = (value: unknown): string[] =>
  Array.isArray(value) ? value.filter((id): id is string => typeof id === "string") : [];

/** The list with one game saved or unsaved. */
export function withSaved(list: SavedList, gameId: string, saved: boolean): SavedList {
  const without = (from: string[]) => from.filter((id) => id !== gameId);
  return saved
    ? { gameIds: [...without(list.gameIds), gameId], accountGameIds: without(list.accountGameIds) }
    : { gameIds: without(list.gameIds), accountGameIds: [...without(list.accountGameIds), gameId] };
}

export function signedInPlayerOf(snapshot: Pick<Snapshot, "connection" | "account">): string | null {
  const { account } = snapshot;
  return snapshot.connection === "connected" && account.status === "signed_in"
    ? (account.player?.userId ?? null)
    : null;
}

export function useSavedGames(
  client: SavedGamesClient,
  snapshot: Pick<Snapshot, "connection" | "account">,
  active: boolean,
): SavedGames {
  const player = signedInPlayerOf(snapshot);
  const [state, setState] = useState<{ player: string; saved: SavedList | null; failed: boolean } | null>(null);
  const current = useRef(state);
  current.current = state;

  useEffect(() => {
    if (!active || player === null || current.current?.player === player) return;
    let live = true;
    setState({ player, saved: null, failed: false });
    client.savedGames(player).then(
      (answer) =>
        live &&
        setState({
          player,
          saved: { gameIds: ids(answer.gameIds), accountGameIds: ids(answer.accountGameIds) },
          failed: false,
        }),
      () => live && setState({ player, saved: null, failed: true }),
    );
    return () => void (live = false);
  }, [client, player, active]);

  const mine = state !== null && state.player === player ? state : null;
  const toggle = async (gameId: string, saved: boolean) => {
    const before = current.current;
    if (player === null || before?.player !== player || before.saved === null) {
      throw new Error(gamePageProblemSentences.sign_in_required);
    }
    const list = before.saved;
    setState({ ...before, saved: withSaved(list, gameId, saved) });
    try {
      await client.gamePage(player, gameId, { kind: "save", saved });
    } catch (failure) {
      setState((now) => (now?.player === player ? { ...now, saved: list } : now));
      if (isRestoreMiss(failure)) throw failure;
      throw new Error(gamePageProblemSentences[failureCode(failure) ?? ""] ?? "Your library didn’t save. Try again.");
    }
  };
  return { player: mine?.saved ? player : null, saved: mine?.saved ?? null, failed: mine?.failed ?? false, toggle };
}
