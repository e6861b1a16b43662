// The side rail of an idea's page: who is making it, with their countdowns,
// and claiming it, linking the game made from it or releasing a claim.

import { FailureNote } from "../../ui/disconnected";
import { useState } from "preact/hooks";
import type { PlayerReply } from "../../native/types";
import { Button } from "../../ui/primitives";
import {
  claimActive,
  claimCountdown,
  claimDays,
  claimLimit,
  claimRows,
  ideaFailureText,
  type Claim,
  type IdeaViewer,
} from "./ideas-model";
import "./ideas.css";

export interface ClaimsClient {
  ideaBoard(playerId: string, action: Record<string, unknown>): Promise<PlayerReply>;
}

export function ClaimRow({ claim, own, now }: { claim: Claim; own: boolean; now: number }) {
  const countdown = claimCountdown(claim, now);
  const name = claim.claimant || "A creator";
  const valueText = countdown.lapsed ? "Claim lapsed" : countdown.label;
  return (
    <li class="claim-row" data-lapsed={countdown.lapsed ? "" : undefined} data-own={own ? "" : undefined}>
      <span class="claim-name">{name}</span>
      <span class="claim-label">{countdown.label}</span>
      <div
        class="claim-bar"
        role="progressbar"
        aria-valuemin={0}
        aria-valuemax={claimDays}
        aria-valuenow={Math.round(countdown.fraction * claimDays * 10) / 10}
        aria-valuetext={valueText}
        aria-label={`${name}: ${countdown.lapsed ? "claim lapsed" : countdown.label}`}
      >
        <span style={{ width: `${countdown.fraction * 100}%` }} />
      </div>
    </li>
  );
}

type Picker = "link" | "claim_link" | null;

const claimPurposes: Record<string, string> = {
  claim: "claim this idea",
  release: "release your claim",
  link: "link your game",
};

