import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, describe, expect, it, vi } from "vitest";
import { AssistantPanel, ideaTitleFromText, type PanelClient } from "../../src/features/assistant/AssistantPanel";
import { ReconnectContext } from "../../src/ui/disconnected";
import type { AssistantMessage, AssistantState, AssistantStore, Message } from "../../src/features/assistant/store";
import { armed } from "../support/armed";

const base: AssistantState = {
  visible: true,
  expanded: true,
  paletteOpen: false,
  host: null,
  playerId: "p1",
  status: "ready",
  consentVersion: "v1",
  restricted: "",
  threadId: null,
  messages: [],
  draft: "",
  sending: false,
  message: "",
};

const reply = (extra: Partial<AssistantMessage> = {}): AssistantMessage => ({
  id: "m2",
  role: "assistant",
  query: "a cozy farming game on the moon",
  key: "k",
  turnId: null,
  state: "answered",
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
  ...extra,
});

/** A store that shows a fixed state and records the calls made to it. */
function fakeStore(state: Partial<AssistantState>) {
  let snapshot = { ...base, ...state };
  const listeners = new Set<() => void>();
  const calls: string[] = [];
  const call = (name: string) => vi.fn((...args: unknown[]) => void calls.push([name, ...args].join(":")));
  const store = {
    getSnapshot: () => snapshot,
    subscribe: (listener: () => void) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    expand: call("expand"),
    collapse: call("collapse"),
    close: call("close"),
    stop: call("stop"),
    send: call("send"),
    retry: call("retry"),
    replay: call("replay"),
    setDraft: call("setDraft"),
    clearHistory: call("clearHistory"),
  };
  const set = (change: Partial<AssistantState>) => {
    snapshot = { ...snapshot, ...change };
    act(() => listeners.forEach((listener) => listener()));
  };
  return { store: store as unknown as AssistantStore, calls, set };
}

const client = {
  artwork: vi.fn(async () => ""),
  catalog: vi.fn(async () => ({ items: [], nextCursor: null })),
  gameDetail: vi.fn(async () => null),
  sparks: vi.fn(async () => ({ balance: { amount: 12345 } })),
  savedGames: vi.fn(async () => ({ gameIds: ["a", "b"], accountGameIds: ["b", "c"] })),
  social: vi.fn(async () => ({ kind: "reported", alreadyOpen: false })),
  capabilities: {},
} as unknown as PanelClient;

HTMLDialogElement.prototype.showModal ??= function (this: HTMLDialogElement) {
  this.setAttribute("open", "");
};
HTMLDialogElement.prototype.close ??= function (this: HTMLDialogElement) {
  this.removeAttribute("open");
};

let root: HTMLElement | undefined;
afterEach(() => {
  if (!root) return;
  render(null, root);
  root.remove();
  root = undefined;
  document.body.innerHTML = "";
});

function mount(state: Partial<AssistantState>, signedIn = true) {
  const fake = fakeStore(state);
  const handlers = {
    onNavigate: vi.fn(),
    onSignIn: vi.fn(),
    onWebsite: vi.fn(),
    onGame: vi.fn(),
    onSearch: vi.fn(),
    onPostIdea: vi.fn(),
  };
  const element = document.createElement("div");
  root = element;
  document.body.append(element);
  act(() => {
    render(
      <AssistantPanel
        client={client}
        store={fake.store}
        signedIn={signedIn}
        playerId={signedIn ? "p1" : null}
        {...handlers}
      />,
      element,
    );
  });
  return { ...fake, handlers };
}

const text = (selector: string) => [...document.querySelectorAll(selector)].map((node) => node.textContent);

describe("ideaTitleFromText", () => {
  it.each([
    ["  moon   farm ", "Moon farm"],
    ["cat", "A game: Cat"],
    ["abcd", "Abcd"],
    ["x".repeat(150), "X" + "x".repeat(98) + "…"],
    ["y".repeat(100), "Y" + "y".repeat(99)],
  ])("%j gives %j", (input, expected) => expect(ideaTitleFromText(input)).toBe(expected));
});

