// The page of one idea: its likes, report, edit and delete actions, the
// games made from it, its comments, and the claims panel.

import { useEffect, useRef, useState } from "preact/hooks";
import { Heart } from "lucide-preact";
import type { ArtworkSource } from "../../artwork/artwork-cache";
import type { PlayerReply } from "../../native/types";
import { isReconnectSentence } from "../../errors/away";
import { AwayNote, FailureNote, ReconnectButton } from "../../ui/disconnected";
import { Button, SkeletonGrid, StateFrame } from "../../ui/primitives";
import { waitingForSignIn, waitingText, waitsForRestore } from "../../ui/restore-wait";
import { codePoints } from "../game-page/comments";
import { ReportDialog } from "../report/ReportDialog";
import type { ReportSubject } from "../report/reasons";
import { SocialDialog } from "../social/SocialDialog";
import type { SocialClient } from "../social/social";
import { CatalogCard, type CardClient } from "../store/cards";
import type { Game } from "../store/catalog";
import { ClaimsPanel, type ClaimsClient } from "./ClaimsPanel";
import { IdeaImage, type IdeasReader } from "./IdeaBoardPage";
import {
  bodyLimit,
  bodyValid,
  commentsHeading,
  EditKey,
  editChanges,
  ideaCommentLimit,
  ideaDateText,
  ideaFailureText,
  ideaStatusText,
  likesText,
  titleLimit,
  titleValid,
  type Claim,
  type Idea,
  type IdeaComment,
  type IdeaViewer,
  type OwnIdeaState,
} from "./ideas-model";
// Its sections are the store page's cards, whichever page is shown first.
import "../game-page/store-page.css";
import "./ideas.css";
import { useResetEffect } from "../../ui/reset-effect";
import { isRestoreMiss } from "../../client/restore-rule";

export type IdeaClient = IdeasReader &
  ClaimsClient &
  SocialClient &
  ArtworkSource &
  CardClient & {
    idea(playerId: string, ideaId: string, action: Record<string, unknown>): Promise<PlayerReply>;
  };

interface OneIdea {
  idea: Idea;
  comments: IdeaComment[];
  made: Game[];
  claims: Claim[];
}

function oneIdeaOf(reply: unknown): OneIdea | null {
  const record = reply as { kind?: unknown; idea?: Idea; comments?: unknown; made?: unknown; claims?: unknown } | null;
  if (record?.kind !== "one" || !record.idea) return null;
  const list = <T,>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : []);
  return { idea: record.idea, comments: list(record.comments), made: list(record.made), claims: list(record.claims) };
}

export interface IdeaState {
  own: OwnIdeaState | null;
  note: string | null;
  /** A Like whose command waits for the restore of the saved sign-in. */
  waiting: boolean;
  like(liked: boolean, publicCount: number): void;
  act(action: Record<string, unknown>): Promise<OwnIdeaState>;
}

