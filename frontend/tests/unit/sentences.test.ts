import { describe, expect, it } from "vitest";
import { NativeError } from "../../src/errors/native-error";
import {
  downloadProblemFallback,
  downloadProblemSentence,
  downloadProblemSentences,
  failureText,
  gameClosedSentence,
  problemSentences,
  spaceProblemText,
  webGameProblemSentence,
} from "../../src/errors/sentences";

describe("tables", () => {
  it("have their rows, typographic apostrophes and full stops", () => {
    expect(Object.keys(problemSentences)).toHaveLength(17);
    expect(Object.keys(downloadProblemSentences)).toHaveLength(24);
    for (const sentence of [...Object.values(problemSentences), ...Object.values(downloadProblemSentences)]) {
      expect(sentence).not.toContain("'");
      expect(sentence).toMatch(/[.!?…]$/);
    }
  });

  const download: [unknown, string][] = [
    ["not_owned", "Buy this game to play it."],
    [new NativeError("desktop_install", "not_owned", "x", "r", false), "Buy this game to play it."],
    ["cancelled", "The download was paused."],
    ["sign_in_required", "Sign in to download this game."],
    ["connection_required", "Reconnect to Vantor to download this game."],
    ["toString", downloadProblemFallback],
    ["__proto__", downloadProblemFallback],
    [new Error("not_owned"), downloadProblemFallback],
    [null, downloadProblemFallback],
  ];
  it.each(download)("downloadProblemSentence(%s)", (problem, expected) => {
    expect(downloadProblemSentence(problem)).toBe(expected);
  });

  const webGame: [string, string][] = [
    ["sign_in_required", "Sign in again to play this game."],
    ["connection_required", "Reconnect to Vantor to play this game."],
    ["forbidden", "This game is not available for your account."],
    ["not_found", "This game has no web version available to play here."],
    ["invalid_request", "This game has no web version available to play here."],
    ["rate_limited", "Could not open the game. Try again."],
  ];
  it.each(webGame)("webGameProblemSentence(%s)", (problem, expected) => {
    expect(webGameProblemSentence(problem)).toBe(expected);
  });
});

describe("failureText", () => {
  const cases: [string, unknown, string][] = [
    ["a text as it is", "not_owned", "not_owned"],
    [
      "a NativeError's code",
      new NativeError("desktop_install", "not_owned", "Buy this game to play it.", "r", false),
      "not_owned",
    ],
    [
      "a NativeError's message without a code",
      new NativeError("desktop_mod", null, "Quillrock is away.", "r", false),
      "Quillrock is away.",
    ],
    ["another error as its string", new Error("not_owned"), "Error: not_owned"],
    ["anything else as its string", null, "null"],
  ];
  it.each(cases)("%s", (_name, failure, expected) => {
    expect(failureText(failure)).toBe(expected);
  });
});

describe("game closed and space texts", () => {
  it("says whether the game was starting", () => {
    expect(gameClosedSentence("Orbit", { starting: true })).toBe(
      "Orbit closed unexpectedly while starting. Try playing again.",
    );
    expect(gameClosedSentence("Orbit", {})).toBe("Orbit closed unexpectedly. Try playing again.");
  });

  const gib = 1024 ** 3;
  const cases: [string, boolean, number, number, string, string][] = [
    ["install", false, 1.5 * gib, gib, "Not enough space to install Orbit", "It needs 1.5 GB. 1 GB is free on C:."],
    [
      "rounds needed up, available down",
      true,
      1.01 * gib,
      1.99 * gib,
      "Not enough space to update Orbit",
      "It needs 1.1 GB. 1.9 GB is free on C:.",
    ],
    [
      "exact tenths stay",
      false,
      0.3 * gib,
      0.3 * gib,
      "Not enough space to install Orbit",
      "It needs 0.3 GB. 0.3 GB is free on C:.",
    ],
    [
      "negative counts as 0",
      false,
      2048 * gib,
      -5,
      "Not enough space to install Orbit",
      "It needs 2,048 GB. 0 GB is free on C:.",
    ],
  ];
  it.each(cases)("%s", (_name, isUpdate, needed, available, heading, detail) => {
    expect(spaceProblemText("Orbit", isUpdate, { neededBytes: needed, availableBytes: available, disk: "C:" })).toEqual(
      {
        heading,
        detail,
      },
    );
  });
});
