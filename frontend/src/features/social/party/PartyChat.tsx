// The party's short-lived text channel beside the party page.

import type { JSX } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";
import { Ban, Flag, Send } from "lucide-preact";
import type { ChannelMessage, Party, SocialSnapshot } from "../../../native/types";
import { Button, GrowingTextarea } from "../../../ui/primitives";
import { ReportDialog } from "../../report/ReportDialog";
import type { ReportSubject } from "../../report/reasons";
import { track } from "../../shell/route";
import { relativeTime, socialProblemSentence, useSocialAction, type SocialClient, type SocialPlayer } from "../social";
import { codePoints } from "../../game-page/comments";
import { BlockPlayerDialog } from "./BlockPlayerDialog";
import "../chat.css";
import "../pages.css";
import "./party.css";
import "../rows.css";
import { useResetEffect } from "../../../ui/reset-effect";

export const partyPollInterval = 15_000;
export const partyMessageLimit = 4000;
export const keptPartyMessages = 500;
const remainingShownBelow = 200;

export interface ChatClient extends SocialClient {
  analytics(event: string, properties?: Record<string, unknown>): void;
}

export { codePoints };

// Held messages go through every merge again; their expiry is read once.
const expiries = new WeakMap<ChannelMessage, number>();

function expiryOf(message: ChannelMessage): number {
  let expires = expiries.get(message);
  if (expires === undefined) {
    const parsed = message.expiresAt ? Date.parse(message.expiresAt) : Number.NaN;
    expires = Number.isNaN(parsed) ? Number.POSITIVE_INFINITY : parsed;
    expiries.set(message, expires);
  }
  return expires;
}

/** Held and new messages by id, the expired ones dropped, in sequence order, the newest kept. */
export function mergeMessages(
  held: readonly ChannelMessage[],
  items: readonly ChannelMessage[],
  now: number = Date.now(),
): ChannelMessage[] {
  const byId = new Map<string, ChannelMessage>();
  for (const message of held) byId.set(message.id, message);
  for (const message of items) byId.set(message.id, message);
  const alive = [...byId.values()].filter((message) => expiryOf(message) > now);
  alive.sort((a, b) => a.sequence - b.sequence);
  return alive.slice(-keptPartyMessages);
}

function chatMessages(reply: unknown): ChannelMessage[] | null {
  const record = reply as { kind?: unknown; messages?: unknown } | null;
  return record?.kind === "party_chat" && Array.isArray(record.messages) ? (record.messages as ChannelMessage[]) : null;
}