/** The player's own state of an idea: the like, and what the player may do with it. */
export function useIdeaState(client: Pick<IdeaClient, "idea">, ideaId: string, player: string | null): IdeaState {
  const [own, setOwn] = useState<OwnIdeaState | null>(null);
  const [note, setNote] = useState<string | null>(null);
  const [waiting, setWaiting] = useState(false);
  const request = useRef(0);
  const ownNow = useRef(own);
  ownNow.current = own;

  const store = (reply: PlayerReply) => {
    const next = reply as unknown as OwnIdeaState;
    const previous = ownNow.current;
    const kept =
      next.viewer === undefined && previous?.ideaId === next.ideaId && previous.viewer
        ? { ...next, viewer: previous.viewer }
        : next;
    ownNow.current = kept;
    setOwn(kept);
    return kept;
  };

  useResetEffect(() => {
    const mine = ++request.current;
    setNote(null);
    setWaiting(false);
    setOwn(null);
    ownNow.current = null;
    if (player === null) return;
    client.idea(player, ideaId, { kind: "read" }).then(
      (reply) => mine === request.current && store(reply),
      () => {},
    );
  }, [client, ideaId, player]);

  return {
    own,
    note,
    waiting,
    like(liked, publicCount) {
      if (player === null) return;
      const mine = ++request.current;
      const previous = ownNow.current;
      const from = previous?.likes ?? publicCount;
      const optimistic: OwnIdeaState = {
        ...(previous ?? { playerId: player, ideaId }),
        liked,
        likes: Math.max(0, from + (liked ? 1 : -1)),
      };
      // Shown at once unless the command waits for the restore: then the
      // Like shows that it waits until the platform has it.
      const waits = waitsForRestore(client);
      if (waits) setWaiting(true);
      else {
        ownNow.current = optimistic;
        setOwn(optimistic);
      }
      setNote(null);
      client.idea(player, ideaId, { kind: "like", liked }).then(
        (reply) => {
          if (mine !== request.current) return;
          setWaiting(false);
          store(reply);
        },
        (failure: unknown) => {
          if (mine !== request.current) return;
          setWaiting(false);
          ownNow.current = previous;
          setOwn(previous);
          // Not carried by the restore of the saved sign-in: the notices say so.
          if (!isRestoreMiss(failure))
            setNote(ideaFailureText(failure, "Your like didn’t save. Try again.", "like this idea"));
        },
      );
    },
    async act(action) {
      if (player === null) throw "sign_in_required";
      const reply = await client.idea(player, ideaId, action);
      return store(reply);
    },
  };
}

