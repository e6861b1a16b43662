// Bringing friends into a party and answering an invitation: the invite
// dialog, the shared join flow, the toast for a newly arrived invitation and
// the offer to turn on desktop notifications.

import { useContext, useEffect, useRef, useState } from "preact/hooks";
import { Bell, UserPlus, X } from "lucide-preact";
import type { DesktopPreferences, Friend, Invitation, SocialSnapshot } from "../../../native/types";
import { AwayNote, FailureNote, ReconnectContext } from "../../../ui/disconnected";
import { Button } from "../../../ui/primitives";
import { Avatar, SocialDialog } from "../SocialDialog";
import {
  byPresence,
  inviteText,
  presenceText,
  socialProblemSentence,
  useSocialAction,
  usePlay,
  type SocialClient,
} from "../social";
import type { PlayGame } from "../../shell/play";
import { useResetEffect } from "../../../ui/reset-effect";
import "./invitations.css";

export const defaultInviteSlots = 7;
export const inviteToastTime = 10_000;
const inviteToastStep = 500;
export const nudgedKey = "vantor-desktop-invite-notifications-nudged-v1";

export interface PreferencesClient {
  desktopPreferences(changes?: Partial<DesktopPreferences> | null): Promise<DesktopPreferences>;
}

export type InviteClient = SocialClient & PreferencesClient;

interface InviteFailure {
  playerId: string;
  problem: string;
}

function failuresOf(reply: unknown): InviteFailure[] {
  const record = reply as { kind?: unknown; failures?: unknown } | null;
  if (record?.kind !== "invited" || !Array.isArray(record.failures)) return [];
  return record.failures.filter(
    (failure): failure is InviteFailure =>
      typeof failure?.playerId === "string" && typeof failure?.problem === "string",
  );
}

function partyActivityGame(reply: unknown): PlayGame | null {
  const record = reply as { kind?: unknown; party?: { activity?: { gameId?: unknown; gameTitle?: unknown } | null } };
  const activity = record?.kind === "party" ? record.party?.activity : null;
  if (!activity || typeof activity.gameId !== "string") return null;
  return { id: activity.gameId, title: typeof activity.gameTitle === "string" ? activity.gameTitle : null };
}

/** How many more friends can be chosen: the party's free places, or the default without a party. */
export function inviteSlots(social: Pick<SocialSnapshot, "party">): number {
  const party = social.party;
  return party ? Math.max(0, party.memberLimit - party.members.length) : defaultInviteSlots;
}

