// The party page: invitations received, the party with its members and
// pending invites, the leader's actions, Play together and the party chat.

import { useEffect, useState } from "preact/hooks";
import { Crown, LogOut, UserPlus, Users, X } from "lucide-preact";
import type { Snapshot } from "../../../client/snapshot";
import type { Party, PartyMember, PartyPresentation, SocialPlayer, SocialSnapshot } from "../../../native/types";
import { Button, EmptyState, PageTitle } from "../../../ui/primitives";
import { Avatar, SocialDialog } from "../SocialDialog";
import { usePartyJoin } from "../invitations/invitations";
import { handleText, inviteText, presenceText, useSocialAction, usePlay } from "../social";
import { PartyChat, partyPollInterval, type ChatClient } from "./PartyChat";
import { PlayTogetherPanel, type GameStarter } from "./PlayTogetherPanel";
import "../rows.css";
import "./party.css";

export type PartyClient = ChatClient & GameStarter;

type Confirm =
  | { kind: "leave" }
  | { kind: "disband" }
  | { kind: "kick"; member: SocialPlayer }
  | { kind: "leader"; member: SocialPlayer };

/** A party exists, it is not matchmaking, and it has a free place. */
export function canInviteTo(party: Party | null): boolean {
  return party !== null && !party.locked && party.members.length < party.memberLimit;
}

function confirmTexts(confirm: Confirm, leader: boolean) {
  switch (confirm.kind) {
    case "leave":
      return {
        title: "Leave the party?",
        text: leader
          ? "Leadership passes to the member who joined next."
          : "You can rejoin if someone invites you again.",
        action: "Leave party",
      };
    case "disband":
      return {
        title: "Disband the party?",
        text: "Everyone leaves the party and its chat closes.",
        action: "Disband party",
      };
    case "kick":
      return {
        title: `Remove ${confirm.member.displayName} from the party?`,
        text: "They can rejoin if you invite them again.",
        action: "Remove from party",
      };
    case "leader":
      return {
        title: `Make ${confirm.member.displayName} the leader?`,
        text: "They’ll pick games and manage the party. You stay in the party.",
        action: "Make leader",
      };
  }
}

function confirmAction(confirm: Confirm, party: Party): Record<string, unknown> {
  const ref = { partyId: party.id, version: party.version };
  switch (confirm.kind) {
    case "leave":
      return { kind: "leave_party", ...ref };
    case "disband":
      return { kind: "disband_party", ...ref };
    case "kick":
      return { kind: "kick_party_member", ...ref, memberId: confirm.member.id };
    case "leader":
      return { kind: "transfer_party_leader", ...ref, memberId: confirm.member.id };
  }
}

