// "Ask Vantor": the pill at the bottom of the window, or the open dock with
// the conversation, its cards and the composer. It draws the store's snapshot
// and calls the store; its only own reads are the account card's two.

import type { ComponentChildren } from "preact";
import { createPortal } from "preact/compat";
import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";
import { useArtwork } from "../../artwork/artwork-cache";
import { ReportDialog } from "../report/ReportDialog";
import type { SocialClient } from "../social/social";
import { SparksGlyph } from "../shell/glyphs";
import { CatalogCard, type CardClient } from "../store/cards";
import type { Game } from "../store/catalog";
import { useLibraryGames, type LibraryGamesClient } from "../store/library-games";
import {
  actionIntent,
  cleanReplyText,
  textLength,
  type AssistantAction,
  type AssistantBlock,
  type IdeaDraft,
} from "./core";
import { useStoreSnapshot } from "./services";
import type { AssistantMessage, AssistantStore, Fallback } from "./store";
import { reconnectSentence } from "../../errors/away";
import { FailureNote } from "../../ui/disconnected";
import { refusedDown, refusedPress, useConfirmPress } from "../../ui/confirm-press";
import { WebsiteButton, websiteWaitingText } from "../../ui/website";
import "./assistant.css";
import { useResetEffect } from "../../ui/reset-effect";

export const openingLine = "Explain what kind of game you want to play and I’ll find it.";

export const fallbackSentences: Record<Exclude<Fallback, "">, string> = {
  resting: "AI is resting; here’s what search found.",
  daily_limit: "You’ve reached today’s Ask Vantor limit. Here’s what search found.",
  social_restricted: "This account can’t use Ask Vantor right now. Here’s what search found.",
  signed_out: "Sign in to chat with Ask Vantor. Here’s what search found.",
  away: reconnectSentence("chat with Ask Vantor"),
};

export type PanelClient = CardClient &
  LibraryGamesClient &
  SocialClient & {
    sparks(playerId: string, action: Record<string, unknown>): Promise<Record<string, unknown>>;
    savedGames(playerId: string): Promise<Record<string, unknown>>;
  };

export interface AssistantPanelProps {
  client: PanelClient;
  store: AssistantStore;
  signedIn: boolean;
  playerId: string | null;
  connected?: boolean;
  onNavigate(page: string): void;
  onSignIn(): void;
  onWebsite(destination: string | Record<string, unknown>): void;
  onGame(id: string): void;
  onSearch(text: string): void;
  onPostIdea(draft: IdeaDraft): void;
}

export function ideaTitleFromText(text: string): string {
  let title = text.replace(/\s+/g, " ").trim();
  const chars = Array.from(title);
  if (chars.length > 0) title = chars[0]!.toUpperCase() + chars.slice(1).join("");
  const length = textLength(title);
  if (length > 100) return Array.from(title).slice(0, 99).join("") + "…";
  if (length >= 4) return title;
  return `A game: ${title}`;
}

// ---- Icons ----

function Icon({ size, children }: { size: number; children: ComponentChildren }) {
  return (
    <svg
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      stroke-width="1.9"
      stroke-linecap="round"
      stroke-linejoin="round"
      aria-hidden="true"
    >
      {children}
    </svg>
  );
}

const CloseIcon = () => (
  <Icon size={16}>
    <path d="M6 6l12 12M18 6 6 18" />
  </Icon>
);
const ChevronIcon = () => (
  <Icon size={16}>
    <path d="m6 9 6 6 6-6" />
  </Icon>
);
const SendIcon = () => (
  <Icon size={16}>
    <path d="M12 19V5M6 11l6-6 6 6" />
  </Icon>
);
const StopIcon = () => (
  <Icon size={12}>
    <rect x="5" y="5" width="14" height="14" rx="3" fill="currentColor" />
  </Icon>
);
const CheckIcon = () => (
  <Icon size={13}>
    <path d="m5 12.5 4.5 4.5L19 7.5" />
  </Icon>
);
const AlertIcon = () => (
  <Icon size={13}>
    <circle cx="12" cy="12" r="9" />
    <path d="M12 7.5v5.5M12 16.5h.01" />
  </Icon>
);
const RetryIcon = () => (
  <Icon size={13}>
    <path d="M4.5 12a7.5 7.5 0 1 0 2.2-5.3M4.5 4.5v4h4" />
  </Icon>
);
const ArrowIcon = () => (
  <Icon size={13}>
    <path d="M7 17 17 7M9 7h8v8" />
  </Icon>
);

