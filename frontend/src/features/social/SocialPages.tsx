// The social pages as the shell mounts them: which view shows, the state that
// crosses them (the open conversation, the player panel, the compared rival,
// a shown invitation, a notice), and what deep links and a game's
// presentation requests turn into.

import { X } from "lucide-preact";
import { useEffect, useRef, useState } from "preact/hooks";
import { currentSocial, type Snapshot } from "../../client/snapshot";
import type { Invitation, Link, PartyPresentation, SocialPlayer } from "../../native/types";
import { Button, PageTitle } from "../../ui/primitives";
import { DisconnectedFrame, type DisconnectedPage } from "../../ui/disconnected";
import type { AddFriendDraft } from "./friends/AddFriendDialog";
import { FriendsPage } from "./friends/FriendsPage";
import { InboxPage, type InboxRoute } from "./inbox/InboxPage";
import { MessagesPage } from "./messages/MessagesPage";
import { useSocialParts, type PagesClient } from "./parts";
import { PlayerPanel } from "./player/PlayerPanel";
import { problemCode, socialProblemSentence } from "./social";
import { FriendsUnavailable, SocialDialog } from "./SocialDialog";
import "./rows.css";
import "./pages.css";
import { useResetEffect } from "../../ui/reset-effect";

const socialPages: ReadonlySet<string> = new Set(["friends", "party", "messages", "inbox"]);

function awayPage(page: string): DisconnectedPage {
  return page === "party" || page === "messages" || page === "inbox" ? page : "friends";
}

export function isSocialPage(page: string): boolean {
  return socialPages.has(page);
}

export interface SocialCounts {
  friends: number;
  party: number;
  messages: number;
  inbox: number;
}

export function socialCounts(snapshot: Snapshot): SocialCounts | null {
  const { social, account } = snapshot;
  if (!social || social.availability === "signed_out" || account.status !== "signed_in") return null;
  if (!account.player || social.playerId !== account.player.userId) return null;
  return {
    friends: social.incomingRequests.length,
    party: social.incomingInvitations.length,
    messages: social.messagesUnread,
    inbox: social.inboxUnread,
  };
}

export function linkSocialPage(link: Link): string {
  if (link.kind === "conversation") return "messages";
  if (link.kind === "profile") return "friends";
  return "party";
}

const presentedHere: ReadonlySet<string> = new Set(["friends", "profile", "chat"]);
const partySheets: ReadonlySet<string> = new Set(["invite_friends", "room"]);

