// The dialog about one other player: who they are, how the two are related,
// and the actions that fit that relation.

import { Ban, Check, Flag, MessageCircle, Play, Swords, UserMinus, UserPlus, Users } from "lucide-preact";
import { useState } from "preact/hooks";
import type { SocialPlayer, SocialSnapshot } from "../../../native/types";
import { Button } from "../../../ui/primitives";
import { ReportDialog } from "../../report/ReportDialog";
import { usePlay } from "../../shell/play";
import { track } from "../../shell/route";
import { rivalBusy, useSocialParts, type PagesClient, type Rivalry, type RivalsView } from "../parts";
import { handleText, presenceText, useSocialAction } from "../social";
import { Avatar, SocialDialog } from "../SocialDialog";
import "../rows.css";
import "../pages.css";

type Confirming = "remove" | "end" | "block";

/** How the signed-in player relates to another, as the panel decides its actions. */
export function playerRelation(social: SocialSnapshot, playerId: string, rivals: RivalsView | null) {
  const byId = (list: { player: SocialPlayer }[]) => list.find((entry) => entry.player.id === playerId);
  const friend = social.friends.find((entry) => entry.player.id === playerId) ?? null;
  const party = social.party;
  const inParty = party?.members.some((member) => member.player.id === playerId) ?? false;
  const invited = social.outgoingInvitations.some((invitation) => invitation.player.id === playerId);
  const blocked = byId(social.blocked) !== undefined;
  const self = playerId === social.playerId;
  const partyOpen = party === null || (!party.locked && party.members.length < party.memberLimit);
  const presence = friend?.presence;
  return {
    friend,
    wantsMe: byId(social.incomingRequests) !== undefined,
    asked: byId(social.outgoingRequests) !== undefined,
    blocked,
    self,
    inParty,
    invited,
    canInvite: friend !== null && !inParty && !invited && partyOpen,
    theirGame: presence?.state === "playing" && presence.gameId ? (presence.gameTitle ?? "their game") : null,
    rivalry: (rivals && !blocked && !self ? rivals.rivalry(playerId) : null) as Rivalry | null,
  };
}

