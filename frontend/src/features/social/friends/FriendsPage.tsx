// The friends page: requests to answer, friends with what they play, the
// requests the player sent, and the rivals section.

import { Check, MessageCircle, Play, UserPlus, Users, X } from "lucide-preact";
import { useState } from "preact/hooks";
import type { Friend, SocialPlayer, SocialSnapshot } from "../../../native/types";
import { Button, EmptyState, PageTitle } from "../../../ui/primitives";
import { useSocialParts, type PagesClient, type RivalsView } from "../parts";
import { handleText, presenceText, socialProblemSentence, useSocialAction } from "../social";
import { Avatar } from "../SocialDialog";
import { AddFriendDialog, emptyAddFriendDraft, type AddFriendDraft } from "./AddFriendDialog";
import "../pages.css";
import "../rows.css";

export function refreshProblemText(problem: string): string {
  const tail = problem === "rate_limited" ? "Vantor will try again shortly." : socialProblemSentence(problem);
  return `Friends couldn’t refresh. ${tail}`;
}

export function FriendsPage({
  client,
  social,
  rivals,
  onOpenPlayer,
  onMessage,
  onCompare,
  addFriend,
  onAddFriend,
}: {
  client: PagesClient;
  social: SocialSnapshot;
  rivals: RivalsView | null;
  onOpenPlayer(player: SocialPlayer): void;
  onMessage(playerId: string): void;
  onCompare(player: SocialPlayer): void;
  /** The open Add friend dialog's draft, when kept above the page: it outlives the page while Vantor is away. */
  addFriend?: AddFriendDraft | null;
  onAddFriend?(draft: AddFriendDraft | null): void;
}) {
  const parts = useSocialParts();
  const runner = useSocialAction(client, social.playerId ?? "");
  const join = parts.usePartyJoin(client, social);
  const [ownDraft, setOwnDraft] = useState<AddFriendDraft | null>(null);
  const draft = onAddFriend ? (addFriend ?? null) : ownDraft;
  const setDraft = onAddFriend ?? setOwnDraft;
  const setAddOpen = (open: boolean) => setDraft(open ? emptyAddFriendDraft : null);
  const busy = runner.pending !== null;
  const error = runner.error ?? join.error;
  const answer = (player: SocialPlayer, kind: "accept" | "decline" | "cancel") =>
    void runner.act(`${kind}:${player.id}`, { kind: "answer_friend_request", playerId: player.id, answer: kind });
  const RivalsSection = parts.RivalsSection;
  const addButton = (
    <Button tone="primary" onClick={() => setAddOpen(true)}>
      <UserPlus size={16} aria-hidden="true" /> Add friend
    </Button>
  );

  return (
    <section class="page social-page" data-page="friends">
      <PageTitle title="Friends" lead="See who’s around and what they’re playing.">
        {addButton}
      </PageTitle>
      {error && (
        <div class="notice error-notice" role="alert">
          <span>{error}</span>
          <button
            type="button"
            class="icon-button"
            aria-label="Dismiss error"
            onClick={() => {
              runner.setError(null);
              join.setError(null);
            }}
          >
            <X size={16} aria-hidden="true" />
          </button>
        </div>
      )}
      {social.problem && (
        <div class="notice" role="status">
          <span>{refreshProblemText(social.problem)}</span>
        </div>
      )}
      {social.incomingRequests.length > 0 && (
        <section class="social-section" aria-labelledby="friend-requests-title">
          <h2 id="friend-requests-title">Friend requests</h2>
          <ul class="social-list">
            {social.incomingRequests.map((request) => (
              <li key={request.player.id} class="social-row">
                <PlayerButton player={request.player} onOpen={onOpenPlayer}>
                  <small>{handleText(request.player) ?? "Wants to be friends"}</small>
                </PlayerButton>
                <div class="social-row-actions">
                  <Button
                    tone="primary"
                    disabled={busy}
                    aria-label={`Accept friend request from ${request.player.displayName}`}
                    onClick={() => answer(request.player, "accept")}
                  >
                    <Check size={15} aria-hidden="true" /> Accept
                  </Button>
                  <Button
                    disabled={busy}
                    aria-label={`Decline friend request from ${request.player.displayName}`}
                    onClick={() => answer(request.player, "decline")}
                  >
                    Decline
                  </Button>
                </div>
              </li>
            ))}
          </ul>
        </section>
      )}
      <section class="social-section" aria-labelledby="friends-title">
        <h2 id="friends-title">Friends · {social.friends.length}</h2>
        {social.friends.length === 0 ? (
          <EmptyState icon={<Users size={30} />} title="No friends yet" action={addButton}>
            Share your friend code or look someone up by their username.
          </EmptyState>
        ) : (
          <ul class="social-list">
            {social.friends.map((friend) => (
              <FriendRow
                key={friend.player.id}
                friend={friend}
                joining={join.pending !== null}
                onOpen={onOpenPlayer}
                onJoin={() => void join.joinFriend(friend)}
                onMessage={onMessage}
              />
            ))}
          </ul>
        )}
      </section>
      {social.outgoingRequests.length > 0 && (
        <section class="social-section" aria-labelledby="sent-requests-title">
          <h2 id="sent-requests-title">Sent requests</h2>
          <ul class="social-list">
            {social.outgoingRequests.map((request) => (
              <li key={request.player.id} class="social-row">
                <div class="social-row-main">
                  <Avatar player={request.player} />
                  <span>
                    <strong>{request.player.displayName}</strong>
                    <small>Request sent</small>
                  </span>
                </div>
                <div class="social-row-actions">
                  <Button
                    disabled={busy}
                    aria-label={`Cancel friend request to ${request.player.displayName}`}
                    onClick={() => answer(request.player, "cancel")}
                  >
                    Cancel
                  </Button>
                </div>
              </li>
            ))}
          </ul>
        </section>
      )}
      {join.dialog}
      {RivalsSection && rivals && (
        <RivalsSection
          client={client}
          social={social}
          rivals={rivals}
          onOpenPlayer={onOpenPlayer}
          onCompare={onCompare}
        />
      )}
      {draft && (
        <AddFriendDialog
          client={client}
          social={social}
          draft={draft}
          onDraft={setDraft}
          onClose={() => setAddOpen(false)}
        />
      )}
    </section>
  );
}

