// The assistant store's services over the desktop client: the status, thread
// and history commands, a streamed turn as a sequence of events, and the
// quick matches found in the catalogue while the assistant answers.

import { useRef, useSyncExternalStore } from "preact/compat";
import { fetchAllCatalogPages, type CatalogReader, type Game } from "../store/catalog";
import { scoreMatch } from "../search/match";
import type { AssistantTurnEvent, PlayerReply } from "../../native/types";
import {
  AssistantError,
  actionIntent,
  assistantErrorFromCode,
  normalizeStreamEvent,
  parseStatus,
  parseThread,
  type AssistantAction,
  type PageContext,
  type StreamEvent,
} from "./core";
import { AssistantStore, type AssistantServices, type TurnRequest } from "./store";

export interface AssistantClient extends CatalogReader {
  assistant(playerId: string, action: Record<string, unknown>): Promise<PlayerReply>;
  assistantTurn(
    playerId: string,
    turn: Record<string, unknown>,
    onEvent: (event: AssistantTurnEvent) => void,
  ): Promise<void>;
  stopAssistant(key: string): Promise<void>;
}

export interface ShellCallbacks {
  perform(action: AssistantAction): void;
  context(): PageContext;
}

export interface ServiceOptions {
  now?: () => number;
  /** Catalogue-shaped entries searched after the catalogue's games. */
  extraGames?: () => Game[];
  grace?: number;
}

const indexLifetime = 300_000;

const STOP_WORDS = new Set([
  "the",
  "and",
  "for",
  "with",
  "game",
  "games",
  "about",
  "want",
  "play",
  "like",
  "some",
  "any",
  "that",
  "this",
  "find",
  "show",
  "me",
]);

/** Words of three or more letters or digits, not stop words, each cut to its first five characters. */
export function quickMatchWords(text: string): string[] {
  return text
    .toLowerCase()
    .split(/[^\p{L}\p{N}]+/u)
    .filter((word) => Array.from(word).length >= 3 && !STOP_WORDS.has(word))
    .map((word) => Array.from(word).slice(0, 5).join(""));
}

// The index lives five minutes: its texts are lowered once, not per question.
const haystacks = new WeakMap<Game, string>();

function haystack(game: Game): string {
  let text = haystacks.get(game);
  if (text === undefined) {
    text = `${game.title} ${game.subtitle ?? ""} ${(game.tags ?? []).join(" ")}`.toLowerCase();
    haystacks.set(game, text);
  }
  return text;
}

/** The three best games for a question: a thousand per word found, then the title's palette score. */
export function quickMatches(games: readonly Game[], text: string): Game[] {
  const words = quickMatchWords(text);
  if (words.length === 0) return [];
  const scored: Array<{ game: Game; score: number; order: number }> = [];
  games.forEach((game, order) => {
    const hay = haystack(game);
    let found = 0;
    for (const word of words) if (hay.includes(word)) found += 1;
    if (found === 0) return;
    const title = scoreMatch(game.title, text);
    scored.push({ game, score: 1000 * found + Math.max(0, title?.score ?? 0), order });
  });
  scored.sort((a, b) => b.score - a.score || a.order - b.order);
  return scored.slice(0, 3).map((entry) => entry.game);
}

function normalized(failure: unknown): AssistantError {
  return failure instanceof AssistantError ? failure : assistantErrorFromCode(failure);
}

/**
 * One turn's events. The command may return before its last events arrive on
 * the channel, so a turn without its final event ends only after the grace.
 */
