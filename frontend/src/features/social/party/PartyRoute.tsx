// The party page as the shell shows it: the page itself once social features
// are available, and the invitation and party links that land on it.

import { useEffect, useRef, useState } from "preact/hooks";
import { X } from "lucide-preact";
import { currentSocial } from "../../../client/snapshot";
import type { Invitation, Link, PartyPresentation, SocialPlayer } from "../../../native/types";
import { PageTitle } from "../../../ui/primitives";
import type { ShellApi } from "../../shell/api";
import { FriendsUnavailable } from "../SocialDialog";
import { problemCode, socialProblemSentence } from "../social";
import { PartyInvitationDialog } from "./PartyInvitationDialog";
import { PartyPage, type PartyClient } from "./PartyPage";

export type ShownInvitation = Invitation | "unavailable";

const notInParty = new Set(["not_found", "forbidden", "gone"]);

/** What an invitation or party link comes to once it has been asked about. */
export async function resolvePartyLink(
  client: Pick<PartyClient, "social">,
  playerId: string,
  link: Extract<Link, { kind: "invite" | "party" }>,
  incoming: readonly Invitation[],
): Promise<{ invitation: ShownInvitation | null; notice: string | null }> {
  if (link.kind === "invite") {
    try {
      const reply = (await client.social(playerId, { kind: "party_invitation", invitationId: link.invitationId })) as {
        kind?: unknown;
        invitation?: Invitation;
      } | null;
      if (reply?.kind === "invitation" && reply.invitation) {
        return { invitation: reply.invitation.direction === "incoming" ? reply.invitation : null, notice: null };
      }
    } catch {
      // Shown as unavailable below.
    }
    return { invitation: "unavailable", notice: null };
  }
  try {
    await client.social(playerId, { kind: "party", partyId: link.partyId });
    return { invitation: null, notice: null };
  } catch (failure) {
    const problem = problemCode(failure);
    if (!notInParty.has(problem)) return { invitation: null, notice: socialProblemSentence(problem) };
    const pending = incoming.find((invitation) => invitation.partyId === link.partyId);
    return pending
      ? { invitation: pending, notice: "You’re not in this party yet, but you have an invite to join it." }
      : { invitation: null, notice: "You’re not in this party. A member can invite you." };
  }
}

export function PartyRoute({
  shell,
  link,
  onLinkHandled,
  request,
  onRequestShown,
  onOpenPlayer = () => {},
}: {
  shell: ShellApi;
  link: Link | null;
  onLinkHandled: () => void;
  request: PartyPresentation | null;
  onRequestShown: () => void;
  onOpenPlayer?: (player: SocialPlayer) => void;
}) {
  const { snapshot, player } = shell;
  const client: PartyClient = shell.client;
  const social = currentSocial(snapshot);
  const available = social?.availability === "available" ? social : null;
  const [notice, setNotice] = useState<string | null>(null);
  const [shown, setShown] = useState<ShownInvitation | null>(null);
  const latest = useRef(available);
  latest.current = available;

  const me = available?.playerId ?? null;
  useEffect(() => {
    if (!link || me === null || (link.kind !== "invite" && link.kind !== "party")) return;
    onLinkHandled();
    setNotice(null);
    let current = true;
    void resolvePartyLink(client, me, link, latest.current?.incomingInvitations ?? []).then((outcome) => {
      if (!current) return;
      setNotice(outcome.notice);
      if (outcome.invitation) setShown(outcome.invitation);
    });
    return () => {
      current = false;
    };
  }, [link, me]);

  if (!available) {
    const own = snapshot.social && snapshot.social.playerId === player ? snapshot.social : null;
    return (
      <section class="page" data-page="party">
        <PageTitle title="Party" />
        <FriendsUnavailable social={own} client={client} playerId={player} />
      </section>
    );
  }
  const partyRequest = request && (request.sheet === "invite_friends" || request.sheet === "room") ? request : null;
  return (
    <>
      {notice && (
        <div class="notice" role="status">
          <span>{notice}</span>
          <button type="button" class="icon-button" aria-label="Dismiss" onClick={() => setNotice(null)}>
            <X size={16} aria-hidden="true" />
          </button>
        </div>
      )}
      <PartyPage
        client={client}
        social={available}
        snapshot={snapshot}
        onOpenPlayer={onOpenPlayer}
        onDownloads={() => shell.navigate("downloads")}
        request={partyRequest}
        onRequestShown={onRequestShown}
      />
      {shown && (
        <PartyInvitationDialog
          client={client}
          social={available}
          invitation={shown}
          onClose={() => setShown(null)}
          onJoined={() => {
            setShown(null);
            setNotice(null);
            shell.navigate("party");
          }}
        />
      )}
    </>
  );
}
