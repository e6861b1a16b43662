import { describe, expect, it } from "vitest";
import {
  AssistantError,
  actionIntent,
  assistantErrorFromCode,
  cleanReplyText,
  cleanText,
  isSendableMessage,
  normalizeStreamEvent,
  pageLink,
  parseBlocks,
  parseReply,
  parseStatus,
  parseThread,
  parseTurn,
  pickAutoRunActions,
  validateAction,
  type AssistantAction,
} from "../../src/features/assistant/core";

const thread = "sth_" + "0123456789ABCDEFGHJKMNPQRS";
const turn = "sat_" + "0123456789ABCDEFGHJKMNPQRS";

describe("texts", () => {
  it.each([
    ["not a text", 42, 10, false, ""],
    ["control characters become spaces and are trimmed", "\u0001a\tb\u007f", 10, false, "a b"],
    ["line breaks kept, other controls removed", " a\nb\u0007c\r\n ", 10, true, "a\nbc"],
    ["cut by code points, then trimmed", "ab 😀😀", 4, false, "ab 😀"],
    ["trimmed again after the cut", "abc   def", 5, false, "abc"],
  ])("cleanText: %s", (_, value, max, keep, expected) => expect(cleanText(value, max, keep)).toBe(expected));

  it.each([
    ["links dropped", "See https://x.test/a and WWW.y.test or http://z now", "See and or now"],
    ["a link inside a word stays", "foohttp://x", "foohttp://x"],
    ["runs of line breaks become two", "a\n\n\n\nb", "a\n\nb"],
    ["runs of spaces and tabs become one", "a \t  b", "a b"],
  ])("cleanReplyText: %s", (_, value, expected) => expect(cleanReplyText(value)).toBe(expected));

  it.each([
    ["a", true],
    ["   ", false],
    ["x".repeat(500), true],
    ["x".repeat(501), false],
    ["😀".repeat(500), true],
    ["a\0b", false],
    [7, false],
  ])("isSendableMessage(%j) is %s", (text, expected) => expect(isSendableMessage(text)).toBe(expected));
});

const nav = (route: string, params?: unknown) => ({ type: "navigate", label: "Go", href: "/x", route, params });