export function IdeaPage({
  ideaId,
  client,
  connection,
  player,
  playerName,
  onBack,
  onGame,
  onSignIn,
}: {
  ideaId: string;
  client: IdeaClient;
  connection: string;
  player: string | null;
  playerName: string | null;
  onBack: () => void;
  onGame: (id: string) => void;
  onSignIn: (title: string) => void;
}) {
  const [data, setData] = useState<OneIdea | null>(null);
  const [failed, setFailed] = useState(false);
  const [deleting, setDeleting] = useState(false);
  const [confirmDelete, setConfirmDelete] = useState(false);
  const [deleteError, setDeleteError] = useState<string | null>(null);
  const [editing, setEditing] = useState(false);
  const [report, setReport] = useState<ReportSubject | null>(null);
  const [removing, setRemoving] = useState<string | null>(null);
  const [commentError, setCommentError] = useState<string | null>(null);
  const token = useRef(0);
  const state = useIdeaState(client, ideaId, player);
  const connected = connection === "connected";

  const load = () => {
    const mine = ++token.current;
    client.ideas({ kind: "one", id: ideaId }).then(
      (reply) => {
        if (mine !== token.current) return;
        const one = oneIdeaOf(reply);
        setFailed(one === null);
        if (one) setData(one);
      },
      () => mine === token.current && setFailed(true),
    );
  };
  useResetEffect(() => {
    document.body.scrollTop = 0;
    window.scrollTo?.(0, 0);
    setData(null);
    setFailed(false);
  }, [ideaId]);
  useEffect(() => {
    if (connected) load();
    return () => void (token.current += 1);
  }, [client, ideaId, connected]);

  if (failed) {
    return (
      <section class="page idea-page" data-page="idea">
        <StateFrame
          title="This idea couldn’t load."
          body="It may have been removed, or the board is resting. Other ideas are still here."
        >
          <Button onClick={onBack}>Idea Board</Button>
        </StateFrame>
      </section>
    );
  }
  if (data === null) {
    return (
      <section class="page idea-page" data-page="idea" aria-busy="true">
        <SkeletonGrid count={1} />
      </section>
    );
  }

  const { idea, comments, made, claims } = data;
  const viewer: IdeaViewer | null = state.own?.viewer ?? null;
  const likes = state.own?.likes ?? idea.likeCount;
  const liked = state.own?.liked ?? false;
  const reportIdea = () =>
    player === null
      ? onSignIn("Sign in to report this idea")
      : setReport({ kind: "idea", id: idea.id, label: "idea", excerpt: idea.title });
  const deleteIdea = () => {
    setDeleting(true);
    setDeleteError(null);
    state.act({ kind: "delete", key: crypto.randomUUID() }).then(onBack, (failure: unknown) => {
      setConfirmDelete(false);
      setDeleteError(ideaFailureText(failure, "The idea couldn’t be deleted. Try again.", "delete this idea"));
      setDeleting(false);
    });
  };
  const removeComment = (comment: IdeaComment) => {
    setRemoving(comment.id);
    setCommentError(null);
    state
      .act({ kind: "delete_comment", commentId: comment.id })
      .then(load, (failure: unknown) =>
        setCommentError(ideaFailureText(failure, "Your comment wasn’t deleted. Try again.", "delete your comment")),
      )
      .finally(() => setRemoving(null));
  };
  const date = ideaDateText(idea.createdAt);

  return (
    <section class="page idea-page" data-page="idea">
      <nav class="breadcrumb" aria-label="Breadcrumb">
        <button type="button" class="text-link" onClick={onBack}>
          Idea Board
        </button>
      </nav>
      <div class="store-layout">
        <div class="store-main">
          {idea.images?.length > 0 && (
            <div class="idea-images">
              {idea.images.map((path) => (
                <IdeaImage key={path} client={client} path={path} />
              ))}
            </div>
          )}
          <h1 dir="auto">{idea.title}</h1>
          <p class="idea-meta">
            <span class="idea-status" data-status={idea.status}>
              {ideaStatusText(idea)}
            </span>
            {" · "}
            {likesText(likes)}
            {" · "}
            {idea.author ? `${idea.author} · ` : ""}
            {date}
          </p>
          <div class="idea-actions row">
            <Button
              aria-pressed={player !== null ? liked : undefined}
              aria-label={
                state.waiting
                  ? `Like ${idea.title}, ${waitingForSignIn}`
                  : `${liked ? "Liked" : "Like"} ${idea.title}, ${likesText(likes)}`
              }
              aria-busy={state.waiting}
              disabled={state.waiting}
              onClick={() =>
                player === null ? onSignIn("Sign in to like this idea") : state.like(!liked, idea.likeCount)
              }
            >
              <Heart size={16} aria-hidden="true" fill={liked ? "currentColor" : "none"} />{" "}
              {state.waiting ? waitingText : `${liked ? "Liked" : "Like"} ${likes}`}
            </Button>
            <Button tone="quiet" onClick={reportIdea}>
              Report
            </Button>
            {viewer?.canEdit && viewer.revision > 0 && (
              <Button tone="quiet" onClick={() => setEditing(true)}>
                Edit
              </Button>
            )}
            {viewer?.canDelete && (
              <Button tone="quiet" disabled={deleting} onClick={() => setConfirmDelete(true)}>
                Delete
              </Button>
            )}
          </div>
          <FailureNote class="subtle" text={deleteError ?? state.note} />
          <p class="idea-body" dir="auto">
            {idea.body}
          </p>
          {idea.tags?.length > 0 && (
            <ul class="idea-tags" aria-label="Categories">
              {idea.tags.map((tag) => (
                <li key={tag}>{tag}</li>
              ))}
            </ul>
          )}
          {made.length > 0 && (
            <section class="store-section" aria-labelledby="idea-made-title">
              <h2 id="idea-made-title">Made from this idea</h2>
              <div class="catalog-grid">
                {made.map((game) => (
                  <CatalogCard key={game.id} game={game} client={client} onSelect={onGame} />
                ))}
              </div>
            </section>
          )}
          <section class="store-section idea-comments" aria-labelledby="idea-comments-title">
            <h2 id="idea-comments-title">{commentsHeading(comments.length)}</h2>
            <IdeaCommentComposer
              name={player === null ? null : (playerName ?? "")}
              onSignIn={() => onSignIn("Sign in to join the conversation")}
              onPost={async (body, key) => {
                await state.act({ kind: "comment", body, key });
                load();
              }}
            />
            {commentError && <FailureNote role="alert" class="error-text" text={commentError} />}
            {comments.length === 0 ? (
              <p class="subtle">No comments yet.</p>
            ) : (
              <ul class="idea-comment-list">
                {comments.map((comment) => {
                  const author = comment.author || "A player";
                  const mine = player !== null && comment.authorId === player;
                  return (
                    <li key={comment.id} class="idea-comment">
                      <p class="subtle">
                        {author} · {ideaDateText(comment.createdAt)}
                      </p>
                      <p dir="auto">{comment.body}</p>
                      {mine ? (
                        <Button
                          tone="quiet"
                          disabled={removing !== null}
                          busy={removing === comment.id}
                          onClick={() => removeComment(comment)}
                        >
                          {removing === comment.id ? "Deleting…" : "Delete"}
                        </Button>
                      ) : (
                        <Button
                          tone="quiet"
                          aria-label={`Report comment by ${author}`}
                          onClick={() =>
                            player === null
                              ? onSignIn("Sign in to report this comment")
                              : setReport({
                                  kind: "idea_comment",
                                  id: comment.id,
                                  label: "comment",
                                  excerpt: commentExcerpt(comment),
                                })
                          }
                        >
                          Report
                        </Button>
                      )}
                    </li>
                  );
                })}
              </ul>
            )}
          </section>
        </div>
        <aside class="store-rail" aria-label="Claims">
          <ClaimsPanel
            client={client}
            ideaId={idea.id}
            claims={claims}
            player={player}
            viewer={viewer}
            act={state.act}
            onChanged={load}
            onSignIn={() => onSignIn("Sign in to make this idea")}
          />
        </aside>
      </div>
      {confirmDelete && (
        <SocialDialog title="Delete this idea?" busy={deleting} onClose={() => setConfirmDelete(false)}>
          <p>It disappears from the Idea Board. This can’t be undone.</p>
          <AwayNote purpose="delete this idea" />
          <div class="dialog-actions">
            <Button disabled={deleting} onClick={() => setConfirmDelete(false)}>
              Cancel
            </Button>
            <Button tone="primary" confirms disabled={deleting} onClick={deleteIdea}>
              Delete idea
            </Button>
          </div>
        </SocialDialog>
      )}
      {editing && viewer && (
        <EditIdeaDialog
          idea={idea}
          revision={viewer.revision}
          save={async (changes) => {
            await state.act({ kind: "edit", ...changes });
            setEditing(false);
            load();
          }}
          onClose={() => setEditing(false)}
        />
      )}
      {report && player && (
        <ReportDialog client={client} playerId={player} subject={report} onClose={() => setReport(null)} />
      )}
    </section>
  );
}