function SunMark({ busy }: { busy: boolean }) {
  return <span class={busy ? "ask-sun ask-sun-busy" : "ask-sun"} aria-hidden="true" />;
}

// ---- Panel ----

function announcementOf(messages: readonly { role: string }[]): { id: string; text: string } | null {
  const last = messages.at(-1) as AssistantMessage | undefined;
  if (!last || last.role !== "assistant" || !last.live) return null;
  if (last.state === "answered") return { id: last.id, text: last.text };
  if (last.state === "fallback") return { id: last.id, text: last.fallback ? fallbackSentences[last.fallback] : "" };
  return null;
}

export function AssistantPanel(props: AssistantPanelProps) {
  const snapshot = useStoreSnapshot(props.store);
  const [announced, setAnnounced] = useState<{ id: string; text: string } | null>(null);
  useEffect(() => {
    const next = announcementOf(snapshot.messages);
    if (next && next.id !== announced?.id) setAnnounced(next);
  }, [snapshot.messages]);

  const shown = snapshot.restricted === "" && snapshot.visible;
  const view = shown
    ? createPortal(
        snapshot.expanded ? <AssistantDock {...props} /> : <AssistantPill store={props.store} />,
        snapshot.host ?? document.body,
      )
    : null;
  return (
    <>
      {view}
      <div class="visually-hidden" role="status" aria-live="polite" data-ask-announcer="">
        {announced?.text ?? ""}
      </div>
    </>
  );
}

function AssistantPill({ store }: { store: AssistantStore }) {
  const { sending } = useStoreSnapshot(store);
  return (
    <div class="ask-pill">
      <button type="button" class="ask-pill-open" aria-label="Open Ask Vantor" onClick={() => store.expand()}>
        <SunMark busy={sending} />
        <span>Ask Vantor</span>
        <span class="ask-pill-hint">{sending ? "Working…" : "Describe a game…"}</span>
      </button>
      <button type="button" class="ask-pill-close" aria-label="Close Ask Vantor" onClick={() => store.close()}>
        <CloseIcon />
      </button>
    </div>
  );
}

