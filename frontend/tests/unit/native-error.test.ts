import { describe, expect, it } from "vitest";
import {
  asSentence,
  genericFailure,
  isShowableMessage,
  isUnexpectedError,
  NativeError,
  normalizeNativeError,
  redactReason,
  userMessage,
} from "../../src/errors/native-error";

describe("readNativeText through normalizeNativeError", () => {
  const cases: [string, string | null, string, boolean][] = [
    ["sign_in_required", "sign_in_required", "Sign in to your Vantor account to continue.", false],
    ["connection_required", "connection_required", "Reconnect to Vantor to continue.", false],
    ["internal", "internal", genericFailure, true],
    [
      "invalid_response",
      "invalid_response",
      "Vantor sent an answer this app couldn’t read. Try again in a moment.",
      true,
    ],
    ["not_owned", "not_owned", genericFailure, false],
    ["Could not load Vantor's games. Try again.", null, "Could not load Vantor's games. Try again.", false],
    ["Artwork unavailable", null, "Artwork unavailable.", false],
    ["not-a-code", null, genericFailure, true],
    ["invalid args `playerId` for command `desktop_social`: missing\nfield", "invalid_args", genericFailure, true],
    ["Command desktop_nope not found", "command_refused", genericFailure, true],
    ["Command event:listen not allowed by ACL", "command_refused", genericFailure, true],
  ];
  it.each(cases)("%j", (text, code, message, unexpected) => {
    const error = normalizeNativeError("desktop_x", text);
    expect(error).toBeInstanceOf(NativeError);
    expect([error.code, error.message, error.unexpected, error.command]).toEqual([
      code,
      message,
      unexpected,
      "desktop_x",
    ]);
  });

  it("keeps the argument complaint's name and detail as the reason", () => {
    const error = normalizeNativeError("c", "invalid args `action` for command `desktop_mod`: unknown variant\n`x`");
    expect(error.reason).toBe("action: unknown variant `x`");
  });
});

describe("plain records", () => {
  const cases: [string, Record<string, unknown>, string | null, string, boolean][] = [
    [
      "table code wins over the message",
      { code: "rate_limited", message: "Slow Down Now" },
      "rate_limited",
      "You’re going quickly. Try again in a bit.",
      false,
    ],
    [
      "unknown code, showable message",
      { code: "quota_hit", message: "Your quota is used up" },
      "quota_hit",
      "Your quota is used up.",
      false,
    ],
    ["unknown code, no message", { code: "quota_hit" }, "quota_hit", genericFailure, false],
    ["unexpected code", { code: "internal_error", message: "Boom happened" }, "internal_error", "Boom happened.", true],
    [
      "message only",
      { message: "sign_in_required" },
      "sign_in_required",
      "Sign in to your Vantor account to continue.",
      false,
    ],
    ["no fields", {}, null, genericFailure, true],
  ];
  it.each(cases)("%s", (_name, record, code, message, unexpected) => {
    const error = normalizeNativeError("c", record);
    expect([error.code, error.message, error.unexpected]).toEqual([code, message, unexpected]);
  });

  it("keeps only well-formed identifiers", () => {
    const good = normalizeNativeError("c", { code: "busy", requestId: "req_1:a.b-c", traceId: "t".repeat(128) });
    expect([good.requestId, good.traceId]).toEqual(["req_1:a.b-c", "t".repeat(128)]);
    const bad = normalizeNativeError("c", { code: "busy", requestId: "r".repeat(129), traceId: "has space" });
    expect([bad.requestId, bad.traceId]).toEqual([null, null]);
  });

  it("says what arrived without quoting it", () => {
    expect(normalizeNativeError("c", {}).reason).toBe("object with no fields");
    expect(normalizeNativeError("c", { a: 1, b: 2 }).reason).toBe("object with a, b");
    expect(normalizeNativeError("c", 42).reason).toBe("42");
    expect(normalizeNativeError("c", undefined).reason).toBe("undefined");
    expect(normalizeNativeError("c", new TypeError("x is not a function")).reason).toBe("x is not a function");
  });

  it("returns a NativeError unchanged and converts to its code", () => {
    const error = new NativeError("c", "not_owned", "Buy", "r", false);
    expect(normalizeNativeError("other", error)).toBe(error);
    expect(String(error)).toBe("not_owned");
    expect(String(new NativeError("c", null, "A sentence.", "r", false))).toBe("A sentence.");
  });
});

