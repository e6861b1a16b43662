// A stand-in for the desktop program's side of the bridge, for tests only:
// scripted replies and refusals, events, channels whose frames can be held
// back and delivered out of order, and the framework's refusal texts.

import type { ChannelFrame, NativeBridge, NativeEvent } from "../../src/native/bridge";
import type { CommandName } from "../../src/native/commands";
import type { LibraryItem } from "../../src/native/types";

export interface FakeCall {
  command: string;
  args: Record<string, unknown>;
}

export type FakeHandler = (args: Record<string, unknown>, fake: FakeNative) => unknown;

/** The native end of one channel that a page passed in an argument record. */
export class FakeChannel {
  #next = 0;
  #held: ChannelFrame[] = [];
  hold = false;

  constructor(
    readonly callbackId: number,
    private readonly fake: FakeNative,
  ) {}

  send(message: unknown): void {
    this.#frame({ index: this.#next++, message: clone(message) });
  }

  end(): void {
    this.#frame({ index: this.#next++, end: true });
  }

  /** Frames held back while `hold` is set. */
  get held(): readonly ChannelFrame[] {
    return this.#held;
  }

  /** Delivers the held frames in the given order of their positions. */
  release(order: number[] = this.#held.map((_, position) => position)): void {
    const frames = this.#held;
    this.#held = [];
    for (const position of order) {
      const frame = frames[position];
      if (frame) this.fake.call(this.callbackId, frame);
    }
  }

  #frame(frame: ChannelFrame): void {
    if (this.hold) this.#held.push(frame);
    else this.fake.call(this.callbackId, frame);
  }
}

interface FakeListener {
  id: number;
  event: string;
  callback: number;
  target: { kind: string; label?: string };
}

export class FakeNative implements NativeBridge {
  readonly calls: FakeCall[] = [];
  readonly channels: FakeChannel[] = [];
  readonly windowState = { fullscreen: false, maximized: false, minimized: false, closed: false, dragging: 0 };
  identity = { name: "Vantor Games", version: "0.1.0", identifier: "games.vantor.desktop" };
  #handlers = new Map<string, FakeHandler>();
  #callbacks = new Map<number, (message: unknown) => void>();
  #listeners = new Map<number, FakeListener>();
  #denied = new Set<string>();
  #unanswered = new Set<string>();
  #nextId = 1;

  constructor(readonly windowLabel = "main") {}

  /** Answers a command with a fixed value (cloned, as JSON travels). */
  reply(command: CommandName, value: unknown): this {
    return this.handle(command, () => value);
  }

  /** Rejects a command with an error value, usually one text. */
  refuse(command: CommandName, failure: unknown): this {
    return this.handle(command, () => Promise.reject(failure));
  }

  handle(command: CommandName, handler: FakeHandler): this {
    this.#handlers.set(command, handler);
    return this;
  }

  /** Answers a command with `handler` unless something answers it already. */
  otherwise(command: CommandName, handler: FakeHandler): this {
    return this.#handlers.has(command) ? this : this.handle(command, handler);
  }

  /** Refuses a framework operation as the access check would. */
  deny(operation: CommandName): this {
    this.#denied.add(operation);
    return this;
  }

