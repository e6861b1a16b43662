// The held messages of one conversation and the rules that change them.

import type { DirectMessage, SocialPlayer, SocialSnapshot } from "../../../native/types";

export const directMessageLimit = 4000;

// Length in code points, as the limit counts it.
export { codePoints } from "../../game-page/comments";

export function bySequence(messages: readonly DirectMessage[]): DirectMessage[] {
  return [...messages].sort((a, b) => a.sequence - b.sequence);
}

/** Where `sequence` would go in messages sorted by sequence: the first index at or above it. */
function lowerBound(messages: readonly DirectMessage[], sequence: number): number {
  let low = 0;
  let high = messages.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (messages[middle]!.sequence < sequence) low = middle + 1;
    else high = middle;
  }
  return low;
}

function holds(messages: readonly DirectMessage[], message: DirectMessage): boolean {
  for (let at = lowerBound(messages, message.sequence); at < messages.length; at++) {
    const entry = messages[at]!;
    if (entry.sequence !== message.sequence) break;
    if (entry.id === message.id) return true;
  }
  return false;
}

/**
 * The held messages (in sequence order) with those of `incoming` not held yet
 * (by id), in sequence order. A catch-up brings a few new messages to many
 * held ones: only the new ones are sorted, then the two runs are merged.
 */
export function mergeMessages(held: readonly DirectMessage[], incoming: readonly DirectMessage[]): DirectMessage[] {
  const added: DirectMessage[] = [];
  for (const message of incoming) {
    if (!holds(held, message) && !added.some((entry) => entry.id === message.id)) added.push(message);
  }
  if (added.length === 0) return held as DirectMessage[];
  added.sort((a, b) => a.sequence - b.sequence);
  const merged: DirectMessage[] = new Array<DirectMessage>(held.length + added.length);
  let h = 0;
  let a = 0;
  for (let at = 0; at < merged.length; at++) {
    merged[at] =
      a >= added.length || (h < held.length && held[h]!.sequence <= added[a]!.sequence) ? held[h++]! : added[a++]!;
  }
  return merged;
}

/** An older page (newest first) put before the held messages. */
export function prependOlder(held: readonly DirectMessage[], page: readonly DirectMessage[]): DirectMessage[] {
  const ids = new Set(held.map((message) => message.id));
  const older = [...page].reverse().filter((message) => !ids.has(message.id));
  return [...older, ...held];
}

/** A delivered message in place of any held one with the same id. */
export function withSent(held: readonly DirectMessage[], sent: DirectMessage): DirectMessage[] {
  return bySequence([...held.filter((message) => message.id !== sent.id), sent]);
}

/** The player behind a peer id: its conversation, friend or blocked entry. */
export function peerPlayer(social: SocialSnapshot, peerId: string): SocialPlayer {
  return (
    social.conversations.find((entry) => entry.player.id === peerId)?.player ??
    social.friends.find((entry) => entry.player.id === peerId)?.player ??
    social.blocked.find((entry) => entry.player.id === peerId)?.player ?? {
      id: peerId,
      displayName: "Player",
      handle: null,
    }
  );
}

export function outboxStatus(failure: "retryable" | "recipient_unavailable" | "refused" | null): string {
  switch (failure) {
    case null:
      return "Sending…";
    case "retryable":
      return "Couldn’t send.";
    case "recipient_unavailable":
      return "Not delivered. Messages are only between friends.";
    case "refused":
      return "Not sent.";
  }
}