function AssistantDock(props: AssistantPanelProps) {
  const { store, signedIn } = props;
  const snapshot = useStoreSnapshot(store);
  const { messages, draft, sending, paletteOpen } = snapshot;
  const [confirming, setConfirming] = useState(false);
  const clearPress = useConfirmPress(confirming);
  const stick = useRef(true);
  const log = useRef<HTMLDivElement>(null);
  const area = useRef<HTMLTextAreaElement>(null);

  useEffect(() => {
    if (!paletteOpen) area.current?.focus({ preventScroll: true });
  }, [paletteOpen]);
  useEffect(() => {
    if (draft === "" && area.current) area.current.style.height = "";
  }, [draft]);
  useLayoutEffect(() => {
    if (stick.current && log.current) log.current.scrollTop = log.current.scrollHeight;
  }, [messages]);
  useResetEffect(() => {
    if (messages.length === 0) setConfirming(false);
  }, [messages.length]);

  const canSend = signedIn && !sending && draft.trim() !== "";
  const send = () => {
    if (!canSend) return;
    stick.current = true;
    void store.send(draft);
  };

  return (
    <div
      class="ask-dock"
      data-ask-dock=""
      role="dialog"
      aria-modal="false"
      aria-label="Ask Vantor"
      onKeyDown={(event) => {
        if (event.key !== "Escape") return;
        event.preventDefault();
        event.stopPropagation();
        if (sending) store.stop();
        else store.collapse();
      }}
    >
      <div class="ask-head">
        <div class="ask-title">
          <SunMark busy={sending} />
          Ask Vantor
        </div>
        {messages.length > 0 &&
          signedIn &&
          (confirming ? (
            <div class="ask-confirm" role="group" aria-label="Clear history">
              <span class="ask-confirm-text">Delete all?</span>
              <button
                type="button"
                class="ask-text-button ask-text-strong"
                data-confirms={clearPress.arming ? "arming" : "armed"}
                onMouseDown={(event) => refusedDown(event, clearPress.refuses)}
                onClick={(event) => {
                  if (refusedPress(event, clearPress.refuses)) return;
                  setConfirming(false);
                  void store.clearHistory();
                }}
              >
                Clear
              </button>
              <button type="button" class="ask-text-button" onClick={() => setConfirming(false)}>
                Cancel
              </button>
            </div>
          ) : (
            <button type="button" class="ask-text-button" disabled={sending} onClick={() => setConfirming(true)}>
              Clear history
            </button>
          ))}
        <button type="button" class="ask-head-button" aria-label="Minimize Ask Vantor" onClick={() => store.collapse()}>
          <ChevronIcon />
        </button>
        <button type="button" class="ask-head-button" aria-label="Close Ask Vantor" onClick={() => store.close()}>
          <CloseIcon />
        </button>
      </div>
      <div
        ref={log}
        class="ask-log"
        role="log"
        aria-live="off"
        aria-label="Conversation"
        onScroll={(event) => {
          const element = event.currentTarget;
          stick.current = element.scrollHeight - element.scrollTop - element.clientHeight < 40;
        }}
      >
        <div class="ask-bot">
          <p class="ask-prompt">{openingLine}</p>
        </div>
        {!signedIn && (
          <div class="ask-card">
            <p class="ask-note">Ask Vantor needs a Vantor account. Search still works without one.</p>
            <button type="button" class="ask-primary" onClick={props.onSignIn}>
              Sign in to chat
            </button>
          </div>
        )}
        {messages.map((message) =>
          message.role === "user" ? (
            <p key={message.id} class="ask-user" dir="auto">
              {message.text}
            </p>
          ) : (
            <AssistantMessageView key={message.id} message={message} {...props} />
          ),
        )}
        {snapshot.message && (
          <p class="ask-note" role="status">
            {snapshot.message}
          </p>
        )}
      </div>
      <form
        class="ask-composer"
        onSubmit={(event) => {
          event.preventDefault();
          send();
        }}
      >
        <textarea
          ref={area}
          rows={1}
          value={draft}
          maxLength={500}
          dir="auto"
          enterkeyhint="send"
          aria-label="Ask Vantor"
          placeholder={signedIn ? "Find a game, an item, or go somewhere…" : "Sign in to chat"}
          disabled={!signedIn}
          onInput={(event) => {
            const element = event.currentTarget;
            store.setDraft(element.value);
            element.style.height = "auto";
            element.style.height = `${element.scrollHeight}px`;
          }}
          onKeyDown={(event) => {
            if (event.key === "Enter" && !event.shiftKey && !event.isComposing) {
              event.preventDefault();
              send();
            }
          }}
        />
        {textLength(draft) > 400 && <span class="ask-counter">{500 - textLength(draft)}</span>}
        {sending ? (
          <button type="button" class="ask-send" aria-label="Stop" onClick={() => store.stop()}>
            <StopIcon />
          </button>
        ) : (
          <button type="submit" class="ask-send" aria-label="Send" disabled={!canSend}>
            <SendIcon />
          </button>
        )}
      </form>
      <WebsiteButton plain className="ask-footnote" onPress={() => props.onWebsite("ai_notice")}>
        AI notice
      </WebsiteButton>
    </div>
  );
}