export function commentExcerpt(comment: Pick<IdeaComment, "author" | "body">): string {
  const characters = [...comment.body];
  const cut = characters.slice(0, 120).join("");
  return `Comment by ${comment.author || "A player"}: “${cut}${characters.length > 120 ? "…" : ""}”`;
}

export function EditIdeaDialog({
  idea,
  revision,
  save,
  onClose,
}: {
  idea: Pick<Idea, "title" | "body">;
  revision: number;
  save: (changes: {
    title: string | null;
    body: string | null;
    expectedRevision: number;
    key: string;
  }) => Promise<void>;
  onClose: () => void;
}) {
  const [title, setTitle] = useState(idea.title);
  const [body, setBody] = useState(idea.body);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const keys = useRef(new EditKey());
  const valid = titleValid(title);
  const submit = (event: Event) => {
    event.preventDefault();
    if (saving || !valid || !bodyValid(body)) return;
    const changes = editChanges(idea, title, body);
    const key = keys.current.keyFor(changes.title, changes.body, revision);
    setSaving(true);
    setError(null);
    save({ ...changes, expectedRevision: revision, key }).catch((failure: unknown) => {
      setError(ideaFailureText(failure, "Your changes didn’t save. Try again.", "save your changes"));
      setSaving(false);
    });
  };
  return (
    <SocialDialog title="Edit your idea" busy={saving} onClose={onClose}>
      <form class="onboarding-form idea-edit" onSubmit={submit}>
        <label>
          <span>
            Title{" "}
            <span class="subtle">
              {codePoints(title)}/{titleLimit}
            </span>
          </span>
          <input
            type="text"
            required
            dir="auto"
            autoComplete="off"
            maxLength={titleLimit}
            value={title}
            onInput={(event) => setTitle(event.currentTarget.value)}
          />
        </label>
        <label>
          <span>
            Describe the game you wish existed{" "}
            <span class="subtle">
              {codePoints(body)}/{bodyLimit}
            </span>
          </span>
          <textarea
            rows={8}
            maxLength={bodyLimit}
            value={body}
            onInput={(event) => setBody(event.currentTarget.value)}
          />
        </label>
        <p class="onboarding-help">You can edit until someone claims the idea.</p>
        {error ? (
          <FailureNote role="alert" class="error-text" text={error} />
        ) : (
          <AwayNote purpose="save your changes" />
        )}
        <div class="dialog-actions">
          <Button disabled={saving} onClick={onClose}>
            Cancel
          </Button>
          <Button type="submit" tone="primary" busy={saving} disabled={!valid}>
            {saving ? "Saving…" : "Save changes"}
          </Button>
        </div>
      </form>
    </SocialDialog>
  );
}

