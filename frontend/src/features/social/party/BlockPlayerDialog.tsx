// Asks before blocking a player.

import { Button } from "../../../ui/primitives";
import { SocialDialog } from "../SocialDialog";
import {
  socialProblemSentence as socialSentence,
  useSocialAction,
  type SocialClient,
  type SocialPlayer,
} from "../social";

export function BlockPlayerDialog({
  client,
  playerId,
  player,
  onClose,
}: {
  client: SocialClient;
  playerId: string;
  player: SocialPlayer;
  onClose: () => void;
}) {
  const { attempt, pending, error, setError } = useSocialAction(client, playerId);
  const busy = pending !== null;
  const block = async () => {
    const outcome = await attempt("block", { kind: "block", playerId: player.id });
    if (outcome.ok) onClose();
    else setError(socialSentence(outcome.problem));
  };
  return (
    <SocialDialog title={`Block ${player.displayName}?`} busy={busy} onClose={onClose}>
      <p>
        You won’t see each other’s messages. This also removes them from your friends and requests. Report anything
        you’re worried about first.
      </p>
      {error && (
        <p role="alert" class="error-text">
          {error}
        </p>
      )}
      <div class="dialog-actions">
        <Button disabled={busy} onClick={onClose}>
          Cancel
        </Button>
        <Button tone="primary" confirms disabled={busy} onClick={() => void block()}>
          Block
        </Button>
      </div>
    </SocialDialog>
  );
}