function PlayerButton({
  player,
  presence,
  onOpen,
  children,
}: {
  player: SocialPlayer;
  presence?: Friend["presence"];
  onOpen(player: SocialPlayer): void;
  children?: preact.ComponentChildren;
}) {
  return (
    <button
      type="button"
      class="social-row-main"
      aria-label={`Player options for ${player.displayName}`}
      onClick={() => onOpen(player)}
    >
      <Avatar player={player} presence={presence?.state ?? null} />
      <span>
        <strong>{player.displayName}</strong>
        {children}
      </span>
    </button>
  );
}

function FriendRow({
  friend,
  joining,
  onOpen,
  onJoin,
  onMessage,
}: {
  friend: Friend;
  joining: boolean;
  onOpen(player: SocialPlayer): void;
  onJoin(): void;
  onMessage(playerId: string): void;
}) {
  const { player, presence } = friend;
  const playing = presence?.state === "playing";
  const line = [presenceText(friend), handleText(player)].filter((part) => part).join(" · ");
  return (
    <li class="social-row">
      <PlayerButton player={player} presence={presence} onOpen={onOpen}>
        {line && <small class={playing ? "playing" : undefined}>{line}</small>}
      </PlayerButton>
      <div class="social-row-actions">
        {playing && presence?.gameId && (
          <Button
            disabled={joining}
            aria-label={`Join ${player.displayName} in ${presence.gameTitle || "their game"}`}
            onClick={onJoin}
          >
            <Play size={15} fill="currentColor" aria-hidden="true" /> Join
          </Button>
        )}
        <Button tone="quiet" aria-label={`Message ${player.displayName}`} onClick={() => onMessage(player.id)}>
          <MessageCircle size={16} aria-hidden="true" />
        </Button>
      </div>
    </li>
  );
}
