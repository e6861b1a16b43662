// The assistant's conversation: the player's thread, the turn being streamed,
// its fallbacks and the actions that run by themselves. The panel and the
// palette drive it; it reaches the native side only through its services.

import { connectionRequired } from "../../errors/away";
import type { Game } from "../store/catalog";
import {
  AssistantError,
  MAX_MESSAGE,
  MAX_STREAM_TEXT,
  MAX_TOOL_STEPS,
  StreamEndedEarly,
  assistantErrorFromCode,
  isNavigation,
  isSendableMessage,
  isThreadId,
  pickAutoRunActions,
  type AssistantAction,
  type AssistantBlock,
  type AssistantReply,
  type AssistantStatus,
  type PageContext,
  type ParsedThread,
  type StreamEvent,
  type ToolStep,
} from "./core";

export interface TurnRequest {
  message: string;
  consentVersion: string;
  context: PageContext;
  threadId?: string;
  key: string;
}

export interface AssistantServices {
  status(playerId: string): Promise<AssistantStatus>;
  thread(playerId: string, threadId: string): Promise<ParsedThread>;
  clear(playerId: string, key: string): Promise<void>;
  stream(playerId: string, turn: TurnRequest, signal: AbortSignal): AsyncIterable<StreamEvent>;
  search(text: string): Promise<Game[]>;
  perform(action: AssistantAction): void;
  autoRun(action: AssistantAction): boolean;
  storage: Pick<Storage, "getItem" | "setItem" | "removeItem"> | null;
  newKey(): string;
  context(): PageContext;
}

export type Fallback = "" | "signed_out" | "resting" | "daily_limit" | "social_restricted" | "away";
export type MessageState = "pending" | "streaming" | "answered" | "failed" | "fallback" | "stopped";

export interface UserMessage {
  id: string;
  role: "user";
  text: string;
}

export interface AssistantMessage {
  id: string;
  role: "assistant";
  query: string;
  key: string;
  turnId: string | null;
  state: MessageState;
  text: string;
  blocks: AssistantBlock[];
  tools: ToolStep[];
  actions: Array<AssistantAction | null>;
  ran: number[];
  live: boolean;
  reply: AssistantReply | null;
  quick: Game[] | null;
  fallback: Fallback;
  retryable: boolean;
}

export type Message = UserMessage | AssistantMessage;

export interface AssistantState {
  visible: boolean;
  expanded: boolean;
  paletteOpen: boolean;
  host: HTMLElement | null;
  playerId: string | null;
  status: "unknown" | "loading" | "ready" | "unavailable";
  consentVersion: string | null;
  restricted: "" | "age" | "social";
  threadId: string | null;
  messages: Message[];
  draft: string;
  sending: boolean;
  message: string;
}

export const closedKey = "vg-assistant-closed";
export const threadKey = (playerId: string) => `vg-assistant-thread:${playerId}`;

const initialState: AssistantState = {
  visible: false,
  expanded: false,
  paletteOpen: false,
  host: null,
  playerId: null,
  status: "unknown",
  consentVersion: null,
  restricted: "",
  threadId: null,
  messages: [],
  draft: "",
  sending: false,
  message: "",
};

function firstCodePoints(text: string, max: number): string {
  return Array.from(text).slice(0, max).join("");
}

const hasPicks = (blocks: readonly AssistantBlock[]) =>
  blocks.some((block) => block.kind === "games" || block.kind === "items");

export class AssistantStore {
  #services: AssistantServices;
  #state: AssistantState = initialState;
  #listeners = new Set<() => void>();
  #epoch = 0;
  #counter = 0;
  #statusRead: Promise<void> | null = null;
  /** The last status read was refused for the connection. */
  #statusAway = false;
  #turn: AbortController | null = null;
  #searches = new Map<string, Promise<void>>();

  constructor(services: AssistantServices) {
    this.#services = services;
  }

  getSnapshot = (): AssistantState => this.#state;

  subscribe = (listener: () => void): (() => void) => {
    this.#listeners.add(listener);
    return () => this.#listeners.delete(listener);
  };

