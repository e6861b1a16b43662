// "Your ideas": the ideas the player is making, made or let go, and liked.

import { useEffect, useRef, useState } from "preact/hooks";
import { DisconnectedFrame } from "../../ui/disconnected";
import type { ArtworkSource } from "../../artwork/artwork-cache";
import type { PlayerReply } from "../../native/types";
import { Button, PageTitle, SkeletonGrid, StateFrame } from "../../ui/primitives";
import { IdeaTile } from "./IdeaBoardPage";
import { ideaFailureText, yourIdeas, yourIdeasLists, type Idea, type YourIdeasList } from "./ideas-model";
import "./ideas.css";
import { useResetEffect } from "../../ui/reset-effect";

export interface YourIdeasClient extends ArtworkSource {
  ideaBoard(playerId: string, action: Record<string, unknown>): Promise<PlayerReply>;
}

interface Mine {
  items: unknown[];
  nextCursor: string | null;
}

function mineOf(reply: unknown): Mine {
  const record = reply as { kind?: unknown; items?: unknown; nextCursor?: unknown };
  if (record?.kind !== "mine" || !Array.isArray(record.items)) throw "invalid_response";
  return { items: record.items, nextCursor: typeof record.nextCursor === "string" ? record.nextCursor : null };
}

interface Shown {
  key: string;
  ideas: Idea[];
  cursor: string | null;
  error: string | null;
}

export function YourIdeasPage({
  client,
  player,
  connected = true,
  onOpen,
  onBoard,
  onSignIn,
}: {
  client: YourIdeasClient;
  player: string | null;
  /** False while the helper is away: the ideas shown stay, nothing is asked. */
  connected?: boolean;
  onOpen: (id: string) => void;
  onBoard: () => void;
  onSignIn: (title: string) => void;
}) {
  const [listId, setListId] = useState<YourIdeasList["id"]>("making");
  const [shown, setShown] = useState<Shown | null>(null);
  const [loadingMore, setLoadingMore] = useState(false);
  const [moreError, setMoreError] = useState<string | null>(null);
  const list = yourIdeasLists.find((entry) => entry.id === listId)!;
  const key = `${player ?? ""}\n${listId}`;
  const current = useRef(key);
  current.current = key;
  useEffect(() => {
    document.body.scrollTop = 0;
    window.scrollTo?.(0, 0);
  }, []);

  const read = (cursor: string | null) =>
    client.ideaBoard(player!, { kind: "mine", list: list.source, cursor }).then(mineOf);

  useResetEffect(() => {
    setMoreError(null);
    if (player === null || !connected) return;
    const mine = key;
    read(null).then(
      (page) =>
        current.current === mine &&
        setShown({ key: mine, ideas: yourIdeas(list, page.items, Date.now()), cursor: page.nextCursor, error: null }),
      (failure: unknown) =>
        current.current === mine &&
        setShown({
          key: mine,
          ideas: [],
          cursor: null,
          error: ideaFailureText(failure, "Your ideas couldn’t load. Try again in a moment."),
        }),
    );
  }, [client, key, connected]);

  const more = () => {
    if (!shown?.cursor || loadingMore) return;
    const mine = key;
    setLoadingMore(true);
    setMoreError(null);
    read(shown.cursor)
      .then(
        (page) => {
          if (current.current !== mine) return;
          setShown(
            (now) =>
              now && {
                ...now,
                ideas: [...now.ideas, ...yourIdeas(list, page.items, Date.now(), now.ideas)],
                cursor: page.nextCursor,
              },
          );
        },
        (failure: unknown) =>
          current.current === mine && setMoreError(ideaFailureText(failure, "More ideas couldn’t load. Try again.")),
      )
      .finally(() => setLoadingMore(false));
  };

  const head = (
    <>
      <nav class="breadcrumb" aria-label="Breadcrumb">
        <button type="button" class="text-link" onClick={onBoard}>
          Idea Board
        </button>
      </nav>
      <PageTitle
        title="Your ideas"
        lead="Ideas you’re making, with the time left on each claim, the ones you made or let go, and ideas you liked."
      />
    </>
  );
  if (player === null) {
    return (
      <section class="page ideas-page" data-page="your-ideas">
        {head}
        <StateFrame title="Your ideas" body="Sign in to see the ideas you’re making and the ones you liked.">
          <Button tone="primary" onClick={() => onSignIn("Sign in to see your ideas")}>
            Sign in
          </Button>
        </StateFrame>
      </section>
    );
  }
  const data = shown?.key === key ? shown : null;
  let body;
  if (!connected && (data === null || data.error)) body = <DisconnectedFrame page="yourIdeas" />;
  else if (data === null) body = <SkeletonGrid />;
  else if (data.error) body = <StateFrame title="Your ideas are resting" body={data.error} />;
  else if (data.ideas.length === 0 && data.cursor === null) {
    body = (
      <StateFrame title={list.label} body={list.emptyText}>
        <Button onClick={onBoard}>Browse ideas</Button>
      </StateFrame>
    );
  } else {
    body = (
      <div class="idea-grid">
        {data.ideas.map((idea) => (
          <IdeaTile key={idea.id} idea={idea} client={client} onOpen={onOpen} />
        ))}
      </div>
    );
  }
  return (
    <section class="page ideas-page" data-page="your-ideas">
      {head}
      <div class="games-segments idea-tabs" role="tablist" aria-label="Your idea lists">
        {yourIdeasLists.map((entry) => (
          <button
            key={entry.id}
            type="button"
            role="tab"
            aria-selected={entry.id === listId}
            onClick={() => setListId(entry.id)}
          >
            {entry.label}
          </button>
        ))}
      </div>
      <section class="idea-list" aria-label={list.label}>
        {body}
        {connected && data?.cursor && (
          <Button busy={loadingMore} onClick={more}>
            {loadingMore ? "Loading…" : "Show more ideas"}
          </Button>
        )}
        {connected && moreError && (
          <p role="status" class="subtle">
            {moreError}
          </p>
        )}
      </section>
    </section>
  );
}
