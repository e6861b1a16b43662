// One conversation: its newest page, catching up as the messages revision
// moves, earlier pages on request, read marks, sending and the outbox.

import { Ellipsis, Flag, MessageCircle, RefreshCw, Send, X } from "lucide-preact";
import type { JSX } from "preact";
import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";
import type { DirectMessage, SocialPlayer, SocialSnapshot } from "../../../native/types";
import { Button, EmptyState, GrowingTextarea } from "../../../ui/primitives";
import { ReportDialog } from "../../report/ReportDialog";
import type { ReportSubject } from "../../report/reasons";
import { track } from "../../shell/route";
import type { PagesClient } from "../parts";
import { handleText, presenceText, problemCode, relativeTime, socialProblemSentence, useSocialAction } from "../social";
import { Avatar } from "../SocialDialog";
import {
  codePoints,
  directMessageLimit,
  mergeMessages,
  outboxStatus,
  peerPlayer,
  prependOlder,
  withSent,
} from "./thread";
import "../chat.css";
import "../pages.css";

type View = "loading" | "loaded" | "unavailable" | "failed";
type ThreadReply = { kind?: string; messages?: DirectMessage[]; complete?: boolean; cursor?: string | null };

export function ConversationThread({
  client,
  social,
  peerId,
  onOpenPlayer,
}: {
  client: PagesClient;
  social: SocialSnapshot;
  peerId: string;
  onOpenPlayer(player: SocialPlayer): void;
}) {
  const playerId = social.playerId ?? "";
  const runner = useSocialAction(client, playerId);
  const [messages, setMessages] = useState<DirectMessage[]>([]);
  const [olderCursor, setOlderCursor] = useState<string | null>(null);
  const [view, setView] = useState<View>("loading");
  const [input, setInput] = useState("");
  const [sendError, setSendError] = useState<string | null>(null);
  const [reportSubject, setReportSubject] = useState<ReportSubject | null>(null);
  const lastMarked = useRef(0);
  const seenRevision = useRef(social.messagesRevision);
  // Answers for an older load, catch-up or thread are dropped.
  const epoch = useRef(0);
  const shown = useRef(true);
  const viewRef = useRef(view);
  viewRef.current = view;
  const inputRef = useRef(input);
  inputRef.current = input;
  const messagesRef = useRef(messages);
  messagesRef.current = messages;

  const friend = social.friends.find((entry) => entry.player.id === peerId);
  const isFriend = friend !== undefined;
  const conversation = social.conversations.find((entry) => entry.player.id === peerId);
  const unsent = social.outbox.filter((entry) => entry.peerId === peerId);
  const peer = peerPlayer(social, peerId);
  const newest = messages.length > 0 ? messages[messages.length - 1]!.sequence : 0;

  const fail = (problem: string) => {
    if (problem === "not_found") setView("unavailable");
    else if (viewRef.current !== "loaded") setView("failed");
  };

  const load = () => {
    const mine = ++epoch.current;
    client.social(playerId, { kind: "thread", playerId: peerId }).then(
      (reply) => {
        const page = reply as ThreadReply | null;
        if (mine !== epoch.current || !shown.current || page?.kind !== "thread") return;
        setMessages([...(page.messages ?? [])].reverse());
        setOlderCursor(page.cursor ?? null);
        setView("loaded");
      },
      (failure: unknown) => {
        if (mine === epoch.current && shown.current) fail(problemCode(failure));
      },
    );
  };

  useEffect(() => {
    shown.current = true;
    load();
    track(client, "chat_opened", { kind: "direct" });
    return () => {
      shown.current = false;
      epoch.current++;
    };
  }, []);

  // A peer who becomes a friend again can be messaged again.
  useEffect(() => {
    if (isFriend && view === "unavailable") {
      setView("loading");
      load();
    }
  }, [isFriend]);

  // Catch up when the snapshot says that messages moved.
  useEffect(() => {
    if (view !== "loaded" || social.messagesRevision === seenRevision.current) return;
    seenRevision.current = social.messagesRevision;
    const mine = ++epoch.current;
    client.social(playerId, { kind: "thread_after", playerId: peerId, after: newest }).then(
      (reply) => {
        const page = reply as ThreadReply | null;
        if (mine !== epoch.current || !shown.current || page?.kind !== "thread") return;
        if (page.complete !== true) load();
        else setMessages((held) => mergeMessages(held, page.messages ?? []));
      },
      (failure: unknown) => {
        if (mine !== epoch.current || !shown.current) return;
        const problem = problemCode(failure);
        if (problem === "invalid_request") load();
        else fail(problem);
      },
    );
  }, [social.messagesRevision, view]);

  // Mark what is shown as read, once per newest sequence.
  const lastRead = conversation?.lastReadSequence ?? 0;
  useEffect(() => {
    if (view !== "loaded" || newest <= 0) return;
    const known = Math.max(lastMarked.current, lastRead);
    if (newest <= known) return;
    lastMarked.current = newest;
    client.social(playerId, { kind: "mark_read", playerId: peerId, sequence: newest }).catch(() => {
      if (lastMarked.current === newest) lastMarked.current = known;
    });
  }, [newest, view, lastRead]);

  const older = async () => {
    if (olderCursor === null) return;
    const outcome = await runner.attempt("older", { kind: "thread", playerId: peerId, cursor: olderCursor });
    if (!shown.current || !outcome.ok) return;
    const page = outcome.reply as ThreadReply | null;
    if (page?.kind !== "thread") return;
    setMessages((held) => prependOlder(held, page.messages ?? []));
    setOlderCursor(page.cursor ?? null);
  };

  const text = input.trim();
  const length = codePoints(text);
  const send = () => {
    if (text === "" || length > directMessageLimit) return;
    setSendError(null);
    setInput("");
    client.social(playerId, { kind: "send_message", playerId: peerId, text }).then(
      (reply) => {
        const answer = reply as { kind?: string; message?: DirectMessage } | null;
        if (!shown.current || answer?.kind !== "sent" || !answer.message) return;
        const message = answer.message;
        setMessages((held) => (held.some((entry) => entry.id === message.id) ? held : withSent(held, message)));
      },
      (failure: unknown) => {
        if (!shown.current) return;
        const problem = problemCode(failure);
        if (problem === "not_found") {
          setView("unavailable");
          return;
        }
        // Every other refusal gives the text back, so nothing typed is lost.
        if (inputRef.current === "") setInput(text);
        setSendError(socialProblemSentence(problem));
      },
    );
  };

  const outboxAction = async (kind: "retry_message" | "discard_message", id: string) => {
    const outcome = await runner.attempt(kind, { kind, id });
    if (!shown.current || !outcome.ok) return;
    const reply = outcome.reply as { kind?: string; message?: DirectMessage } | null;
    if (reply?.kind === "sent" && reply.message) {
      const message = reply.message;
      setMessages((held) => withSent(held, message));
    }
  };

  const end = useRef<HTMLLIElement>(null);
  useLayoutEffect(() => {
    end.current?.scrollIntoView?.({ block: "end" });
  }, [messages.length, unsent.length]);

  const onKeyDown = (event: JSX.TargetedKeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key === "Enter" && !event.shiftKey) {
      event.preventDefault();
      send();
    }
  };

  const busy = runner.pending !== null;
  const line = [handleText(peer), friend ? presenceText(friend) : null].filter((part) => part).join(" · ");
  const remaining = directMessageLimit - length;

  return (
    <section class="thread" aria-label={`Conversation with ${peer.displayName}`}>
      <div class="thread-header">
        <Avatar player={peer} presence={friend?.presence?.state ?? null} />
        <div class="thread-title">
          <strong>{peer.displayName}</strong>
          {line && <small>{line}</small>}
        </div>
        <button
          type="button"
          class="icon-button"
          aria-label={`Player options for ${peer.displayName}`}
          onClick={() => onOpenPlayer(peer)}
        >
          <Ellipsis size={18} aria-hidden="true" />
        </button>
      </div>
      {view === "unavailable" ? (
        <EmptyState icon={<MessageCircle size={30} />} title={`You can’t message ${peer.displayName}`}>
          Messages are only between friends.
        </EmptyState>
      ) : view === "failed" ? (
        <EmptyState
          icon={<MessageCircle size={30} />}
          title="Messages couldn’t load"
          action={
            <Button
              onClick={() => {
                setView("loading");
                load();
              }}
            >
              <RefreshCw size={15} aria-hidden="true" /> Try again
            </Button>
          }
        >
          Friends couldn’t be reached. Try again in a moment.
        </EmptyState>
      ) : (
        <>
          <ol class="chat-messages" aria-label="Messages">
            {olderCursor !== null && (
              <li class="chat-older">
                <Button tone="quiet" disabled={busy} onClick={() => void older()}>
                  Load earlier messages
                </Button>
              </li>
            )}
            {view === "loading" && <li class="subtle">Loading…</li>}
            {view === "loaded" && messages.length === 0 && unsent.length === 0 && (
              <li class="subtle">Say hi to {peer.displayName}.</li>
            )}
            {messages.map((message) => {
              const mine = message.senderId === playerId;
              return (
                <li key={message.id} class={mine ? "chat-message mine" : "chat-message"}>
                  <span class="chat-text" dir="auto">
                    {message.text}
                  </span>
                  <small class="chat-author">{relativeTime(message.createdAt)}</small>
                  {!mine && (
                    <span class="chat-message-actions">
                      <button
                        type="button"
                        class="icon-button"
                        aria-label="Report message"
                        onClick={() =>
                          setReportSubject({
                            kind: "direct_message",
                            id: message.id,
                            label: "message",
                            excerpt: message.text,
                          } as ReportSubject)
                        }
                      >
                        <Flag size={14} aria-hidden="true" />
                      </button>
                    </span>
                  )}
                </li>
              );
            })}
            {unsent.map((entry) => (
              <li key={entry.id} class="chat-message mine waiting">
                <span class="chat-text" dir="auto">
                  {entry.text}
                </span>
                <small class="chat-author">{outboxStatus(entry.failure)}</small>
                {entry.failure !== null && (
                  <span class="waiting-actions">
                    {entry.failure === "retryable" && (
                      <Button tone="quiet" disabled={busy} onClick={() => void outboxAction("retry_message", entry.id)}>
                        <RefreshCw size={13} aria-hidden="true" /> Try again
                      </Button>
                    )}
                    <Button
                      tone="quiet"
                      disabled={busy}
                      aria-label="Delete message"
                      onClick={() => void outboxAction("discard_message", entry.id)}
                    >
                      <X size={13} aria-hidden="true" />
                    </Button>
                  </span>
                )}
              </li>
            ))}
            <li ref={end} class="chat-end" aria-hidden="true" />
          </ol>
          <form
            class="composer"
            onSubmit={(event) => {
              event.preventDefault();
              send();
            }}
          >
            <GrowingTextarea
              rows={2}
              value={input}
              maxLength={directMessageLimit * 2}
              aria-label={`Message ${peer.displayName}`}
              placeholder={`Message ${peer.displayName}`}
              onInput={(event) => setInput(event.currentTarget.value)}
              onKeyDown={onKeyDown}
            />
            <Button tone="primary" type="submit" aria-label="Send" disabled={text === "" || remaining < 0}>
              <Send size={16} aria-hidden="true" />
            </Button>
          </form>
          {remaining < 200 && (
            <p class={remaining < 0 ? "chat-remaining error-text" : "chat-remaining subtle"}>
              {remaining < 0 ? `${-remaining} characters over the limit` : `${remaining} characters left`}
            </p>
          )}
          {sendError && (
            <p role="alert" class="error-text">
              {sendError}
            </p>
          )}
        </>
      )}
      {reportSubject && (
        <ReportDialog
          client={client}
          playerId={playerId}
          subject={reportSubject}
          onClose={() => setReportSubject(null)}
        />
      )}
    </section>
  );
}
