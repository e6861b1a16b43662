// Rivals: the signed-in player's rivals and requests, the section that lists
// them on the friends page, and the page that compares two players' play.

import { useEffect, useRef, useState } from "preact/hooks";
import { Check, Swords } from "lucide-preact";
import type { Comparison, Played, RankingPlace, Rival, SocialPlayer, SocialSnapshot } from "../../../native/types";
import { lastPlayedText, playtimeText } from "../../../format/library-format";
import { Button, EmptyState } from "../../../ui/primitives";
import { Avatar, SocialDialog } from "../SocialDialog";
import { handleText, problemCode, socialProblemSentence, type SocialClient } from "../social";
import "../rows.css";
import "./rivals.css";
import { numberFormat } from "../../../format/intl";

export type Rivalry = "rivals" | "incoming" | "outgoing" | "none";
export type RivalAnswer = "accept" | "decline" | "cancel";

export interface RivalsModel {
  rivals: Rival[];
  incoming: Rival[];
  outgoing: Rival[];
  phase: "loading" | "ready" | "error";
  busy: string[];
  message: string | null;
  load(): void;
  rivalry(playerId: string): Rivalry;
  sendRequest(player: SocialPlayer): Promise<boolean>;
  respond(playerId: string, answer: RivalAnswer): Promise<boolean>;
  end(playerId: string): Promise<boolean>;
}

interface RivalLists {
  rivals: Rival[];
  incoming: Rival[];
  outgoing: Rival[];
}

const noRivals: RivalLists = { rivals: [], incoming: [], outgoing: [] };
const reloadAfter = new Set(["not_found", "conflict", "gone"]);

function rivalLists(reply: unknown): RivalLists | null {
  const record = reply as Partial<Record<keyof RivalLists, unknown>> & { kind?: unknown };
  if (record?.kind !== "rivals") return null;
  const list = (value: unknown) => (Array.isArray(value) ? (value as Rival[]) : []);
  return { rivals: list(record.rivals), incoming: list(record.incoming), outgoing: list(record.outgoing) };
}

/** The rivals of the signed-in player, reloaded whenever the inbox moves. */
export function useRivalsModel(client: SocialClient, playerId: string | null, inboxRevision: number): RivalsModel {
  const [lists, setLists] = useState<RivalLists>(noRivals);
  const [phase, setPhase] = useState<RivalsModel["phase"]>("loading");
  const [busy, setBusy] = useState<string[]>([]);
  const [message, setMessage] = useState<string | null>(null);
  const loadCount = useRef(0);
  const loadedOnce = useRef(false);
  const busyIds = useRef(new Set<string>());
  const player = useRef(playerId);
  player.current = playerId;
  const shown = useRef(true);
  useEffect(() => {
    shown.current = true;
    return () => {
      shown.current = false;
    };
  }, []);

  const load = () => {
    const count = ++loadCount.current;
    const id = player.current;
    if (!id) return;
    client.social(id, { kind: "rivals" }).then(
      (reply) => {
        const next = rivalLists(reply);
        if (!shown.current || count !== loadCount.current || !next) return;
        loadedOnce.current = true;
        setLists(next);
        setPhase("ready");
      },
      () => {
        // Once something was shown, a failed reload keeps it.
        if (shown.current && count === loadCount.current && !loadedOnce.current) setPhase("error");
      },
    );
  };

  useEffect(() => {
    loadedOnce.current = false;
    setLists(noRivals);
    setPhase("loading");
  }, [playerId]);
  useEffect(load, [playerId, inboxRevision]);

  const run = async (id: string, action: Record<string, unknown>): Promise<boolean> => {
    const me = player.current;
    if (!me || busyIds.current.has(id)) return false;
    busyIds.current.add(id);
    setBusy([...busyIds.current]);
    setMessage(null);
    try {
      await client.social(me, action);
      load();
      return true;
    } catch (failure) {
      const problem = problemCode(failure);
      if (shown.current) setMessage(socialProblemSentence(problem));
      if (reloadAfter.has(problem)) load();
      return false;
    } finally {
      busyIds.current.delete(id);
      if (shown.current) setBusy([...busyIds.current]);
    }
  };

  const has = (list: Rival[], id: string) => list.some((rival) => rival.player.id === id);
  return {
    ...lists,
    phase,
    busy,
    message,
    load,
    rivalry: (id) =>
      has(lists.rivals, id)
        ? "rivals"
        : has(lists.incoming, id)
          ? "incoming"
          : has(lists.outgoing, id)
            ? "outgoing"
            : "none",
    sendRequest: (target) => run(target.id, { kind: "request_rival", playerId: target.id }),
    respond: (id, answer) => run(id, { kind: "answer_rival_request", playerId: id, answer }),
    end: (id) => run(id, { kind: "end_rivalry", playerId: id }),
  };
}

