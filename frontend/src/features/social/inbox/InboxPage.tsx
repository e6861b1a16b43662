// The inbox: the player's notices, newest page first, each opening the place
// it is about; refetched as the inbox counters move and on coming back.

import {
  Bell,
  Lightbulb,
  MessageCircle,
  MessageSquareReply,
  Swords,
  UserCheck,
  UserPlus,
  Users,
  X,
} from "lucide-preact";
import { useEffect, useRef, useState } from "preact/hooks";
import type { Invitation, Notice, SocialPlayer, SocialSnapshot } from "../../../native/types";
import { Button, EmptyState, PageTitle } from "../../../ui/primitives";
import { useSocialParts, type PagesClient } from "../parts";
import { inviteText, problemCode, relativeTime, socialProblemSentence, useSocialAction } from "../social";
import "../pages.css";
import "../rows.css";

export type InboxRoute =
  | { page: "friends" }
  | { page: "party" }
  | { page: "messages"; peer: string }
  | { page: "player"; player: SocialPlayer }
  | { page: "rival"; player: SocialPlayer }
  | { page: "idea"; ideaId: string };

export function noticeText(notice: Notice): string {
  const name = notice.player?.displayName || "A player";
  switch (notice.subject.kind) {
    case "friend_request":
      return `${name} wants to be friends`;
    case "friend_accepted":
      return `${name} accepted your friend request`;
    case "direct_message":
      return `${name} sent you a message`;
    case "comment_reply":
      return `${name} replied to your comment`;
    case "party_invite":
      return inviteText(name, notice.game);
    case "party_invite_accepted":
      return `${name} joined your party`;
    case "rival_request":
      return `${name} sent you a rival request`;
    case "rival_accepted":
      return `${name} accepted your rival request`;
    case "idea_claimed":
      return `${name} started making an idea you liked`;
    case "idea_made":
      return `${name} made a game from an idea you liked`;
  }
}

/** Where a notice leads, for the subjects that lead to a page. */
export function noticeRoute(notice: Notice): InboxRoute | null {
  const subject = notice.subject;
  switch (subject.kind) {
    case "friend_request":
    case "rival_request":
      return { page: "friends" };
    case "friend_accepted":
      return notice.player ? { page: "player", player: notice.player } : { page: "friends" };
    case "rival_accepted":
      return notice.player ? { page: "rival", player: notice.player } : { page: "friends" };
    case "direct_message":
      return { page: "messages", peer: subject.playerId };
    case "party_invite_accepted":
      return { page: "party" };
    case "idea_claimed":
    case "idea_made":
      return { page: "idea", ideaId: subject.ideaId };
    case "comment_reply":
    case "party_invite":
      return null;
  }
}

function NoticeIcon({ notice }: { notice: Notice }) {
  const icon = { size: 18, "aria-hidden": true } as const;
  switch (notice.subject.kind) {
    case "friend_request":
      return <UserPlus {...icon} />;
    case "friend_accepted":
      return <UserCheck {...icon} />;
    case "direct_message":
      return <MessageCircle {...icon} />;
    case "comment_reply":
      return <MessageSquareReply {...icon} />;
    case "party_invite":
    case "party_invite_accepted":
      return <Users {...icon} />;
    case "rival_request":
    case "rival_accepted":
      return <Swords {...icon} />;
    case "idea_claimed":
    case "idea_made":
      return <Lightbulb {...icon} />;
  }
}

type NoticesReply = { kind?: string; items?: Notice[]; cursor?: string | null };

