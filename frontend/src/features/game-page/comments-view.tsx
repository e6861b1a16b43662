// The comment thread of a game's store page: sorting, paging, replies,
// reporting and the composer.

import { isReconnectSentence } from "../../errors/away";
import { ReconnectButton } from "../../ui/disconnected";
import { createContext } from "preact";
import { useContext, useEffect, useRef, useState } from "preact/hooks";
import type { DesktopClient } from "../../client/desktop-client";
import type { Snapshot } from "../../client/snapshot";
import { Button } from "../../ui/primitives";
import { signedInPlayer } from "../shell/route";
import type { SignInPrompt } from "./blocks";
import {
  PendingPost,
  canReport,
  codePoints,
  commentLimit,
  commentValid,
  mergePage,
  postFailureSentence,
  replyDepthLimit,
} from "./comments";
import { counted, countDigits, dateText } from "./date-text";
import type { Comment, CommentsPage } from "./types";
import "./store-page.css";
import { isRestoreMiss } from "../../client/restore-rule";

type Sort = "new" | "top";
export interface CommentQuery {
  sort: Sort;
  parent?: string;
  cursor?: string | null;
}

interface ThreadContext {
  load(query: CommentQuery): Promise<CommentsPage>;
  report(comment: Comment): void;
}

const Thread = createContext<ThreadContext | null>(null);

function readPage(value: unknown): CommentsPage {
  const page = value as Partial<CommentsPage> | null;
  return {
    items: Array.isArray(page?.items) ? page.items : [],
    nextCursor: page?.nextCursor ?? null,
    total: typeof page?.total === "number" ? page.total : 0,
  };
}

export function CommentItem({ comment, depth }: { comment: Comment; depth: number }) {
  const context = useContext(Thread)!;
  const [replies, setReplies] = useState<CommentsPage | null>(null);
  const [loading, setLoading] = useState(false);
  const [failed, setFailed] = useState(false);
  const present = typeof comment.body === "string";
  const score = comment.score ?? 0;
  const replyCount = comment.replyCount ?? 0;
  const loadReplies = (cursor: string | null) => {
    setLoading(true);
    setFailed(false);
    context
      .load({ sort: "new", parent: comment.id, cursor })
      .then(
        (page) => setReplies((shown) => (cursor ? mergePage(shown, page) : page)),
        () => setFailed(true),
      )
      .finally(() => setLoading(false));
  };
  return (
    <li class="game-comment">
      <p class="game-comment-meta">
        {present && <strong>{comment.author}</strong>}
        <span>{dateText(comment.createdAt)}</span>
        {comment.edited && <span>Edited</span>}
        {score !== 0 && <span>{`${score > 0 ? "+" : ""}${counted(score, "point", "points")}`}</span>}
      </p>
      {present ? (
        <p class="game-comment-body" dir="auto">
          {comment.body}
        </p>
      ) : (
        <p class="game-comment-removed">This comment isn’t available.</p>
      )}
      <div class="game-comment-actions">
        {replyCount > 0 && depth < replyDepthLimit && replies === null && (
          <button
            type="button"
            class="text-link"
            disabled={loading}
            aria-busy={loading ? "true" : undefined}
            onClick={() => loadReplies(null)}
          >
            {loading ? "Loading…" : `View ${counted(replyCount, "reply", "replies")}`}
          </button>
        )}
        {replies !== null && (
          <button type="button" class="text-link" onClick={() => setReplies(null)}>
            Hide replies
          </button>
        )}
        {canReport(comment) && (
          <button
            type="button"
            class="text-link"
            aria-label={`Report comment by ${comment.author}`}
            onClick={() => context.report(comment)}
          >
            Report
          </button>
        )}
      </div>
      {failed && <p class="game-comment-failed">Replies couldn’t load.</p>}
      {replies !== null && (
        <>
          <ul class="game-comments game-comment-replies">
            {replies.items.map((reply) => (
              <CommentItem key={reply.id} comment={reply} depth={depth + 1} />
            ))}
          </ul>
          {replies.nextCursor && (
            <button
              type="button"
              class="text-link"
              disabled={loading}
              aria-busy={loading ? "true" : undefined}
              onClick={() => loadReplies(replies.nextCursor ?? null)}
            >
              {loading ? "Loading…" : "More replies"}
            </button>
          )}
        </>
      )}
    </li>
  );
}

