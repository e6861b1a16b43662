// The discovery queue: up to 12 recommended games one at a time, with the
// player's responses reported once each.

import { useEffect, useMemo, useRef, useState } from "preact/hooks";
import type { DesktopClient } from "../../client/desktop-client";
import type { Snapshot } from "../../client/snapshot";
import { Button, GameArt } from "../../ui/primitives";
import { DisconnectedFrame } from "../../ui/disconnected";
import { signedInPlayer } from "../shell/route";
import { HeroSaveButton, type SignInPrompt } from "../game-page/marks-view";
import { withoutInDevelopment } from "../../format/library-format";
import { readCatalogPage, type Game } from "../store/catalog";
import { FeedbackMemory, queueCandidates, queueGames, type QueueAction } from "./queue";
import "./upcoming.css";
import { useResetEffect } from "../../ui/reset-effect";

interface ServerQueue {
  id: string;
  games: Game[];
}

export function DiscoveryQueuePage({
  client,
  connection,
  snapshot,
  onSignIn,
  onGame,
  onLibrary,
  onBrowse,
}: {
  client: DesktopClient;
  connection: string;
  snapshot: Snapshot;
  onSignIn: SignInPrompt;
  onGame: (game: Game) => void;
  onLibrary: () => void;
  onBrowse: () => void;
}) {
  const player = connection === "connected" ? signedInPlayer(snapshot) : null;
  const away = connection !== "connected" && connection !== "connecting";
  const [candidates, setCandidates] = useState<Game[] | null>(null);
  const [readFailed, setReadFailed] = useState(false);
  const [queue, setQueue] = useState<ServerQueue | null>(null);
  const [position, setPosition] = useState(0);
  const moved = useRef(false);
  const memory = useMemo(() => new FeedbackMemory(), []);

  useEffect(() => {
    if (connection !== "connected") return;
    let current = true;
    readCatalogPage(client, null).then(
      (page) => {
        if (!current) return;
        setReadFailed(false);
        setCandidates(queueCandidates(withoutInDevelopment(page.items), client.capabilities.platform));
      },
      () => {
        if (!current) return;
        setReadFailed(true);
        setCandidates([]);
      },
    );
    return () => {
      current = false;
    };
  }, [client, connection]);

  useResetEffect(() => {
    // Away, the queue shown stays, so the game in front of the player does too.
    if (connection !== "connected") return;
    setQueue(null);
    if (player === null || candidates === null) return;
    let current = true;
    client.discovery(player, { kind: "start" }).then(
      (reply) => {
        if (!current || moved.current || typeof reply.queueId !== "string") return;
        const games = queueGames(reply.gameIds, candidates);
        if (games.length > 0) setQueue({ id: reply.queueId, games });
      },
      () => {},
    );
    return () => {
      current = false;
    };
  }, [player, connection, candidates]);

  const games = queue?.games ?? candidates ?? [];
  const game = games[position] ?? null;

  const feedback = (target: Game, action: QueueAction) => {
    if (!queue || player === null) return;
    if (!memory.shouldSend(queue.id, target.id, action)) return;
    client.discovery(player, { kind: "feedback", queueId: queue.id, gameId: target.id, action }).catch(() => {});
  };

  useEffect(() => {
    if (game) feedback(game, "impression");
  }, [game?.id, queue?.id]);

  const moveTo = (next: number) => {
    if (next > 0) moved.current = true;
    setPosition(next);
  };
  const open = (target: Game) => {
    feedback(target, "open");
    onGame(target);
  };

  if (away && (candidates === null || (readFailed && games.length === 0))) {
    return (
      <section class="page queue-page" data-page="queue">
        <h1>Your discovery queue</h1>
        <DisconnectedFrame page="queue" />
      </section>
    );
  }
  if (candidates === null) return <section class="page queue-page" data-page="queue" aria-busy="true" />;
  if (games.length === 0) {
    return (
      <section class="page queue-page" data-page="queue">
        <h1>Your discovery queue</h1>
        <p>There are no games to discover yet. New games appear here as soon as they’re published.</p>
        <Button onClick={onBrowse}>Browse all games</Button>
      </section>
    );
  }
  if (!game) {
    return (
      <section class="page queue-page" data-page="queue">
        <h1>You’ve seen your whole queue</h1>
        <p>Save games you like and they wait for you in your Library.</p>
        <div class="queue-actions">
          <Button tone="primary" onClick={() => moveTo(0)}>
            Start over
          </Button>
          <Button onClick={onLibrary}>Open Library</Button>
          <Button onClick={onBrowse}>Browse all games</Button>
        </div>
      </section>
    );
  }
  const last = position === games.length - 1;
  const art = game.art?.keyArt?.path ?? game.art?.capsuleWide?.path ?? game.artwork ?? null;
  return (
    <section class="page queue-page" data-page="queue">
      <div class="page-title">
        <div>
          <h1>Your discovery queue</h1>
          <p class="queue-counter" aria-live="polite">
            {position + 1} of {games.length}
          </p>
        </div>
      </div>
      <div
        class="queue-progress"
        role="progressbar"
        aria-valuemin={0}
        aria-valuemax={games.length}
        aria-valuenow={position + 1}
      >
        <div style={{ width: `${((position + 1) / games.length) * 100}%` }} />
      </div>
      <div class="queue-card">
        <button type="button" class="queue-art" aria-label={`View ${game.title}`} onClick={() => open(game)}>
          <GameArt kind="any" title={game.title} artwork={art} client={client} />
        </button>
        <div class="queue-panel">
          <h2 id="queue-game">{game.title}</h2>
          {game.subtitle && <p>{game.subtitle}</p>}
          {(game.tags?.length ?? 0) > 0 && (
            <ul class="queue-tags">
              {game.tags!.slice(0, 5).map((tag) => (
                <li key={tag}>{tag}</li>
              ))}
            </ul>
          )}
          <Button onClick={() => open(game)}>View game</Button>
        </div>
      </div>
      <div class="queue-actions">
        {/* Saving and dismissing need the connection: away, only the steps stay. */}
        {connection === "connected" && (
          <HeroSaveButton client={client} gameId={game.id} title={game.title} snapshot={snapshot} signIn={onSignIn} />
        )}
        {queue && connection === "connected" && (
          <Button
            onClick={() => {
              feedback(game, "not_interested");
              moveTo(position + 1);
            }}
          >
            Not interested
          </Button>
        )}
        <Button aria-label="Back to the previous game" disabled={position === 0} onClick={() => moveTo(position - 1)}>
          Back
        </Button>
        <Button
          tone="primary"
          onClick={() => {
            feedback(game, "skip");
            moveTo(position + 1);
          }}
        >
          {last ? "Finish queue" : "Next in queue"}
        </Button>
      </div>
    </section>
  );
}