describe("validateAction", () => {
  it.each<[string, unknown, AssistantAction | null]>([
    ["a navigation", nav("library"), { type: "navigate", label: "Go", route: "library", params: {} }],
    ["href beginning with //", { ...nav("library"), href: "//evil.test" }, null],
    ["href not a site path", { ...nav("library"), href: "https://x" }, null],
    ["an extra key", { ...nav("library"), extra: 1 }, null],
    ["an empty label", { ...nav("library"), label: " \u0001 " }, null],
    ["an unknown route", nav("admin"), null],
    ["params on a route without them", nav("library", { a: "b" }), null],
    [
      "a search",
      nav("search", { q: " cozy  farms " }),
      { type: "navigate", label: "Go", route: "search", params: { q: "cozy  farms" } },
    ],
    ["an empty search", nav("search", { q: "  " }), null],
    [
      "a games tag",
      nav("games", { tag: "co-op" }),
      { type: "navigate", label: "Go", route: "games", params: { tag: "co-op" } },
    ],
    ["a bad tag", nav("games", { tag: "Co--op" }), null],
    ["a long tag", nav("games", { tag: "a".repeat(41) }), null],
    [
      "an idea",
      nav("idea", { ideaId: "idea_1" }),
      { type: "navigate", label: "Go", route: "idea", params: { ideaId: "idea_1" } },
    ],
    [
      "open_game",
      { type: "open_game", label: "Open", href: "/games/g", params: { gameId: "game_1" } },
      { type: "open_game", label: "Open", gameId: "game_1" },
    ],
    ["open_game with a bad id", { type: "open_game", label: "Open", href: "/", params: { gameId: "-x" } }, null],
    [
      "open_item",
      { type: "open_item", label: "Buy", href: "/", params: { gameId: "g", itemId: "i.1" } },
      { type: "open_item", label: "Buy", gameId: "g", itemId: "i.1" },
    ],
    [
      "open_post_idea: tags deduplicated, bad ones dropped, five kept",
      {
        type: "open_post_idea",
        label: "Post",
        href: "/ideas",
        draft: { title: " Moon farm ", pitch: "a\nb", tags: ["a", "a", "B", "c", "d", "e", "f", "g"] },
      },
      {
        type: "open_post_idea",
        label: "Post",
        draft: { title: "Moon farm", pitch: "a\nb", tags: ["a", "c", "d", "e", "f"] },
      },
    ],
    [
      "open_post_idea with a short title",
      { type: "open_post_idea", label: "P", href: "/", draft: { title: "abc", pitch: "", tags: [] } },
      null,
    ],
    [
      "open_invite: repeated friend dropped, bad handle left out",
      {
        type: "open_invite",
        label: "Invite",
        href: "/party",
        invite: {
          friends: [
            { playerId: "p1", displayName: "Ana", handle: "ana_1" },
            { playerId: "p1", displayName: "Ana again" },
            { playerId: "p2", displayName: "Bo", handle: "B" },
          ],
        },
      },
      {
        type: "open_invite",
        label: "Invite",
        gameId: null,
        friends: [
          { playerId: "p1", displayName: "Ana", handle: "ana_1" },
          { playerId: "p2", displayName: "Bo", handle: null },
        ],
      },
    ],
    [
      "open_invite with five friends",
      {
        type: "open_invite",
        label: "I",
        href: "/",
        invite: { friends: Array.from({ length: 5 }, (_, i) => ({ playerId: `p${i}`, displayName: "x" })) },
      },
      null,
    ],
    ["open_invite with none", { type: "open_invite", label: "I", href: "/", invite: { friends: [] } }, null],
    [
      "set_experience",
      { type: "set_experience", label: "Dark", href: "/settings", params: { setting: "theme", value: "dark" } },
      { type: "set_experience", label: "Dark", setting: "theme", value: "dark" },
    ],
    [
      "set_experience with an unknown value",
      { type: "set_experience", label: "D", href: "/", params: { setting: "sounds", value: "loud" } },
      null,
    ],
    ["an unknown type", { type: "delete_account", label: "x", href: "/" }, null],
    ["not an object", ["navigate"], null],
  ])("%s", (_, value, expected) => expect(validateAction(value)).toEqual(expected));
});

const game = (id: string) => ({ id, title: id.toUpperCase(), tags: [], platforms: [] });