export function PlayerPanel({
  client,
  social,
  player,
  rivals = null,
  onClose,
  onMessage,
  onCompare = () => {},
}: {
  client: PagesClient;
  social: SocialSnapshot;
  player: SocialPlayer;
  rivals?: RivalsView | null;
  onClose(): void;
  onMessage(playerId: string): void;
  onCompare?(player: SocialPlayer): void;
}) {
  const parts = useSocialParts();
  const play = usePlay();
  const runner = useSocialAction(client, social.playerId ?? "");
  const join = parts.usePartyJoin(client, social, onClose);
  const [confirming, setConfirming] = useState<Confirming | null>(null);
  const [reporting, setReporting] = useState(false);
  const relation = playerRelation(social, player.id, rivals);
  const { friend, blocked, rivalry } = relation;
  const busy = runner.pending !== null || join.pending !== null;
  const rivalsBusy = rivalBusy(rivals, player.id);
  const name = player.displayName;

  if (join.dialog) return <>{join.dialog}</>;
  if (reporting) {
    return (
      <ReportDialog
        client={client}
        playerId={social.playerId ?? ""}
        subject={{ kind: "user", id: player.id, label: name }}
        onClose={() => setReporting(false)}
      />
    );
  }

  const run = async (key: string, action: Record<string, unknown>, closeOnSuccess = false) => {
    const reply = await runner.act(key, action);
    if (reply === null) return false;
    if (closeOnSuccess) onClose();
    return true;
  };
  const answer = (kind: "accept" | "decline" | "cancel") =>
    run(kind, { kind: "answer_friend_request", playerId: player.id, answer: kind }, kind === "decline");

  const status = blocked
    ? "You blocked this player."
    : friend
      ? (presenceText(friend) ?? "You’re friends")
      : relation.wantsMe
        ? "Wants to be friends"
        : relation.asked
          ? "Request sent"
          : rivalry === "incoming"
            ? "Wants to be rivals"
            : rivalry === "outgoing"
              ? "Rival request sent"
              : null;
  const error = runner.error ?? join.error ?? rivals?.message ?? null;

  const confirm = async () => {
    if (confirming === "end") {
      if (await rivals?.end(player.id)) setConfirming(null);
      return;
    }
    if (confirming === "remove") {
      await run("remove", { kind: "remove_friend", playerId: player.id }, true);
    } else if (confirming === "block") {
      if (await run("block", { kind: "block", playerId: player.id }, true)) rivals?.load();
    }
  };

  const confirmText: Record<Confirming, { heading: string; text: string; action: string }> = {
    remove: {
      heading: `Remove ${name}?`,
      text: "You’ll stop seeing each other in Friends, and messages between you close. You can send a new friend request later.",
      action: "Remove friend",
    },
    end: {
      heading: `End your rivalry with ${name}?`,
      text: "You’ll stop comparing games with each other. You can send a new rival request later.",
      action: "End rivalry",
    },
    block: {
      heading: `Block ${name}?`,
      text: "Blocking removes any friendship, rivalry or request between you, and they can’t message you, invite you or find you. They aren’t told.",
      action: "Block",
    },
  };

  return (
    <SocialDialog title={name} busy={busy} onClose={onClose} className="player-panel">
      <div class="player-panel-heading">
        <Avatar player={player} presence={friend?.presence?.state ?? null} large />
        <div>
          {player.handle && <p>{handleText(player)}</p>}
          {status && <p class="subtle">{status}</p>}
          {(friend || rivalry === "rivals") && (
            <p class="player-chips">
              {friend && <span class="player-chip good">Friend</span>}
              {rivalry === "rivals" && <span class="player-chip">Rival</span>}
            </p>
          )}
        </div>
      </div>
      {error && (
        <p role="alert" class="error-text">
          {error}
        </p>
      )}
      {confirming ? (
        <div class="player-panel-confirm">
          <h3>{confirmText[confirming].heading}</h3>
          <p>{confirmText[confirming].text}</p>
          <div class="dialog-actions">
            <Button disabled={busy || (confirming === "end" && rivalsBusy)} onClick={() => setConfirming(null)}>
              Cancel
            </Button>
            <Button
              tone="primary"
              confirms
              disabled={busy || (confirming === "end" && rivalsBusy)}
              onClick={() => void confirm()}
            >
              {confirmText[confirming].action}
            </Button>
          </div>
        </div>
      ) : (
        <div class="player-panel-actions">
          {blocked ? (
            <Button disabled={busy} onClick={() => void run("unblock", { kind: "unblock", playerId: player.id })}>
              Unblock
            </Button>
          ) : friend ? (
            <>
              {relation.theirGame !== null && (
                <Button
                  tone="primary"
                  disabled={busy}
                  aria-label={`Join ${name} in ${relation.theirGame}`}
                  onClick={() => void join.joinFriend(friend)}
                >
                  <Play size={15} fill="currentColor" aria-hidden="true" /> Join
                </Button>
              )}
              <Button
                tone={relation.theirGame !== null ? "secondary" : "primary"}
                onClick={() => {
                  onMessage(player.id);
                  onClose();
                }}
              >
                <MessageCircle size={15} aria-hidden="true" /> Message
              </Button>
              {relation.canInvite && (
                <Button
                  disabled={busy || !play}
                  onClick={() => {
                    const activity = social.party?.activity ?? null;
                    play?.invite({
                      gameId: activity?.gameId ?? null,
                      gameTitle: activity?.gameTitle ?? null,
                      friends: [player.id],
                    });
                    onClose();
                  }}
                >
                  <Users size={15} aria-hidden="true" /> Invite to play
                </Button>
              )}
              {relation.inParty ? (
                <span class="player-panel-note">Playing with you.</span>
              ) : (
                relation.invited && <span class="player-panel-note">Invite sent.</span>
              )}
              <Button disabled={busy} onClick={() => setConfirming("remove")}>
                <UserMinus size={15} aria-hidden="true" /> Remove friend
              </Button>
            </>
          ) : relation.wantsMe ? (
            <>
              <Button tone="primary" disabled={busy} onClick={() => void answer("accept")}>
                <Check size={15} aria-hidden="true" /> Accept friend request
              </Button>
              <Button disabled={busy} onClick={() => void answer("decline")}>
                Decline
              </Button>
            </>
          ) : relation.asked ? (
            <Button disabled={busy} onClick={() => void answer("cancel")}>
              Cancel request
            </Button>
          ) : relation.self ? null : (
            <Button
              tone="primary"
              disabled={busy}
              onClick={async () => {
                if (await run("add", { kind: "request_friend", playerId: player.id })) {
                  track(client, "friend_request_sent", { method: "other" });
                }
              }}
            >
              <UserPlus size={15} aria-hidden="true" /> Add friend
            </Button>
          )}
          {rivalry === "none" && (
            <Button disabled={rivalsBusy} onClick={() => void rivals?.sendRequest(player)}>
              <Swords size={15} aria-hidden="true" /> Send rival request
            </Button>
          )}
          {rivalry === "outgoing" && (
            <Button disabled={rivalsBusy} onClick={() => void rivals?.respond(player.id, "cancel")}>
              Cancel rival request
            </Button>
          )}
          {rivalry === "incoming" && (
            <>
              <Button disabled={rivalsBusy} onClick={() => void rivals?.respond(player.id, "accept")}>
                <Swords size={15} aria-hidden="true" /> Accept rival request
              </Button>
              <Button disabled={rivalsBusy} onClick={() => void rivals?.respond(player.id, "decline")}>
                Decline rival request
              </Button>
            </>
          )}
          {rivalry === "rivals" && (
            <>
              <Button
                onClick={() => {
                  onCompare(player);
                  onClose();
                }}
              >
                <Swords size={15} aria-hidden="true" /> Compare with {name}
              </Button>
              <Button tone="quiet" disabled={rivalsBusy} onClick={() => setConfirming("end")}>
                End rivalry
              </Button>
            </>
          )}
          {!relation.self && (
            <>
              <Button tone="quiet" onClick={() => setReporting(true)}>
                <Flag size={15} aria-hidden="true" /> Report player
              </Button>
              {!blocked && (
                <Button tone="quiet" disabled={busy} onClick={() => setConfirming("block")}>
                  <Ban size={15} aria-hidden="true" /> Block
                </Button>
              )}
            </>
          )}
        </div>
      )}
    </SocialDialog>
  );
}
