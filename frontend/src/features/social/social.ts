// What every social view shares: running one social action, the sentences of
// its problems, and the small texts that present players.

import { useEffect, useRef, useState } from "preact/hooks";
import { dateFormat } from "../../format/intl";

export interface SocialPlayer {
  id: string;
  displayName: string;
  handle?: string | null;
}

export type PresenceState = "playing" | "online" | "offline";

export interface Presence {
  state: PresenceState;
  gameId?: string | null;
  gameTitle?: string | null;
}

export interface Friend {
  player: SocialPlayer;
  presence?: Presence | null;
}

export const socialProblemSentences: Readonly<Record<string, string>> = Object.freeze({
  connection_required: "Reconnect to Vantor to continue.",
  sign_in_required: "Sign in to Vantor to see your friends.",
  age_restricted: "Friends aren’t available for this account.",
  social_restricted: "Your social features are restricted.",
  not_found: "No player found.",
  forbidden: "Your account can’t do that right now.",
  gone: "This invite has expired or was withdrawn.",
  conflict: "This changed while you were looking. It’s been refreshed.",
  idempotency_conflict: "This changed while you were looking. It’s been refreshed.",
  already_in_party: "You’re already in a party. Leave it to join another.",
  party_full: "This party is full.",
  party_locked: "The party is matchmaking right now. Try again when it’s done.",
  not_party_leader: "Only the party leader can do that.",
  game_not_found: "That game can’t be played with your party right now.",
  text_not_allowed: "That message can’t be sent. It’s back in the message box so you can change it.",
  rejected: "Vantor couldn’t accept that.",
  rate_limited: "You’re doing that a lot. Wait a minute, then try again.",
  invalid_request: "Vantor couldn’t accept that request.",
  not_supported: "This isn’t available yet.",
  unavailable: "Friends couldn’t be reached. Try again in a moment.",
  invalid_response: "Vantor’s reply couldn’t be confirmed. Try again.",
  storage_unavailable: "Vantor couldn’t save this message on your computer. Try again.",
  outbox_full: "Wait for your other messages to send, then try again.",
});

const fallbackSentence = "Something went wrong. Try again.";

export function socialProblemSentence(code: string): string {
  return Object.hasOwn(socialProblemSentences, code) ? socialProblemSentences[code]! : fallbackSentence;
}

/** The text form of a failed social call: its problem code. */
export function problemCode(failure: unknown): string {
  if (typeof failure === "string") return failure;
  // The client's errors carry the code beside the sentence made from it.
  const code = (failure as { code?: unknown } | null)?.code;
  if (failure instanceof Error && typeof code === "string" && code !== "") return code;
  if (failure instanceof Error) return failure.message;
  return String(failure);
}

export function inviteText(name: string, game: { title?: string | null } | null | undefined): string {
  return game?.title ? `${name} invited you to play ${game.title}` : `${name} invited you to their party`;
}

export function joinNames(names: readonly string[]): string {
  if (names.length <= 1) return names[0] ?? "";
  return `${names.slice(0, -1).join(", ")} and ${names[names.length - 1]}`;
}

const presenceRank: Record<string, number> = { playing: 0, online: 1 };

export function byPresence<T extends Friend>(friends: readonly T[]): T[] {
  const rank = (friend: T) => presenceRank[friend.presence?.state ?? ""] ?? 2;
  // Array.prototype.sort is stable.
  return [...friends].sort((a, b) => rank(a) - rank(b));
}

function firstCharacter(text: string): string {
  return [...text][0] ?? "";
}

export function initials(player: Pick<SocialPlayer, "displayName" | "handle">): string {
  const words = (player.displayName ?? "").trim().split(/\s+/u).filter(Boolean).slice(0, 2);
  let text = words.map(firstCharacter).join("");
  if (text === "") text = firstCharacter(player.handle ?? "");
  return (text || "?").toUpperCase();
}

export function presenceText(friend: Pick<Friend, "presence">): string | null {
  const presence = friend.presence;
  if (!presence) return null;
  if (presence.state === "playing") return presence.gameTitle ? `Playing ${presence.gameTitle}` : "Playing";
  return presence.state === "online" ? "Online" : "Offline";
}

export function handleText(player: Pick<SocialPlayer, "handle">): string | null {
  return player.handle ? `@${player.handle}` : null;
}

const shortDate = dateFormat(undefined, { month: "short", day: "numeric" });

export function relativeTime(when: string | null | undefined, now: number = Date.now()): string {
  if (!when) return "";
  const time = Date.parse(when);
  if (Number.isNaN(time)) return "";
  const minutes = Math.round((now - time) / 60_000);
  if (minutes < 1) return "Now";
  if (minutes < 60) return `${minutes}m`;
  if (minutes < 1440) return `${Math.floor(minutes / 60)}h`;
  if (minutes < 2880) return "Yesterday";
  return shortDate.format(time);
}

export interface SocialClient {
  social(playerId: string, action: Record<string, unknown>): Promise<unknown>;
}

export type SocialAttempt = { ok: true; reply: unknown } | { ok: false; problem: string };

export interface SocialAction {
  act(key: string, action: Record<string, unknown>): Promise<unknown>;
  attempt(key: string, action: Record<string, unknown>): Promise<SocialAttempt>;
  pending: string | null;
  error: string | null;
  setError(error: string | null): void;
}

/** One social action at a time, as the view sees it: what runs, and why the last one failed. */
export function useSocialAction(client: SocialClient, playerId: string): SocialAction {
  const [pending, setPending] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const shown = useRef(true);
  const current = useRef<string | null>(null);
  useEffect(() => {
    shown.current = true;
    return () => {
      shown.current = false;
    };
  }, []);

  const attempt = async (key: string, action: Record<string, unknown>): Promise<SocialAttempt> => {
    current.current = key;
    setPending(key);
    setError(null);
    let outcome: SocialAttempt;
    try {
      outcome = { ok: true, reply: await client.social(playerId, action) };
    } catch (failure) {
      outcome = { ok: false, problem: problemCode(failure) };
    }
    if (shown.current && current.current === key) {
      current.current = null;
      setPending(null);
    }
    return outcome;
  };

  const act = async (key: string, action: Record<string, unknown>): Promise<unknown> => {
    const outcome = await attempt(key, action);
    if (outcome.ok) return outcome.reply;
    if (shown.current) setError(socialProblemSentence(outcome.problem));
    return null;
  };

  return { act, attempt, pending, error, setError };
}

export { PlayContext, usePlay, type PlayActions } from "../shell/play";
