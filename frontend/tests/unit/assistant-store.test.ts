import { describe, expect, it, vi } from "vitest";
import {
  AssistantError,
  assistantErrorFromCode,
  normalizeStreamEvent,
  type AssistantAction,
  type StreamEvent,
} from "../../src/features/assistant/core";
import {
  AssistantStore,
  threadKey,
  type AssistantMessage,
  type AssistantServices,
  type TurnRequest,
} from "../../src/features/assistant/store";
import type { Game } from "../../src/features/store/catalog";

const threadId = "sth_" + "A".repeat(26);
const turnId = "sat_" + "B".repeat(26);
const pick: Game = { id: "g1", title: "Dragon Peak", tags: [], platforms: [] };

/** A stream the test feeds: push events, then end or fail it. */
class Feed {
  events: Array<StreamEvent | { end: true } | { fail: unknown }> = [];
  wake: (() => void) | null = null;
  signal!: AbortSignal;
  request!: TurnRequest;
  push(raw: unknown) {
    this.events.push(normalizeStreamEvent(raw)!);
    this.wake?.();
  }
  end() {
    this.events.push({ end: true });
    this.wake?.();
  }
  fail(failure: unknown) {
    this.events.push({ fail: failure });
    this.wake?.();
  }
  async *stream(): AsyncGenerator<StreamEvent> {
    for (;;) {
      const next = this.events.shift();
      if (!next) {
        if (this.signal.aborted) return;
        await new Promise<void>((resolve) => {
          this.wake = resolve;
          this.signal.addEventListener("abort", () => resolve(), { once: true });
        });
        continue;
      }
      if ("end" in next) return;
      if ("fail" in next) throw next.fail;
      yield next;
    }
  }
}

function setup(
  options: { status?: () => Promise<unknown>; thread?: () => Promise<unknown>; stored?: Record<string, string> } = {},
) {
  const feeds: Feed[] = [];
  const performed: AssistantAction[] = [];
  const storage = new Map(Object.entries(options.stored ?? {}));
  let keys = 0;
  const services: AssistantServices = {
    status: vi.fn(
      (options.status as never) ??
        (async () => ({ available: true, consentVersion: "v1", consented: true, unavailableReason: undefined })),
    ),
    thread: vi.fn((options.thread as never) ?? (async () => ({ threadId, turns: [] }))),
    clear: vi.fn(async () => {}),
    stream: (_player, request, signal) => {
      const feed = new Feed();
      feed.signal = signal;
      feed.request = request;
      feeds.push(feed);
      return feed.stream();
    },
    search: vi.fn(async () => [pick]),
    perform: (action) => performed.push(action),
    autoRun: () => true,
    storage: {
      getItem: (key) => storage.get(key) ?? null,
      setItem: (key, value) => void storage.set(key, value),
      removeItem: (key) => void storage.delete(key),
    },
    newKey: () => `key-${++keys}`,
    context: () => ({ path: "/games" }),
  };
  const store = new AssistantStore(services);
  const last = () => store.getSnapshot().messages.at(-1) as AssistantMessage;
  const feed = async () => {
    await vi.waitFor(() => expect(feeds.length).toBeGreaterThan(0));
    return feeds.at(-1)!;
  };
  return { store, services, feeds, feed, performed, storage, last };
}

const nav = (route: string) => ({ type: "navigate", label: route, href: "/", route });
const done = (reply: object = { text: "Here you go" }) => ({ type: "done", turn: { threadId, turnId, reply } });