export async function* assistantTurnEvents(
  client: Pick<AssistantClient, "assistantTurn" | "stopAssistant">,
  playerId: string,
  turn: TurnRequest,
  signal: AbortSignal,
  grace = 2000,
): AsyncGenerator<StreamEvent> {
  const queue: StreamEvent[] = [];
  let wake: (() => void) | null = null;
  let received = false;
  let terminal = false;
  let ended = false;
  let failure: AssistantError | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;
  const rouse = () => {
    const resume = wake;
    wake = null;
    resume?.();
  };
  const onAbort = () => {
    void client.stopAssistant(turn.key).catch(() => {});
    ended = true;
    queue.length = 0;
    rouse();
  };
  if (signal.aborted) return;
  signal.addEventListener("abort", onAbort, { once: true });

  const settle = (failed: boolean, value: unknown) => {
    if (terminal || ended) return;
    if (failed && !received) {
      failure = assistantErrorFromCode(value ?? "unavailable");
      ended = true;
      rouse();
      return;
    }
    timer = setTimeout(() => {
      if (terminal || ended) return;
      if (failed) failure = new AssistantError("unavailable");
      ended = true;
      rouse();
    }, grace);
  };

  client
    .assistantTurn(playerId, { ...turn }, (raw: unknown) => {
      if (ended) return;
      received = true;
      try {
        const event = normalizeStreamEvent(raw);
        if (event) {
          queue.push(event);
          if (event.type === "done" || event.type === "error") terminal = true;
        }
      } catch {
        failure ??= new AssistantError("unavailable");
        terminal = true;
      }
      rouse();
    })
    .then(
      () => settle(false, undefined),
      (value: unknown) => settle(true, value),
    );

  try {
    for (;;) {
      while (queue.length > 0) yield queue.shift()!;
      if (signal.aborted) return;
      if (failure) throw failure;
      if (ended || terminal) return;
      await new Promise<void>((resolve) => (wake = resolve));
    }
  } finally {
    if (timer !== null) clearTimeout(timer);
    signal.removeEventListener("abort", onAbort);
  }
}

function sessionStorageOrNull(): AssistantServices["storage"] {
  try {
    return typeof window !== "undefined" ? window.sessionStorage : null;
  } catch {
    return null;
  }
}

export function createAssistantServices(
  client: AssistantClient,
  shell: ShellCallbacks,
  options: ServiceOptions = {},
): AssistantStore {
  const now = options.now ?? Date.now;
  let index: { games: Game[]; builtAt: number } | null = null;

  const gameIndex = async (): Promise<Game[]> => {
    if (index && now() - index.builtAt < indexLifetime) return index.games;
    const games = [...(await fetchAllCatalogPages(client)), ...(options.extraGames?.() ?? [])];
    index = { games, builtAt: now() };
    return games;
  };

  const read = async <T>(call: () => Promise<T>): Promise<T> => {
    try {
      return await call();
    } catch (failure) {
      throw normalized(failure);
    }
  };

  const services: AssistantServices = {
    status: (playerId) => read(async () => parseStatus(await client.assistant(playerId, { kind: "status" }))),
    thread: (playerId, threadId) =>
      read(async () => {
        const reply = await client.assistant(playerId, { kind: "thread", threadId });
        if (reply.kind !== "thread") throw new AssistantError("unavailable");
        return parseThread(reply.thread);
      }),
    clear: (playerId, key) =>
      read(async () => {
        await client.assistant(playerId, { kind: "clear_history", key });
      }),
    stream: (playerId, turn, signal) => assistantTurnEvents(client, playerId, turn, signal, options.grace),
    search: async (text) => quickMatches(await gameIndex(), text),
    perform: (action) => shell.perform(action),
    autoRun: (action) => actionIntent(action).kind !== "website",
    storage: sessionStorageOrNull(),
    newKey: () => crypto.randomUUID(),
    context: () => shell.context(),
  };
  return new AssistantStore(services);
}

/** The shell's one store: made on the first render, kept for the component's life. */
export function useAssistantStore(client: AssistantClient, shell: ShellCallbacks): AssistantStore {
  const store = useRef<AssistantStore | null>(null);
  store.current ??= createAssistantServices(client, shell);
  return store.current;
}

export function useStoreSnapshot(store: AssistantStore) {
  return useSyncExternalStore(store.subscribe, store.getSnapshot);
}
