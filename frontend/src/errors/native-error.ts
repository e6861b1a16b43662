// Every failure of a desktop command becomes one NativeError before a page
// sees it: a sentence for the player, and a code and redacted reason that
// only error reports carry.

import { problemSentences } from "./sentences";

export const genericFailure = "Something went wrong. Please try again.";

export const unexpectedCodes: ReadonlySet<string> = new Set([
  "invalid_args",
  "command_refused",
  "invalid_response",
  "internal",
  "internal_error",
]);

const codeShape = /^[a-z][a-z0-9_]{1,63}$/;
const identifierShape = /^[A-Za-z0-9._:-]{1,128}$/;

export function isProblemCode(text: string): boolean {
  return codeShape.test(text);
}

export class NativeError extends Error {
  override readonly name = "NativeError";

  constructor(
    readonly command: string,
    readonly code: string | null,
    message: string,
    readonly reason: string,
    readonly unexpected: boolean,
    readonly requestId: string | null = null,
    readonly traceId: string | null = null,
  ) {
    super(message);
  }

  /** Pages look failures up in code tables by this text. */
  override toString(): string {
    return this.code ?? this.message;
  }
}

const lineBreak = /[\n\r\u2028\u2029]/;
const forbiddenCharacters = /[`{}<>[\]\\@]/;
const forbiddenFragments = ["::", "http:", "https:"];
const internalPhrases = /\b(?:unknown variant|invalid type|missing field|expected|at line|panicked|undefined|null)\b/i;
const uuidStart = /[0-9a-f]{8}-[0-9a-f]{4}/i;
const longToken = /[A-Za-z0-9_-]{24,}/;

/** Whether a text from the native side is fit to show to the player. */
export function isShowableMessage(text: string): boolean {
  if ([...text].length > 200) return false;
  if (!/\s/.test(text)) return false;
  if (!/^[A-Z0-9“‘]/.test(text)) return false;
  if (lineBreak.test(text) || forbiddenCharacters.test(text)) return false;
  if (forbiddenFragments.some((fragment) => text.includes(fragment))) return false;
  if (internalPhrases.test(text)) return false;
  return !uuidStart.test(text) && !longToken.test(text);
}

export function asSentence(text: string): string {
  const trimmed = text.trim();
  return /[.!?…]$/.test(trimmed) ? trimmed : `${trimmed}.`;
}

/** Shortens a cause for reports, without addresses, secrets or long tokens. */
export function redactReason(text: string): string {
  const redacted = text
    .replace(/\s+/g, " ")
    .replace(/(https?:\/\/[^\s?#"]*)[?#][^\s"]*/gi, "$1")
    .replace(/[\w.+-]+@[\w-]+(?:\.[\w-]+)*/g, "<email>")
    .replace(/\b(bearer|basic)\s+\S+/gi, "$1 <redacted>")
    .replace(/\beyJ[\w-]*\.[\w-]+\.[\w-]+/g, "<redacted>")
    .replace(/"[^"]*"/g, '"…"')
    .replace(/[A-Za-z0-9_+/=-]{32,}/g, "<redacted>")
    .trim();
  return [...redacted].slice(0, 300).join("");
}

const argumentComplaint = /^invalid args `([^`]*)` for command `[^`]*`: ([\s\S]*)$/;
const notFound = /^command \S+ not found$/i;

/** Classifies a bare failure text. */
export function readNativeText(command: string, text: string): NativeError {
  const complaint = argumentComplaint.exec(text);
  if (complaint) {
    const reason = redactReason(`${complaint[1]}: ${complaint[2]}`);
    return new NativeError(command, "invalid_args", genericFailure, reason, true);
  }
  if (/ not allowed\b/.test(text) || notFound.test(text)) {
    const firstLine = text.split(/\r\n|\r|\n/)[0] ?? "";
    return new NativeError(command, "command_refused", genericFailure, redactReason(firstLine), true);
  }
  if (isProblemCode(text)) {
    const message = problemSentences[text] ?? genericFailure;
    return new NativeError(command, text, message, text, unexpectedCodes.has(text));
  }
  if (isShowableMessage(text)) {
    return new NativeError(command, null, asSentence(text), redactReason(text), false);
  }
  return new NativeError(command, null, genericFailure, redactReason(text), true);
}

function textField(record: Record<string, unknown>, key: string): string | undefined {
  const value = record[key];
  return typeof value === "string" ? value : undefined;
}

function identifier(record: Record<string, unknown>, key: string): string | null {
  const value = textField(record, key);
  return value !== undefined && identifierShape.test(value) ? value : null;
}

function isPlainRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !(value instanceof Error) && !Array.isArray(value);
}

/** Builds the NativeError of whatever a command rejected with. Never throws. */
export function normalizeNativeError(command: string, failure: unknown): NativeError {
  if (failure instanceof NativeError) return failure;
  if (typeof failure === "string") return readNativeText(command, failure);
  if (isPlainRecord(failure)) {
    const code = textField(failure, "code");
    const message = textField(failure, "message");
    const reason = textField(failure, "reason");
    const requestId = identifier(failure, "requestId");
    const traceId = identifier(failure, "traceId");
    if (code !== undefined && isProblemCode(code)) {
      const sentence =
        problemSentences[code] ??
        (message !== undefined && isShowableMessage(message) ? asSentence(message) : genericFailure);
      const cause = redactReason(reason ?? message ?? code);
      return new NativeError(command, code, sentence, cause, unexpectedCodes.has(code), requestId, traceId);
    }
    if (message !== undefined) {
      const read = readNativeText(command, message);
      return new NativeError(command, read.code, read.message, read.reason, read.unexpected, requestId, traceId);
    }
  }
  return new NativeError(command, null, genericFailure, redactReason(describe(failure)), true);
}

function describe(failure: unknown): string {
  if (failure instanceof Error) return failure.message;
  if (isPlainRecord(failure)) {
    const keys = Object.keys(failure);
    return `object with ${keys.length > 0 ? keys.join(", ") : "no fields"}`;
  }
  return String(failure);
}

const programmingErrors = [TypeError, ReferenceError, RangeError, SyntaxError];

/** Whether a caught failure is a programming or contract error worth a report. */
export function isUnexpectedError(failure: unknown): boolean {
  if (failure instanceof NativeError || typeof failure === "string") return false;
  if (!(failure instanceof Error)) return true;
  if (programmingErrors.some((kind) => failure instanceof kind)) return true;
  return failure.message === "";
}

/** The sentence to show for any failure that a page caught. */
export function userMessage(failure: unknown): string {
  if (typeof failure === "string") return readNativeText("", failure).message;
  if (isUnexpectedError(failure)) return genericFailure;
  return (failure as Error).message;
}
