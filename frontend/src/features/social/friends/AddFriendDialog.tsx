// Finding a player by exact username or friend code, and the player's own
// friend code.

import { Check, Copy, Search, UserPlus } from "lucide-preact";
import { useEffect, useRef, useState } from "preact/hooks";
import type { FriendCode, SocialPlayer, SocialSnapshot } from "../../../native/types";
import { Button } from "../../../ui/primitives";
import { track } from "../../shell/route";
import type { PagesClient } from "../parts";
import { handleText, problemCode, socialProblemSentence, useSocialAction } from "../social";
import { Avatar, SocialDialog } from "../SocialDialog";
import "../pages.css";
import "../rows.css";

export function normalizeHandle(query: string): string {
  return query.trim().replace(/^@/, "").toLowerCase();
}

export type Relation = "self" | "blocked" | "friend" | "incoming" | "outgoing" | "none";

export function relationTo(social: SocialSnapshot, playerId: string): Relation {
  const has = (list: { player: SocialPlayer }[]) => list.some((entry) => entry.player.id === playerId);
  if (playerId === social.playerId) return "self";
  if (has(social.blocked)) return "blocked";
  if (has(social.friends)) return "friend";
  if (has(social.incomingRequests)) return "incoming";
  if (has(social.outgoingRequests)) return "outgoing";
  return "none";
}

type Mode = "handle" | "code";
const notLoaded = Symbol("not loaded");

/** What the player typed in the dialog, kept by whoever keeps it open. */
export interface AddFriendDraft {
  mode: Mode;
  query: string;
}

export const emptyAddFriendDraft: AddFriendDraft = { mode: "handle", query: "" };

