// The held messages of one conversation and the rules that change them.

import type { DirectMessage, SocialPlayer, SocialSnapshot } from "../../../native/types";

export const directMessageLimit = 4000;

/** Length in code points, as the limit counts it. */
export function codePoints(text: string): number {
  let count = 0;
  for (const _ of text) count++;
  return count;
}

export function bySequence(messages: readonly DirectMessage[]): DirectMessage[] {
  return [...messages].sort((a, b) => a.sequence - b.sequence);
}

/** The held messages with those of `incoming` not held yet (by id), in sequence order. */
export function mergeMessages(held: readonly DirectMessage[], incoming: readonly DirectMessage[]): DirectMessage[] {
  const ids = new Set(held.map((message) => message.id));
  const added = incoming.filter((message) => !ids.has(message.id));
  if (added.length === 0) return held as DirectMessage[];
  return bySequence([...held, ...added]);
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