export function ClaimsPanel({
  client,
  ideaId,
  claims,
  player,
  viewer,
  act,
  onChanged,
  onSignIn,
}: {
  client: ClaimsClient;
  ideaId: string;
  claims: Claim[];
  player: string | null;
  viewer: IdeaViewer | null;
  act: (action: Record<string, unknown>) => Promise<unknown>;
  onChanged: () => void;
  onSignIn: () => void;
}) {
  const [running, setRunning] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [picker, setPicker] = useState<Picker>(null);
  const [candidates, setCandidates] = useState<{ id: string; title: string }[] | null>(null);
  const [choice, setChoice] = useState<string | null>(null);
  const now = Date.now();
  const rows = claimRows(claims, now);
  const active = claims.filter((claim) => claimActive(claim, now));
  const own = active.find((claim) => viewer?.ownClaimId != null && claim.id === viewer.ownClaimId) ?? null;
  const cannotClaim = player !== null && viewer !== null && !viewer.canClaim;
  const busy = running !== null;

  const run = (name: string, action: Record<string, unknown>, fallback: string) => {
    setRunning(name);
    setError(null);
    act(action)
      .then(
        () => {
          setPicker(null);
          setChoice(null);
          onChanged();
        },
        (failure: unknown) => setError(ideaFailureText(failure, fallback, claimPurposes[name] ?? "make this idea")),
      )
      .finally(() => setRunning(null));
  };

  const openPicker = (kind: Exclude<Picker, null>) => {
    if (player === null) {
      onSignIn();
      return;
    }
    setError(null);
    setPicker(kind);
    setCandidates(null);
    setChoice(null);
    client.ideaBoard(player, { kind: "candidates", ideaId }).then(
      (reply) => {
        const games = (reply as { kind?: unknown; games?: unknown }).kind === "candidates" ? reply.games : null;
        setCandidates(Array.isArray(games) ? (games as { id: string; title: string }[]) : []);
      },
      (failure: unknown) => {
        setCandidates([]);
        setError(ideaFailureText(failure, "Your games couldn’t load. Try again.", "see your games"));
      },
    );
  };

  let heading = "Make this idea";
  if (active.length > 1) heading = `Being made by ${active.length} creators`;
  else if (active.length === 1) heading = "Being made";

  return (
    <section class="idea-claims" aria-labelledby="idea-claims-title">
      <h2 id="idea-claims-title">{heading}</h2>
      {rows.length > 0 ? (
        <ul aria-label="Creators making this idea">
          {rows.map((claim) => (
            <ClaimRow key={claim.id} claim={claim} own={own?.id === claim.id} now={now} />
          ))}
        </ul>
      ) : (
        <p>Nobody is making this yet. Claim it and it’s yours to build for {claimDays} days.</p>
      )}
      {picker !== null && (
        <div class="claim-picker">
          <h3>{picker === "link" ? "Which game came out of this idea?" : "Link a game you already made"}</h3>
          {candidates === null ? (
            <p role="status">Loading your games…</p>
          ) : candidates.length > 0 ? (
            <div role="radiogroup" aria-label="Your games">
              {candidates.map((game) => (
                <label key={game.id}>
                  <input
                    type="radio"
                    name="claim-game"
                    value={game.id}
                    checked={choice === game.id}
                    disabled={busy}
                    onChange={() => setChoice(game.id)}
                  />
                  {game.title}
                </label>
              ))}
            </div>
          ) : (
            <p>
              None of your games qualify yet. A game counts when it’s yours, playable, and published or updated after{" "}
              {picker === "link" ? "you claimed this idea" : "this idea was posted"}.
            </p>
          )}
          <div class="row">
            <Button disabled={busy} onClick={() => setPicker(null)}>
              Cancel
            </Button>
            <Button
              tone="primary"
              disabled={choice === null || busy}
              busy={running === "link"}
              onClick={() =>
                run(
                  "link",
                  picker === "link" && own
                    ? { kind: "link", claimId: own.id, gameId: choice }
                    : { kind: "claim", gameId: choice },
                  "The game couldn’t be linked. Try again.",
                )
              }
            >
              {running === "link" ? "Linking…" : "Link game"}
            </Button>
          </div>
        </div>
      )}
      {own ? (
        <div class="claim-actions">
          <p>You’re making this. Link your game here when it’s live on Vantor Games.</p>
          <Button tone="primary" disabled={busy} onClick={() => openPicker("link")}>
            Link my game
          </Button>
          <Button
            disabled={busy}
            busy={running === "release"}
            onClick={() =>
              run("release", { kind: "release", claimId: own.id }, "The claim couldn’t be released. Try again.")
            }
          >
            {running === "release" ? "Releasing…" : "Release my claim"}
          </Button>
        </div>
      ) : (
        <div class="claim-actions">
          <Button
            tone="primary"
            disabled={busy || cannotClaim}
            busy={running === "claim"}
            onClick={() =>
              player === null
                ? onSignIn()
                : run("claim", { kind: "claim", gameId: null }, "The idea couldn’t be claimed. Try again.")
            }
          >
            {running === "claim" ? "Claiming…" : "I’d love to make this"}
          </Button>
          <button type="button" class="text-link" disabled={busy} onClick={() => openPicker("claim_link")}>
            Made it since this was posted? Link your game
          </button>
          {cannotClaim && (
            <p>
              You can’t claim this idea right now. Creators can make up to {claimLimit} ideas at once and claim each
              idea twice.
            </p>
          )}
        </div>
      )}
      {error && <FailureNote role="alert" class="error-text" text={error} />}
      <ul class="claim-rules">
        <li>You have {claimDays} days to publish a game for it on Vantor Games.</li>
        <li>Link the game when it’s live. It must be yours, playable, and published or updated after you claimed.</li>
        <li>Several creators can make the same idea. You can make up to {claimLimit} at once.</li>
      </ul>
    </section>
  );
}
