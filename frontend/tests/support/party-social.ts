// Social snapshots and players for the party, invitation and rivals tests.

import type { Friend, Invitation, Party, SocialPlayer, SocialSnapshot } from "../../src/native/types";

export const me: SocialPlayer = { id: "me", displayName: "Me Myself", handle: "me" };

export function player(id: string, displayName = `Friend ${id}`): SocialPlayer {
  return { id, displayName, handle: id };
}

export function friend(id: string, state: "playing" | "online" | "offline" = "online", game?: string): Friend {
  return {
    player: player(id),
    presence: { state, gameId: game ?? null, gameTitle: game ? `Title ${game}` : null },
    since: "2026-01-01T00:00:00Z",
  };
}

export function party(members: SocialPlayer[], extra: Partial<Party> = {}): Party {
  return {
    id: "p1",
    leaderId: members[0]?.id ?? "me",
    memberLimit: 8,
    version: 3,
    members: members.map((member, index) => ({ player: member, joinedOrder: index, inActivityGame: false })),
    activity: null,
    locked: false,
    ...extra,
  };
}

export function invitation(id: string, from: SocialPlayer, extra: Partial<Invitation> = {}): Invitation {
  return {
    id,
    version: 2,
    direction: "incoming",
    player: from,
    partyId: `party-${id}`,
    leaderId: from.id,
    memberCount: 2,
    memberLimit: 8,
    expiresAt: "2099-01-01T00:00:00Z",
    createdAt: "2026-01-01T00:00:00Z",
    game: null,
    ...extra,
  };
}

export function socialSnapshot(extra: Partial<SocialSnapshot> = {}): SocialSnapshot {
  return {
    revision: 1,
    availability: "available",
    playerId: "me",
    problem: null,
    live: true,
    friends: [],
    incomingRequests: [],
    outgoingRequests: [],
    blocked: [],
    presenceSettings: null,
    party: null,
    incomingInvitations: [],
    outgoingInvitations: [],
    conversations: [],
    outbox: [],
    messagesUnread: 0,
    inboxUnread: 0,
    messagesRevision: 0,
    partyChatRevision: 0,
    inboxRevision: 0,
    presentation: null,
    consent: null,
    navigation: null,
    ...extra,
  };
}

export function deferred<T>() {
  let resolve: (value: T) => void = () => {};
  let reject: (reason: unknown) => void = () => {};
  const promise = new Promise<T>((ok, fail) => {
    resolve = ok;
    reject = fail;
  });
  return { promise, resolve, reject };
}