export function InviteDialog({
  client,
  social,
  gameId,
  gameTitle = null,
  friends = [],
  onClose,
  onAddFriend,
  onInvited = () => {},
}: {
  client: InviteClient;
  social: SocialSnapshot;
  gameId: string | null;
  gameTitle?: string | null;
  friends?: readonly string[];
  onClose: () => void;
  onAddFriend: () => void;
  onInvited?: (names: string[]) => void;
}) {
  const me = social.playerId ?? "";
  const { attempt, pending } = useSocialAction(client, me);
  const reconnect = useContext(ReconnectContext);
  const [ticked, setTicked] = useState<ReadonlySet<string>>(() => new Set(friends));
  const [errors, setErrors] = useState<string[]>([]);
  const latest = useRef(social);
  latest.current = social;

  const party = social.party;
  const locked = party?.locked === true;
  const sending = pending !== null;
  const members = new Set(party?.members.map((member) => member.player.id) ?? []);
  const invited = new Set(social.outgoingInvitations.map((invitation) => invitation.player.id));
  const candidates = byPresence(
    social.friends.filter((friend) => !members.has(friend.player.id) && !invited.has(friend.player.id)),
  );
  const chosen = candidates.filter((friend) => ticked.has(friend.player.id)).map((friend) => friend.player.id);
  const slots = inviteSlots(social);

  const toggle = (id: string, on: boolean) => {
    const next = new Set(ticked);
    if (on) next.add(id);
    else next.delete(id);
    setTicked(next);
  };

  const nameOf = (id: string) =>
    latest.current.friends.find((friend) => friend.player.id === id)?.player.displayName ?? "A friend";

  const send = async () => {
    // The dialog already says, with its Reconnect, that this needs Vantor.
    if (chosen.length === 0 || sending || locked || reconnect?.away) return;
    setErrors([]);
    const leads = !party || party.leaderId === me;
    if (gameId !== null && leads && party?.activity?.gameId !== gameId) {
      // The invitations go out whether or not the game could be set.
      await attempt("activity", { kind: "set_party_activity", gameId });
    }
    const outcome = await attempt("invite", { kind: "invite_to_party", playerIds: chosen });
    if (!outcome.ok) {
      setErrors([socialProblemSentence(outcome.problem)]);
      return;
    }
    const failures = failuresOf(outcome.reply);
    const failed = new Set(failures.map((failure) => failure.playerId));
    const reached = chosen.filter((id) => !failed.has(id));
    if (reached.length > 0) onInvited(reached.map(nameOf));
    if (failures.length === 0) {
      onClose();
      return;
    }
    setTicked(failed);
    setErrors(failures.map((failure) => `${nameOf(failure.playerId)}: ${socialProblemSentence(failure.problem)}`));
  };

  const sendLabel = sending
    ? "Inviting…"
    : chosen.length === 0
      ? "Invite"
      : chosen.length === 1
        ? "Invite 1 friend"
        : `Invite ${chosen.length} friends`;

  return (
    <SocialDialog title="Invite friends" busy={sending} onClose={onClose} className="invite-dialog">
      {gameTitle && <p class="subtle">Friends you invite can join you in {gameTitle}.</p>}
      {locked && <p class="subtle">The party is matchmaking right now. Try again when it’s done.</p>}
      {candidates.length > 0 ? (
        <ul class="invite-list">
          {candidates.map((friend) => {
            const id = friend.player.id;
            const on = ticked.has(id);
            return (
              <li key={id}>
                <label>
                  <input
                    type="checkbox"
                    checked={on}
                    disabled={locked || (!on && chosen.length >= slots)}
                    onChange={(event) => toggle(id, event.currentTarget.checked)}
                  />
                  <Avatar player={friend.player} presence={friend.presence?.state ?? null} />
                  <span>
                    <strong>{friend.player.displayName}</strong>
                    {presenceText(friend) && <small>{presenceText(friend)}</small>}
                  </span>
                </label>
              </li>
            );
          })}
        </ul>
      ) : (
        <div class="invite-empty">
          <p>
            {social.friends.length > 0
              ? "All your friends are playing with you or already invited."
              : "Add friends to invite them to play."}
          </p>
          <Button onClick={onAddFriend}>
            <UserPlus size={15} aria-hidden="true" /> Add friend
          </Button>
        </div>
      )}
      <NotificationsNudge client={client} />
      <AwayNote purpose="invite your friends" />
      {errors.map((error) => (
        <FailureNote key={error} role="alert" class="error-text" text={error} />
      ))}
      <div class="dialog-actions">
        <Button disabled={sending} onClick={onClose}>
          Cancel
        </Button>
        <Button tone="primary" busy={sending} disabled={chosen.length === 0 || locked} onClick={() => void send()}>
          {sendLabel}
        </Button>
      </div>
    </SocialDialog>
  );
}

export interface JoinOutcome {
  joined: boolean;
  game: PlayGame | null;
}

type JoinConfirm = { kind: "accept"; invitation: Invitation } | { kind: "friend"; friend: Friend };

export interface PartyJoin {
  accept(invitation: Invitation, confirmed?: boolean): Promise<JoinOutcome>;
  joinFriend(friend: Friend, confirmed?: boolean): Promise<void>;
  pending: string | null;
  error: string | null;
  setError(error: string | null): void;
  dialog: preact.JSX.Element | null;
}

