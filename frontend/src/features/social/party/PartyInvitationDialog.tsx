// One party invitation, reached from the inbox or a link, with Join and Decline.

import type { Invitation, SocialSnapshot } from "../../../native/types";
import { Button } from "../../../ui/primitives";
import { SocialDialog } from "../SocialDialog";
import { usePartyJoin } from "../invitations/invitations";
import { inviteText, socialProblemSentence, useSocialAction, type SocialClient } from "../social";

export function PartyInvitationDialog({
  client,
  social,
  invitation,
  onClose,
  onJoined,
}: {
  client: SocialClient;
  social: SocialSnapshot;
  invitation: Invitation | "unavailable";
  onClose: () => void;
  onJoined: () => void;
}) {
  const runner = useSocialAction(client, social.playerId ?? "");
  // With a game the join starts it; without one the party page shows the party.
  const join = usePartyJoin(client, social, (game) => (game ? onClose() : onJoined()));
  if (invitation === "unavailable") {
    return (
      <SocialDialog title="This invite isn’t available" onClose={onClose}>
        <p>It may have expired, been withdrawn, or already been answered.</p>
        <div class="dialog-actions">
          <Button tone="primary" onClick={onClose}>
            OK
          </Button>
        </div>
      </SocialDialog>
    );
  }
  if (join.dialog) return join.dialog;
  const busy = runner.pending !== null || join.pending !== null;
  const decline = async () => {
    const outcome = await runner.attempt("decline", {
      kind: "decline_party_invitation",
      invitationId: invitation.id,
      version: invitation.version,
    });
    if (outcome.ok) onClose();
    else runner.setError(socialProblemSentence(outcome.problem));
  };
  const error = runner.error ?? join.error;
  const handle = invitation.player.handle ? `@${invitation.player.handle} · ` : "";
  return (
    <SocialDialog title={inviteText(invitation.player.displayName, invitation.game)} busy={busy} onClose={onClose}>
      <p class="subtle">
        {handle}
        {invitation.memberCount} of {invitation.memberLimit} players.
      </p>
      {error && (
        <p role="alert" class="error-text">
          {error}
        </p>
      )}
      <div class="dialog-actions">
        <Button disabled={busy} onClick={() => void decline()}>
          Decline
        </Button>
        <Button tone="primary" disabled={busy} onClick={() => void join.accept(invitation)}>
          Join
        </Button>
      </div>
    </SocialDialog>
  );
}
