import { describe, expect, it } from "vitest";

import { closedBy, closedWindows, closedWindowsSentence } from "../../src/ui/window-reload";

describe("windows closed by the connect after the window's own load", () => {
  it.each([
    ["nothing closed", null, []],
    ["an unknown reply", "closed", []],
    ["no list", { closedWindows: "game_windows" }, []],
    [
      "unknown kinds left out, in a set order",
      { closedWindows: ["purchase", "tab", "game_windows", 3] },
      ["game_windows", "purchase"],
    ],
  ])("reads %s", (_, reply, expected) => {
    expect(closedWindows(reply)).toEqual(expected);
  });

  it.each([
    [[], null],
    [
      ["game_windows"],
      "Vantor Games reloaded its window and closed your open game windows. Open them again from your library.",
    ],
    [["checkout"], "Vantor Games reloaded its window and closed your checkout. Open it again to go on."],
    [["purchase"], "Vantor Games reloaded its window and closed your purchase window. Open it again to go on."],
    [
      ["game_windows", "checkout", "purchase"],
      "Vantor Games reloaded its window and closed your open game windows, your checkout and your purchase window. Open them again to go on.",
    ],
  ] as const)("tells of %j", (closed, sentence) => {
    expect(closedWindowsSentence(closed)).toBe(sentence);
  });

  it.each([
    ["no cause: a load of the window's own", { closedWindows: ["checkout"] }, "reload"],
    ["an unknown cause", { closedWindows: ["checkout"], closedBy: "weather" }, "reload"],
    ["the connection", { closedWindows: ["checkout"], closedBy: "connection" }, "connection"],
    ["the account", { closedWindows: ["checkout"], closedBy: "account" }, "account"],
  ])("reads why with %s", (_, reply, expected) => {
    expect(closedBy(reply)).toBe(expected);
  });

  it.each([
    [
      ["game_windows"],
      "connection",
      "Vantor Games lost its connection and closed your open game windows. Open them again from your library.",
    ],
    [
      ["checkout", "purchase"],
      "connection",
      "Vantor Games lost its connection and closed your checkout and your purchase window. Open them again to go on.",
    ],
    [
      ["game_windows"],
      "account",
      "The Vantor account signed in here changed, so Vantor Games closed your open game windows.",
    ],
    [
      ["purchase"],
      "reload",
      "Vantor Games reloaded its window and closed your purchase window. Open it again to go on.",
    ],
    [[], "connection", null],
  ] as const)("tells of %j closed by %s", (closed, by, sentence) => {
    expect(closedWindowsSentence(closed, by)).toBe(sentence);
  });
});