describe("AssistantPanel", () => {
  it("shows nothing while restricted or hidden, and the pill while collapsed", () => {
    mount({ restricted: "age" });
    expect(document.querySelector(".ask-dock, .ask-pill")).toBeNull();
    expect(document.querySelector("[data-ask-announcer]")).not.toBeNull();
    render(null, root!);
    const { calls } = mount({ expanded: false, sending: true });
    expect(text(".ask-pill-hint")).toEqual(["Working…"]);
    expect(document.querySelector(".ask-sun-busy")).not.toBeNull();
    act(() => (document.querySelector(".ask-pill-open") as HTMLButtonElement).click());
    act(() => (document.querySelector(".ask-pill-close") as HTMLButtonElement).click());
    expect(calls).toEqual(["expand", "close"]);
  });

  it("signed out: the composer is disabled, the sign-in card shows, no history button", () => {
    const { handlers } = mount({ messages: [{ id: "m1", role: "user", text: "hi" }, reply()] }, false);
    const area = document.querySelector("textarea")!;
    expect(area.disabled).toBe(true);
    expect(area.placeholder).toBe("Sign in to chat");
    expect(text(".ask-card .ask-note")).toEqual(["Ask Vantor needs a Vantor account. Search still works without one."]);
    expect(text(".ask-text-button")).toEqual([]);
    act(() => (document.querySelector(".ask-card .ask-primary") as HTMLButtonElement).click());
    expect(handlers.onSignIn).toHaveBeenCalled();
  });

  it("counts down past 400 characters and caps the text area at 500", () => {
    const { set } = mount({ draft: "x".repeat(400) });
    expect(document.querySelector(".ask-counter")).toBeNull();
    set({ draft: "x".repeat(401) });
    expect(text(".ask-counter")).toEqual(["99"]);
    expect(document.querySelector("textarea")!.maxLength).toBe(500);
  });

  it("asks before clearing the history", async () => {
    const { calls } = mount({ messages: [{ id: "m1", role: "user", text: "hi" }] });
    act(() => (document.querySelector(".ask-head .ask-text-button") as HTMLButtonElement).click());
    expect(text(".ask-confirm-text")).toEqual(["Delete all?"]);
    await armed();
    act(() => (document.querySelector(".ask-text-strong") as HTMLButtonElement).click());
    expect(calls).toEqual(["clearHistory"]);
    expect(document.querySelector(".ask-confirm")).toBeNull();
  });

  it("Escape stops while sending, else collapses", () => {
    const { calls, set } = mount({ sending: true });
    const dock = document.querySelector(".ask-dock")!;
    act(() => void dock.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true })));
    set({ sending: false });
    act(() => void dock.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true })));
    expect(calls).toEqual(["stop", "collapse"]);
  });

  const quick = [{ id: "g1", title: "Moon Farm", subtitle: "Grow things" }];
  it.each([
    [
      "an empty quick list",
      reply({ state: "fallback", fallback: "resting", quick: [], retryable: true }),
      {
        notes: [
          "AI is resting; here’s what search found. See all results",
          "Nothing on Vantor Games matches that yet.",
        ],
        labels: ["Idea Board"],
        links: ["Create it in Vantor Engine", "How building works"],
        retry: true,
      },
    ],
    [
      "quick matches",
      reply({ state: "fallback", fallback: "daily_limit", quick, retryable: false }),
      {
        notes: ["You’ve reached today’s Ask Vantor limit. Here’s what search found. See all results"],
        labels: ["Quick matches"],
        links: [],
        retry: false,
      },
    ],
    [
      "signed out, retryable",
      reply({ state: "fallback", fallback: "signed_out", quick, retryable: true }),
      {
        notes: ["Sign in to chat with Ask Vantor. Here’s what search found. See all results"],
        labels: ["Quick matches"],
        links: [],
        retry: false,
      },
    ],
    [
      "stopped",
      reply({ state: "stopped", retryable: true }),
      { notes: ["Stopped."], labels: [], links: [], retry: true },
    ],
    [
      "failed",
      reply({ state: "failed", text: "Half", retryable: true }),
      { notes: ["The answer was cut off."], labels: [], links: [], retry: true },
    ],
  ])("a message with %s", (_, message, expected) => {
    mount({ messages: [{ id: "m1", role: "user", text: "q" }, message] });
    expect(text(".ask-bot .ask-note")).toEqual(expected.notes);
    expect(text(".ask-bot .ask-label")).toEqual(expected.labels);
    expect(text(".ask-link")).toEqual(expected.links);
    expect(text(".ask-chip").includes("Try again")).toBe(expected.retry);
  });

  it("a message sent while Vantor is away says to reconnect, with Reconnect beside it", () => {
    const reconnect = { run: vi.fn(), busy: false, away: true };
    const fake = fakeStore({ messages: [reply({ state: "fallback", fallback: "away", quick: [] })] });
    root = document.createElement("div");
    document.body.append(root);
    const element = root;
    act(() => {
      render(
        <ReconnectContext.Provider value={reconnect}>
          <AssistantPanel
            client={client}
            store={fake.store}
            signedIn
            playerId="p1"
            onNavigate={vi.fn()}
            onSignIn={vi.fn()}
            onWebsite={vi.fn()}
            onGame={vi.fn()}
            onSearch={vi.fn()}
            onPostIdea={vi.fn()}
          />
        </ReconnectContext.Provider>,
        element,
      );
    });
    const answer = [...document.querySelectorAll(".ask-bot")].at(-1)!;
    const said = answer.textContent!;
    expect(said).toContain("Reconnect to Vantor to chat with Ask Vantor.");
    expect(said).not.toMatch(/Sign in|resting|Nothing on Vantor Games matches/);
    const button = [...answer.querySelectorAll("button")].find((node) => node.textContent === "Reconnect");
    act(() => (button as HTMLButtonElement).click());
    expect(reconnect.run).toHaveBeenCalledTimes(1);
  });

  it("See all results searches the question's first 120 characters", () => {
    const { handlers } = mount({
      messages: [reply({ state: "fallback", fallback: "resting", quick, query: "q".repeat(200) })],
    });
    act(() => (document.querySelector(".ask-inline-link") as HTMLButtonElement).click());
    expect(handlers.onSearch).toHaveBeenCalledWith("q".repeat(120));
    act(() => (document.querySelector(".ask-quick button") as HTMLButtonElement).click());
    expect(handlers.onGame).toHaveBeenCalledWith("g1");
  });

  it("shows steps, the caret while streaming, and action chips that replay", () => {
    const action = { type: "navigate" as const, label: "Open library", route: "library" as const, params: {} };
    const sounds = { type: "set_experience" as const, label: "Sounds on", setting: "sounds", value: "on" };
    const { calls } = mount({
      messages: [
        reply({
          state: "streaming",
          text: "Looking https://x.test now",
          tools: [
            { id: "1", name: "search_games", status: "done", label: "Searching games" },
            { id: "2", name: "get_game", status: "error", label: "Reading the game page" },
            { id: "3", name: "show_games", status: "running", label: "Picking games" },
          ],
          actions: [action, null, sounds],
        }),
      ],
    });
    expect(text(".ask-step")).toEqual(["Searching games", "Reading the game page didn’t work", "Picking games"]);
    expect(document.querySelectorAll(".ask-shimmer")).toHaveLength(1);
    expect(text(".ask-text")).toEqual(["Looking now"]);
    expect(document.querySelector(".ask-caret")).not.toBeNull();
    expect(text(".ask-chip")).toEqual(["Open library"]);
    act(() => (document.querySelector(".ask-chip") as HTMLButtonElement).click());
    expect(calls).toEqual(["replay:[object Object]"]);
  });

  it("reads the account card's balance and counts", async () => {
    mount({
      messages: [
        reply({ tools: [{ id: "1", name: "get_my_account", status: "done", label: "Checking your account" }] }),
      ],
    });
    await vi.waitFor(() => expect(text(".ask-balance")).toEqual(["12,345 Sparks"]));
    expect(text(".ask-account-rows button")).toEqual(["Library3 games", "Saved2 games"]);
  });

  it("announces an answered or fallen-back message once, and not one restored", () => {
    const restored = reply({ id: "m2", text: "Old", live: false });
    const { set } = mount({ messages: [restored] });
    const announcer = () => document.querySelector("[data-ask-announcer]")!.textContent;
    expect(announcer()).toBe("");
    const live: Message[] = [restored, reply({ id: "m4", state: "streaming", text: "Ne" })];
    set({ messages: live });
    expect(announcer()).toBe("");
    set({ messages: [restored, reply({ id: "m4", text: "New answer" })] });
    expect(announcer()).toBe("New answer");
    set({
      messages: [
        restored,
        reply({ id: "m4", text: "New answer" }),
        reply({ id: "m6", state: "fallback", fallback: "resting", quick: [] }),
      ],
    });
    expect(announcer()).toBe("AI is resting; here’s what search found.");
  });

  describe("reporting a reply", () => {
    const turnId = "sat_" + "B".repeat(26);
    it.each([
      ["an answered reply, signed in", reply({ turnId, text: "Try Moon Farm." }), true, true],
      ["a fallen-back reply, signed in", reply({ turnId, state: "fallback", fallback: "resting", quick }), true, true],
      ["a stopped reply, signed in", reply({ turnId, state: "stopped" }), true, true],
      ["a pending reply", reply({ turnId, state: "pending" }), true, false],
      ["a streaming reply", reply({ turnId, state: "streaming", text: "Try" }), true, false],
      ["a reply without a turn", reply({ text: "Try Moon Farm." }), true, false],
      ["an answered reply, signed out", reply({ turnId, text: "Try Moon Farm." }), false, false],
    ])("%s", (_, message, signedIn, offered) => {
      mount({ messages: [{ id: "m1", role: "user", text: "q" }, message] }, signedIn);
      expect(text(".ask-flag")).toEqual(offered ? ["Report this reply"] : []);
    });

    it("opens the report dialog on the turn, outside the dock, and sends the report", async () => {
      const { calls } = mount({
        messages: [{ id: "m1", role: "user", text: "q" }, reply({ turnId, text: "Try Moon Farm." })],
      });
      act(() => (document.querySelector(".ask-flag") as HTMLButtonElement).click());
      const dialog = document.querySelector<HTMLDialogElement>("dialog.report-dialog")!;
      expect(dialog.querySelector("h2")?.textContent).toBe("Report this reply");
      expect(dialog.closest(".ask-dock")).toBeNull();
      expect(dialog.querySelector(".report-excerpt")?.textContent).toBe("Try Moon Farm.");
      expect(text("dialog.report-dialog .report-reason strong")).toContain("Spam or scam");
      // Escape belongs to the dialog: the dock stays open under it.
      act(() => void dialog.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true })));
      expect(calls).toEqual([]);
      act(() => dialog.querySelector<HTMLInputElement>("input[value=harassment]")!.click());
      await act(async () => {
        dialog.querySelector("form")!.dispatchEvent(new Event("submit", { bubbles: true, cancelable: true }));
        await new Promise((resolve) => setTimeout(resolve, 0));
      });
      expect(client.social).toHaveBeenLastCalledWith("p1", {
        kind: "report",
        target: { kind: "assistant_turn", id: turnId },
        reason: "harassment",
        details: null,
      });
      expect(dialog.querySelector("[role=status]")?.textContent).toBe(
        "Thanks. Vantor moderators will review your report.",
      );
      act(() => [...dialog.querySelectorAll("button")].find((button) => button.textContent === "Done")!.click());
      expect(document.querySelector("dialog.report-dialog")).toBeNull();
    });

    it("leaves the excerpt out of a reply with no text", () => {
      mount({ messages: [reply({ turnId, state: "stopped" })] });
      act(() => (document.querySelector(".ask-flag") as HTMLButtonElement).click());
      expect(document.querySelector("dialog.report-dialog h2")?.textContent).toBe("Report this reply");
      expect(document.querySelector(".report-excerpt")).toBeNull();
    });
  });
});