describe("replies and blocks", () => {
  it("keeps the first block of each kind, at most six picks, and drops empty blocks", () => {
    const blocks = parseBlocks([
      { kind: "games", items: [{ game: { id: "x" } }] },
      {
        kind: "games",
        items: Array.from({ length: 8 }, (_, i) => ({ game: game(`g${i}`), why: "Fun https://x.test" })),
      },
      { kind: "games", items: [{ game: game("later") }] },
      { kind: "items", items: [{ item: { itemId: "i", gameId: "g", name: "Hat", sparks: 1.5 } }] },
      { kind: "create", prompt: "  a\nb  " },
      { kind: "other" },
    ]);
    expect(blocks.map((block) => block.kind)).toEqual(["games", "create"]);
    expect(blocks[0]!.kind === "games" && blocks[0]!.items.map((pick) => pick.game.id)).toEqual([
      "g0",
      "g1",
      "g2",
      "g3",
      "g4",
      "g5",
    ]);
    expect(blocks[0]!.kind === "games" && blocks[0]!.items[0]!.why).toBe("Fun");
    expect(parseBlocks(Array.from({ length: 9 }, (_, i) => (i < 8 ? {} : { kind: "create", prompt: "x" })))).toEqual(
      [],
    );
  });

  it("keeps the first three actions in their places", () => {
    const good = { type: "open_game", label: "Open", href: "/", params: { gameId: "g" } };
    const reply = parseReply({ text: "Hi", actions: [good, { type: "bad" }, good, good, good] });
    expect(reply.actions).toEqual([
      { type: "open_game", label: "Open", gameId: "g" },
      null,
      { type: "open_game", label: "Open", gameId: "g" },
    ]);
    expect(
      parseReply({ text: "no", outcome: "refused", actions: [good], blocks: [{ kind: "create", prompt: "x" }] }),
    ).toEqual({
      text: "no",
      blocks: [],
      actions: [],
      outcome: "refused",
    });
  });

  it("reads turns and threads and refuses what is not one", () => {
    expect(parseTurn({ threadId: thread, turnId: turn, reply: { text: "ok" } }).turnId).toBe(turn);
    for (const bad of [
      { threadId: "sth_x", turnId: turn, reply: { text: "" } },
      { threadId: thread, turnId: turn, reply: {} },
      null,
    ]) {
      expect(() => parseTurn(bad)).toThrow(AssistantError);
    }
    const other = "sth_" + "1".repeat(26);
    const parsed = parseThread({
      threadId: thread,
      turns: [
        { threadId: thread, turnId: turn, message: "hello\u0001", reply: { text: "hi" } },
        { threadId: other, turnId: turn, message: "x", reply: { text: "hi" } },
        { threadId: thread, turnId: "bad", message: "x", reply: { text: "hi" } },
      ],
    });
    expect(parsed.turns.map((entry) => entry.userText)).toEqual(["hello"]);
    expect(() => parseThread({ threadId: thread })).toThrow(AssistantError);
    expect(parseStatus({ kind: "status", available: true, unavailableReason: "meh", consentVersion: "v1" })).toEqual({
      available: true,
      unavailableReason: undefined,
      consentVersion: "v1",
      consented: false,
    });
    expect(() => parseStatus({ kind: "thread" })).toThrow(AssistantError);
  });
});

describe("errors and events", () => {
  it.each([
    ["daily_cap", "assistant_unavailable", "daily_cap"],
    ["environment_budget", "assistant_unavailable", "environment_budget"],
    ["assistant_unavailable", "assistant_unavailable", "provider"],
    ["sign_in_required", "not_signed_in", undefined],
    ["consent_required", "consent_required", undefined],
    ["rate_limited", "rate_limited", undefined],
    ["invalid_response", "unavailable", undefined],
    [undefined, "unavailable", undefined],
  ])("assistantErrorFromCode(%s)", (code, expected, reason) => {
    const error = assistantErrorFromCode(code);
    expect([error.name, error.code, error.reason]).toEqual(["AssistantError", expected, reason]);
  });

  it.each([
    [
      { type: "text", text: "a\u0000\nb" },
      { type: "text", text: "a\nb" },
    ],
    [
      { type: "tool", id: "t", name: "get_my_account", status: "running", label: "" },
      { type: "tool", id: "t", name: "get_my_account", status: "running", label: "Checking your account" },
    ],
    [
      { type: "tool", id: "t", name: "mystery", status: "done" },
      { type: "tool", id: "t", name: "mystery", status: "done", label: "Working" },
    ],
    [{ type: "action", index: 3, action: { type: "navigate", label: "Go", href: "/", route: "home" } }, null],
    [
      { type: "action", index: 1, action: { type: "navigate", label: "Go", href: "/", route: "home" } },
      { type: "action", index: 1, action: { type: "navigate", label: "Go", route: "home", params: {} } },
    ],
    [
      { type: "error", code: "x", reason: "bogus" },
      { type: "error", code: "x", reason: undefined },
    ],
    [{ type: "ping" }, null],
  ])("normalizeStreamEvent(%j)", (event, expected) => expect(normalizeStreamEvent(event)).toEqual(expected));

  it("throws only AssistantError on random input", { timeout: 30_000 }, () => {
    let seed = 7;
    const random = () => (seed = (seed * 1103515245 + 12345) % 2 ** 31) / 2 ** 31;
    const values = [null, true, 3, -1, 1.5, "", "x", "sth_", [], {}, thread, turn, "navigate", "done", "games"];
    const keys = [
      "type",
      "kind",
      "text",
      "turn",
      "threadId",
      "turnId",
      "reply",
      "blocks",
      "actions",
      "items",
      "game",
      "action",
      "index",
      "label",
      "href",
      "route",
      "params",
      "draft",
      "outcome",
      "turns",
      "id",
      "title",
      "tags",
      "platforms",
    ];
    const make = (depth: number): unknown => {
      const r = random();
      if (depth > 4 || r < 0.4) return values[Math.floor(random() * values.length)];
      if (r < 0.6) return Array.from({ length: Math.floor(random() * 4) }, () => make(depth + 1));
      const object: Record<string, unknown> = {};
      for (let i = Math.floor(random() * 5); i > 0; i -= 1)
        object[keys[Math.floor(random() * keys.length)]!] = make(depth + 1);
      return object;
    };
    const readers = [
      normalizeStreamEvent,
      parseTurn,
      parseThread,
      parseStatus,
      parseReply,
      parseBlocks,
      validateAction,
    ];
    for (let i = 0; i < 3000; i += 1) {
      const value = make(0);
      for (const read of readers) {
        try {
          read(value);
        } catch (failure) {
          expect(failure).toBeInstanceOf(AssistantError);
        }
      }
    }
  });
});