  #set(change: Partial<AssistantState>): void {
    this.#state = { ...this.#state, ...change };
    for (const listener of [...this.#listeners]) listener();
  }

  #updateMessage(id: string, change: (message: AssistantMessage) => Partial<AssistantMessage>): void {
    const messages = this.#state.messages.map((message) =>
      message.id === id && message.role === "assistant" ? { ...message, ...change(message) } : message,
    );
    this.#set({ messages });
  }

  #find(id: string): AssistantMessage | null {
    const found = this.#state.messages.find((message) => message.id === id);
    return found && found.role === "assistant" ? found : null;
  }

  #nextId(): string {
    this.#counter += 1;
    return `m${this.#counter}`;
  }

  // Storage failures leave the store without memory between reloads, nothing worse.
  #read(key: string): string | null {
    try {
      return this.#services.storage?.getItem(key) ?? null;
    } catch {
      return null;
    }
  }

  #write(key: string, value: string | null): void {
    try {
      if (value === null) this.#services.storage?.removeItem(key);
      else this.#services.storage?.setItem(key, value);
    } catch {
      // ignored
    }
  }

  #loadStatus(force = false): Promise<void> {
    const player = this.#state.playerId;
    if (player === null) return Promise.resolve();
    if (this.#statusRead && !force) return this.#statusRead;
    const epoch = this.#epoch;
    this.#statusAway = false;
    this.#set({ status: "loading" });
    const read = this.#services.status(player).then(
      (status) => {
        if (this.#epoch !== epoch) return;
        this.#set({
          status: status.available ? "ready" : "unavailable",
          consentVersion: status.consentVersion ?? null,
        });
      },
      (failure: unknown) => {
        if (this.#epoch !== epoch) return;
        const code = failure instanceof AssistantError ? failure.code : "";
        if (code === "age_restricted" || code === "social_restricted") {
          this.#restrict(code === "age_restricted" ? "age" : "social");
          this.#set({ status: "ready" });
        } else if (code === connectionRequired) {
          // Nothing is known of the service while Vantor is away: read again once it is back.
          this.#statusAway = true;
          this.#set({ status: "unknown" });
        } else {
          this.#set({ status: "unavailable" });
        }
      },
    );
    const shared = read.finally(() => {
      if (this.#statusRead === shared) this.#statusRead = null;
    });
    this.#statusRead = shared;
    return shared;
  }

  #restrict(restricted: "age" | "social"): void {
    this.#set({ restricted, visible: false, expanded: false });
  }

  setPlayer = (playerId: string | null): void => {
    if (playerId === this.#state.playerId) return;
    this.#epoch += 1;
    const epoch = this.#epoch;
    this.#turn?.abort();
    this.#turn = null;
    this.#statusRead = null;
    this.#searches.clear();
    const wasVisible = this.#state.visible;
    this.#set({
      ...initialState,
      paletteOpen: this.#state.paletteOpen,
      host: this.#state.host,
      playerId,
    });
    if (playerId === null) return;
    const closed = this.#read(closedKey) === "1";
    const stored = this.#read(threadKey(playerId));
    const show = (hasMessages: boolean) => {
      if ((wasVisible || hasMessages) && !closed) this.#set({ visible: true });
      if (this.#state.visible) void this.#loadStatus();
    };
    if (!isThreadId(stored)) {
      show(false);
      return;
    }
    this.#services.thread(playerId, stored).then(
      (thread) => {
        if (this.#epoch !== epoch) return;
        const messages: Message[] = [];
        for (const turn of thread.turns) {
          messages.push({ id: this.#nextId(), role: "user", text: turn.userText });
          messages.push({
            id: this.#nextId(),
            role: "assistant",
            query: turn.userText,
            key: "",
            turnId: turn.turnId,
            state: "answered",
            text: turn.reply.text,
            blocks: turn.reply.blocks,
            tools: [],
            actions: turn.reply.actions,
            ran: [],
            live: false,
            reply: turn.reply,
            quick: null,
            fallback: "",
            retryable: false,
          });
        }
        this.#set({ messages: [...messages, ...this.#state.messages], threadId: thread.threadId });
        show(messages.length > 0);
      },
      () => {
        if (this.#epoch !== epoch) return;
        this.#write(threadKey(playerId), null);
        show(false);
      },
    );
  };

  paletteOpened = (host: HTMLElement | null): void => {
    this.#set({ paletteOpen: true, host });
    if (this.#state.status === "unknown") void this.#loadStatus();
  };

  paletteClosed = (): void => {
    this.#set({ paletteOpen: false, host: null });
  };

  expand = (): void => {
    if (this.#state.restricted !== "") return;
    this.#write(closedKey, null);
    this.#set({ visible: true, expanded: true });
    if (this.#state.status === "unknown") void this.#loadStatus();
  };

  collapse = (): void => this.#set({ expanded: false });

  close = (): void => {
    this.#write(closedKey, "1");
    this.#set({ visible: false });
  };

  setDraft = (text: string): void => this.#set({ draft: firstCodePoints(text, MAX_MESSAGE) });

  ask = (text: string): void => {
    this.expand();
    if (this.#state.restricted !== "") return;
    if (this.#state.playerId === null) this.setDraft(text);
    else void this.send(text);
  };

  send = async (text: string): Promise<void> => {
    const query = text.trim();
    if (!isSendableMessage(query) || this.#state.sending) return;
    const epoch = this.#epoch;
    if (this.#state.status === "unknown" || this.#state.status === "loading") {
      await this.#loadStatus();
      if (this.#epoch !== epoch || this.#state.sending) return;
    }
    if (this.#state.restricted !== "") return;
    const id = this.#nextId();
    const message: AssistantMessage = {
      id,
      role: "assistant",
      query,
      key: this.#services.newKey(),
      turnId: null,
      state: "pending",
      text: "",
      blocks: [],
      tools: [],
      actions: [],
      ran: [],
      live: true,
      reply: null,
      quick: null,
      fallback: "",
      retryable: false,
    };
    this.#set({
      messages: [...this.#state.messages, { id: this.#nextId(), role: "user", text: query }, message],
      draft: "",
      message: "",
    });
    const search = this.#services.search(query).then(
      (games) => games,
      () => [] as Game[],
    );
    this.#searches.set(
      id,
      search.then((games) => {
        if (this.#epoch !== epoch) return;
        this.#updateMessage(id, (current) => (current.quick === null ? { quick: games.slice(0, 3) } : {}));
      }),
    );
    const state = this.#state;
    if (state.playerId === null) await this.#fallBack(id, epoch, "signed_out", false);
    else if (state.status !== "ready" || state.consentVersion === null)
      await this.#fallBack(id, epoch, this.#statusAway ? "away" : "resting", false);
    else await this.#runTurn(id);
  };

  async #fallBack(id: string, epoch: number, fallback: Fallback, retryable: boolean): Promise<void> {
    await this.#searches.get(id);
    if (this.#epoch !== epoch) return;
    this.#updateMessage(id, (message) => ({ state: "fallback", fallback, retryable, quick: message.quick ?? [] }));
  }

  async #runTurn(id: string): Promise<void> {
    const state = this.#state;
    const message = this.#find(id);
    const player = state.playerId;
    if (!message || player === null || state.consentVersion === null) return;
    const request: TurnRequest = {
      message: message.query.trim(),
      consentVersion: state.consentVersion,
      context: this.#services.context(),
      ...(state.threadId !== null ? { threadId: state.threadId } : {}),
      key: message.key,
    };
    const epoch = this.#epoch;
    const controller = new AbortController();
    this.#turn = controller;
    this.#set({ sending: true });
    this.#updateMessage(id, () => ({
      state: "pending",
      text: "",
      blocks: [],
      tools: [],
      actions: [],
      ran: [],
      fallback: "",
      retryable: false,
      live: true,
    }));
    const mine = () => this.#epoch === epoch && this.#turn === controller && !controller.signal.aborted;
    try {
      let done = false;
      for await (const event of this.#services.stream(player, request, controller.signal)) {
        if (!mine()) return;
        if (this.#apply(id, event)) {
          done = true;
          break;
        }
      }
      if (!mine()) return;
      if (!done) throw new StreamEndedEarly();
    } catch (failure) {
      if (!mine()) return;
      await this.#failed(id, epoch, failure);
    } finally {
      if (this.#turn === controller) {
        this.#turn = null;
        if (this.#epoch === epoch) this.#set({ sending: false });
      }
    }
  }

  /** Applies one event of the turn; true when it finished the turn. */
  #apply(id: string, event: StreamEvent): boolean {
    switch (event.type) {
      case "start":
        if (typeof event.turnId === "string") this.#updateMessage(id, () => ({ turnId: event.turnId as string }));
        return false;
      case "text":
        this.#updateMessage(id, (message) => ({
          text: firstCodePoints(message.text + event.text, MAX_STREAM_TEXT),
          state: "streaming",
        }));
        return false;
      case "tool": {
        const step: ToolStep = { id: event.id, name: event.name, status: event.status, label: event.label };
        this.#updateMessage(id, (message) => {
          const at = message.tools.findIndex((tool) => tool.id === step.id);
          const tools = at >= 0 ? message.tools.map((tool, i) => (i === at ? step : tool)) : [...message.tools, step];
          return { tools: tools.slice(-MAX_TOOL_STEPS), state: "streaming" };
        });
        return false;
      }
      case "blocks":
        this.#updateMessage(id, (message) => ({
          blocks: event.blocks,
          quick: hasPicks(event.blocks) ? [] : message.quick,
          state: "streaming",
        }));
        return false;
      case "action":
        this.#updateMessage(id, (message) => {
          const actions = [...message.actions];
          while (actions.length < event.index) actions.push(null);
          actions[event.index] = event.action;
          return { actions };
        });
        this.#autoRun(id);
        return false;
      case "done": {
        const { turn } = event;
        this.#updateMessage(id, (message) => ({
          state: "answered",
          turnId: turn.turnId,
          reply: turn.reply,
          text: turn.reply.text,
          blocks: turn.reply.blocks,
          actions: turn.reply.actions.map((action, index) => action ?? message.actions[index] ?? null),
          tools: message.tools.map((tool) => (tool.status === "running" ? { ...tool, status: "done" } : tool)),
          fallback: "",
          quick: hasPicks(turn.reply.blocks) ? [] : message.quick,
        }));
        const player = this.#state.playerId;
        if (player !== null) this.#write(threadKey(player), turn.threadId);
        this.#set({ threadId: turn.threadId });
        this.#autoRun(id);
        return true;
      }
      case "error":
        // A bare service code ("daily_cap") reads as the commands' failures do.
        throw event.reason ? new AssistantError(event.code, event.reason) : assistantErrorFromCode(event.code);
    }
  }

  async #failed(id: string, epoch: number, failure: unknown): Promise<void> {
    const code = failure instanceof AssistantError ? failure.code : "";
    const reason = failure instanceof AssistantError ? failure.reason : undefined;
    if (code === "age_restricted") {
      this.#restrict("age");
      return;
    }
    if (code === "social_restricted") this.#restrict("social");
    if (code === "consent_required") void this.#loadStatus(true);
    const transient =
      failure instanceof StreamEndedEarly || !(failure instanceof AssistantError) || code === "unavailable";
    const message = this.#find(id);
    if (!message) return;
    if (transient && (message.text !== "" || message.blocks.length > 0)) {
      this.#updateMessage(id, () => ({ state: "failed", retryable: true }));
      return;
    }
    const fallback: Fallback =
      code === "assistant_unavailable" && reason === "daily_cap"
        ? "daily_limit"
        : code === "social_restricted"
          ? "social_restricted"
          : code === "not_signed_in"
            ? "signed_out"
            : code === connectionRequired
              ? "away"
              : "resting";
    const retryable =
      transient ||
      code === "consent_required" ||
      (code === "assistant_unavailable" && (reason === undefined || reason === "provider"));
    await this.#fallBack(id, epoch, fallback, retryable);
  }

  #autoRun(id: string): void {
    const message = this.#find(id);
    if (!message || !message.live || !this.#state.visible) return;
    if (message.state !== "answered" && message.state !== "streaming") return;
    const allowed = message.actions.map((action) => (action && this.#services.autoRun(action) ? action : null));
    const navigated = message.ran.some((index) => {
      const action = message.actions[index];
      return !!action && isNavigation(action);
    });
    const picked = pickAutoRunActions(allowed, message.ran, navigated);
    if (picked.length === 0) return;
    this.#updateMessage(id, (current) => ({ ran: [...current.ran, ...picked] }));
    for (const index of picked) this.#services.perform(message.actions[index]!);
  }

  stop = (): void => {
    const controller = this.#turn;
    if (!controller) return;
    this.#turn = null;
    controller.abort();
    const running = [...this.#state.messages]
      .reverse()
      .find(
        (message) => message.role === "assistant" && (message.state === "pending" || message.state === "streaming"),
      );
    if (running) {
      this.#updateMessage(running.id, (message) => ({
        state: "stopped",
        retryable: true,
        tools: message.tools.map((tool) => (tool.status === "running" ? { ...tool, status: "done" } : tool)),
      }));
    }
    this.#set({ sending: false });
  };

  retry = async (id: string): Promise<void> => {
    const message = this.#find(id);
    if (!message || !message.retryable || message.key === "" || this.#state.sending) return;
    const epoch = this.#epoch;
    if (this.#state.status !== "ready") {
      await this.#loadStatus(true);
      if (this.#epoch !== epoch || this.#state.sending) return;
    }
    if (this.#state.status !== "ready") return;
    await this.#runTurn(id);
  };

  replay = (action: AssistantAction): void => this.#services.perform(action);

  clearHistory = async (): Promise<void> => {
    const player = this.#state.playerId;
    if (player === null) return;
    const epoch = this.#epoch;
    try {
      await this.#services.clear(player, this.#services.newKey());
    } catch {
      if (this.#epoch === epoch) this.#set({ message: "History couldn’t be cleared. Try again." });
      return;
    }
    if (this.#epoch !== epoch) return;
    this.#write(threadKey(player), null);
    this.#set({ messages: [], threadId: null, message: "" });
    void this.#loadStatus(true);
  };
}