function AssistantMessageView(props: AssistantPanelProps & { message: AssistantMessage }) {
  const { message, store, signedIn } = props;
  const [showTyping, setShowTyping] = useState(false);
  useResetEffect(() => {
    if (message.state !== "pending") {
      setShowTyping(false);
      return;
    }
    const timer = setTimeout(() => setShowTyping(true), 250);
    return () => clearTimeout(timer);
  }, [message.state]);

  const busy = message.state === "pending" || message.state === "streaming";
  const text = message.state === "answered" ? message.text : cleanReplyText(message.text, 1200);
  const hasPicks = message.blocks.some((block) => block.kind === "games" || block.kind === "items");
  const accountDone = message.tools.some((tool) => tool.name === "get_my_account" && tool.status === "done");
  const hasIdeaAction = message.actions.some((action) => action?.type === "open_post_idea");
  const ideaFromQuestion: IdeaDraft = { title: ideaTitleFromText(message.query), pitch: message.query, tags: [] };
  const quick = message.quick ?? [];
  const fellBack = message.state === "fallback";
  const showQuick = !hasPicks && quick.length > 0 && (fellBack || busy);
  const [reporting, setReporting] = useState(false);
  const reporter = message.turnId !== null && !busy && signedIn ? props.playerId : null;

  return (
    <div class="ask-bot" aria-busy={busy}>
      {message.tools.length > 0 && <AssistantSteps message={message} />}
      {text !== "" && (
        <p class="ask-text" dir="auto">
          {text}
          {message.state === "streaming" && <span class="ask-caret" aria-hidden="true" />}
        </p>
      )}
      {message.state === "pending" && message.tools.length === 0 && showTyping && (
        <div class="ask-typing" role="img" aria-label="Ask Vantor is thinking">
          <span />
          <span />
          <span />
        </div>
      )}
      {accountDone && signedIn && props.playerId !== null && (
        <AssistantAccountCard client={props.client} playerId={props.playerId} onNavigate={props.onNavigate} />
      )}
      {message.state === "answered" &&
        !hasPicks &&
        message.blocks.some((block) => block.kind === "create") &&
        !hasIdeaAction && <AssistantIdeaCard draft={ideaFromQuestion} onPostIdea={props.onPostIdea} />}
      {message.blocks.map((block) => (
        <AssistantBlockView key={block.kind} block={block} {...props} />
      ))}
      <AssistantActions actions={message.actions} store={store} onPostIdea={props.onPostIdea} />
      {showQuick && (
        <>
          <p class="ask-label">Quick matches</p>
          <ul class="ask-quick">
            {quick.map((game) => (
              <AssistantQuickMatch key={game.id} game={game} client={props.client} onGame={props.onGame} />
            ))}
          </ul>
        </>
      )}
      {fellBack && message.fallback === "away" && <FailureNote class="ask-note" text={fallbackSentences.away} />}
      {fellBack && message.fallback !== "" && message.fallback !== "away" && (
        <p class="ask-note">
          {fallbackSentences[message.fallback]}{" "}
          <button
            type="button"
            class="ask-inline-link"
            onClick={() => props.onSearch(Array.from(message.query).slice(0, 120).join(""))}
          >
            See all results
          </button>
        </p>
      )}
      {message.state === "stopped" && <p class="ask-note">Stopped.</p>}
      {message.state === "failed" && <p class="ask-note">The answer was cut off.</p>}
      {message.retryable && (!fellBack || message.fallback === "resting") && (
        <div class="ask-row">
          <button type="button" class="ask-chip" onClick={() => void store.retry(message.id)}>
            <RetryIcon />
            Try again
          </button>
        </div>
      )}
      {fellBack && message.fallback !== "away" && message.quick !== null && message.quick.length === 0 && (
        <>
          <p class="ask-note">Nothing on Vantor Games matches that yet.</p>
          <AssistantIdeaCard draft={ideaFromQuestion} onPostIdea={props.onPostIdea} />
          <AssistantBlockView block={{ kind: "create", prompt: message.query }} {...props} />
        </>
      )}
      {reporter !== null && (
        <div class="ask-row">
          <button type="button" class="ask-flag" onClick={() => setReporting(true)}>
            Report this reply
          </button>
        </div>
      )}
      {reporting &&
        reporter !== null &&
        // Outside the dock, whose Escape would otherwise collapse it under the dialog.
        createPortal(
          <ReportDialog
            client={props.client}
            playerId={reporter}
            subject={{
              kind: "assistant_turn",
              id: message.turnId!,
              label: "this reply",
              ...(text !== "" ? { excerpt: text } : {}),
            }}
            onClose={() => setReporting(false)}
          />,
          document.body,
        )}
    </div>
  );
}