describe("AssistantStore", () => {
  it("streams a turn and runs only the first navigation by itself", async () => {
    const { store, feed, performed, storage, last } = setup();
    store.setPlayer("p1");
    store.expand();
    void store.send("  cozy farming games  ");
    const f = await feed();
    expect(f.request).toEqual({
      message: "cozy farming games",
      consentVersion: "v1",
      context: { path: "/games" },
      key: "key-1",
    });
    f.push({ type: "start", turnId });
    f.push({ type: "text", text: "Here " });
    f.push({ type: "action", index: 0, action: nav("library") });
    f.push({ type: "action", index: 1, action: nav("sparks") });
    f.push(
      done({
        text: "Here you go",
        actions: [
          nav("library"),
          nav("sparks"),
          { type: "set_experience", label: "Dark", href: "/", params: { setting: "theme", value: "dark" } },
        ],
      }),
    );
    await vi.waitFor(() => expect(store.getSnapshot().sending).toBe(false));
    expect(last()).toMatchObject({ state: "answered", text: "Here you go", turnId, ran: [0, 2], live: true });
    expect(performed.map((action) => action.label)).toEqual(["library", "Dark"]);
    expect(storage.get(threadKey("p1"))).toBe(threadId);
    store.replay(last().actions[1]!);
    expect(performed.at(-1)!.label).toBe("sparks");
  });

  it.each([
    ["after text: failed and retryable", true, { state: "failed", retryable: true, fallback: "" }],
    [
      "before anything: a resting fallback with the quick picks",
      false,
      { state: "fallback", fallback: "resting", retryable: true, quick: [pick] },
    ],
  ])("a stream that ends early %s", async (_, withText, expected) => {
    const { store, feed, last } = setup();
    store.setPlayer("p1");
    void store.send("dragons");
    const f = await feed();
    if (withText) f.push({ type: "text", text: "Partly" });
    f.end();
    await vi.waitFor(() => expect(store.getSnapshot().sending).toBe(false));
    await vi.waitFor(() => expect(last()).toMatchObject(expected));
  });

  it.each([
    ["daily_cap", new AssistantError("assistant_unavailable", "daily_cap"), "daily_limit", false],
    ["provider", new AssistantError("assistant_unavailable", "provider"), "resting", true],
    ["not signed in", new AssistantError("not_signed_in"), "signed_out", false],
    ["rate limited", new AssistantError("rate_limited"), "resting", false],
    ["social restriction", new AssistantError("social_restricted"), "social_restricted", false],
    ["consent", new AssistantError("consent_required"), "resting", true],
    ["a plain failure", new Error("boom"), "resting", true],
    ["Vantor away", assistantErrorFromCode("connection_required"), "away", false],
  ])("a %s failure falls back", async (_, failure, fallback, retryable) => {
    const { store, feed, last } = setup();
    store.setPlayer("p1");
    void store.send("dragons");
    (await feed()).fail(failure);
    await vi.waitFor(() => expect(last()).toMatchObject({ state: "fallback", fallback, retryable, quick: [pick] }));
  });

  it.each([
    [{ type: "error", code: "daily_cap" }, "daily_limit", false],
    [{ type: "error", code: "assistant_unavailable", reason: "daily_cap" }, "daily_limit", false],
    [{ type: "error", code: "assistant_unavailable" }, "resting", true],
    [{ type: "error", code: "sign_in_required" }, "signed_out", false],
  ])("an error event %j falls back", async (event, fallback, retryable) => {
    const { store, feed, last } = setup();
    store.setPlayer("p1");
    void store.send("dragons");
    (await feed()).push(event);
    await vi.waitFor(() => expect(last()).toMatchObject({ state: "fallback", fallback, retryable }));
  });

  it("a status read refused while Vantor is away falls back as away, and is read again once it is back", async () => {
    let away = true;
    const { store, services, feed, last } = setup({
      status: async () => {
        if (away) throw assistantErrorFromCode("connection_required");
        return { available: true, consentVersion: "v1", consented: true, unavailableReason: undefined };
      },
    });
    store.setPlayer("p1");
    await store.send("dragons");
    expect(last()).toMatchObject({ state: "fallback", fallback: "away", retryable: false });
    away = false;
    void store.send("dragons again");
    (await feed()).push(done());
    await vi.waitFor(() => expect(last()).toMatchObject({ state: "answered", text: "Here you go" }));
    expect(services.status).toHaveBeenCalledTimes(2);
  });

  it("an age restriction hides the assistant and ends the turn", async () => {
    const { store, feed } = setup();
    store.setPlayer("p1");
    store.expand();
    void store.send("dragons");
    (await feed()).push({ type: "error", code: "age_restricted" });
    await vi.waitFor(() =>
      expect(store.getSnapshot()).toMatchObject({ restricted: "age", visible: false, sending: false }),
    );
  });

  it.each([
    ["of 501 characters", "x".repeat(501)],
    ["holding a NUL", "a\0b"],
    ["blank", "   "],
  ])("a message %s is not sent", async (_, text) => {
    const { store, last, services } = setup();
    store.setPlayer("p1");
    await store.send(text);
    expect(last()).toBeUndefined();
    expect(services.search).not.toHaveBeenCalled();
  });

  it("without a player a message falls back as signed out, and ask fills the draft", async () => {
    const { store, last } = setup();
    await store.send("dragons");
    expect(last()).toMatchObject({ state: "fallback", fallback: "signed_out", quick: [pick], retryable: false });
    store.ask("y".repeat(600));
    expect(store.getSnapshot()).toMatchObject({ visible: true, expanded: true, draft: "y".repeat(500) });
  });

  it("restores a stored thread, as not live, and forgets one that fails to load", async () => {
    const thread = async () => ({
      threadId,
      turns: [
        {
          turnId,
          userText: "hello",
          reply: { text: "hi", blocks: [], actions: [nav("home")], outcome: "answered" },
          createdAt: "",
        },
      ],
    });
    const ok = setup({ thread, stored: { [threadKey("p1")]: threadId } });
    ok.store.setPlayer("p1");
    await vi.waitFor(() => expect(ok.store.getSnapshot().messages).toHaveLength(2));
    expect(ok.store.getSnapshot()).toMatchObject({ visible: true, threadId });
    expect(ok.last()).toMatchObject({ state: "answered", live: false, retryable: false, text: "hi" });
    expect(ok.performed).toEqual([]);

    const wrong = setup({ stored: { [threadKey("p1")]: "sth_short" } });
    wrong.store.setPlayer("p1");
    expect(wrong.services.thread).not.toHaveBeenCalled();

    const failing = setup({
      thread: async () => Promise.reject(new AssistantError("unavailable")),
      stored: { [threadKey("p1")]: threadId },
    });
    failing.store.setPlayer("p1");
    await vi.waitFor(() => expect(failing.storage.has(threadKey("p1"))).toBe(false));
    expect(failing.store.getSnapshot().visible).toBe(false);

    const closed = setup({ thread, stored: { [threadKey("p1")]: threadId, "vg-assistant-closed": "1" } });
    closed.store.setPlayer("p1");
    await vi.waitFor(() => expect(closed.store.getSnapshot().messages).toHaveLength(2));
    expect(closed.store.getSnapshot().visible).toBe(false);
  });

  it("switching players aborts the turn and drops its late events", async () => {
    const { store, feed } = setup();
    store.setPlayer("p1");
    void store.send("dragons");
    const f = await feed();
    store.setPlayer("p2");
    expect(f.signal.aborted).toBe(true);
    f.push({ type: "text", text: "late" });
    f.push(done());
    await new Promise((resolve) => setTimeout(resolve, 10));
    expect(store.getSnapshot()).toMatchObject({ playerId: "p2", messages: [], sending: false });
  });

  it("stop marks the message stopped, and retry runs it again with the same key", async () => {
    const { store, feed, feeds, last } = setup();
    store.setPlayer("p1");
    void store.send("dragons");
    const f = await feed();
    f.push({ type: "tool", id: "t1", name: "search_games", status: "running" });
    await vi.waitFor(() => expect(last().state).toBe("streaming"));
    store.stop();
    expect(f.signal.aborted).toBe(true);
    expect(last()).toMatchObject({ state: "stopped", retryable: true, tools: [{ status: "done" }] });
    expect(store.getSnapshot().sending).toBe(false);
    void store.retry(last().id);
    await vi.waitFor(() => expect(feeds).toHaveLength(2));
    expect(feeds[1]!.request.key).toBe(f.request.key);
    feeds[1]!.push(done());
    await vi.waitFor(() => expect(last().state).toBe("answered"));
  });

  it("a failed history clear shows its notice; a good one empties the conversation", async () => {
    const { store, services, feed, storage } = setup();
    store.setPlayer("p1");
    void store.send("dragons");
    (await feed()).push(done());
    await vi.waitFor(() => expect(storage.get(threadKey("p1"))).toBe(threadId));
    vi.mocked(services.clear).mockRejectedValueOnce(new AssistantError("unavailable"));
    await store.clearHistory();
    expect(store.getSnapshot().message).toBe("History couldn’t be cleared. Try again.");
    await store.clearHistory();
    expect(store.getSnapshot()).toMatchObject({ messages: [], threadId: null, message: "" });
    expect(storage.has(threadKey("p1"))).toBe(false);
  });
});
