// What the assistant service sends is untrusted: its texts are cleaned, its
// identifiers, blocks, actions and turns checked, and a checked action mapped
// to what the application does with it.

import { connectionRequired } from "../../errors/away";
import type { Game } from "../store/catalog";

export const MAX_ACTIONS = 3;
const maxBlocks = 8;
const maxPicks = 6;
export const MAX_MESSAGE = 500;
export const MAX_REPLY_TEXT = 1200;
export const MAX_STREAM_TEXT = 4000;
export const MAX_THREAD_TURNS = 200;
export const MAX_TOOL_STEPS = 8;

const gameIdForm = /^[A-Za-z0-9][A-Za-z0-9._:-]{0,127}$/;
const visibleIdForm = /^[!-~]{1,128}$/;
const tagForm = /^[a-z0-9]+(?:-[a-z0-9]+)*$/;
const handleForm = /^[a-z][a-z0-9_]{2,23}$/;
const threadIdForm = /^sth_[0-9A-HJKMNP-TV-Z]{26}$/;
const turnIdForm = /^sat_[0-9A-HJKMNP-TV-Z]{26}$/;
const storeGameIdForm = /^game_[A-Za-z0-9_-]{1,60}$/;
const storeIdeaIdForm = /^idea_[A-Za-z0-9_-]{1,60}$/;
const pageGameForm = /^[A-Za-z0-9_.:~-]{1,120}$/;

export const isGameId = (value: unknown): value is string => typeof value === "string" && gameIdForm.test(value);
export const isPlayerId = (value: unknown): value is string => typeof value === "string" && visibleIdForm.test(value);
export const isThreadId = (value: unknown): value is string => typeof value === "string" && threadIdForm.test(value);
export const isTurnId = (value: unknown): value is string => typeof value === "string" && turnIdForm.test(value);

export const ASSISTANT_ROUTES = [
  "home",
  "store",
  "games",
  "search",
  "library",
  "account",
  "purchases",
  "inventory",
  "settings",
  "friends",
  "party",
  "sparks",
  "build",
  "ideas",
  "idea",
] as const;
export type AssistantRoute = (typeof ASSISTANT_ROUTES)[number];

const experienceSettings: Record<string, readonly string[]> = {
  theme: ["light", "dark", "system"],
  sounds: ["on", "off"],
};

export const TOOL_LABELS: Record<string, string> = {
  search_games: "Searching games",
  show_games: "Picking games",
  get_game: "Reading the game page",
  search_items: "Searching the shop",
  show_items: "Picking items",
  get_my_account: "Checking your account",
  list_friends: "Looking at your friends",
  search_ideas: "Checking the Idea Board",
};

export const PAGE_PATHS: Record<string, string> = {
  home: "/",
  discover: "/games",
  library: "/library",
  shop: "/store",
  ideas: "/ideas",
  mods: "/mods",
  upcoming: "/upcoming",
  sparks: "/sparks",
  settings: "/settings",
  account: "/you",
  purchases: "/you/purchases",
  passport: "/you",
  friends: "/friends",
  party: "/party",
  messages: "/messages",
  inbox: "/inbox",
  queue: "/discover",
  roadmap: "/roadmap",
};

const ROUTE_PAGES: Record<string, string> = {
  home: "home",
  store: "shop",
  library: "library",
  account: "account",
  purchases: "purchases",
  settings: "settings",
  friends: "friends",
  party: "party",
  sparks: "sparks",
  ideas: "ideas",
};

export type AssistantReason = "provider" | "daily_cap" | "environment_budget";
const knownReasons: readonly string[] = ["provider", "daily_cap", "environment_budget"];
const knownReason = (value: unknown): AssistantReason | undefined =>
  typeof value === "string" && knownReasons.includes(value) ? (value as AssistantReason) : undefined;

export class AssistantError extends Error {
  readonly code: string;
  readonly reason: AssistantReason | undefined;

  constructor(code: string, reason?: AssistantReason) {
    super(code);
    this.name = "AssistantError";
    this.code = code;
    this.reason = reason;
  }
}

/** A turn's stream that ended without its final event. */
export class StreamEndedEarly extends Error {
  constructor() {
    super("stream ended early");
    this.name = "StreamEndedEarly";
  }
}

// ---- Texts ----

function codePoints(text: string, max: number): string {
  let count = 0;
  let end = 0;
  for (const char of text) {
    if (count === max) break;
    count += 1;
    end += char.length;
  }
  return text.slice(0, end);
}