function AssistantActions({
  actions,
  store,
  onPostIdea,
}: {
  actions: ReadonlyArray<AssistantAction | null>;
  store: AssistantStore;
  onPostIdea(draft: IdeaDraft): void;
}) {
  const shown = actions.filter((action): action is AssistantAction => !!action && actionIntent(action).kind !== "none");
  if (shown.length === 0) return null;
  return (
    <div class="ask-actions">
      {shown.map((action, index) =>
        action.type === "open_post_idea" ? (
          <AssistantIdeaCard key={index} draft={action.draft} onPostIdea={onPostIdea} />
        ) : (
          <div key={index} class="ask-row">
            {actionIntent(action).kind === "website" ? (
              // It opens the website as the shell's pages do: a press that waits its turn shows on it.
              <WebsiteButton plain className="ask-chip" onPress={() => store.replay(action)}>
                {(waits: boolean) => (
                  <>
                    <ArrowIcon />
                    {waits ? websiteWaitingText : action.label}
                  </>
                )}
              </WebsiteButton>
            ) : (
              <button type="button" class="ask-chip" onClick={() => store.replay(action)}>
                <ArrowIcon />
                {action.label}
              </button>
            )}
          </div>
        ),
      )}
    </div>
  );
}

function AssistantSteps({ message }: { message: AssistantMessage }) {
  return (
    <ul class="ask-steps" aria-label="Steps">
      {message.tools.map((tool) => (
        <li key={tool.id} class="ask-step" data-status={tool.status}>
          {tool.status === "running" ? (
            <span class="ask-step-dot" aria-hidden="true" />
          ) : tool.status === "done" ? (
            <CheckIcon />
          ) : (
            <AlertIcon />
          )}
          <span class={tool.status === "running" ? "ask-shimmer" : undefined}>
            {tool.status === "error" ? `${tool.label} didn’t work` : tool.label}
          </span>
        </li>
      ))}
    </ul>
  );
}

function AssistantBlockView(props: AssistantPanelProps & { block: AssistantBlock }) {
  const { block } = props;
  if (block.kind === "games") return <GamePicks {...props} block={block} />;
  if (block.kind === "items") {
    return (
      <ul class="ask-games ask-items" aria-label="Items for you">
        {block.items.map(({ item, why }) => (
          <li key={`${item.gameId}\n${item.itemId}`}>
            <div class="ask-item">
              <span class="ask-item-name">{item.name}</span>
              <span class="ask-item-price">
                <SparksGlyph size={12} /> {item.sparks.toLocaleString("en-US")}
              </span>
            </div>
            {why && (
              <p class="ask-why" dir="auto">
                {why}
              </p>
            )}
          </li>
        ))}
      </ul>
    );
  }
  return (
    <div class="ask-row">
      <WebsiteButton
        plain
        className="ask-link"
        onPress={() => props.onWebsite({ engineCreate: { prompt: block.prompt } })}
      >
        Create it in Vantor Engine
      </WebsiteButton>
      <WebsiteButton plain className="ask-link" onPress={() => props.onWebsite("build")}>
        How building works
      </WebsiteButton>
    </div>
  );
}