export const wholeNumberFormat = numberFormat("en-US", { maximumFractionDigits: 0 });

export function placeText(place: RankingPlace | null | undefined): string {
  if (!place) return "Not ranked";
  const n = (value: number) => wholeNumberFormat.format(value);
  return `#${n(place.position)} of ${n(place.players)} · ${n(place.rating)}`;
}

export function rankingLabel(rankingId: string): string {
  const words = rankingId.replace(/[_.:-]+/g, " ").trim();
  if (words === "") return "Ranking";
  return words[0]!.toUpperCase() + words.slice(1);
}

export function playedText(played: Played, now: number = Date.now()): string {
  return [playtimeText(played.playtimeSeconds), lastPlayedText(played.lastPlayedAt, now)]
    .filter((part) => part !== "")
    .join(" · ");
}

function statusLine(status: string, rival: Rival): string {
  const what = rival.game ? `${status} in ${rival.game.title}` : status;
  return [what, handleText(rival.player)].filter(Boolean).join(" · ");
}

export function RivalsSection({
  rivals,
  onOpenPlayer,
  onCompare,
}: {
  rivals: RivalsModel;
  onOpenPlayer: (player: SocialPlayer) => void;
  onCompare: (player: SocialPlayer) => void;
}) {
  const [endTarget, setEndTarget] = useState<SocialPlayer | null>(null);
  const total = rivals.rivals.length + rivals.incoming.length + rivals.outgoing.length;
  const isBusy = (id: string) => rivals.busy.includes(id);

  const row = (rival: Rival, status: string, actions: preact.ComponentChildren) => (
    <li key={`${status}:${rival.player.id}`} class="social-row">
      <button
        type="button"
        class="social-row-main"
        aria-label={`Player options for ${rival.player.displayName}`}
        onClick={() => onOpenPlayer(rival.player)}
      >
        <Avatar player={rival.player} />
        <span>
          <strong>{rival.player.displayName}</strong>
          <small>{statusLine(status, rival)}</small>
        </span>
      </button>
      <span class="social-row-actions">{actions}</span>
    </li>
  );

  let body: preact.ComponentChildren;
  if (rivals.phase === "loading") {
    body = <p role="status">Loading your rivals…</p>;
  } else if (rivals.phase === "error") {
    body = (
      <div class="notice" role="status">
        <span>Rivals couldn’t be reached. Your friends still work.</span>
        <Button onClick={() => rivals.load()}>Try again</Button>
      </div>
    );
  } else if (total === 0) {
    body = (
      <EmptyState icon={<Swords size={28} />} title="No rivals yet">
        Open any player and send a rival request. When they accept, you can compare your playtime and rankings in the
        games you both play.
      </EmptyState>
    );
  } else {
    body = (
      <ul class="social-list">
        {rivals.incoming.map((rival) => {
          const { id, displayName } = rival.player;
          return row(
            rival,
            "Wants to be rivals",
            <>
              <Button
                tone="primary"
                aria-label={`Accept rival request from ${displayName}`}
                disabled={isBusy(id)}
                onClick={() => void rivals.respond(id, "accept")}
              >
                <Check size={15} aria-hidden="true" /> Accept
              </Button>
              <Button
                aria-label={`Decline rival request from ${displayName}`}
                disabled={isBusy(id)}
                onClick={() => void rivals.respond(id, "decline")}
              >
                Decline
              </Button>
            </>,
          );
        })}
        {rivals.outgoing.map((rival) =>
          row(
            rival,
            "Rival request sent",
            <Button
              tone="quiet"
              aria-label={`Cancel rival request to ${rival.player.displayName}`}
              disabled={isBusy(rival.player.id)}
              onClick={() => void rivals.respond(rival.player.id, "cancel")}
            >
              Cancel
            </Button>,
          ),
        )}
        {rivals.rivals.map((rival) =>
          row(
            rival,
            "Rivals",
            <>
              <Button aria-label={`Compare with ${rival.player.displayName}`} onClick={() => onCompare(rival.player)}>
                Compare
              </Button>
              <Button
                tone="quiet"
                aria-label={`End rivalry with ${rival.player.displayName}`}
                disabled={isBusy(rival.player.id)}
                onClick={() => setEndTarget(rival.player)}
              >
                End
              </Button>
            </>,
          ),
        )}
      </ul>
    );
  }

  return (
    <section class="social-section rivals-section" aria-labelledby="rivals-title">
      <h2 id="rivals-title">Rivals{total > 0 && ` · ${total}`}</h2>
      {body}
      {rivals.message && (
        <p role="status" class="subtle">
          {rivals.message}
        </p>
      )}
      {endTarget && (
        <EndRivalryDialog
          player={endTarget}
          busy={isBusy(endTarget.id)}
          onClose={() => setEndTarget(null)}
          onEnd={() => void rivals.end(endTarget.id).finally(() => setEndTarget(null))}
        />
      )}
    </section>
  );
}