describe("isShowableMessage", () => {
  const cases: [string, boolean][] = [
    ["Could not open your browser", true],
    ["“Quoted” start is fine", true],
    ["404 pages are fine", true],
    ["lower case start", false],
    ["Oneword", false],
    ["Missing field `id`", false],
    ["Has missing field inside", false],
    ["Two\nlines", false],
    ["See https://vantor.games for help", false],
    ["Mail me@example.com please", false],
    ["Request 0a1b2c3d-4e5f failed", false],
    ["Token abcdefghijklmnopqrstuvwx here", false],
    ["Token abcdefghijklmnopqrstuvw fits", true],
    ["A std::error happened", false],
    ["Value is NULL here", false],
    ["Expected a number", false],
    ["Nullable values are fine", true],
    [`A${" b".repeat(100)}`, false],
    [`A${" b".repeat(99)}c`, true],
  ];
  it.each(cases)("%j → %s", (text, expected) => expect(isShowableMessage(text)).toBe(expected));
});

describe("redactReason", () => {
  const cases: [string, string][] = [
    ["GET https://api.vantor.games/v1/games?token=abc#frag failed", "GET https://api.vantor.games/v1/games failed"],
    ["Authorization: Bearer abc.def.ghi", "Authorization: Bearer <redacted>"],
    ["basic dXNlcjpwYXNz", "basic <redacted>"],
    ["user jane.doe+x@mail.example.com missing", "user <email> missing"],
    ["jwt eyJhbGciOi.eyJzdWIiOi.sig-part here", "jwt <redacted> here"],
    ['field "secret value" bad', 'field "…" bad'],
    [`key ${"A".repeat(32)} end`, "key <redacted> end"],
    [`key ${"A".repeat(31)} end`, `key ${"A".repeat(31)} end`],
    ["  many \n\t spaces  ", "many spaces"],
  ];
  it.each(cases)("%j", (text, expected) => expect(redactReason(text)).toBe(expected));

  it("cuts to 300 characters", () => {
    expect(redactReason("word ".repeat(100))).toHaveLength(300);
  });
});

describe("sentences and user messages", () => {
  it("asSentence ends with punctuation", () => {
    expect(["Done", "Done.", "Done!", "Why?", "Wait…", "  Spaced  "].map(asSentence)).toEqual([
      "Done.",
      "Done.",
      "Done!",
      "Why?",
      "Wait…",
      "Spaced.",
    ]);
  });

  const unexpected: [string, unknown, boolean][] = [
    ["a native error", new NativeError("c", "internal", genericFailure, "r", true), false],
    ["a bare text", "sign_in_required", false],
    ["a plain error", new Error("Could not connect to Vantor Games. Try again."), false],
    ["a type error", new TypeError("x is undefined"), true],
    ["an error without a message", new Error(""), true],
    ["a number", 7, true],
  ];
  it.each(unexpected)("isUnexpectedError: %s", (_name, failure, expected) => {
    expect(isUnexpectedError(failure)).toBe(expected);
  });

  it("userMessage", () => {
    expect(userMessage("sign_in_required")).toBe("Sign in to your Vantor account to continue.");
    expect(userMessage("connection_required")).toBe("Reconnect to Vantor to continue.");
    expect(userMessage(new TypeError("boom"))).toBe(genericFailure);
    expect(userMessage(new Error("Could not connect to Vantor Games. Try again."))).toBe(
      "Could not connect to Vantor Games. Try again.",
    );
  });
});