export function CommentComposer({
  name,
  onSignIn,
  onPost,
}: {
  name: string | null;
  onSignIn: () => void;
  onPost: (body: string, key: string) => Promise<void>;
}) {
  const [text, setText] = useState("");
  const [posting, setPosting] = useState(false);
  const [status, setStatus] = useState("");
  const pending = useRef(new PendingPost());
  if (name === null) {
    return (
      <div class="comment-sign-in">
        <p>Join the conversation. Sign in with your Vantor account to comment.</p>
        <Button onClick={onSignIn}>Sign in</Button>
      </div>
    );
  }
  const count = codePoints(text);
  const valid = commentValid(text);
  const submit = (event: Event) => {
    event.preventDefault();
    if (!valid || posting) return;
    const body = text.trim();
    const key = pending.current.keyFor(body);
    setPosting(true);
    onPost(body, key).then(
      () => {
        pending.current.clear();
        setText("");
        setStatus("Posted.");
        setPosting(false);
      },
      (failure: unknown) => {
        // Not carried by the restore of the saved sign-in: the notices say so; the draft stays.
        setStatus(isRestoreMiss(failure) ? "" : postFailureSentence(failure));
        setPosting(false);
      },
    );
  };
  return (
    <form class="idea-composer" onSubmit={submit}>
      <label class="visually-hidden" for="game-comment">
        Your comment
      </label>
      <textarea
        id="game-comment"
        rows={3}
        dir="auto"
        maxLength={commentLimit * 2}
        placeholder="Share what you think of this game"
        value={text}
        onInput={(event) => setText(event.currentTarget.value)}
      />
      <div class="idea-composer-row">
        <p class="idea-composer-status" aria-live="polite">
          {status || `Comment as ${name || "Player"}. Keep it kind and follow the community standards.`}
        </p>
        <span class={count > commentLimit ? "comment-counter error" : "comment-counter"}>
          {count}/{commentLimit}
        </span>
        {isReconnectSentence(status) && <ReconnectButton tone="secondary" />}
        <Button tone="primary" type="submit" busy={posting} disabled={!valid}>
          {posting ? "Posting…" : "Post comment"}
        </Button>
      </div>
    </form>
  );
}

export function GameComments({
  client,
  gameId,
  first,
  snapshot,
  signIn,
  onReport,
}: {
  client: DesktopClient;
  gameId: string;
  first: CommentsPage | null;
  snapshot: Snapshot;
  signIn: SignInPrompt;
  onReport?: (comment: Comment) => void;
}) {
  // Still the player's while Vantor is away: a post says that it needs the connection.
  const player = signedInPlayer(snapshot);
  const [sort, setSort] = useState<Sort>("new");
  const [page, setPage] = useState<CommentsPage | null>(first ? readPage(first) : null);
  const [loading, setLoading] = useState(false);
  const [failed, setFailed] = useState(first === null);
  const request = useRef(0);
  useEffect(() => {
    request.current += 1;
    setSort("new");
    setPage(first ? readPage(first) : null);
    setFailed(first === null);
  }, [gameId, first]);

  const fetchPage = (query: CommentQuery) =>
    client
      .gameComments(gameId, { sort: query.sort, cursor: query.cursor ?? null, parent: query.parent ?? null }, player)
      .then(readPage);

  const load = (nextSort: Sort, cursor: string | null) => {
    const asked = ++request.current;
    setLoading(true);
    setFailed(false);
    fetchPage({ sort: nextSort, cursor }).then(
      (next) => {
        if (asked !== request.current) return;
        setPage((shown) => (cursor ? mergePage(shown, next) : next));
        setLoading(false);
      },
      () => {
        if (asked !== request.current) return;
        setFailed(true);
        setLoading(false);
      },
    );
  };

  const report = (comment: Comment) => {
    if (player === null) signIn({ title: "Sign in to report this comment" });
    else onReport?.(comment);
  };

  const post = async (body: string, key: string) => {
    if (player === null) throw "sign_in_required";
    await client.gamePage(player, gameId, { kind: "comment", body, key });
    setSort("new");
    load("new", null);
  };

  const total = page?.total ?? 0;
  return (
    <section class="store-section game-comments-section" aria-labelledby="game-comments-title">
      <div class="store-section-head">
        <h2 id="game-comments-title">
          Comments
          {total > 0 && <span class="game-comments-total"> · {countDigits(total)}</span>}
        </h2>
        {total > 1 && (
          <div class="segment" role="group" aria-label="Sort comments">
            {(["new", "top"] as const).map((value) => (
              <button
                key={value}
                type="button"
                aria-pressed={sort === value}
                onClick={() => {
                  if (value === sort) return;
                  setSort(value);
                  load(value, null);
                }}
              >
                {value === "new" ? "Newest" : "Top"}
              </button>
            ))}
          </div>
        )}
      </div>
      <CommentComposer
        name={player === null ? null : (snapshot.account.player?.name ?? "")}
        onSignIn={() => signIn({ title: "Sign in to join the conversation" })}
        onPost={post}
      />
      {failed && page === null && (
        <p class="game-comments-failed">
          Comments couldn’t load.{" "}
          <button type="button" class="text-link" onClick={() => load(sort, null)}>
            Try again
          </button>
        </p>
      )}
      {page !== null && page.items.length === 0 && !loading && <p class="game-comments-empty">No comments yet.</p>}
      <Thread.Provider value={{ load: fetchPage, report }}>
        {page !== null && page.items.length > 0 && (
          <ul class="game-comments" aria-busy={loading}>
            {page.items.map((comment) => (
              <CommentItem key={comment.id} comment={comment} depth={0} />
            ))}
          </ul>
        )}
      </Thread.Provider>
      {failed && page !== null && <p class="game-comments-failed">More comments couldn’t load.</p>}
      {page?.nextCursor && (
        <Button busy={loading} onClick={() => load(sort, page.nextCursor ?? null)}>
          {loading ? "Loading…" : "Show more comments"}
        </Button>
      )}
    </section>
  );
}