/** Length in code points, not UTF-16 units. */
export function textLength(text: string): number {
  let count = 0;
  for (const _ of text) count += 1;
  return count;
}

// eslint-disable-next-line no-control-regex
const controls = /[\u0000-\u001f\u007f]/g;
// eslint-disable-next-line no-control-regex
const controlsButBreaks = /[\u0000-\u0009\u000b\u000c\u000e-\u001f\u007f]/g;

export function cleanText(value: unknown, max: number, keepLineBreaks = false): string {
  if (typeof value !== "string") return "";
  const cleaned = keepLineBreaks ? value.replace(controlsButBreaks, "") : value.replace(controls, " ");
  return codePoints(cleaned.trim(), max).trim();
}

export function cleanReplyText(value: unknown, max = MAX_REPLY_TEXT): string {
  return cleanText(value, max, true)
    .replace(/(^|\s)(?:https?:\/\/|www\.)\S*/gi, "$1")
    .replace(/[ \t]{2,}/g, " ")
    .replace(/(?:\r\n|\r|\n){3,}/g, "\n\n")
    .trim();
}

export function isSendableMessage(text: unknown): text is string {
  return typeof text === "string" && text.trim() !== "" && textLength(text) <= MAX_MESSAGE && !text.includes("\0");
}

// ---- Records ----

type Json = Record<string, unknown>;

