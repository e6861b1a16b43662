import { describe, expect, it } from "vitest";
import type { GameEntry, GameState } from "../../src/client/snapshot";
import { PlayAfterInstall, playStep } from "../../src/features/shell/play";

const entry = (id: string, state: GameState, installed = state !== "not_installed"): GameEntry => ({
  id,
  title: id,
  studio: "",
  description: "",
  category: "",
  art: "plain",
  artwork: null,
  installed,
  size: null,
  lastPlayed: 0,
  playSeconds: 0,
  favorite: false,
  collections: [],
  updateAvailable: false,
  updateMode: "automatic",
  updateRequired: false,
  updateFailed: false,
  state,
});

describe("play from any page", () => {
  it.each([
    ["running: nothing", entry("g", "running"), true, true, "none"],
    ["starting: nothing", entry("g", "starting"), true, true, "none"],
    ["installed: start", entry("g", "ready"), true, true, "start"],
    [
      "installed on a computer that cannot play: start, which fails to its page",
      entry("g", "installed"),
      true,
      false,
      "start",
    ],
    ["not in the library: install", undefined, true, true, "install"],
    ["in the library, not installed: install", entry("g", "not_installed"), true, true, "install"],
    ["install off: open its page", undefined, false, true, "open"],
    ["a computer that cannot play: open its page", undefined, true, false, "open"],
  ] as const)("%s", (_name, game, install, canPlay, step) => {
    expect(playStep(game, install, canPlay)).toBe(step);
  });

  it("starts the remembered game once it is installed and idle, once", () => {
    const after = new PlayAfterInstall();
    after.remember("g");
    expect(after.take([])).toBeNull();
    expect(after.take([entry("g", "not_installed")])).toBeNull();
    expect(after.take([entry("g", "updating", true)])).toBeNull();
    expect(after.take([entry("other", "ready")])).toBeNull();
    expect(after.take([entry("g", "ready")])).toBe("g");
    expect(after.take([entry("g", "ready")])).toBeNull();

    after.remember("g");
    expect(after.take([entry("g", "installed")])).toBe("g");
  });

  it("forgets a failed install's game but not a newer one", () => {
    const after = new PlayAfterInstall();
    after.remember("a");
    after.remember("b");
    after.forget("a");
    expect(after.take([entry("b", "ready")])).toBe("b");
    after.remember("a");
    after.forget();
    expect(after.take([entry("a", "ready")])).toBeNull();
  });
});
