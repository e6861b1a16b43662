// The rules of the comment thread and the updates list: page merging, the
// comment limit in code points, posting keys, sentences and the excerpt of
// release notes.

import { failureSentence } from "../../errors/away";
import { failureCode } from "./types";

export const commentLimit = 500;
export const replyDepthLimit = 6;

export function codePoints(text: string): number {
  let count = 0;
  for (const _ of text) count += 1;
  return count;
}

export function commentValid(text: string): boolean {
  return text.trim() !== "" && codePoints(text) <= commentLimit;
}

/** Appends a further page, leaving out items already shown; the rest of the page replaces the old. */
export function mergePage<T extends { id: string }, P extends { items: T[] }>(shown: P | null, next: P): P {
  if (!shown) return next;
  const ids = new Set(shown.items.map((item) => item.id));
  return { ...next, items: [...shown.items, ...next.items.filter((item) => !ids.has(item.id))] };
}

/**
 * The idempotency key of a post: made when a text is first sent, reused when
 * the same text is sent again after a failure.
 */
export class PendingPost {
  #body: string | null = null;
  #key = "";

  constructor(private readonly newKey: () => string = () => crypto.randomUUID()) {}

  keyFor(body: string): string {
    if (body !== this.#body) {
      this.#body = body;
      this.#key = this.newKey();
    }
    return this.#key;
  }

  clear(): void {
    this.#body = null;
    this.#key = "";
  }
}

const postSentences: Readonly<Record<string, string>> = Object.freeze({
  sign_in_required: "Sign in with your Vantor account to continue.",
  rate_limited: "You’re going quickly. Try again in a minute.",
  forbidden: "This account can’t do that right now.",
  not_found: "This is no longer available.",
});

export function postFailureSentence(failure: unknown): string {
  return failureSentence(
    failure,
    "post your comment",
    () => postSentences[failureCode(failure) ?? ""] ?? "Your comment didn’t post. Try again.",
  );
}

const reportableId = /^[A-Za-z0-9_-]{1,160}$/;

export function canReport(comment: { id: string; body?: string | null }): boolean {
  return typeof comment.body === "string" && reportableId.test(comment.id);
}

export function reportExcerpt(comment: { author: string; body?: string | null }): string {
  const chars = [...(comment.body ?? "")];
  const head = chars.slice(0, 120).join("");
  return `Comment by ${comment.author}: “${head}${chars.length > 120 ? "…" : ""}”`;
}

export function updateKindLabel(reason: string | null | undefined): string {
  if (reason === "rollback") return "Rollback";
  if (reason === "recovery") return "Fix";
  return "Update";
}

export const notesExcerptLimit = 160;

export function notesExcerpt(markdown: string | null | undefined): string {
  const text = (markdown ?? "")
    .replace(/!\[[^\]]*\]\([^)]*\)/g, "")
    .replace(/\[([^\]]*)\]\([^)]*\)/g, "$1")
    .replace(/[#>*_`~]/g, "")
    .replace(/\s+/g, " ")
    .trim();
  const chars = [...text];
  if (chars.length <= notesExcerptLimit) return text;
  return `${chars
    .slice(0, notesExcerptLimit - 1)
    .join("")
    .trimEnd()}…`;
}