export function EndRivalryDialog({
  player,
  busy,
  onClose,
  onEnd,
}: {
  player: SocialPlayer;
  busy: boolean;
  onClose: () => void;
  onEnd: () => void;
}) {
  return (
    <SocialDialog title={`End your rivalry with ${player.displayName}?`} onClose={onClose}>
      <p>You’ll stop comparing games with each other. You can send a new rival request later.</p>
      <div class="dialog-actions">
        <Button disabled={busy} onClick={onClose}>
          Cancel
        </Button>
        <Button tone="primary" disabled={busy} onClick={onEnd}>
          End rivalry
        </Button>
      </div>
    </SocialDialog>
  );
}

type ComparisonView =
  | { state: "loading" }
  | { state: "ready"; comparison: Comparison }
  | { state: "gone" }
  | { state: "error"; message: string };

export function RivalComparisonPage({
  client,
  social,
  player,
  onBack,
  onGame,
  onBrowse,
}: {
  client: SocialClient;
  social: Pick<SocialSnapshot, "playerId" | "inboxRevision">;
  player: SocialPlayer;
  onBack: () => void;
  onGame: (gameId: string) => void;
  onBrowse: () => void;
}) {
  const [view, setView] = useState<ComparisonView>({ state: "loading" });
  const [retry, setRetry] = useState(0);
  const me = social.playerId;

  useEffect(() => {
    if (!me) return;
    let current = true;
    client.social(me, { kind: "compare_rival", playerId: player.id }).then(
      (reply) => {
        const record = reply as { kind?: unknown; comparison?: Comparison } | null;
        if (current && record?.kind === "comparison" && record.comparison) {
          setView({ state: "ready", comparison: record.comparison });
        }
      },
      (failure: unknown) => {
        if (!current) return;
        const problem = problemCode(failure);
        setView(
          problem === "not_found" ? { state: "gone" } : { state: "error", message: socialProblemSentence(problem) },
        );
      },
    );
    return () => {
      current = false;
    };
  }, [client, me, player.id, retry, social.inboxRevision]);

  const name = player.displayName;
  let body: preact.ComponentChildren;
  if (view.state === "loading") {
    body = <p role="status">Loading your rivalry…</p>;
  } else if (view.state === "gone") {
    body = (
      <EmptyState
        icon={<Swords size={28} />}
        title="You’re not rivals right now"
        action={<Button onClick={onBack}>Go to rivals</Button>}
      >
        The rivalry may have ended. Send a new rival request from their player card.
      </EmptyState>
    );
  } else if (view.state === "error") {
    body = (
      <div class="notice error-notice" role="alert">
        <span>{view.message}</span>
        <Button
          onClick={() => {
            setView({ state: "loading" });
            setRetry((count) => count + 1);
          }}
        >
          Try again
        </Button>
      </div>
    );
  } else {
    const { comparison } = view;
    const rival = comparison.rival;
    const heading = [rival.game ? `Rivals in ${rival.game.title}` : "Rivals", handleText(rival.player)]
      .filter(Boolean)
      .join(" · ");
    const games = comparison.games;
    const stamps = comparison.passportStamps;
    const stampText = (count: number) =>
      count === 1 ? "1 public stamp" : `${wholeNumberFormat.format(count)} public stamps`;
    body = (
      <>
        <div class="player-panel-heading">
          <Avatar player={rival.player} large />
          <div>
            <strong>You vs {name}</strong>
            <p>{heading}</p>
          </div>
        </div>
        <section class="social-section" aria-labelledby="rival-games-title">
          <h2 id="rival-games-title">Games you both play{games.length > 0 && ` · ${games.length}`}</h2>
          {games.length > 0 ? (
            games.map((game) => (
              <div key={game.gameId} class="rival-game">
                <button type="button" class="rival-game-title" onClick={() => onGame(game.gameId)}>
                  {game.title}
                </button>
                <div class="rival-versus">
                  <RivalSide
                    label="You"
                    played={game.you}
                    rankings={game.rankings.map((ranking) => ({ id: ranking.rankingId, place: ranking.you }))}
                  />
                  <RivalSide
                    label={name}
                    played={game.rival}
                    rankings={game.rankings.map((ranking) => ({ id: ranking.rankingId, place: ranking.rival }))}
                  />
                </div>
              </div>
            ))
          ) : (
            <EmptyState title="No games in common yet" action={<Button onClick={onBrowse}>Browse games</Button>}>
              When you and {name} have both played a game, your playtime and rankings show up here side by side.
            </EmptyState>
          )}
        </section>
        {stamps && (
          <section class="social-section" aria-labelledby="rival-stamps-title">
            <h2 id="rival-stamps-title">Passport stamps</h2>
            <div class="rival-versus">
              <div class="rival-side">
                <strong>You</strong>
                <span>{stampText(stamps.you)}</span>
              </div>
              <div class="rival-side">
                <strong>{name}</strong>
                <span>{stampText(stamps.rival)}</span>
              </div>
            </div>
          </section>
        )}
      </>
    );
  }

  return (
    <section class="page rival-page" data-page="friends">
      <nav class="store-path" aria-label="Breadcrumb">
        <button type="button" onClick={onBack}>
          Friends
        </button>
      </nav>
      <div class="page-title">
        <div>
          <h1>Rival</h1>
        </div>
        <Button onClick={onBack}>All rivals</Button>
      </div>
      {body}
    </section>
  );
}

function RivalSide({
  label,
  played,
  rankings,
}: {
  label: string;
  played: Played;
  rankings: { id: string; place: RankingPlace | null }[];
}) {
  const text = playedText(played);
  return (
    <div class="rival-side">
      <strong>{label}</strong>
      <span>{text || "Not played yet"}</span>
      {rankings.map((ranking, index) => (
        <span key={`${ranking.id}:${index}`}>
          {rankings.length > 1 && `${rankingLabel(ranking.id)}: `}
          {placeText(ranking.place)}
        </span>
      ))}
    </div>
  );
}