  /** Commands that a page called and that nothing here answers, in the order first called. */
  get unanswered(): string[] {
    return [...this.#unanswered];
  }

  callsOf(command: CommandName): FakeCall[] {
    return this.calls.filter((call) => call.command === command);
  }

  /** Emits an event to the listeners that its target reaches. */
  emit(event: string, payload: unknown, windowLabel?: string): void {
    for (const listener of [...this.#listeners.values()]) {
      if (listener.event !== event) continue;
      if (listener.target.kind === "window" && windowLabel !== undefined && listener.target.label !== windowLabel)
        continue;
      const record: NativeEvent = { event, id: listener.id, payload: clone(payload) };
      this.call(listener.callback, record);
    }
  }

  listenerCount(event: string): number {
    return [...this.#listeners.values()].filter((listener) => listener.event === event).length;
  }

  call(callbackId: number, message: unknown): void {
    this.#callbacks.get(callbackId)?.(message);
  }

  registerCallback(callback: (message: unknown) => void): number {
    const id = this.#nextId++;
    this.#callbacks.set(id, callback);
    return id;
  }

  removeCallback(id: number): void {
    this.#callbacks.delete(id);
  }

  get callbackCount(): number {
    return this.#callbacks.size;
  }

  async invoke(command: string, args: Record<string, unknown>): Promise<unknown> {
    // Arguments cross the bridge as JSON, channels as their identifiers.
    const wire = JSON.parse(JSON.stringify(args ?? {})) as Record<string, unknown>;
    this.calls.push({ command, args: wire });
    await Promise.resolve();
    if (this.#denied.has(command)) throw `Command ${command} not allowed by ACL`;
    const framework = this.#framework(command, wire);
    if (framework !== undefined) return framework.value;
    const handler = this.#handlers.get(command);
    if (!handler) {
      this.#unanswered.add(command);
      throw `Command ${command} not found`;
    }
    const withChannels = this.#openChannels(wire);
    return clone(await handler(withChannels, this));
  }

  #openChannels(args: Record<string, unknown>): Record<string, unknown> {
    const result: Record<string, unknown> = {};
    for (const [key, value] of Object.entries(args)) {
      const id = (value as { $channel?: unknown } | null)?.$channel;
      if (typeof id === "number") {
        const channel = new FakeChannel(id, this);
        this.channels.push(channel);
        result[key] = channel;
      } else {
        result[key] = value;
      }
    }
    return result;
  }

  #framework(command: string, args: Record<string, unknown>): { value: unknown } | undefined {
    const state = this.windowState;
    switch (command) {
      case "event:listen": {
        const id = this.#nextId++;
        this.#listeners.set(id, {
          id,
          event: String(args.event),
          callback: Number(args.handler),
          target: (args.target as FakeListener["target"]) ?? { kind: "any" },
        });
        return { value: id };
      }
      case "event:unlisten":
        this.#listeners.delete(Number(args.id));
        return { value: null };
      case "app:name":
        return { value: this.identity.name };
      case "app:version":
        return { value: this.identity.version };
      case "app:identifier":
        return { value: this.identity.identifier };
      case "window:is_fullscreen":
        return { value: state.fullscreen };
      case "window:is_maximized":
        return { value: state.maximized };
      case "window:minimize":
        state.minimized = true;
        return { value: null };
      case "window:toggle_maximize":
      case "window:drag_toggle_maximize":
        state.maximized = !state.maximized;
        return { value: null };
      case "window:close":
        state.closed = true;
        return { value: null };
      case "window:start_dragging":
        state.dragging += 1;
        return { value: null };
      default:
        return undefined;
    }
  }
}

function clone<T>(value: T): T {
  return value === undefined ? value : (JSON.parse(JSON.stringify(value)) as T);
}

export const gib = 1024 ** 3;

/** An installed library game played two hours, changed by `extra`. */
export const libraryItem = (gameId: string, title: string, extra: Partial<LibraryItem>): LibraryItem => ({
  gameId,
  title,
  artwork: null,
  status: "complete",
  received: 0,
  total: 0,
  bytesPerSecond: 0,
  installed: true,
  installedSize: 2 * gib,
  playSeconds: 7200,
  lastPlayed: Date.now() - 86_400_000,
  ...extra,
});

/**
 * Answers the reads that the shell and its pages make for the signed-in
 * player "u1" which the harness leaves unanswered, with a quiet account: no
 * open checkout, an empty front page and idea list, no store items. A
 * harness's own answers stay.
 */
export function answerShellReads(fake: FakeNative): FakeNative {
  return fake
    .otherwise("desktop_checkout_state", () => null)
    .otherwise("desktop_store_events", () => null)
    .otherwise("desktop_manage_library", () => null)
    .otherwise("desktop_front_page", () => ({ servedId: "fps_quiet", platform: "windows", rows: [] }))
    .otherwise("desktop_preferences", () => ({ openAtLogin: false, notifications: true }))
    .otherwise("desktop_sparks", () => ({ playerId: "u1", balance: { amount: 1200, revision: 1 } }))
    .otherwise("desktop_onboarding", () => ({
      userId: "u1",
      ageBand: "adult",
      profile: { handle: "ada", displayName: "Ada", version: 1, needsProfileSetup: false },
    }))
    .otherwise("desktop_game_page", (args) => ({ playerId: "u1", gameId: args.gameId, saved: false }))
    .otherwise("desktop_ideas", () => ({ kind: "page", items: [], nextCursor: null }))
    .otherwise("desktop_assistant", () => ({
      kind: "status",
      playerId: "u1",
      available: true,
      consentVersion: "v1",
      consented: true,
    }))
    .otherwise("desktop_store_items", () => ({ items: [], bundles: [], nextCursor: null }))
    .otherwise("desktop_owned_items", (args) => ({ playerId: "u1", gameId: args.gameId, itemIds: [] }))
    .otherwise("desktop_referrals", () => ({
      playerId: "u1",
      handle: "ada",
      invitation: null,
      inviteUrl: "https://vantor.example.com/join/ada",
      referredCount: 0,
      goal: 10,
      invitationsRemainingToday: 5,
      stamp: { state: "locked", itemId: null },
      referrerHandle: null,
    }));
}