export function AddFriendDialog({
  client,
  social,
  onClose,
  draft = emptyAddFriendDraft,
  onDraft,
}: {
  client: PagesClient;
  social: SocialSnapshot;
  onClose(): void;
  /** Where it starts: the dialog comes back with it after it had to give way. */
  draft?: AddFriendDraft;
  onDraft?(draft: AddFriendDraft): void;
}) {
  const playerId = social.playerId ?? "";
  const runner = useSocialAction(client, playerId);
  const [mode, setModeOnly] = useState<Mode>(draft.mode);
  const [query, setQueryOnly] = useState(draft.query);
  // Told at once, not after a paint: the dialog may give way in the next moment.
  const now = useRef({ mode, query });
  const setMode = (next: Mode) => {
    now.current = { ...now.current, mode: next };
    setModeOnly(next);
    onDraft?.(now.current);
  };
  const setQuery = (next: string) => {
    now.current = { ...now.current, query: next };
    setQueryOnly(next);
    onDraft?.(now.current);
  };
  const [found, setFound] = useState<SocialPlayer | null>(null);
  const [foundBy, setFoundBy] = useState<Mode>("handle");
  const [notFound, setNotFound] = useState<{ mode: Mode; handle?: string } | null>(null);
  const [friendCode, setFriendCode] = useState<FriendCode | null | typeof notLoaded>(notLoaded);
  const [codeProblem, setCodeProblem] = useState<string | null>(null);
  const [copied, setCopied] = useState(false);
  const codeLoad = useRef(0);
  const input = useRef<HTMLInputElement>(null);
  const busy = runner.pending !== null;

  const loadCode = () => {
    const load = ++codeLoad.current;
    setFriendCode(notLoaded);
    setCodeProblem(null);
    client.social(playerId, { kind: "friend_code" }).then(
      (reply) => {
        const answer = reply as { kind?: string; code?: FriendCode | null } | null;
        if (load === codeLoad.current && answer?.kind === "friend_code") setFriendCode(answer.code ?? null);
      },
      (failure: unknown) => {
        if (load === codeLoad.current) setCodeProblem(problemCode(failure));
      },
    );
  };
  useEffect(() => {
    loadCode();
    return () => void codeLoad.current++;
  }, [client, playerId]);

  const switchMode = (next: Mode) => {
    setMode(next);
    setFound(null);
    setNotFound(null);
    runner.setError(null);
  };

  const find = async () => {
    setFound(null);
    setNotFound(null);
    const text = query.trim();
    if (text === "") return;
    const searched = mode;
    const action =
      searched === "handle" ? { kind: "lookup_handle", handle: text } : { kind: "resolve_friend_code", code: text };
    const outcome = await runner.attempt("find", action);
    if (outcome.ok) {
      const reply = outcome.reply as { kind?: string; player?: SocialPlayer } | null;
      if (reply?.kind === "player" && reply.player) {
        setFound(reply.player);
        setFoundBy(searched);
      }
    } else if (outcome.problem === "not_found") {
      setNotFound(searched === "handle" ? { mode: "handle", handle: normalizeHandle(query) } : { mode: "code" });
    } else if (outcome.problem === "rate_limited") {
      runner.setError("Too many searches — try again in a minute.");
    } else {
      runner.setError(socialProblemSentence(outcome.problem));
    }
  };

  const request = async (player: SocialPlayer) => {
    const reply = await runner.act("request", { kind: "request_friend", playerId: player.id });
    if (reply !== null) track(client, "friend_request_sent", { method: foundBy });
  };

  const changeCode = async (label: "rotate" | "revoke", action: Record<string, unknown>) => {
    const reply = (await runner.act(label, action)) as { kind?: string; code?: FriendCode | null } | null;
    if (reply?.kind === "friend_code") setFriendCode(reply.code ?? null);
  };

  const copy = async (code: string) => {
    try {
      await navigator.clipboard.writeText(code);
      setCopied(true);
    } catch {
      setCopied(false);
    }
  };

  const close = () => {
    codeLoad.current++;
    onClose();
  };

  const relation = found ? relationTo(social, found.id) : "none";
  const record = friendCode === notLoaded ? null : friendCode;

  return (
    <SocialDialog title="Add friend" className="add-friend" busy={busy} onClose={close}>
      <div class="games-segments" role="group" aria-label="Find by">
        <button type="button" aria-pressed={mode === "handle"} onClick={() => switchMode("handle")}>
          Username
        </button>
        <button type="button" aria-pressed={mode === "code"} onClick={() => switchMode("code")}>
          Friend code
        </button>
      </div>
      <form
        class="social-find"
        onSubmit={(event) => {
          event.preventDefault();
          void find();
        }}
      >
        <label class="search-field">
          <Search size={16} aria-hidden="true" />
          <input
            ref={input}
            type="text"
            value={query}
            aria-label={mode === "handle" ? "Username" : "Friend code"}
            placeholder={mode === "handle" ? "@username" : "ABCD-EFGH-JKMN-PQRS"}
            autocapitalize="off"
            spellcheck={false}
            onInput={(event) => setQuery(event.currentTarget.value)}
          />
        </label>
        <Button type="submit" disabled={query.trim() === "" || busy}>
          Find
        </Button>
      </form>
      {notFound?.mode === "handle" && (
        <div class="search-guidance" role="status">
          <p>
            No player with @{notFound.handle}. Search needs their exact @handle — they may not have chosen one yet. Ask
            for their friend code instead.
          </p>
          <Button
            onClick={() => {
              switchMode("code");
              setQuery("");
              input.current?.focus();
            }}
          >
            Use a friend code
          </Button>
        </div>
      )}
      {notFound?.mode === "code" && (
        <p class="search-guidance" role="status">
          No player found. Check the code and try again. Codes stop working when their owner changes them.
        </p>
      )}
      {runner.error && (
        <p role="alert" class="error-text">
          {runner.error}
        </p>
      )}
      {found && (
        <div class="social-row found-player">
          <div class="social-row-main">
            <Avatar player={found} />
            <span>
              <strong>{found.displayName}</strong>
              {found.handle && <small>{handleText(found)}</small>}
            </span>
          </div>
          <FoundAction
            relation={relation}
            busy={busy}
            onAccept={() =>
              void runner.act("accept", { kind: "answer_friend_request", playerId: found.id, answer: "accept" })
            }
            onRequest={() => void request(found)}
          />
        </div>
      )}
      <section class="friend-code" aria-labelledby="friend-code-title">
        <h3 id="friend-code-title">Your friend code</h3>
        {codeProblem !== null ? (
          <>
            <p role="status">{socialProblemSentence(codeProblem)}</p>
            <Button onClick={loadCode}>Try again</Button>
          </>
        ) : friendCode === notLoaded ? (
          <p>Loading…</p>
        ) : record?.code ? (
          <>
            <div class="friend-code-value">
              <code>{record.code}</code>
              <Button tone="quiet" aria-label="Copy friend code" onClick={() => void copy(record.code!)}>
                {copied ? <Check size={15} aria-hidden="true" /> : <Copy size={15} aria-hidden="true" />}
                {copied ? " Copied" : " Copy"}
              </Button>
            </div>
            <p>Anyone with your code can send you a friend request. You choose whether to accept.</p>
            <div class="management-actions">
              <Button
                disabled={busy}
                onClick={() =>
                  void changeCode("rotate", { kind: "rotate_friend_code", expectedRevision: record.revision })
                }
              >
                Get a new code
              </Button>
              <Button
                tone="quiet"
                disabled={busy}
                onClick={() => void changeCode("revoke", { kind: "revoke_friend_code", revision: record.revision })}
              >
                Turn off friend code
              </Button>
            </div>
          </>
        ) : (
          <>
            <p>Create a friend code so people you know can add you.</p>
            <div class="management-actions">
              <Button
                disabled={busy}
                onClick={() =>
                  void changeCode("rotate", { kind: "rotate_friend_code", expectedRevision: record?.revision ?? 0 })
                }
              >
                Create friend code
              </Button>
            </div>
          </>
        )}
      </section>
    </SocialDialog>
  );
}

function FoundAction({
  relation,
  busy,
  onAccept,
  onRequest,
}: {
  relation: Relation;
  busy: boolean;
  onAccept(): void;
  onRequest(): void;
}) {
  switch (relation) {
    case "self":
      return <span class="quiet-pill">That’s you.</span>;
    case "blocked":
      return <p class="subtle">You blocked this player. Unblock them from your account to send a request.</p>;
    case "friend":
      return <span class="quiet-pill">You’re friends</span>;
    case "incoming":
      return (
        <Button tone="primary" disabled={busy} onClick={onAccept}>
          <Check size={15} aria-hidden="true" /> Accept friend request
        </Button>
      );
    case "outgoing":
      return <span class="quiet-pill">Request sent</span>;
    case "none":
      return (
        <Button tone="primary" disabled={busy} onClick={onRequest}>
          <UserPlus size={15} aria-hidden="true" /> Send friend request
        </Button>
      );
  }
}
