// The Idea Board with its four lists, the idea tile, and the home page's
// rail of the ideas players want most.

import { useEffect, useRef, useState } from "preact/hooks";
import { useArtwork, type ArtworkSource } from "../../artwork/artwork-cache";
import { Button, SkeletonGrid, StateFrame } from "../../ui/primitives";
import { DisconnectedFrame } from "../../ui/disconnected";
import { boardList, boardLists, ideaStatusText, likesText, listQuery, type Idea } from "./ideas-model";
import "./ideas.css";

export interface IdeasReader extends ArtworkSource {
  ideas(query: Record<string, unknown>): Promise<unknown>;
}

export interface IdeaPage {
  items: Idea[];
  nextCursor: string | null;
}

/** A list page, or null when the reply is not one. */
export function ideaPageOf(reply: unknown): IdeaPage | null {
  const page = reply as { kind?: unknown; items?: unknown; nextCursor?: unknown } | null;
  if (page?.kind !== "page" || !Array.isArray(page.items)) return null;
  return { items: page.items as Idea[], nextCursor: typeof page.nextCursor === "string" ? page.nextCursor : null };
}

export function IdeaImage({ client, path }: { client: ArtworkSource; path: string }) {
  const { src } = useArtwork(client, path);
  return src ? <img src={src} alt="" /> : <div class="idea-image-placeholder" aria-hidden="true" />;
}

export function IdeaTile({
  idea,
  client,
  onOpen,
}: {
  idea: Idea;
  client: ArtworkSource;
  onOpen: (id: string) => void;
}) {
  const image = idea.images?.[0];
  return (
    <button type="button" class="idea-tile" aria-label={`Open idea: ${idea.title}`} onClick={() => onOpen(idea.id)}>
      {image && (
        <div class="idea-tile-image">
          <IdeaImage client={client} path={image} />
        </div>
      )}
      <span class="idea-tile-title" dir="auto">
        {idea.title}
      </span>
      <span class="idea-tile-meta">
        <span class="idea-status" data-status={idea.status}>
          {ideaStatusText(idea)}
        </span>
        {idea.likeCount > 0 && <span>{likesText(idea.likeCount)}</span>}
      </span>
    </button>
  );
}

interface Listing {
  ideas: Idea[] | null;
  cursor: string | null;
  loading: boolean;
  failed: boolean;
}

export function IdeaBoardPage({
  client,
  connection,
  listId,
  onList,
  onOpen,
  onPost,
}: {
  client: IdeasReader;
  connection: string;
  listId: string;
  onList: (id: string) => void;
  onOpen: (id: string) => void;
  onPost: () => void;
}) {
  const list = boardList(listId);
  const [listing, setListing] = useState<Listing>({ ideas: null, cursor: null, loading: false, failed: false });
  const token = useRef(0);
  const connected = connection === "connected";

  const load = (cursor: string | null) => {
    const mine = ++token.current;
    setListing((now) => ({ ...now, loading: true }));
    client.ideas(listQuery(list, cursor)).then(
      (reply) => {
        if (token.current !== mine) return;
        const page = ideaPageOf(reply);
        if (!page) {
          setListing((now) => ({ ...now, loading: false, failed: true }));
          return;
        }
        setListing((now) => ({
          ideas: cursor !== null && now.ideas ? [...now.ideas, ...page.items] : page.items,
          cursor: page.nextCursor,
          loading: false,
          failed: false,
        }));
      },
      () => token.current === mine && setListing((now) => ({ ...now, loading: false, failed: true })),
    );
  };

  const shownFor = useRef(list.id);
  useEffect(() => {
    const sameList = shownFor.current === list.id;
    shownFor.current = list.id;
    // Away, the list that was shown stays; one that the loss cut off is
    // asked for again once connected.
    if (!connected && sameList) setListing((now) => ({ ...now, loading: false }));
    else setListing({ ideas: null, cursor: null, loading: false, failed: false });
    if (connected) load(null);
    return () => void (token.current += 1);
  }, [client, connected, list.id]);

  const { ideas, cursor, loading, failed } = listing;
  let body;
  if (!connected && connection !== "connecting" && (ideas === null || (failed && ideas.length === 0))) {
    body = <DisconnectedFrame page="ideas" />;
  } else if (failed && (ideas === null || ideas.length === 0)) {
    body = (
      <StateFrame title="Ideas are resting" body="The Idea Board couldn’t load. Try again in a moment.">
        <Button onClick={() => load(null)}>Try again</Button>
      </StateFrame>
    );
  } else if (ideas === null) {
    body = <SkeletonGrid />;
  } else if (ideas.length === 0) {
    body = <StateFrame title={list.emptyTitle} body={list.emptyText} />;
  } else {
    body = (
      <>
        <div class="idea-grid">
          {ideas.map((idea) => (
            <IdeaTile key={idea.id} idea={idea} client={client} onOpen={onOpen} />
          ))}
        </div>
        {cursor !== null && connected && (
          <Button busy={loading} onClick={() => load(cursor)}>
            {loading ? "Loading…" : "Load more ideas"}
          </Button>
        )}
      </>
    );
  }
  return (
    <section class="page ideas-page" data-page="ideas">
      <div class="page-title">
        <div>
          <h1>Idea Board</h1>
          <p>
            Game ideas from players. Like the ones you want to play; creators claim an idea and have 7 days to make it.
          </p>
        </div>
        <Button tone="primary" onClick={onPost}>
          Post an idea
        </Button>
      </div>
      <div class="games-segments idea-tabs" role="tablist" aria-label="Idea lists">
        {boardLists.map((entry) => (
          <button
            key={entry.id}
            type="button"
            role="tab"
            aria-selected={entry.id === list.id}
            onClick={() => onList(entry.id)}
          >
            {entry.label}
          </button>
        ))}
      </div>
      <section class="idea-list" aria-label={`${list.label} ideas`}>
        {body}
      </section>
    </section>
  );
}

export function HomeIdeasRail({
  client,
  connection,
  onOpen,
  onPost,
}: {
  client: IdeasReader & { peekIdeas?: (query: Record<string, unknown>) => unknown };
  connection: string;
  onOpen: (id: string) => void;
  onPost: () => void;
}) {
  const query = listQuery(boardList("top"), null);
  const connected = connection === "connected";
  const [ideas, setIdeas] = useState<Idea[]>(() =>
    connected ? (ideaPageOf(client.peekIdeas?.(query))?.items.slice(0, 8) ?? []) : [],
  );
  useEffect(() => {
    if (!connected) return;
    let live = true;
    client.ideas(query).then(
      (reply) => {
        const page = ideaPageOf(reply);
        if (live && page) setIdeas(page.items.slice(0, 8));
      },
      () => {},
    );
    return () => void (live = false);
  }, [client, connected]);
  if (ideas.length === 0) return null;
  return (
    <section class="rail-section home-ideas" aria-labelledby="home-ideas-title">
      <div class="module-head">
        <h2 id="home-ideas-title">Ideas players want</h2>
        <button type="button" class="text-link" onClick={onPost}>
          Post an idea
        </button>
      </div>
      <div class="idea-rail">
        {ideas.map((idea) => (
          <IdeaTile key={idea.id} idea={idea} client={client} onOpen={onOpen} />
        ))}
      </div>
    </section>
  );
}
