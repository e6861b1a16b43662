import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AssistantError, type StreamEvent } from "../../src/features/assistant/core";
import {
  assistantTurnEvents,
  createAssistantServices,
  quickMatches,
  quickMatchWords,
} from "../../src/features/assistant/services";
import type { Game } from "../../src/features/store/catalog";
import type { AssistantMessage } from "../../src/features/assistant/store";
import type { AssistantTurnEvent } from "../../src/native/types";

const turn = { message: "hi", consentVersion: "v1", context: { path: "/" }, key: "key-1" };
const doneEvent = {
  type: "done",
  turn: { threadId: "sth_" + "A".repeat(26), turnId: "sat_" + "B".repeat(26), reply: { text: "ok" } },
} as AssistantTurnEvent;

describe("quick matches", () => {
  it.each([
    ["find me some games", []],
    ["platformer with dragons", ["platf", "drago"]],
    ["Ünïcode RPG, 3d cats", ["ünïco", "rpg", "cats"]],
    ["日本語のゲーム", ["日本語のゲ"]],
  ])("words of %j", (text, words) => expect(quickMatchWords(text)).toEqual(words));

  const game = (id: string, title: string, tags: string[] = [], subtitle?: string): Game => ({
    id,
    title,
    tags,
    subtitle,
  });
  it("counts a thousand per word, then the title's palette score", () => {
    const games = [
      game("a", "Sky Garden", ["farming"]),
      game("b", "Dragon Peak", ["platformer"]),
      game("c", "Dragons", ["puzzle"]),
      game("d", "Cave", [], "a platformer"),
      game("e", "Meadow"),
    ];
    expect(quickMatches(games, "platformer with dragons").map((g) => g.id)).toEqual(["b", "c", "d"]);
    expect(quickMatches(games, "find me some games")).toEqual([]);
  });

  it("reads the catalogue until a cursor repeats, then keeps the index for five minutes", async () => {
    let now = 0;
    const catalog = vi.fn(async (cursor: string | null) => ({
      items: [game(`g-${cursor ?? "first"}`, `Dragon ${cursor ?? "first"}`)],
      nextCursor: "again",
    }));
    const client = { catalog, artwork: vi.fn(), assistant: vi.fn(), assistantTurn: vi.fn(), stopAssistant: vi.fn() };
    const store = createAssistantServices(
      client as never,
      { perform() {}, context: () => ({ path: "/" }) },
      { now: () => now, extraGames: () => [game("mod:quillrock", "Dragon mod")] },
    );
    // A signed-out send searches, then falls back.
    void store.send("dragon");
    await vi.waitFor(() => expect(catalog).toHaveBeenCalledTimes(2));
    const message = () => store.getSnapshot().messages.at(-1) as AssistantMessage;
    await vi.waitFor(() => expect(message().quick?.map((g) => g.id)).toEqual(["mod:quillrock", "g-first", "g-again"]));
    now = 299_999;
    store.setPlayer("p");
    store.setPlayer(null);
    void store.send("dragon");
    await vi.waitFor(() => expect(message().state).toBe("fallback"));
    expect(catalog).toHaveBeenCalledTimes(2);
    now = 300_000;
    store.setPlayer("p");
    store.setPlayer(null);
    void store.send("dragon");
    await vi.waitFor(() => expect(catalog).toHaveBeenCalledTimes(4));
  });
});

describe("assistantTurnEvents", () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  function fakeClient(command: (emit: (event: AssistantTurnEvent) => void) => Promise<void>) {
    const stops: string[] = [];
    return {
      stops,
      client: {
        assistantTurn: (_: string, __: unknown, onEvent: (event: AssistantTurnEvent) => void) => command(onEvent),
        stopAssistant: async (key: string) => {
          stops.push(key);
        },
      },
    };
  }

  async function collect(stream: AsyncGenerator<StreamEvent>): Promise<{ events: string[]; failure: unknown }> {
    const events: string[] = [];
    try {
      for await (const event of stream) events.push(event.type);
      return { events, failure: null };
    } catch (failure) {
      return { events, failure };
    }
  }

  it("waits for a final event that arrives after the command returned", async () => {
    let emit!: (event: AssistantTurnEvent) => void;
    const { client } = fakeClient(async (onEvent) => {
      emit = onEvent;
      onEvent({ type: "text", text: "a" });
    });
    const result = collect(assistantTurnEvents(client, "p", turn, new AbortController().signal));
    await vi.advanceTimersByTimeAsync(1500);
    emit(doneEvent);
    expect(await result).toEqual({ events: ["text", "done"], failure: null });
  });

  it("ends two seconds after the command returned without a final event", async () => {
    const { client } = fakeClient(async (onEvent) => onEvent({ type: "text", text: "a" }));
    let finished = false;
    const result = collect(assistantTurnEvents(client, "p", turn, new AbortController().signal)).finally(() => {
      finished = true;
    });
    await vi.advanceTimersByTimeAsync(1999);
    expect(finished).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(await result).toEqual({ events: ["text"], failure: null });
  });

  it.each([
    ["before any event: the failure, normalised", false, "daily_cap", "assistant_unavailable"],
    ["after an event: unavailable after the grace", true, "daily_cap", "unavailable"],
  ])("a failed command %s", async (_, eventFirst, code, expected) => {
    const { client } = fakeClient(async (onEvent) => {
      if (eventFirst) onEvent({ type: "text", text: "a" });
      throw code;
    });
    const result = collect(assistantTurnEvents(client, "p", turn, new AbortController().signal));
    await vi.advanceTimersByTimeAsync(2000);
    const { failure } = await result;
    expect(failure).toBeInstanceOf(AssistantError);
    expect((failure as AssistantError).code).toBe(expected);
  });

  it("a malformed final event ends the turn as unavailable", async () => {
    const { client } = fakeClient(async (onEvent) => {
      onEvent({ type: "text", text: "a" });
      onEvent({ type: "done", turn: {} } as never);
    });
    const { events, failure } = await collect(assistantTurnEvents(client, "p", turn, new AbortController().signal));
    expect(events).toEqual(["text"]);
    expect((failure as AssistantError).code).toBe("unavailable");
  });

  it("stopping sends one stop with the turn's key and yields nothing queued", async () => {
    let emit!: (event: AssistantTurnEvent) => void;
    const { client, stops } = fakeClient((onEvent) => {
      emit = onEvent;
      return new Promise(() => {});
    });
    const controller = new AbortController();
    const stream = assistantTurnEvents(client, "p", turn, controller.signal);
    const first = stream.next();
    await vi.advanceTimersByTimeAsync(0);
    emit({ type: "text", text: "a" });
    expect((await first).value.type).toBe("text");
    emit({ type: "text", text: "b" });
    emit({ type: "text", text: "c" });
    controller.abort();
    controller.abort();
    expect(await stream.next()).toEqual({ done: true, value: undefined });
    emit({ type: "text", text: "d" });
    expect(stops).toEqual(["key-1"]);
  });
});
