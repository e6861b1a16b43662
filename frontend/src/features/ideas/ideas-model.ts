// The rules of ideas: the board's lists, the texts of an idea's state, the
// limits of titles, descriptions and images, the draft, and claim countdowns.

import { codePoints } from "../game-page/comments";
import { failureCode } from "../game-page/types";
import { failureSentence } from "../../errors/away";
import { usDigits } from "../../format/numbers";
import { dateFormat } from "../../format/intl";

export interface Idea {
  id: string;
  title: string;
  body: string;
  tags: string[];
  images: string[];
  status: string;
  madeCount: number;
  activeClaimCount: number;
  likeCount: number;
  commentCount: number;
  author?: string | null;
  createdAt: string;
}

export interface IdeaComment {
  id: string;
  author: string | null;
  authorId: string | null;
  createdAt: string;
  body: string;
}

export interface Claim {
  id: string;
  state: string;
  claimant?: string | null;
  claimedAt: string;
  deadlineAt: string;
}

export interface IdeaViewer {
  canEdit: boolean;
  canDelete: boolean;
  canClaim: boolean;
  revision: number;
  ownClaimId: string | null;
}

export interface OwnIdeaState {
  playerId: string;
  ideaId: string;
  liked: boolean;
  likes: number;
  viewer?: IdeaViewer;
}

export const claimDays = 7;
export const claimLimit = 3;
export const ideaCommentLimit = 2000;
export const titleLimit = 120;
export const bodyLimit = 4000;
export const imageLimit = 4;
export const imageBytesLimit = 5242880;
export const imageTypes = ["image/png", "image/jpeg", "image/webp"];
export const ideaCategories = [
  "Action",
  "Adventure",
  "Co-op",
  "Cozy",
  "Puzzle",
  "Racing",
  "Strategy",
  "Horror",
  "Rhythm",
  "Simulation",
];
export const categoryLimit = 5;

export interface BoardList {
  id: string;
  label: string;
  sort: "top" | "new";
  status: string | null;
  emptyTitle: string;
  emptyText: string;
}

const firstIdeas = "Be the first. Describe a game you wish existed, and creators can claim it and make it.";

export const boardLists: BoardList[] = [
  { id: "top", label: "Top", sort: "top", status: null, emptyTitle: "No ideas yet", emptyText: firstIdeas },
  { id: "new", label: "New", sort: "new", status: null, emptyTitle: "No ideas yet", emptyText: firstIdeas },
  {
    id: "being_made",
    label: "Being made",
    sort: "top",
    status: "being_made",
    emptyTitle: "Nothing is being made right now",
    emptyText: "When a creator claims an idea, it shows here with a 7-day countdown.",
  },
  {
    id: "made",
    label: "Made",
    sort: "new",
    status: "made",
    emptyTitle: "No ideas have shipped yet",
    emptyText: "Games made from player ideas will show here with a link to play them.",
  },
];

export function boardList(id: string | null | undefined): BoardList {
  return boardLists.find((list) => list.id === id) ?? boardLists[0]!;
}

/** The query of a board list's page. */
export function listQuery(list: BoardList, cursor: string | null): Record<string, unknown> {
  return { kind: "list", sort: list.sort, status: list.status, cursor };
}

export function ideaStatusText(idea: Pick<Idea, "status" | "madeCount" | "activeClaimCount">): string {
  if (idea.status === "made") return idea.madeCount > 1 ? `Made ${idea.madeCount} times` : "Made";
  if (idea.status === "being_made") {
    return idea.activeClaimCount > 1 ? `Being made by ${idea.activeClaimCount} creators` : "Being made";
  }
  return "Open";
}

export function likesText(count: number): string {
  return `${usDigits.format(count)} ${count === 1 ? "like" : "likes"}`;
}

export function commentsHeading(count: number): string {
  return count === 1 ? "1 comment" : `${usDigits.format(count)} comments`;
}

const usDate = dateFormat("en-US", { month: "short", day: "numeric", year: "numeric" });

export function ideaDateText(text: string): string {
  const time = Date.parse(text);
  return Number.isNaN(time) ? "" : usDate.format(new Date(time));
}