function GamePicks(props: AssistantPanelProps & { block: Extract<AssistantBlock, { kind: "games" }> }) {
  const { block, client } = props;
  const ids = block.items.map((pick) => pick.game.id);
  const found = useLibraryGames(client, ids, props.connected ?? true, props.playerId);
  return (
    <ul class="ask-games" aria-label="Games for you">
      {block.items.map(({ game, why }) => (
        <li key={game.id}>
          <CatalogCard
            game={found.find((entry) => entry.id === game.id) ?? game}
            client={client}
            onSelect={props.onGame}
          />
          {why && (
            <p class="ask-why" dir="auto">
              {why}
            </p>
          )}
        </li>
      ))}
    </ul>
  );
}

function AssistantIdeaCard({ draft, onPostIdea }: { draft: IdeaDraft; onPostIdea(draft: IdeaDraft): void }) {
  const differs = draft.pitch.trim().toLowerCase() !== draft.title.trim().toLowerCase();
  return (
    <div class="ask-card">
      <p class="ask-label">Idea Board</p>
      <p class="ask-card-title">{draft.title}</p>
      {differs && <p class="ask-note">{draft.pitch}</p>}
      <button type="button" class="ask-primary" onClick={() => onPostIdea(draft)}>
        Post it to the Idea Board
      </button>
    </div>
  );
}

function AssistantQuickMatch({ game, client, onGame }: { game: Game; client: CardClient; onGame(id: string): void }) {
  const { src } = useArtwork(client, game.artwork ?? game.art?.keyArt?.path ?? null);
  return (
    <li>
      <button type="button" onClick={() => onGame(game.id)}>
        {src ? <img class="ask-quick-art" src={src} alt="" /> : <span class="ask-quick-art" />}
        <span class="ask-quick-title">{game.title}</span>
        {game.subtitle && <span class="ask-quick-sub">{game.subtitle}</span>}
      </button>
    </li>
  );
}

const gamesText = (n: number) => (n === 1 ? "1 game" : `${n} games`);

function AssistantAccountCard({
  client,
  playerId,
  onNavigate,
}: {
  client: PanelClient;
  playerId: string;
  onNavigate(page: string): void;
}) {
  const [balance, setBalance] = useState<number | "error" | null>(null);
  const [counts, setCounts] = useState<{ library: number; saved: number } | null>(null);
  useResetEffect(() => {
    let live = true;
    setBalance(null);
    setCounts(null);
    client.sparks(playerId, { kind: "read" }).then(
      (reply) => {
        const amount = (reply.balance as { amount?: unknown } | undefined)?.amount;
        if (live) setBalance(typeof amount === "number" ? amount : "error");
      },
      () => live && setBalance("error"),
    );
    client.savedGames(playerId).then(
      (reply) => {
        const saved = Array.isArray(reply.gameIds) ? (reply.gameIds as unknown[]) : [];
        const account = Array.isArray(reply.accountGameIds) ? (reply.accountGameIds as unknown[]) : [];
        if (live) setCounts({ library: new Set([...saved, ...account]).size, saved: saved.length });
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, [client, playerId]);
  return (
    <div class="ask-card">
      <div class="ask-account-head">
        <div>
          <p class="ask-label">Sparks balance</p>
          <p class="ask-balance" aria-live="polite">
            {balance === null ? "…" : balance === "error" ? "Unavailable" : `${balance.toLocaleString("en-US")} Sparks`}
          </p>
        </div>
        <span class="ask-spark-art">
          <SparksGlyph size={22} />
        </span>
      </div>
      <div class="ask-account-rows">
        <button type="button" onClick={() => onNavigate("library")}>
          <span>Library</span>
          <span>{counts ? gamesText(counts.library) : "…"}</span>
        </button>
        <button type="button" onClick={() => onNavigate("library")}>
          <span>Saved</span>
          <span>{counts ? gamesText(counts.saved) : "…"}</span>
        </button>
      </div>
      <div class="ask-row">
        <button type="button" class="ask-primary" onClick={() => onNavigate("sparks")}>
          Get Sparks
        </button>
        <button type="button" class="ask-link" onClick={() => onNavigate("account")}>
          Your account
        </button>
      </div>
    </div>
  );
}