export function IdeaCommentComposer({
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
  const pending = useRef<{ body: string; key: string } | null>(null);
  if (name === null) {
    return (
      <div class="comment-sign-in">
        <p>Join the conversation. Sign in with your Vantor account to comment.</p>
        <Button onClick={onSignIn}>Sign in</Button>
      </div>
    );
  }
  const count = codePoints(text);
  const valid = text.trim() !== "" && count <= ideaCommentLimit;
  const submit = (event: Event) => {
    event.preventDefault();
    if (!valid || posting) return;
    const body = text.trim();
    if (pending.current?.body !== body) pending.current = { body, key: crypto.randomUUID() };
    const { key } = pending.current;
    setPosting(true);
    onPost(body, key).then(
      () => {
        pending.current = null;
        setText("");
        setStatus("Posted.");
        setPosting(false);
      },
      (failure: unknown) => {
        setStatus(ideaFailureText(failure, "Your comment didn’t post. Try again.", "post your comment"));
        setPosting(false);
      },
    );
  };
  return (
    <form class="idea-composer" onSubmit={submit}>
      <label class="visually-hidden" for="idea-comment">
        Your comment
      </label>
      <textarea
        id="idea-comment"
        rows={3}
        dir="auto"
        maxLength={ideaCommentLimit * 2}
        placeholder="What would make this game great? Ideas, details, a name for it…"
        value={text}
        onInput={(event) => setText(event.currentTarget.value)}
      />
      <div class="idea-composer-row">
        <p class="idea-composer-status" aria-live="polite">
          {status || `Comment as ${name || "Player"}. Keep it kind and follow the community standards.`}
        </p>
        <span class={count > ideaCommentLimit ? "comment-counter error" : "comment-counter"}>
          {count}/{ideaCommentLimit}
        </span>
        {isReconnectSentence(status) && <ReconnectButton tone="secondary" />}
        <Button tone="primary" type="submit" busy={posting} disabled={!valid}>
          {posting ? "Posting…" : "Post comment"}
        </Button>
      </div>
    </form>
  );
}