const ideaSentences: Record<string, string> = {
  sign_in_required: "Sign in with your Vantor account to continue.",
  age_restricted: "Posting and making ideas are for players 13 and older.",
  social_restricted: "This account can’t post or make ideas right now. You can still read and like them.",
  handle_required: "Choose your @handle in Settings before you post or claim an idea.",
  forbidden: "Only the person who posted or claimed this can do that.",
  rate_limited: "You’re going quickly. Try again in a bit.",
  text_not_allowed: "Some of that text isn’t allowed. Edit it and try again.",
  conflict: "This idea changed. Reload and try again.",
  not_found: "This idea is no longer available.",
  daily_limit: "You’ve posted 5 ideas today. Come back tomorrow for more.",
  idea_duplicate: "You already posted an idea with this title today.",
  image_not_ready: "One of the images didn’t finish uploading. Remove it and try again.",
  images_unavailable: "Images can’t be added right now. You can post without them.",
  idea_claimed: "Someone has claimed this idea, so it can’t be edited anymore.",
  already_claimed: "You’re already making this idea.",
  claim_limit: `You can make up to ${claimLimit} ideas at once. Release one to claim this.`,
  reclaim_limit: "You’ve already claimed this idea twice.",
  claim_not_active: "This claim isn’t active anymore. Claim the idea again to link a game.",
  game_already_linked: "That game is already linked to this idea.",
  game_not_eligible:
    "That game can’t be linked. It must be yours, playable, and released or updated after you claimed this idea, or after it was posted if you link without a claim.",
};

export function ideaProblemText(code: string | null, fallback: string): string {
  return ideaSentences[code ?? ""] ?? fallback;
}

/** `purpose` is what the player was doing, for the sentence while Vantor is away. */
export function ideaFailureText(failure: unknown, fallback: string, purpose = "continue"): string {
  return failureSentence(failure, purpose, () => ideaProblemText(failureCode(failure), fallback));
}

export function titleValid(title: string): boolean {
  const trimmed = title.trim();
  const length = codePoints(trimmed);
  return length >= 1 && length <= titleLimit && !trimmed.includes("\u0000");
}

export function bodyValid(body: string): boolean {
  return codePoints(body) <= bodyLimit;
}

/** The changes of an edit: a field is left out when its trimmed text is the stored one. */
export function editChanges(
  idea: Pick<Idea, "title" | "body">,
  title: string,
  body: string,
): { title: string | null; body: string | null } {
  return {
    title: title.trim() === idea.title.trim() ? null : title,
    body: body.trim() === idea.body.trim() ? null : body,
  };
}

// ---- images ----

export interface ImageChoice {
  taken: File[];
  refused: boolean;
}

export function imageAccepted(file: Pick<File, "type" | "size">): boolean {
  return imageTypes.includes(file.type) && file.size <= imageBytesLimit;
}

/** Of the chosen files, those of an accepted type and size, in order, up to the room left. */
export function chooseImages<T extends Pick<File, "type" | "size">>(
  files: T[],
  added: number,
): { taken: T[]; refused: boolean } {
  const room = Math.max(0, imageLimit - added);
  const taken = files.filter(imageAccepted).slice(0, room);
  return { taken, refused: taken.length < files.length };
}

export const imageLimitMessage = `Up to ${imageLimit} images: PNG, JPEG or WebP, 5 MB each.`;

/** The base64 text of a data URL: everything after its first comma. */
export function dataUrlPayload(url: string): string {
  const comma = url.indexOf(",");
  return comma < 0 ? "" : url.slice(comma + 1);
}

// ---- the draft ----

export const ideaDraftKey = "vantor-desktop-idea-draft";

export interface PostDraft {
  title: string;
  body: string;
  tags: string[];
}

export const emptyDraft: PostDraft = { title: "", body: "", tags: [] };

export function parseDraft(value: unknown): PostDraft {
  const record = value as Partial<Record<keyof PostDraft, unknown>> | null;
  if (typeof record !== "object" || record === null || Array.isArray(record)) return emptyDraft;
  if (typeof record.title !== "string" || typeof record.body !== "string") return emptyDraft;
  const tags = Array.isArray(record.tags) ? record.tags.filter((tag): tag is string => typeof tag === "string") : [];
  return {
    title: record.title.slice(0, titleLimit),
    body: record.body.slice(0, bodyLimit),
    tags: tags.slice(0, categoryLimit),
  };
}

export function readDraft(): PostDraft {
  try {
    const text = window.sessionStorage.getItem(ideaDraftKey);
    return text === null ? emptyDraft : parseDraft(JSON.parse(text));
  } catch {
    return emptyDraft;
  }
}

export function writeDraft(draft: PostDraft): void {
  try {
    if (draft.title === "" && draft.body === "") window.sessionStorage.removeItem(ideaDraftKey);
    else window.sessionStorage.setItem(ideaDraftKey, JSON.stringify(draft));
  } catch {
    // The draft is a convenience: a full or closed storage loses it.
  }
}

export function removeDraft(): void {
  try {
    window.sessionStorage.removeItem(ideaDraftKey);
  } catch {
    // As above.
  }
}