export function PartyPage({
  client,
  social,
  snapshot,
  onOpenPlayer,
  onDownloads,
  request,
  onRequestShown,
}: {
  client: PartyClient;
  social: SocialSnapshot;
  snapshot: Pick<Snapshot, "games" | "connection">;
  onOpenPlayer: (player: SocialPlayer) => void;
  onDownloads: () => void;
  request: PartyPresentation | null;
  onRequestShown: () => void;
}) {
  const me = social.playerId ?? "";
  const play = usePlay();
  const runner = useSocialAction(client, me);
  const join = usePartyJoin(client, social);
  const [confirm, setConfirm] = useState<Confirm | null>(null);

  const party = social.party;
  const leader = party?.leaderId === me;
  const activity = party?.activity ?? null;
  const canInvite = canInviteTo(party);
  const busy = runner.pending !== null;
  const joinBusy = busy || join.pending !== null;

  useEffect(() => {
    if (!request) return;
    if (request.sheet === "invite_friends" && (party === null || canInvite)) {
      play?.invite({ gameId: request.gameId });
    }
    onRequestShown();
    client.social(me, { kind: "party_presented", requestId: request.requestId, presented: true }).catch(() => {});
  }, [request?.requestId]);

  const polling = activity !== null;
  useEffect(() => {
    if (!polling) return;
    const timer = setInterval(() => {
      client.social(me, { kind: "current_party" }).catch(() => {});
    }, partyPollInterval);
    return () => clearInterval(timer);
  }, [polling, client, me]);

  const error = runner.error ?? join.error;
  const dismissError = () => {
    runner.setError(null);
    join.setError(null);
  };

  const presenceOf = (id: string) => social.friends.find((friend) => friend.player.id === id);

  const memberRow = (member: PartyMember) => {
    const self = member.player.id === me;
    const friend = presenceOf(member.player.id);
    const line = [handleText(member.player), friend ? presenceText(friend) : null].filter(Boolean).join(" · ");
    const isLeader = member.player.id === party!.leaderId;
    return (
      <li key={member.player.id} class="social-row">
        <button
          type="button"
          class="social-row-main"
          disabled={self}
          aria-label={self ? "You" : `Player options for ${member.player.displayName}`}
          onClick={() => onOpenPlayer(member.player)}
        >
          <Avatar player={member.player} presence={friend?.presence?.state ?? null} />
          <span>
            <strong>
              {self ? "You" : member.player.displayName}
              {isLeader && <Crown size={14} class="leader-crown" aria-label="Party leader" role="img" />}
            </strong>
            {line && <small>{line}</small>}
          </span>
        </button>
        {member.inActivityGame && <span class="quiet-pill in-game">In game</span>}
        {leader && !self && (
          <span class="social-row-actions">
            <Button tone="quiet" disabled={busy} onClick={() => setConfirm({ kind: "leader", member: member.player })}>
              Make leader
            </Button>
            <Button
              tone="quiet"
              disabled={busy || party!.locked}
              onClick={() => setConfirm({ kind: "kick", member: member.player })}
            >
              Remove
            </Button>
          </span>
        )}
      </li>
    );
  };

  const runConfirm = async () => {
    if (!confirm || !party) return;
    await runner.act(confirm.kind, confirmAction(confirm, party));
    setConfirm(null);
  };
  const texts = confirm ? confirmTexts(confirm, leader) : null;

  return (
    <section class="page party-page" data-page="party">
      <PageTitle title="Party" lead="Party up with friends to chat and play together." />
      {error && (
        <div class="notice error-notice" role="alert">
          <span>{error}</span>
          <button type="button" class="icon-button" aria-label="Dismiss error" onClick={dismissError}>
            <X size={16} aria-hidden="true" />
          </button>
        </div>
      )}
      {social.incomingInvitations.length > 0 && (
        <section class="social-section" aria-labelledby="party-invites-title">
          <h2 id="party-invites-title">Invites</h2>
          <ul class="social-list">
            {social.incomingInvitations.map((invitation) => {
              const name = invitation.player.displayName;
              const line = [
                handleText(invitation.player),
                `${invitation.memberCount} of ${invitation.memberLimit} players`,
              ]
                .filter(Boolean)
                .join(" · ");
              return (
                <li key={invitation.id} class="social-row">
                  <div class="social-row-main">
                    <Avatar player={invitation.player} />
                    <span>
                      <strong>{inviteText(name, invitation.game)}</strong>
                      <small>{line}</small>
                    </span>
                  </div>
                  <span class="social-row-actions">
                    <Button
                      tone="primary"
                      aria-label={`Join ${name}`}
                      disabled={joinBusy}
                      onClick={() => void join.accept(invitation)}
                    >
                      Join
                    </Button>
                    <Button
                      aria-label={`Decline ${name}’s party invite`}
                      disabled={busy}
                      onClick={() =>
                        void runner.act(`decline:${invitation.id}`, {
                          kind: "decline_party_invitation",
                          invitationId: invitation.id,
                          version: invitation.version,
                        })
                      }
                    >
                      Decline
                    </Button>
                  </span>
                </li>
              );
            })}
          </ul>
        </section>
      )}
      {party ? (
        <div class="party-layout">
          <div>
            <section class="social-section" aria-labelledby="party-title">
              <div class="row-between">
                <h2 id="party-title">Your party</h2>
                <span class="quiet-pill">
                  {party.members.length} of {party.memberLimit} players
                </span>
              </div>
              {party.locked && (
                <p class="notice" role="status">
                  Matchmaking is in progress. Players can’t join or leave until it ends.
                </p>
              )}
              <PlayTogetherPanel
                client={client}
                me={me}
                party={party}
                snapshot={snapshot}
                busy={busy}
                act={runner.act}
                onDownloads={onDownloads}
              />
              <ul class="social-list">{party.members.map(memberRow)}</ul>
              {social.outgoingInvitations.length > 0 && (
                <ul class="social-list invited" aria-label="Pending invites">
                  {social.outgoingInvitations.map((invitation) => (
                    <li key={invitation.id} class="social-row">
                      <div class="social-row-main">
                        <Avatar player={invitation.player} />
                        <span>
                          <strong>{invitation.player.displayName}</strong>
                          <small>Invited</small>
                        </span>
                      </div>
                      <Button
                        tone="quiet"
                        aria-label={`Withdraw invite to ${invitation.player.displayName}`}
                        disabled={busy}
                        onClick={() =>
                          void runner.act(`withdraw:${invitation.id}`, {
                            kind: "withdraw_party_invitation",
                            invitationId: invitation.id,
                            version: invitation.version,
                          })
                        }
                      >
                        Withdraw
                      </Button>
                    </li>
                  ))}
                </ul>
              )}
              <div class="management-actions">
                <Button
                  tone="primary"
                  disabled={busy || !canInvite}
                  onClick={() =>
                    play?.invite({ gameId: activity?.gameId ?? null, gameTitle: activity?.gameTitle ?? null })
                  }
                >
                  <UserPlus size={15} aria-hidden="true" /> Invite friends
                </Button>
                <Button disabled={busy || party.locked} onClick={() => setConfirm({ kind: "leave" })}>
                  <LogOut size={15} aria-hidden="true" /> Leave party
                </Button>
                {leader && (
                  <Button tone="quiet" disabled={busy} onClick={() => setConfirm({ kind: "disband" })}>
                    Disband party
                  </Button>
                )}
              </div>
            </section>
          </div>
          <PartyChat client={client} social={social} party={party} />
        </div>
      ) : (
        <EmptyState
          icon={<Users size={30} />}
          title="You’re not in a party"
          action={
            <Button tone="primary" disabled={busy} onClick={() => play?.invite({ gameId: null })}>
              <Users size={15} aria-hidden="true" /> Invite friends
            </Button>
          }
        >
          Start a party to chat and play together, or join a friend’s when they invite you.
        </EmptyState>
      )}
      {join.dialog}
      {confirm && texts && (
        <SocialDialog title={texts.title} busy={busy} onClose={() => setConfirm(null)}>
          <p>{texts.text}</p>
          <div class="dialog-actions">
            <Button disabled={busy} onClick={() => setConfirm(null)}>
              Cancel
            </Button>
            <Button tone="primary" confirms disabled={busy} onClick={() => void runConfirm()}>
              {texts.action}
            </Button>
          </div>
        </SocialDialog>
      )}
    </section>
  );
}