/** Accepting an invitation or joining a friend, asking first before leaving a party with others in it. */
export function usePartyJoin(
  client: SocialClient,
  social: SocialSnapshot | null,
  onJoined: (game: PlayGame | null) => void = () => {},
): PartyJoin {
  const play = usePlay();
  const { attempt, pending } = useSocialAction(client, social?.playerId ?? "");
  const [confirm, setConfirm] = useState<JoinConfirm | null>(null);
  const [error, setError] = useState<string | null>(null);
  const shown = useRef(true);
  useEffect(
    () => () => {
      shown.current = false;
    },
    [],
  );

  const party = social?.party ?? null;
  const crowded = (party?.members.length ?? 0) > 1;

  const fail = (problem: string) => {
    if (shown.current) setError(socialProblemSentence(problem));
  };

  const accept = async (invitation: Invitation, confirmed = false): Promise<JoinOutcome> => {
    setError(null);
    if (!social) return { joined: false, game: null };
    if (crowded && !confirmed) {
      setConfirm({ kind: "accept", invitation });
      return { joined: false, game: null };
    }
    const action: Record<string, unknown> = {
      kind: "accept_party_invitation",
      invitationId: invitation.id,
      version: invitation.version,
    };
    if (party) action.leave = { partyId: party.id, version: party.version };
    const outcome = await attempt(`join:${invitation.id}`, action);
    if (confirmed && shown.current) setConfirm(null);
    if (!outcome.ok) {
      fail(outcome.problem);
      return { joined: false, game: null };
    }
    let game: PlayGame | null = invitation.game ? { id: invitation.game.id, title: invitation.game.title } : null;
    if (game === null) {
      const read = await attempt("party", { kind: "party", partyId: invitation.partyId });
      if (read.ok) game = partyActivityGame(read.reply);
    }
    onJoined(game);
    if (game) play?.play(game, { install: true });
    return { joined: true, game };
  };

  const goTo = (game: PlayGame | null, install = true) => {
    onJoined(game);
    if (game) play?.play(game, { install });
    else play?.openParty();
  };

  const joinFriend = async (friend: Friend, confirmed = false): Promise<void> => {
    setError(null);
    if (!social) return;
    const presence = friend.presence;
    const friendGame: PlayGame | null =
      presence?.state === "playing" && presence.gameId ? { id: presence.gameId, title: presence.gameTitle } : null;
    if (party?.members.some((member) => member.player.id === friend.player.id)) {
      const activity = party.activity;
      goTo(activity ? { id: activity.gameId, title: activity.gameTitle } : friendGame);
      return;
    }
    if (crowded && !confirmed) {
      setConfirm({ kind: "friend", friend });
      return;
    }
    const outcome = await attempt(`join-friend:${friend.player.id}`, {
      kind: "join_friend_party",
      playerId: friend.player.id,
      leave: party !== null,
    });
    if (confirmed && shown.current) setConfirm(null);
    if (outcome.ok) {
      goTo(partyActivityGame(outcome.reply) ?? friendGame);
    } else if ((outcome.problem === "not_found" || outcome.problem === "not_supported") && friendGame) {
      goTo(friendGame, false);
    } else if (outcome.problem === "already_in_party" && !confirmed) {
      if (shown.current) setConfirm({ kind: "friend", friend });
    } else {
      fail(outcome.problem);
    }
  };

  const busy = pending !== null;
  const name = confirm?.kind === "accept" ? confirm.invitation.player.displayName : confirm?.friend.player.displayName;
  const dialog = confirm ? (
    <SocialDialog title={`Leave your party and join ${name}?`} busy={busy} onClose={() => setConfirm(null)}>
      <p>You can only be in one party at a time. Leadership of your current party passes to the next member.</p>
      <AwayNote purpose="join this party" />
      <div class="dialog-actions">
        <Button disabled={busy} onClick={() => setConfirm(null)}>
          Cancel
        </Button>
        <Button
          tone="primary"
          disabled={busy}
          onClick={() =>
            void (confirm.kind === "accept" ? accept(confirm.invitation, true) : joinFriend(confirm.friend, true))
          }
        >
          Leave and join
        </Button>
      </div>
    </SocialDialog>
  ) : null;

  return { accept, joinFriend, pending, error, setError, dialog };
}

function documentFocused(): boolean {
  return typeof document.hasFocus !== "function" || document.hasFocus();
}