export function prefillIdeaDraft(draft: { title: string; pitch: string; tags: string[] }): void {
  writeDraft({
    title: draft.title.slice(0, titleLimit),
    body: draft.pitch.slice(0, bodyLimit),
    tags: draft.tags.slice(0, categoryLimit),
  });
}

// ---- the post key ----

/**
 * The idempotency key of a post. It is dropped after a failure that shows
 * the idea was not stored; after "unavailable" or "invalid_response" the
 * idea may exist, so a new key could post it twice.
 */
export class PostKey {
  #key: string | null = null;

  constructor(private readonly newKey: () => string = () => crypto.randomUUID()) {}

  take(): string {
    this.#key ??= this.newKey();
    return this.#key;
  }

  failed(code: string | null): void {
    if (code !== "unavailable" && code !== "invalid_response") this.#key = null;
  }

  posted(): void {
    this.#key = null;
  }
}

/** The key of an edit: renewed only when the changes differ from the last attempt. */
export class EditKey {
  #changes: string | null = null;
  #key = "";

  constructor(private readonly newKey: () => string = () => crypto.randomUUID()) {}

  keyFor(title: string | null, body: string | null, revision: number): string {
    const changes = JSON.stringify([title, body, revision]);
    if (changes !== this.#changes) {
      this.#changes = changes;
      this.#key = this.newKey();
    }
    return this.#key;
  }
}

// ---- claims ----

export function claimActive(claim: Pick<Claim, "state" | "deadlineAt">, now: number): boolean {
  return claim.state === "active" && Date.parse(claim.deadlineAt) > now;
}

const amount = (n: number, unit: string) => `${n} ${unit}${n === 1 ? "" : "s"}`;

export function claimCountdown(
  claim: Pick<Claim, "state" | "claimedAt" | "deadlineAt">,
  now: number,
): { lapsed: boolean; label: string; fraction: number } {
  const deadline = Date.parse(claim.deadlineAt);
  const remaining = deadline - now;
  const total = Math.max(1, deadline - Date.parse(claim.claimedAt));
  if (claim.state === "expired" || !Number.isFinite(remaining) || !(remaining > 0)) {
    return { lapsed: true, label: "Lapsed", fraction: 0 };
  }
  const minute = 60_000;
  const hour = 60 * minute;
  const day = 24 * hour;
  let label: string;
  if (remaining >= day) {
    const days = Math.floor(remaining / day);
    const hours = Math.floor((remaining - days * day) / hour);
    label = `${amount(days, "day")}${hours !== 0 ? ` ${amount(hours, "hour")}` : ""} left`;
  } else if (remaining >= hour) {
    label = `${amount(Math.floor(remaining / hour), "hour")} left`;
  } else {
    label = `${amount(Math.max(1, Math.ceil(remaining / minute)), "minute")} left`;
  }
  const fraction = Number.isFinite(total) ? Math.min(1, Math.max(0, remaining / total)) : 0;
  return { lapsed: false, label, fraction };
}

/** The rows of the claims panel: the active claims, then at most three of the others. */
export function claimRows<T extends Pick<Claim, "state" | "deadlineAt">>(claims: T[], now: number): T[] {
  const active = claims.filter((claim) => claimActive(claim, now));
  const others = claims.filter((claim) => !claimActive(claim, now)).slice(0, 3);
  return [...active, ...others];
}

// ---- your ideas ----

export interface YourIdeasList {
  id: "making" | "past" | "likes";
  label: string;
  source: "claims" | "likes";
  emptyText: string;
}

export const yourIdeasLists: YourIdeasList[] = [
  { id: "making", label: "Making", source: "claims", emptyText: "Ideas you claim show here with their countdowns." },
  {
    id: "past",
    label: "Past",
    source: "claims",
    emptyText: "Claims you released, finished or let run out show here.",
  },
  {
    id: "likes",
    label: "Liked",
    source: "likes",
    emptyText: "Ideas you like show here. You’ll hear when someone starts making one.",
  },
];

/** The ideas of one of your lists from a page of items, each once, in order. */
export function yourIdeas(list: YourIdeasList, items: unknown[], now: number, shown: Idea[] = []): Idea[] {
  const seen = new Set(shown.map((idea) => idea.id));
  const ideas: Idea[] = [];
  for (const item of items) {
    let idea: Idea | undefined;
    if (list.source === "likes") {
      idea = item as Idea;
    } else {
      const pair = item as { claim?: Claim; idea?: Idea };
      if (!pair.claim || !pair.idea) continue;
      if (claimActive(pair.claim, now) !== (list.id === "making")) continue;
      idea = pair.idea;
    }
    if (!idea || seen.has(idea.id)) continue;
    seen.add(idea.id);
    ideas.push(idea);
  }
  return ideas;
}