function isRecord(value: unknown): value is Json {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** An object whose keys are all among `allowed`. */
function onlyKeys(value: unknown, allowed: readonly string[]): value is Json {
  return isRecord(value) && Object.keys(value).every((key) => allowed.includes(key));
}

export interface IdeaDraft {
  title: string;
  pitch: string;
  tags: string[];
}

export interface InviteFriend {
  playerId: string;
  displayName: string;
  handle: string | null;
}

export type AssistantAction =
  | { type: "navigate"; label: string; route: AssistantRoute; params: Record<string, string> }
  | { type: "open_game"; label: string; gameId: string }
  | { type: "open_item"; label: string; gameId: string; itemId: string }
  | { type: "open_post_idea"; label: string; draft: IdeaDraft }
  | { type: "open_invite"; label: string; gameId: string | null; friends: InviteFriend[] }
  | { type: "set_experience"; label: string; setting: string; value: string };

function navigateParams(route: AssistantRoute, params: unknown): Record<string, string> | null {
  if (params === undefined) params = {};
  if (!isRecord(params)) return null;
  switch (route) {
    case "idea":
      return onlyKeys(params, ["ideaId"]) && isPlayerId(params.ideaId) ? { ideaId: params.ideaId } : null;
    case "search": {
      if (!onlyKeys(params, ["q"]) || typeof params.q !== "string") return null;
      const q = cleanText(params.q, 120);
      return q === "" ? null : { q };
    }
    case "games":
      if (!onlyKeys(params, ["tag"])) return null;
      if (params.tag === undefined) return {};
      return typeof params.tag === "string" && params.tag.length <= 40 && tagForm.test(params.tag)
        ? { tag: params.tag }
        : null;
    default:
      return Object.keys(params).length === 0 ? {} : null;
  }
}

function ideaDraft(value: unknown): IdeaDraft | null {
  if (!onlyKeys(value, ["title", "pitch", "tags"])) return null;
  if (typeof value.title !== "string" || typeof value.pitch !== "string" || !Array.isArray(value.tags)) return null;
  const title = cleanText(value.title, 100);
  if (textLength(title) < 4) return null;
  const tags: string[] = [];
  for (const tag of value.tags) {
    if (tags.length === 5) break;
    if (typeof tag === "string" && tag.length <= 32 && tagForm.test(tag) && !tags.includes(tag)) tags.push(tag);
  }
  return { title, pitch: cleanText(value.pitch, 600, true), tags };
}

function invite(value: unknown): { gameId: string | null; friends: InviteFriend[] } | null {
  if (!onlyKeys(value, ["gameId", "friends"])) return null;
  if (value.gameId !== undefined && !isGameId(value.gameId)) return null;
  const list = value.friends;
  if (!Array.isArray(list) || list.length < 1 || list.length > 4) return null;
  const friends: InviteFriend[] = [];
  for (const entry of list) {
    if (!onlyKeys(entry, ["playerId", "displayName", "handle"]) || !isPlayerId(entry.playerId)) return null;
    if (typeof entry.displayName !== "string") return null;
    const displayName = cleanText(entry.displayName, 64);
    if (displayName === "") return null;
    if (friends.some((friend) => friend.playerId === entry.playerId)) continue;
    const handle = typeof entry.handle === "string" && handleForm.test(entry.handle) ? entry.handle : null;
    friends.push({ playerId: entry.playerId, displayName, handle });
  }
  return { gameId: (value.gameId as string | undefined) ?? null, friends };
}

export function validateAction(value: unknown): AssistantAction | null {
  if (!isRecord(value) || typeof value.type !== "string" || typeof value.href !== "string") return null;
  if (!/^\/(?!\/)/.test(value.href)) return null;
  if (typeof value.label !== "string") return null;
  const label = cleanText(value.label, 80);
  if (label === "") return null;
  const base = ["type", "label", "href"];
  switch (value.type) {
    case "navigate": {
      if (!onlyKeys(value, [...base, "route", "params"])) return null;
      const route = value.route;
      if (typeof route !== "string" || !(ASSISTANT_ROUTES as readonly string[]).includes(route)) return null;
      const params = navigateParams(route as AssistantRoute, value.params);
      return params && { type: "navigate", label, route: route as AssistantRoute, params };
    }
    case "open_game": {
      if (!onlyKeys(value, [...base, "params"])) return null;
      const params = value.params;
      if (!onlyKeys(params, ["gameId"]) || !isGameId(params.gameId)) return null;
      return { type: "open_game", label, gameId: params.gameId };
    }
    case "open_item": {
      if (!onlyKeys(value, [...base, "params"])) return null;
      const params = value.params;
      if (!onlyKeys(params, ["gameId", "itemId"]) || !isGameId(params.gameId) || !isGameId(params.itemId)) return null;
      return { type: "open_item", label, gameId: params.gameId, itemId: params.itemId };
    }
    case "open_post_idea": {
      if (!onlyKeys(value, [...base, "draft"])) return null;
      const draft = ideaDraft(value.draft);
      return draft && { type: "open_post_idea", label, draft };
    }
    case "open_invite": {
      if (!onlyKeys(value, [...base, "invite"])) return null;
      const found = invite(value.invite);
      return found && { type: "open_invite", label, ...found };
    }
    case "set_experience": {
      if (!onlyKeys(value, [...base, "params"])) return null;
      const params = value.params;
      if (!onlyKeys(params, ["setting", "value"])) return null;
      const { setting, value: chosen } = params;
      if (typeof setting !== "string" || typeof chosen !== "string") return null;
      if (!Object.hasOwn(experienceSettings, setting) || !experienceSettings[setting]!.includes(chosen)) return null;
      return { type: "set_experience", label, setting, value: chosen };
    }
    default:
      return null;
  }
}

export interface StoreItemPick {
  itemId: string;
  gameId: string;
  name: string;
  sparks: number;
  [key: string]: unknown;
}

export type AssistantBlock =
  | { kind: "games"; items: Array<{ game: Game; why: string }> }
  | { kind: "items"; items: Array<{ item: StoreItemPick; why: string }> }
  | { kind: "create"; prompt: string };

function isPickedGame(game: unknown): game is Game {
  return (
    isRecord(game) &&
    typeof game.id === "string" &&
    typeof game.title === "string" &&
    Array.isArray(game.tags) &&
    Array.isArray(game.platforms)
  );
}

function isPickedItem(item: unknown): item is StoreItemPick {
  return (
    isRecord(item) &&
    typeof item.itemId === "string" &&
    typeof item.gameId === "string" &&
    typeof item.name === "string" &&
    Number.isSafeInteger(item.sparks)
  );
}

function picks(value: unknown): Json[] {
  return Array.isArray(value) ? value.filter(isRecord) : [];
}

export function parseBlocks(value: unknown): AssistantBlock[] {
  if (!Array.isArray(value)) return [];
  const blocks: AssistantBlock[] = [];
  for (const entry of value.slice(0, maxBlocks)) {
    if (!isRecord(entry)) continue;
    let block: AssistantBlock | null = null;
    if (entry.kind === "games") {
      const items = picks(entry.items)
        .filter((pick) => isPickedGame(pick.game))
        .slice(0, maxPicks)
        .map((pick) => ({ game: pick.game as Game, why: cleanReplyText(pick.why, 120) }));
      if (items.length > 0) block = { kind: "games", items };
    } else if (entry.kind === "items") {
      const items = picks(entry.items)
        .filter((pick) => isPickedItem(pick.item))
        .slice(0, maxPicks)
        .map((pick) => ({ item: pick.item as StoreItemPick, why: cleanReplyText(pick.why, 120) }));
      if (items.length > 0) block = { kind: "items", items };
    } else if (entry.kind === "create") {
      const prompt = cleanText(entry.prompt, 8000, true);
      if (prompt !== "") block = { kind: "create", prompt };
    }
    if (block && !blocks.some((kept) => kept.kind === block.kind)) blocks.push(block);
  }
  return blocks;
}

export interface AssistantReply {
  text: string;
  blocks: AssistantBlock[];
  /** Index-aligned: an invalid entry leaves an empty place. */
  actions: Array<AssistantAction | null>;
  outcome: "answered" | "refused";
}

export function parseReply(value: unknown): AssistantReply {
  const reply = isRecord(value) ? value : {};
  const text = cleanReplyText(reply.text);
  if (reply.outcome === "refused") return { text, blocks: [], actions: [], outcome: "refused" };
  const actions = Array.isArray(reply.actions) ? reply.actions.slice(0, MAX_ACTIONS).map(validateAction) : [];
  return { text, blocks: parseBlocks(reply.blocks), actions, outcome: "answered" };
}

export interface ParsedTurn {
  threadId: string;
  turnId: string;
  reply: AssistantReply;
}

export function parseTurn(value: unknown): ParsedTurn {
  if (!isRecord(value) || !isThreadId(value.threadId) || !isTurnId(value.turnId)) {
    throw new AssistantError("unavailable");
  }
  if (!isRecord(value.reply) || typeof value.reply.text !== "string") throw new AssistantError("unavailable");
  return { threadId: value.threadId, turnId: value.turnId, reply: parseReply(value.reply) };
}

export interface ThreadTurn {
  turnId: string;
  userText: string;
  reply: AssistantReply;
  createdAt: unknown;
}

export interface ParsedThread {
  threadId: string;
  turns: ThreadTurn[];
}

export function parseThread(value: unknown): ParsedThread {
  if (!isRecord(value) || !isThreadId(value.threadId) || !Array.isArray(value.turns)) {
    throw new AssistantError("unavailable");
  }
  const turns: ThreadTurn[] = [];
  for (const entry of value.turns.slice(0, MAX_THREAD_TURNS)) {
    let turn: ParsedTurn;
    try {
      turn = parseTurn(entry);
    } catch {
      continue;
    }
    if (turn.threadId !== value.threadId) continue;
    turns.push({
      turnId: turn.turnId,
      userText: cleanText((entry as Json).message, MAX_MESSAGE, true),
      reply: turn.reply,
      createdAt: (entry as Json).createdAt,
    });
  }
  return { threadId: value.threadId, turns };
}

export interface AssistantStatus {
  available: boolean;
  unavailableReason: AssistantReason | undefined;
  consentVersion: string | undefined;
  consented: boolean;
}

export function parseStatus(value: unknown): AssistantStatus {
  if (!isRecord(value) || value.kind !== "status") throw new AssistantError("unavailable");
  return {
    available: value.available === true,
    unavailableReason: knownReason(value.unavailableReason),
    consentVersion:
      typeof value.consentVersion === "string" && value.consentVersion !== "" ? value.consentVersion : undefined,
    consented: value.consented === true,
  };
}

const keptCodes = [
  "consent_required",
  "age_restricted",
  "social_restricted",
  "not_found",
  "rate_limited",
  "invalid_request",
  connectionRequired,
];

export function assistantErrorFromCode(code: unknown): AssistantError {
  if (code === "daily_cap" || code === "environment_budget") return new AssistantError("assistant_unavailable", code);
  if (code === "assistant_unavailable") return new AssistantError("assistant_unavailable", "provider");
  if (code === "sign_in_required") return new AssistantError("not_signed_in");
  if (typeof code === "string" && keptCodes.includes(code)) return new AssistantError(code);
  return new AssistantError("unavailable");
}

export interface ToolStep {
  id: string;
  name: string;
  status: string;
  label: string;
}

export type StreamEvent =
  | { type: "start"; turnId?: unknown; threadId?: unknown; [key: string]: unknown }
  | { type: "text"; text: string }
  | ({ type: "tool" } & ToolStep)
  | { type: "blocks"; blocks: AssistantBlock[] }
  | { type: "action"; index: number; action: AssistantAction }
  | { type: "done"; turn: ParsedTurn }
  | { type: "error"; code: string; reason: AssistantReason | undefined };

export function normalizeStreamEvent(event: unknown): StreamEvent | null {
  if (!isRecord(event)) return null;
  switch (event.type) {
    case "start":
      return event as StreamEvent;
    case "text":
      if (typeof event.text !== "string") return null;
      return { type: "text", text: event.text.replace(controlsButBreaks, "") };
    case "tool": {
      if (typeof event.id !== "string" || typeof event.name !== "string" || typeof event.status !== "string") {
        return null;
      }
      const label = cleanReplyText(event.label, 60) || (TOOL_LABELS[event.name] ?? "Working");
      return { type: "tool", id: event.id, name: event.name, status: event.status, label };
    }
    case "blocks":
      return { type: "blocks", blocks: parseBlocks(event.blocks) };
    case "action": {
      const index = event.index;
      if (index !== 0 && index !== 1 && index !== 2) return null;
      const action = validateAction(event.action);
      return action && { type: "action", index, action };
    }
    case "done":
      return { type: "done", turn: parseTurn(event.turn) };
    case "error":
      return {
        type: "error",
        code: typeof event.code === "string" ? event.code : "",
        reason: knownReason(event.reason),
      };
    default:
      return null;
  }
}

export interface PageContext {
  path: string;
  gameId?: string;
  ideaId?: string;
}

export function pageLink({ page, game }: { page: string; game?: string | null }): PageContext {
  if (typeof game === "string" && pageGameForm.test(game)) {
    if (page === "discover" || page === "home") {
      return storeGameIdForm.test(game) ? { path: `/games/${game}`, gameId: game } : { path: `/games/${game}` };
    }
    if (page === "shop") {
      const path = `/games/${game}/shop`;
      return storeGameIdForm.test(game) ? { path, gameId: game } : { path };
    }
    if (page === "ideas") {
      return storeIdeaIdForm.test(game) ? { path: `/ideas/${game}`, ideaId: game } : { path: `/ideas/${game}` };
    }
  }
  return { path: Object.hasOwn(PAGE_PATHS, page) ? PAGE_PATHS[page]! : "/" };
}

// ---- Actions ----

export type ActionIntent =
  | { kind: "page"; page: string; game?: string; tag?: string; query?: string; filter?: string }
  | { kind: "website"; destination: string }
  | { kind: "post_idea"; draft: IdeaDraft }
  | { kind: "invite"; gameId: string | null; friends: InviteFriend[] }
  | { kind: "theme"; theme: string }
  | { kind: "none" };

export function actionIntent(action: AssistantAction): ActionIntent {
  switch (action.type) {
    case "open_game":
      return { kind: "page", page: "discover", game: action.gameId };
    case "open_item":
      return { kind: "page", page: "shop", game: action.gameId, filter: action.itemId };
    case "open_post_idea":
      return { kind: "post_idea", draft: action.draft };
    case "open_invite":
      return { kind: "invite", gameId: action.gameId, friends: action.friends };
    case "set_experience":
      return action.setting === "theme" ? { kind: "theme", theme: action.value } : { kind: "none" };
    case "navigate":
      switch (action.route) {
        case "games":
          return action.params.tag
            ? { kind: "page", page: "discover", tag: action.params.tag }
            : { kind: "page", page: "discover" };
        case "search":
          return { kind: "page", page: "discover", query: action.params.q ?? "" };
        case "idea":
          return { kind: "page", page: "ideas", game: action.params.ideaId ?? "" };
        case "inventory":
        case "build":
          return { kind: "website", destination: action.route };
        default:
          return { kind: "page", page: ROUTE_PAGES[action.route] ?? "home" };
      }
  }
}

const navigationKinds = ["navigate", "open_game", "open_item"];
export const isNavigation = (action: AssistantAction): boolean => navigationKinds.includes(action.type);

/** Indexes to run by themselves: everything not yet run, but at most one navigation per answer. */
export function pickAutoRunActions(
  actions: ReadonlyArray<AssistantAction | null | undefined>,
  ran: ReadonlySet<number> | readonly number[],
  navigatedAlready = false,
): number[] {
  const done = new Set(ran);
  let navigated =
    navigatedAlready || actions.some((action, index) => !!action && done.has(index) && isNavigation(action));
  const picked: number[] = [];
  actions.forEach((action, index) => {
    if (!action || done.has(index)) return;
    if (isNavigation(action)) {
      if (navigated) return;
      navigated = true;
    }
    picked.push(index);
  });
  return picked;
}