/** Announces an invitation that arrives while the app runs; those present at sign-in stay quiet. */
export function PartyInviteToast({ client, social }: { client: InviteClient; social: SocialSnapshot | null }) {
  const play = usePlay();
  const available = social?.availability === "available" && social.playerId ? social : null;
  const join = usePartyJoin(client, available);
  const seen = useRef(new Map<string, Set<string>>());
  const [shown, setShown] = useState<Invitation | null>(null);

  const me = available?.playerId ?? null;
  const invitations = available?.incomingInvitations ?? [];
  const ids = invitations.map((invitation) => invitation.id);
  useResetEffect(() => {
    if (me === null) return;
    const known = seen.current.get(me);
    if (!known) {
      seen.current.set(me, new Set(ids));
      setShown(null);
      return;
    }
    const fresh = invitations.find((invitation) => !known.has(invitation.id));
    for (const id of ids) known.add(id);
    if (fresh) {
      setShown(fresh);
      join.setError(null);
    }
  }, [me, ids.join("\n")]);

  // A player switch hides what the last player was shown.
  useEffect(() => setShown(null), [me]);

  const quiet = join.error === null && join.pending === null;
  useEffect(() => {
    if (!shown || !quiet) return;
    let left = inviteToastTime;
    const timer = setInterval(() => {
      if (!documentFocused()) return;
      left -= inviteToastStep;
      if (left <= 0) setShown(null);
    }, inviteToastStep);
    return () => clearInterval(timer);
  }, [shown?.id, quiet]);

  const onJoin = async (invitation: Invitation) => {
    const outcome = await join.accept(invitation);
    if (!outcome.joined) return;
    setShown(null);
    if (!outcome.game) play?.openParty();
  };

  const name = shown?.player.displayName ?? "";
  return (
    <>
      {shown && (
        <div class="notice invite-toast" role="status">
          <Avatar player={shown.player} />
          <div class="invite-toast-text">
            <strong>{inviteText(name, shown.game)}</strong>
            {join.error && (
              <small role="alert" class="error-text">
                {join.error}
              </small>
            )}
          </div>
          <div class="update-ready-actions">
            <Button
              tone="primary"
              aria-label={`Join ${name}`}
              busy={join.pending !== null}
              onClick={() => void onJoin(shown)}
            >
              {join.pending !== null ? "Joining…" : "Join"}
            </Button>
            <button type="button" class="icon-button" aria-label="Dismiss invite" onClick={() => setShown(null)}>
              <X size={16} aria-hidden="true" />
            </button>
          </div>
          <NotificationsNudgeOnce client={client} />
        </div>
      )}
      {join.dialog}
    </>
  );
}

function failureMessage(failure: unknown): string {
  return failure instanceof Error && failure.message ? failure.message : "Something went wrong. Please try again.";
}

/** Offers to turn on desktop notifications while they are off. */
export function NotificationsNudge({ client }: { client: PreferencesClient }) {
  const [offered, setOffered] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const shown = useRef(true);
  useEffect(() => {
    shown.current = true;
    client.desktopPreferences(null).then(
      (preferences) => shown.current && setOffered(preferences.notifications === false),
      () => {},
    );
    return () => {
      shown.current = false;
    };
  }, [client]);
  if (!offered) return null;
  const turnOn = () => {
    setBusy(true);
    client
      .desktopPreferences({ notifications: true })
      .then(
        (preferences) => {
          if (!shown.current) return;
          setError(null);
          if (preferences.notifications === true) setOffered(false);
        },
        (failure: unknown) => shown.current && setError(failureMessage(failure)),
      )
      .finally(() => shown.current && setBusy(false));
  };
  return (
    <div class="notifications-nudge">
      <Bell size={16} aria-hidden="true" />
      <span>{error ?? "Turn on notifications so friends can invite you"}</span>
      <Button tone="quiet" disabled={busy} onClick={turnOn}>
        Turn on
      </Button>
    </div>
  );
}

/** The notifications offer in the first invitation toast ever shown, and never again. */
export function NotificationsNudgeOnce({ client }: { client: PreferencesClient }) {
  const [show] = useState(() => {
    try {
      return localStorage.getItem(nudgedKey) !== "1";
    } catch {
      return false;
    }
  });
  useEffect(() => {
    if (!show) return;
    try {
      localStorage.setItem(nudgedKey, "1");
    } catch {
      // Offering it once more is harmless.
    }
  }, []);
  return show ? <NotificationsNudge client={client} /> : null;
}