export function SocialPages({
  page,
  client,
  snapshot,
  navigate,
  partyRequest,
  onPartyRequestShown,
  link,
  onLinkHandled,
  onGame = () => navigate("discover"),
  onIdea = () => navigate("ideas"),
}: {
  page: string;
  client: PagesClient;
  snapshot: Snapshot;
  navigate(page: string): void;
  partyRequest: PartyPresentation | null;
  onPartyRequestShown(): void;
  link: Link | null;
  onLinkHandled(): void;
  onGame?(gameId: string): void;
  onIdea?(ideaId: string): void;
}) {
  const parts = useSocialParts();
  const [openPeer, setOpenPeer] = useState<string | null>(null);
  const [panelPlayer, setPanelPlayer] = useState<SocialPlayer | null>(null);
  const [shownInvitation, setShownInvitation] = useState<Invitation | "unavailable" | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const [unavailableSheet, setUnavailableSheet] = useState<"profile" | "chat" | null>(null);
  const [comparedRival, setComparedRival] = useState<SocialPlayer | null>(null);
  const [pendingRival, setPendingRival] = useState<SocialPlayer | null>(null);
  // The Add friend dialog gives way to the away block with the page, and is
  // back with what was typed in it once the page is.
  const [addFriend, setAddFriend] = useState<AddFriendDraft | null>(null);

  const account = snapshot.account;
  const signedInPlayer = account.status === "signed_in" ? (account.player?.userId ?? null) : null;
  const social = currentSocial(snapshot);
  const available = social?.availability === "available" ? social : null;
  const rivals = parts.useRivals(client, available?.playerId ?? null, social?.inboxRevision ?? 0);
  const presentationRequest = partyRequest && presentedHere.has(partyRequest.sheet) ? partyRequest : null;
  // The party page answers the sheets that open on it.
  const partySheet = partyRequest && partySheets.has(partyRequest.sheet) ? partyRequest : null;

  // 1. Page change.
  useResetEffect(() => {
    setComparedRival(page === "friends" ? pendingRival : null);
    setPendingRival(null);
    setNotice(null);
    setAddFriend(null);
  }, [page]);
  // Another player's friends are not searched with this one's draft.
  const draftOwner = useRef(signedInPlayer);
  useResetEffect(() => {
    if (signedInPlayer === null || signedInPlayer === draftOwner.current) return;
    draftOwner.current = signedInPlayer;
    setAddFriend(null);
  }, [signedInPlayer]);

  // 2. A game's presentation request for these pages.
  useEffect(() => {
    if (!presentationRequest || signedInPlayer === null || !social) return;
    if (presentationRequest.sheet === "profile") {
      if (presentationRequest.player) setPanelPlayer(presentationRequest.player);
      else setUnavailableSheet("profile");
    } else if (presentationRequest.sheet === "chat") {
      if (presentationRequest.player) setOpenPeer(presentationRequest.player.id);
      else setUnavailableSheet("chat");
    }
    onPartyRequestShown();
    client
      .social(signedInPlayer, { kind: "party_presented", requestId: presentationRequest.requestId, presented: true })
      .catch(() => {});
  }, [presentationRequest, social === null]);

  // 3. A deep link, once the social features are there.
  const linkPlayer = available?.playerId ?? null;
  useResetEffect(() => {
    if (!link || linkPlayer === null || !available) return;
    onLinkHandled();
    setNotice(null);
    void resolveLink(link, linkPlayer);
  }, [link, linkPlayer]);

  const attempt = async (player: string, action: Record<string, unknown>) => {
    try {
      return { ok: true as const, reply: (await client.social(player, action)) as Record<string, unknown> | null };
    } catch (failure) {
      return { ok: false as const, problem: problemCode(failure) };
    }
  };

  const resolveLink = async (target: Link, player: string) => {
    switch (target.kind) {
      case "conversation":
        setOpenPeer(target.playerId);
        return;
      case "invite": {
        const outcome = await attempt(player, { kind: "party_invitation", invitationId: target.invitationId });
        if (outcome.ok && outcome.reply?.kind === "invitation") {
          const invitation = outcome.reply.invitation as Invitation;
          setShownInvitation(invitation.direction === "incoming" ? invitation : null);
        } else {
          setShownInvitation("unavailable");
        }
        return;
      }
      case "party": {
        const outcome = await attempt(player, { kind: "party", partyId: target.partyId });
        if (outcome.ok) return;
        if (!["not_found", "forbidden", "gone"].includes(outcome.problem)) {
          setNotice(socialProblemSentence(outcome.problem));
          return;
        }
        const pending = snapshot.social?.incomingInvitations.find((entry) => entry.partyId === target.partyId);
        if (pending) {
          setNotice("You’re not in this party yet, but you have an invite to join it.");
          setShownInvitation(pending);
        } else {
          setNotice("You’re not in this party. A member can invite you.");
        }
        return;
      }
      case "profile": {
        const outcome = await attempt(player, { kind: "lookup_handle", handle: target.handle });
        if (outcome.ok) {
          if (outcome.reply?.kind === "player") setPanelPlayer(outcome.reply.player as SocialPlayer);
        } else if (outcome.problem === "not_found") {
          setNotice(`No player found with the username @${target.handle}.`);
        } else {
          setNotice(socialProblemSentence(outcome.problem));
        }
        return;
      }
      default:
        return;
    }
  };

  // The helper away: nothing here is current, and nothing here can act.
  // The page's own state (an open conversation) waits for it.
  if (snapshot.connection !== "connected" && signedInPlayer !== null) {
    return (
      <section class="page social-page" data-page={page}>
        <DisconnectedFrame page={awayPage(page)} />
      </section>
    );
  }
  if (!social || social.availability !== "available") {
    const own = snapshot.social && snapshot.social.playerId === signedInPlayer ? snapshot.social : null;
    return (
      <section class="page social-page" data-page={page}>
        <FriendsUnavailable social={own} client={client} playerId={signedInPlayer} />
      </section>
    );
  }

  const openConversation = (playerId: string) => {
    setOpenPeer(playerId);
    navigate("messages");
  };
  const compare = (player: SocialPlayer) => {
    if (page === "friends") {
      setComparedRival(player);
    } else {
      setPendingRival(player);
      navigate("friends");
    }
  };
  const inboxRoute = (route: InboxRoute) => {
    switch (route.page) {
      case "messages":
        openConversation(route.peer);
        return;
      case "player":
        setPanelPlayer(route.player);
        navigate("friends");
        return;
      case "idea":
        onIdea(route.ideaId);
        return;
      case "rival":
        setPendingRival(route.player);
        navigate("friends");
        return;
      default:
        navigate(route.page);
    }
  };

  const Comparison = parts.RivalComparisonPage;
  const InvitationDialog = parts.PartyInvitationDialog;
  const Party = parts.PartyPage;
  let body;
  if (page === "friends" && comparedRival && Comparison) {
    body = (
      <Comparison
        client={client}
        social={social}
        rivals={rivals}
        player={comparedRival}
        onBack={() => setComparedRival(null)}
        onGame={onGame}
        onBrowse={() => navigate("discover")}
      />
    );
  } else if (page === "friends") {
    body = (
      <FriendsPage
        client={client}
        social={social}
        rivals={rivals}
        onOpenPlayer={setPanelPlayer}
        onMessage={openConversation}
        onCompare={setComparedRival}
        addFriend={addFriend}
        onAddFriend={setAddFriend}
      />
    );
  } else if (page === "messages") {
    body = (
      <MessagesPage
        client={client}
        social={social}
        peer={openPeer}
        onPeer={setOpenPeer}
        onOpenPlayer={setPanelPlayer}
      />
    );
  } else if (page === "inbox") {
    body = <InboxPage client={client} social={social} onRoute={inboxRoute} />;
  } else if (Party) {
    body = (
      <Party
        client={client}
        social={social}
        snapshot={snapshot}
        onOpenPlayer={setPanelPlayer}
        onDownloads={() => navigate("downloads")}
        request={partySheet}
        onRequestShown={onPartyRequestShown}
      />
    );
  } else {
    body = (
      <section class="page social-page" data-page={page}>
        <PageTitle title="Party" />
      </section>
    );
  }

  return (
    <>
      {notice && (
        <div class="notice social-notice" role="status">
          <span>{notice}</span>
          <button type="button" class="icon-button" aria-label="Dismiss" onClick={() => setNotice(null)}>
            <X size={16} aria-hidden="true" />
          </button>
        </div>
      )}
      {body}
      {panelPlayer && (
        <PlayerPanel
          client={client}
          social={social}
          player={panelPlayer}
          rivals={rivals}
          onClose={() => setPanelPlayer(null)}
          onMessage={openConversation}
          onCompare={compare}
        />
      )}
      {unavailableSheet && (
        <SocialDialog
          title={unavailableSheet === "profile" ? "Player unavailable" : "Conversation unavailable"}
          onClose={() => setUnavailableSheet(null)}
        >
          <p>
            {unavailableSheet === "profile"
              ? "This player profile is private or unavailable."
              : "You can message your friends. This conversation isn’t available."}
          </p>
          <div class="dialog-actions">
            <Button tone="primary" onClick={() => setUnavailableSheet(null)}>
              OK
            </Button>
          </div>
        </SocialDialog>
      )}
      {shownInvitation && InvitationDialog && (
        <InvitationDialog
          client={client}
          social={social}
          invitation={shownInvitation}
          onClose={() => setShownInvitation(null)}
          onJoined={() => {
            setShownInvitation(null);
            setNotice(null);
            navigate("party");
          }}
        />
      )}
    </>
  );
}
