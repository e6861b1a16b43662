// The blocks of a game's store page: the detail loader, the save and like
// marks, the trailer player, credits, plays and the player score.

import { useEffect, useMemo, useRef, useState } from "preact/hooks";
import { Bookmark, Heart, Play } from "lucide-preact";
import type { DesktopClient } from "../../client/desktop-client";
import { useArtwork } from "../../artwork/artwork-cache";
import { isReconnectSentence } from "../../errors/away";
import { FailureNote, ReconnectButton } from "../../ui/disconnected";
import { waitingForSignIn, waitingText } from "../../ui/restore-wait";
import { rememberGameName } from "../store/game-names";
import { compactCount, counted, dateText } from "./date-text";
import type { GameDetail, Trailer } from "./types";
import type { GameMarks } from "./marks-view";
import "./store-page.css";

export { HeroSaveButton, useGameMarks, type GameMarks, type SignInPrompt } from "./marks-view";

export const returnInterval = 300_000;

/** Calls back when the player comes back to the window after the interval. */
export function useRefreshOnReturn(callback: () => void, enabled: boolean, key: string, interval = returnInterval) {
  const latest = useRef(callback);
  latest.current = callback;
  useEffect(() => {
    if (!enabled) return;
    let armed = Date.now();
    const back = () => {
      if (document.visibilityState !== "visible" || Date.now() - armed < interval) return;
      armed = Date.now();
      latest.current();
    };
    window.addEventListener("focus", back);
    document.addEventListener("visibilitychange", back);
    return () => {
      window.removeEventListener("focus", back);
      document.removeEventListener("visibilitychange", back);
    };
  }, [enabled, key, interval]);
}

interface DetailEntry {
  key: string;
  detail: GameDetail | null;
}

export function useGameDetail(
  client: Pick<DesktopClient, "gameDetail">,
  connection: string,
  game: string | null,
  player: string | null,
): { detail: GameDetail | null; failed: boolean; reload: () => void } {
  const key = `${connection}|${player ?? ""}|${game ?? ""}`;
  const [entry, setEntry] = useState<DetailEntry | null>(null);
  const [asked, setAsked] = useState(0);
  const current = useRef(key);
  current.current = key;
  useEffect(() => {
    if (connection !== "connected" || game === null) return;
    client.gameDetail(game, player).then(
      (reply) => {
        rememberGameName(game, (reply as GameDetail | null)?.game?.title);
        if (current.current === key) setEntry({ key, detail: reply as GameDetail });
      },
      () => {
        if (current.current !== key) return;
        setEntry((shown) => (shown?.key === key && shown.detail ? shown : { key, detail: null }));
      },
    );
  }, [client, key, asked]);
  const reload = () => setAsked((n) => n + 1);
  useRefreshOnReturn(reload, connection === "connected" && game !== null, key);
  const mine = entry?.key === key ? entry : null;
  return { detail: mine?.detail ?? null, failed: mine !== null && mine.detail === null, reload };
}

export function TitleActions({ marks, title, likes }: { marks: GameMarks; title: string; likes: number | null }) {
  const saved = marks.mine?.saved === true;
  const liked = marks.mine?.liked === true;
  const count = marks.mine ? marks.mine.likes : likes;
  const known = typeof count === "number";
  const label =
    marks.waiting === "like"
      ? `Like ${title}, ${waitingForSignIn}`
      : `${liked ? "Liked" : "Like"} ${title}${known ? `, ${counted(count, "like", "likes")}` : ""}`;
  return (
    <>
      <button
        type="button"
        class="title-pill"
        aria-pressed={marks.player !== null ? saved : undefined}
        aria-busy={marks.busy}
        disabled={marks.busy}
        onClick={() => marks.press("save", "title")}
      >
        <Bookmark size={16} aria-hidden="true" fill={saved ? "currentColor" : "none"} />
        {marks.waiting === "save" ? waitingText : saved ? "Saved to Library" : "Save"}
      </button>
      <button
        type="button"
        class="title-pill"
        aria-pressed={marks.player !== null ? liked : undefined}
        aria-label={label}
        aria-busy={marks.waiting === "like"}
        disabled={marks.busy}
        onClick={() => marks.press("like", "title")}
      >
        <Heart size={16} aria-hidden="true" fill={liked ? "currentColor" : "none"} />
        {marks.waiting === "like" ? (
          waitingText
        ) : (
          <>
            {liked ? "Liked" : "Like"}
            {known && count > 0 && <span class="title-pill-count">{compactCount(count)}</span>}
          </>
        )}
      </button>
      <span class="title-actions-note" role="status">
        {marks.noteFrom === "title" ? marks.note : ""}
      </span>
      {marks.noteFrom === "title" && isReconnectSentence(marks.note) && <ReconnectButton tone="secondary" />}
    </>
  );
}

export function SaveFallbackButton({ marks }: { marks: GameMarks }) {
  const saved = marks.mine?.saved === true;
  return (
    <div class="buy-fallback">
      <button
        type="button"
        class="button primary"
        aria-pressed={marks.player !== null ? saved : undefined}
        aria-busy={marks.waiting === "save"}
        disabled={marks.busy}
        onClick={() => marks.press("save", "buy")}
      >
        <Bookmark size={16} aria-hidden="true" fill={saved ? "currentColor" : "none"} />
        {marks.waiting === "save" ? waitingText : saved ? "Saved to Library" : "Save"}
      </button>
      <FailureNote class="buy-fallback-note" text={marks.noteFrom === "buy" ? marks.note : ""} />
    </div>
  );
}