describe("pages and actions", () => {
  it.each([
    [
      { page: "discover", game: "game_abc" },
      { path: "/games/game_abc", gameId: "game_abc" },
    ],
    [{ page: "home", game: "mod:quill" }, { path: "/games/mod:quill" }],
    [
      { page: "shop", game: "game_a" },
      { path: "/games/game_a/shop", gameId: "game_a" },
    ],
    [
      { page: "ideas", game: "idea_9" },
      { path: "/ideas/idea_9", ideaId: "idea_9" },
    ],
    [{ page: "ideas", game: "a b" }, { path: "/ideas" }],
    [{ page: "account" }, { path: "/you" }],
    [{ page: "toString" }, { path: "/" }],
  ])("pageLink(%j)", (input, expected) => expect(pageLink(input)).toEqual(expected));

  const a = (type: string, extra: object = {}) => ({ type, label: "x", ...extra }) as AssistantAction;
  it.each([
    [a("open_game", { gameId: "g" }), { kind: "page", page: "discover", game: "g" }],
    [a("open_item", { gameId: "g", itemId: "i" }), { kind: "page", page: "shop", game: "g", filter: "i" }],
    [a("navigate", { route: "games", params: { tag: "rpg" } }), { kind: "page", page: "discover", tag: "rpg" }],
    [a("navigate", { route: "search", params: { q: "cats" } }), { kind: "page", page: "discover", query: "cats" }],
    [a("navigate", { route: "idea", params: { ideaId: "idea_1" } }), { kind: "page", page: "ideas", game: "idea_1" }],
    [a("navigate", { route: "build", params: {} }), { kind: "website", destination: "build" }],
    [a("navigate", { route: "store", params: {} }), { kind: "page", page: "shop" }],
    [a("navigate", { route: "search", params: { q: "x" } }), { kind: "page", page: "discover", query: "x" }],
    [a("set_experience", { setting: "sounds", value: "on" }), { kind: "none" }],
    [a("set_experience", { setting: "theme", value: "system" }), { kind: "theme", theme: "system" }],
  ])("actionIntent %#", (action, expected) => expect(actionIntent(action)).toEqual(expected));

  const go = a("navigate", { route: "home", params: {} });
  const theme = a("set_experience", { setting: "theme", value: "dark" });
  it.each([
    ["two navigations: only the first", [go, go], [], false, [0]],
    ["others always", [theme, go, theme, go], [], false, [0, 1, 2]],
    ["empty places and ran indexes skipped", [null, go, theme], [1], false, [2]],
    ["a navigation run before blocks the next", [go, go], [0], false, []],
    ["navigated already", [go, theme], [], true, [1]],
  ])("pickAutoRunActions: %s", (_, actions, ran, already, expected) =>
    expect(pickAutoRunActions(actions as AssistantAction[], ran as number[], already as boolean)).toEqual(expected),
  );
});
