// What a running game asks the player to allow: the microphone, or a list of
// permissions.

import { useEffect, useRef, useState } from "preact/hooks";
import { Button } from "../../ui/primitives";
import { SocialDialog } from "../social/SocialDialog";
import type { SocialClient } from "../social/social";

export interface ConsentRequest {
  requestId: string;
  gameId: string;
  gameName: string;
  permissions: { id: string; title: string; description: string }[];
  problem?: string | null;
  microphone: boolean;
}

export function consentProblemText(problem: string | null | undefined): string | null {
  if (!problem) return null;
  return problem === "conflict"
    ? "This changed while you were deciding. Choose again."
    : "Couldn’t save your choice. Try again.";
}

export function ConsentPrompt({
  client,
  player,
  consent,
}: {
  client: SocialClient;
  player: string;
  consent: ConsentRequest;
}) {
  const [pending, setPending] = useState(false);
  const shown = useRef(true);
  useEffect(
    () => () => {
      shown.current = false;
    },
    [],
  );
  const decide = (decision: "allow" | "decline" | "dismiss") => {
    if (pending) return;
    setPending(true);
    client
      .social(player, { kind: "decide_consent", requestId: consent.requestId, decision })
      // The daemon tells of a failure through the prompt's problem.
      .catch(() => {})
      .finally(() => shown.current && setPending(false));
  };
  const problem = consentProblemText(consent.problem);
  const problemLine = problem && (
    <p role="alert" class="error-text">
      {problem}
    </p>
  );
  if (consent.microphone) {
    return (
      <SocialDialog
        title={`${consent.gameName} uses your microphone only while you play.`}
        className="consent-dialog"
        busy={pending}
        onClose={() => decide("dismiss")}
      >
        {problemLine}
        <div class="dialog-actions">
          <Button disabled={pending} onClick={() => decide("decline")}>
            Type instead
          </Button>
          <Button tone="primary" disabled={pending} onClick={() => decide("allow")}>
            Use mic
          </Button>
        </div>
      </SocialDialog>
    );
  }
  return (
    <SocialDialog
      title={`Allow ${consent.gameName} to:`}
      className="consent-dialog"
      busy={pending}
      onClose={() => decide("dismiss")}
    >
      <ul class="consent-permissions" aria-label="Permissions">
        {consent.permissions.map((permission) => (
          <li key={permission.id}>
            <strong>{permission.title}</strong>
            <span>{permission.description}</span>
          </li>
        ))}
      </ul>
      <p>
        You can keep playing either way. If you allow this, anything {consent.gameName} receives stays with the game
        even if access ends later.
      </p>
      {problemLine}
      <div class="dialog-actions">
        <Button disabled={pending} onClick={() => decide("decline")}>
          Don’t allow
        </Button>
        <Button tone="primary" disabled={pending} onClick={() => decide("allow")}>
          Allow
        </Button>
      </div>
    </SocialDialog>
  );
}
