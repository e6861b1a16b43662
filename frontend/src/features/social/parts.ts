// The party and rival pieces that the friends, messages and inbox views show
// but do not own: the join flow, the rivals model and their sections. The
// views reach them through this context, so that each comes from one place;
// without a provider the views show none of them.

import { createContext, type ComponentChildren, type ComponentType } from "preact";
import { useContext } from "preact/hooks";
import type { Snapshot } from "../../client/snapshot";
import type { Friend, Invitation, PartyPresentation, SocialPlayer, SocialSnapshot } from "../../native/types";
import type { GameStarter } from "./party/PlayTogetherPanel";
import type { SocialClient } from "./social";

/** Joining a friend's party or game, with the confirmation before leaving a crowded party. */
export interface PartyJoin {
  joinFriend(friend: Friend, confirmed?: boolean): Promise<unknown>;
  pending: string | null;
  error: string | null;
  setError(error: string | null): void;
  /** The confirmation to render, or null. */
  dialog: ComponentChildren;
}

export type Rivalry = "none" | "incoming" | "outgoing" | "rivals";

/** What the player panel needs of the rivals model. */
export interface RivalsView {
  rivalry(playerId: string): Rivalry;
  busy: ReadonlySet<string> | readonly string[];
  message: string | null;
  sendRequest(player: SocialPlayer): unknown;
  respond(playerId: string, answer: "accept" | "decline" | "cancel"): unknown;
  end(playerId: string): Promise<boolean>;
  load(): unknown;
}

export function rivalBusy(rivals: RivalsView | null, playerId: string): boolean {
  if (!rivals) return true;
  const busy = rivals.busy;
  return busy instanceof Set ? busy.has(playerId) : (busy as readonly string[]).includes(playerId);
}

export interface SocialParts {
  usePartyJoin(client: SocialClient, social: SocialSnapshot, onJoined?: (game: unknown) => void): PartyJoin;
  /** One rivals model per player, reloaded whenever the inbox revision moves. */
  useRivals(client: SocialClient, playerId: string | null, inboxRevision: number): RivalsView | null;
  RivalsSection?: ComponentType<{
    client: SocialClient;
    social: SocialSnapshot;
    rivals: RivalsView;
    onOpenPlayer(player: SocialPlayer): void;
    onCompare(player: SocialPlayer): void;
  }>;
  RivalComparisonPage?: ComponentType<{
    client: SocialClient;
    social: SocialSnapshot;
    rivals: RivalsView | null;
    player: SocialPlayer;
    onBack(): void;
    onGame(gameId: string): void;
    onBrowse(): void;
  }>;
  PartyPage?: ComponentType<{
    client: PagesClient;
    social: SocialSnapshot;
    snapshot: Pick<Snapshot, "games" | "connection">;
    onOpenPlayer(player: SocialPlayer): void;
    onDownloads(): void;
    request: PartyPresentation | null;
    onRequestShown(): void;
  }>;
  PartyInvitationDialog?: ComponentType<{
    client: SocialClient;
    social: SocialSnapshot;
    invitation: Invitation | "unavailable";
    onClose(): void;
    onJoined(): void;
  }>;
}

const noJoin: PartyJoin = Object.freeze({
  joinFriend: () => Promise.resolve(null),
  pending: null,
  error: null,
  setError: () => {},
  dialog: null,
});

export const noParts: SocialParts = Object.freeze({
  usePartyJoin: () => noJoin,
  useRivals: () => null,
});

export const SocialPartsContext = createContext<SocialParts>(noParts);

export function useSocialParts(): SocialParts {
  return useContext(SocialPartsContext);
}

/** The client as the social pages use it. */
export interface PagesClient extends SocialClient, GameStarter {
  analytics(event: string, properties?: Record<string, unknown>): void;
  openWebsite(destination: string | Record<string, unknown>): Promise<void>;
}