export function PartyChat({
  client,
  social,
  party,
}: {
  client: ChatClient;
  social: Pick<SocialSnapshot, "playerId" | "live" | "partyChatRevision">;
  party: Pick<Party, "id" | "members">;
}) {
  const me = social.playerId ?? "";
  const runner = useSocialAction(client, me);
  const [messages, setMessages] = useState<ChannelMessage[]>([]);
  const [input, setInput] = useState("");
  const [sendError, setSendError] = useState<string | null>(null);
  const [reportSubject, setReportSubject] = useState<ReportSubject | null>(null);
  const [blockTarget, setBlockTarget] = useState<SocialPlayer | null>(null);
  const held = useRef<ChannelMessage[]>([]);
  const opening = useRef(0);
  const list = useRef<HTMLOListElement>(null);
  const typed = useRef(input);
  typed.current = input;

  const adopt = (items: readonly ChannelMessage[], replace: boolean) => {
    const next = mergeMessages(replace ? [] : held.current, items);
    held.current = next;
    setMessages(next);
  };
  const lastSequence = () => held.current[held.current.length - 1]?.sequence ?? 0;

  useResetEffect(() => {
    const token = ++opening.current;
    held.current = [];
    setMessages([]);
    track(client, "chat_opened", { kind: "party" });
    client.social(me, { kind: "party_chat", partyId: party.id }).then(
      (reply) => {
        const items = chatMessages(reply);
        if (token === opening.current && items) adopt(items, true);
      },
      () => {},
    );
    return () => {
      opening.current++;
    };
  }, [client, me, party.id]);

  useEffect(() => {
    const token = opening.current;
    const catchUp = () => {
      const after = lastSequence();
      const action: Record<string, unknown> = { kind: "party_chat", partyId: party.id };
      if (after > 0) action.after = after;
      client.social(me, action).then(
        (reply) => {
          const items = chatMessages(reply);
          if (token === opening.current && items) adopt(items, false);
        },
        () => {},
      );
    };
    if (social.partyChatRevision > 0) catchUp();
    if (social.live) return;
    // Without a live connection nothing announces new messages, so the
    // revision may never move: the tick asks regardless.
    const timer = setInterval(catchUp, partyPollInterval);
    return () => clearInterval(timer);
  }, [client, me, party.id, social.partyChatRevision, social.live]);

  useEffect(() => {
    list.current?.lastElementChild?.scrollIntoView?.({ block: "nearest" });
  }, [messages.length]);

  const text = input.trim();
  const count = codePoints(text);
  const remaining = partyMessageLimit - count;
  const busy = runner.pending !== null;
  const canSend = text !== "" && remaining >= 0 && !busy;

  const send = async () => {
    if (!canSend) return;
    const sentFrom = input;
    setSendError(null);
    const outcome = await runner.attempt("send", { kind: "send_party_message", partyId: party.id, text });
    if (!outcome.ok) {
      setSendError(socialProblemSentence(outcome.problem));
      return;
    }
    const reply = outcome.reply as { kind?: unknown; message?: ChannelMessage } | null;
    if (reply?.kind === "party_message" && reply.message) {
      adopt([reply.message], false);
      // What was typed meanwhile stays.
      if (typed.current === sentFrom) setInput("");
    }
  };

  const onKeyDown = (event: JSX.TargetedKeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key !== "Enter" || event.shiftKey || event.isComposing) return;
    event.preventDefault();
    void send();
  };

  const memberOf = (id: string | null) =>
    id === null ? undefined : party.members.find((member) => member.player.id === id)?.player;
  const authorOf = (message: ChannelMessage) =>
    message.playerId === me ? "You" : (memberOf(message.playerId)?.displayName ?? "Former member");

  return (
    <section class="party-chat" aria-labelledby="party-chat-title">
      <h2 id="party-chat-title">Party chat</h2>
      <p class="party-chat-note">
        Messages disappear after 24 hours. People who join later don’t see earlier messages.
      </p>
      <ol ref={list} class="chat-messages" aria-label="Party messages">
        {messages.length === 0 && <li class="chat-empty subtle">No messages yet. Say hi to your party.</li>}
        {messages.map((message) => {
          const mine = message.playerId === me;
          const author = authorOf(message);
          const member = memberOf(message.playerId);
          const when = relativeTime(message.createdAt);
          return (
            <li key={message.id} class={mine ? "chat-message mine" : "chat-message"}>
              <div class="chat-text">{message.text}</div>
              <div class="chat-author">{when ? `${author} · ${when}` : author}</div>
              {!mine && message.playerId !== null && (
                <div class="chat-message-actions">
                  <button
                    type="button"
                    class="icon-button"
                    aria-label={`Report message from ${author}`}
                    onClick={() => setReportSubject({ kind: "channel_message", id: message.id, label: "message" })}
                  >
                    <Flag size={14} aria-hidden="true" />
                  </button>
                  {member && (
                    <button
                      type="button"
                      class="icon-button"
                      aria-label={`Block ${member.displayName}`}
                      onClick={() => setBlockTarget(member)}
                    >
                      <Ban size={14} aria-hidden="true" />
                    </button>
                  )}
                </div>
              )}
            </li>
          );
        })}
      </ol>
      <form
        class="composer"
        onSubmit={(event) => {
          event.preventDefault();
          void send();
        }}
      >
        <GrowingTextarea
          value={input}
          rows={2}
          maxLength={partyMessageLimit * 2}
          aria-label="Message your party"
          placeholder="Message your party"
          onInput={(event) => setInput(event.currentTarget.value)}
          onKeyDown={onKeyDown}
        />
        <Button type="submit" tone="primary" aria-label="Send" disabled={!canSend}>
          <Send size={16} aria-hidden="true" />
        </Button>
      </form>
      {remaining < remainingShownBelow && (
        <p class={remaining < 0 ? "chat-remaining error-text" : "chat-remaining subtle"}>
          {remaining < 0 ? `${-remaining} characters over the limit` : `${remaining} characters left`}
        </p>
      )}
      {sendError && (
        <p role="alert" class="error-text">
          {sendError}
        </p>
      )}
      {reportSubject && (
        <ReportDialog client={client} playerId={me} subject={reportSubject} onClose={() => setReportSubject(null)} />
      )}
      {blockTarget && (
        <BlockPlayerDialog client={client} playerId={me} player={blockTarget} onClose={() => setBlockTarget(null)} />
      )}
    </section>
  );
}