export function InboxPage({
  client,
  social,
  onRoute,
}: {
  client: PagesClient;
  social: SocialSnapshot;
  onRoute(route: InboxRoute): void;
}) {
  const parts = useSocialParts();
  const playerId = social.playerId ?? "";
  const runner = useSocialAction(client, playerId);
  const [items, setItems] = useState<Notice[] | null>(null);
  const [cursor, setCursor] = useState<string | null>(null);
  const [shownInvitation, setShownInvitation] = useState<Invitation | "unavailable" | null>(null);
  const loadCount = useRef(0);
  const away = useRef(false);
  const held = useRef({ items, cursor });
  held.current = { items, cursor };

  const load = async (more: boolean) => {
    const mine = ++loadCount.current;
    const outcome = await runner.attempt("load", { kind: "notifications", cursor: more ? held.current.cursor : null });
    if (mine !== loadCount.current) return;
    const before = held.current.items;
    if (outcome.ok) {
      const reply = outcome.reply as NoticesReply | null;
      if (reply?.kind !== "notifications") return;
      const page = reply.items ?? [];
      setItems(more && before ? [...before, ...page] : page);
      setCursor(reply.cursor ?? null);
    } else {
      runner.setError(socialProblemSentence(outcome.problem));
      setItems(before ?? []);
    }
  };

  useEffect(() => {
    void load(false);
  }, [social.inboxUnread, social.inboxRevision]);

  // Coming back to the window refetches the first page.
  const loadRef = useRef(load);
  loadRef.current = load;
  useEffect(() => {
    const leave = () => void (away.current = true);
    const back = () => {
      if (!away.current) return;
      away.current = false;
      void loadRef.current(false);
    };
    const visibility = () => (document.visibilityState === "hidden" ? leave() : back());
    window.addEventListener("blur", leave);
    window.addEventListener("focus", back);
    document.addEventListener("visibilitychange", visibility);
    return () => {
      window.removeEventListener("blur", leave);
      window.removeEventListener("focus", back);
      document.removeEventListener("visibilitychange", visibility);
    };
  }, []);

  const open = async (notice: Notice) => {
    if (!notice.read) {
      client
        .social(playerId, { kind: "read_notification", id: notice.id })
        .catch((failure: unknown) => runner.setError(socialProblemSentence(problemCode(failure))));
    }
    const subject = notice.subject;
    if (subject.kind === "party_invite") {
      const outcome = await runner.attempt(`invite:${notice.id}`, {
        kind: "party_invitation",
        invitationId: subject.invitationId,
      });
      const reply = outcome.ok ? (outcome.reply as { kind?: string; invitation?: Invitation } | null) : null;
      setShownInvitation(reply?.kind === "invitation" && reply.invitation ? reply.invitation : "unavailable");
      return;
    }
    if (subject.kind === "comment_reply") {
      try {
        await client.openWebsite({ game: { gameId: subject.gameId, comments: true } });
      } catch {
        runner.setError("Couldn’t open your browser. Try again.");
      }
      return;
    }
    const route = noticeRoute(notice);
    if (route) onRoute(route);
  };

  const dismiss = async (notice: Notice) => {
    const outcome = await runner.attempt(`dismiss:${notice.id}`, { kind: "dismiss_notification", id: notice.id });
    if (outcome.ok) setItems((current) => current?.filter((entry) => entry.id !== notice.id) ?? current);
    else runner.setError(socialProblemSentence(outcome.problem));
  };

  const InvitationDialog = parts.PartyInvitationDialog;

  return (
    <section class="page social-page" data-page="inbox">
      <PageTitle title="Inbox" lead="Friend requests, party invites and messages." />
      {runner.error && (
        <div class="notice error-notice" role="alert">
          <span>{runner.error}</span>
          <button type="button" class="icon-button" aria-label="Dismiss error" onClick={() => runner.setError(null)}>
            <X size={16} aria-hidden="true" />
          </button>
        </div>
      )}
      {items === null ? (
        <EmptyState icon={<Bell size={30} />} title="Checking your inbox">
          One moment.
        </EmptyState>
      ) : items.length === 0 ? (
        <EmptyState icon={<Bell size={30} />} title="You’re all caught up">
          Friend requests, party invites and messages show up here.
        </EmptyState>
      ) : (
        <ul class="notice-list">
          {items.map((notice) => {
            const text = noticeText(notice);
            const time = relativeTime(notice.createdAt);
            return (
              <li key={notice.id} class={notice.read ? "notice-card" : "notice-card unread"}>
                <button type="button" class="notice-card-main" onClick={() => void open(notice)}>
                  <span class="notice-icon">
                    <NoticeIcon notice={notice} />
                  </span>
                  <span class="notice-card-text">
                    <strong>{text}</strong>
                    <small>{notice.read ? time : `New · ${time}`}</small>
                  </span>
                </button>
                <button
                  type="button"
                  class="icon-button"
                  aria-label={`Dismiss: ${text}`}
                  onClick={() => void dismiss(notice)}
                >
                  <X size={16} aria-hidden="true" />
                </button>
              </li>
            );
          })}
        </ul>
      )}
      {items !== null && cursor !== null && (
        <div class="management-actions">
          <Button onClick={() => void load(true)}>Show more</Button>
        </div>
      )}
      {shownInvitation !== null && InvitationDialog && (
        <InvitationDialog
          client={client}
          social={social}
          invitation={shownInvitation}
          onClose={() => setShownInvitation(null)}
          onJoined={() => {
            setShownInvitation(null);
            onRoute({ page: "party" });
          }}
        />
      )}
    </section>
  );
}