type TrailerPhase = "waiting" | "playing" | "paused" | "blocked" | "renewing" | "failed";

function prefersReducedMotion(): boolean {
  try {
    return window.matchMedia?.("(prefers-reduced-motion: reduce)").matches ?? false;
  } catch {
    return false;
  }
}

export function GameTrailer({
  client,
  trailer,
  title,
  onExpired,
}: {
  client: DesktopClient;
  trailer: Trailer;
  title: string;
  onExpired: () => void;
}) {
  const reduced = useMemo(prefersReducedMotion, []);
  const [started, setStarted] = useState(false);
  const [muted, setMuted] = useState(true);
  const [phase, setPhase] = useState<TrailerPhase>("waiting");
  const errors = useRef(0);
  const video = useRef<HTMLVideoElement>(null);
  const poster = useArtwork(client, trailer.poster ?? null);
  const allowed = !reduced || started;
  const url = trailer.url;

  // A new address is a fresh start; a renewal keeps its one error counted.
  const renewing = useRef(false);
  useEffect(() => {
    const renewal = renewing.current;
    if (!renewal) errors.current = 0;
    renewing.current = false;
    // The renewed source may have failed already, before this ran.
    setPhase((now) => (renewal && now === "failed" ? now : "waiting"));
  }, [url]);

  useEffect(() => {
    const element = video.current;
    if (!element || phase === "failed") return;
    if (allowed) {
      // Only a refusal blocks; a source that cannot load reports a media error of its own.
      element.play()?.catch?.((refusal: unknown) => {
        if ((refusal as { name?: string } | null)?.name !== "NotAllowedError") return;
        setPhase((now) => (now === "renewing" || now === "failed" ? now : "blocked"));
      });
    } else {
      element.pause();
    }
  }, [allowed, url, phase === "failed"]);

  const failed = () => {
    errors.current += 1;
    if (errors.current === 1) {
      renewing.current = true;
      setPhase("renewing");
      onExpired();
    } else {
      setPhase("failed");
    }
  };

  return (
    <div class="catalog-art game-trailer" data-phase={phase}>
      {poster.src && <img class="game-trailer-poster" src={poster.src} alt="" />}
      {phase === "failed" ? (
        <p class="game-trailer-failed" role="status">
          The trailer couldn’t play right now.
        </p>
      ) : (
        <video
          key={url}
          ref={video}
          src={url}
          muted={muted}
          loop
          playsInline
          preload={allowed ? "auto" : "none"}
          aria-label={`${title} trailer`}
          onPlaying={() => setPhase((now) => (now === "renewing" ? now : "playing"))}
          onPause={() => setPhase((now) => (now === "renewing" || now === "failed" ? now : "paused"))}
          onError={failed}
        />
      )}
      {phase !== "failed" && allowed && (
        <button
          type="button"
          class="game-trailer-sound"
          aria-pressed={!muted}
          onClick={() => setMuted((value) => !value)}
        >
          {muted ? "Turn sound on" : "Turn sound off"}
        </button>
      )}
      {phase !== "failed" && reduced && !started && (
        <button
          type="button"
          class="game-trailer-start"
          onClick={() => {
            setStarted(true);
            setMuted(false);
          }}
        >
          <Play size={16} aria-hidden="true" /> Play trailer
        </button>
      )}
    </div>
  );
}

export function GameCredits({ detail }: { detail: GameDetail | null }) {
  const credits = detail?.credits;
  if (!credits) return null;
  return (
    <>
      <dt>Developer</dt>
      <dd>{credits.developer}</dd>
      {credits.publisher && (
        <>
          <dt>Publisher</dt>
          <dd>{credits.publisher}</dd>
        </>
      )}
      {credits.franchise && (
        <>
          <dt>Franchise</dt>
          <dd>{credits.franchise}</dd>
        </>
      )}
    </>
  );
}

export function PlayCount({ plays }: { plays: GameDetail["plays"] }) {
  if (!plays || !(plays.total > 0)) return null;
  const since = plays.since ? dateText(plays.since) : "";
  return (
    <>
      <dt>Plays</dt>
      <dd title={since ? `Counted since ${since}` : undefined}>{compactCount(plays.total)}</dd>
    </>
  );
}

export function PlayerScore({ rating }: { rating: GameDetail["rating"] }) {
  if (!rating) return null;
  const score = rating.averageTenths / 10;
  return (
    <section class="store-section player-score" aria-labelledby="player-score-title">
      <h2 id="player-score-title">Player score</h2>
      <p class="player-score-value">
        <strong>{score.toFixed(1)}</strong> / 10
      </p>
      <div class="player-score-meter" aria-hidden="true">
        <div style={{ width: `${Math.max(0, Math.min(100, score * 10))}%` }} />
      </div>
      <p class="player-score-votes">
        {counted(rating.votes, "vote", "votes")}
        {rating.observedAt ? ` · Updated ${dateText(rating.observedAt)}` : ""}
      </p>
    </section>
  );
}
