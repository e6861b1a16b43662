import { render } from "preact";
import { act } from "preact/test-utils";
import { afterAll, afterEach, describe, expect, it, vi } from "vitest";
import type { WindowFrame } from "../../src/client/desktop-client";
import {
  UPDATE_TEXTS,
  asciiFrame,
  asciiValue,
  initialUpdateScreen,
  manualForced,
  requiredReleaseNotes,
  shownPercent,
  stallLimit,
  stepLabel,
  stepNumber,
  stepText,
  timePercent,
  updateMessage,
  updateScreenStep,
  updateTitle,
  type UpdateScreenEvent,
  type UpdateScreenState,
} from "../../src/features/update/progress";
import { RequiredUpdateScreen, UpdateBackdrop } from "../../src/features/update/screens";
import type { AppUpdate } from "../../src/native/types";

describe("progress theater", () => {
  it.each([
    [-5, 1, "Warming up Vantor Games"],
    [Number.NaN, 1, "Warming up Vantor Games"],
    [17_999, 1, "Warming up Vantor Games"],
    [18_000, 2, "Polishing the renderer"],
    [47_999, 3, "Refreshing your library"],
    [48_000, 4, "Syncing your downloads"],
    [119_999, 9, "Almost ready to relaunch"],
    [500_000, 9, "Almost ready to relaunch"],
  ])("at %i ms shows step %i", (ms, step, label) => {
    expect(stepNumber(ms)).toBe(step);
    expect(stepLabel(ms)).toBe(label);
    expect(stepText(ms)).toBe(`Step ${step} of 9`);
  });

  it.each([
    [0, null, 1],
    [-1, null, 1],
    [60_000, null, 48],
    [10_000, 50, 50],
    [10_000, 0.2, 8],
    [60_000, 99.6, 96],
    [120_000, null, 96],
    [10_000_000, 100, 96],
  ])("at %i ms with download %s shows %i %%", (ms, download, percent) => {
    expect(shownPercent(timePercent(ms), download)).toBe(percent);
  });

  it("stalls after 60 s here and 300 s on macOS or while installing", () => {
    expect(stallLimit("windows", false)).toBe(60_000);
    expect(stallLimit("macos", false)).toBe(300_000);
    expect(stallLimit("windows", true)).toBe(300_000);
  });

  it("lists the highlights before the general line", () => {
    const update = { version: "2.0.0", phase: "ready", received: 0, total: 0, required: true, highlights: ["Faster"] };
    expect(requiredReleaseNotes(update).highlights).toEqual(["Faster", "And a bunch of general improvements"]);
    expect(requiredReleaseNotes({ ...update, highlights: [] }).highlights).toEqual(["A bunch of general improvements"]);
  });
});

describe("required-update transitions", () => {
  const run = (events: UpdateScreenEvent[], from: UpdateScreenState = initialUpdateScreen) =>
    events.reduce(updateScreenStep, from);
  const fail = (online = true, counted = true): UpdateScreenEvent => ({ kind: "fail", message: "", counted, online });
  const start: UpdateScreenEvent = { kind: "start", retrying: false };

  it.each<[string, UpdateScreenEvent[], Partial<UpdateScreenState>, string]>([
    ["update now", [start], { view: "updating", sub: "preparing" }, UPDATE_TEXTS.updateTitleUpdating],
    ["bytes arrive", [start, { kind: "received" }], { view: "progress", sub: "downloading" }, "Updating Vantor Games"],
    ["ready installs", [start, { kind: "apply" }], { view: "progress", sub: "applying" }, "Updating Vantor Games"],
    ["one failure", [start, fail()], { view: "failed", failures: 1 }, UPDATE_TEXTS.updateTitleRetry],
    ["two failures", [start, fail(), start, fail()], { view: "failed", failures: 2 }, UPDATE_TEXTS.updateTitleFailed],
    ["game running", [start, fail(true, false), start, fail(true, false)], { failures: 0 }, "Update interrupted"],
    [
      "offline",
      [start, fail(false), start, fail(false)],
      { failures: 0, offlineFailure: true, online: false },
      "Update interrupted",
    ],
    [
      "stall online",
      [start, { kind: "stalled", online: true }],
      { view: "timed_out" },
      UPDATE_TEXTS.updateTitleTimedOut,
    ],
    [
      "stall offline",
      [start, { kind: "stalled", online: false }],
      { view: "failed", offlineFailure: true },
      "Update interrupted",
    ],
    [
      "retry unanswered",
      [{ kind: "start", retrying: true }, { kind: "retry_settled" }],
      { view: "failed", retrying: false },
      "Update interrupted",
    ],
    [
      "retry answered",
      [{ kind: "start", retrying: true }, { kind: "left_failed" }, { kind: "retry_settled" }],
      { view: "updating" },
      "Updating Vantor Games",
    ],
    [
      "retry after stall",
      [start, { kind: "stalled", online: true }, start],
      { view: "updating", message: "" },
      "Updating Vantor Games",
    ],
  ])("%s", (_name, events, expected, title) => {
    const state = run(events);
    expect(state).toMatchObject(expected);
    expect(updateTitle(state)).toBe(title);
  });

  it("words the failures", () => {
    const twice = run([start, fail(), start, fail()]);
    expect(manualForced(twice)).toBe(true);
    expect(updateMessage(twice)).toBe(UPDATE_TEXTS.updateMessageManual);
    expect(updateMessage(run([start, fail(false)]))).toBe(UPDATE_TEXTS.updateMessageOffline);
    expect(updateMessage(run([start, fail()]))).toBe(UPDATE_TEXTS.updateMessageRetry);
    const kept = run([start, { kind: "fail", message: "Close your game first.", counted: false, online: true }]);
    expect(updateMessage(kept)).toBe("Close your game first.");
    expect(updateMessage(run([start, { kind: "stalled", online: true }]))).toBe(UPDATE_TEXTS.updateTimedOut);
  });
});

describe("ASCII field", () => {
  it.each([
    ["noise", 0, 0, 0, 1, 0.5 + (Math.sin(0.17 * 9.2) * Math.cos(-0.17 * 8.4)) / 4 + Math.sin(0.17) / 4],
    [
      "waves",
      28,
      11,
      2,
      1,
      (0.45 * Math.sin(7 + 2.8 + 0.17) + 0.35 * Math.cos(5.5 - 2.2) + 0.2 * Math.sin(8 - 1.6) + 1) / 2,
    ],
    ["dither", 0, 0, 0, 1, 0.82],
    ["unknown", 3, 3, 1, 1, 0],
  ])("%s at column %i, row %i, %i s", (scene, c, r, t, digit, value) => {
    expect(asciiValue(scene, c, r, t, digit)).toBeCloseTo(value, 10);
  });

  it("draws 22 rows of 56 characters from the ramp, lightest for an empty scene", () => {
    const frame = asciiFrame("mesh", 1.5, 3);
    const rows = frame.split("\n");
    expect(rows).toHaveLength(22);
    expect(rows.every((row) => row.length === 56)).toBe(true);
    expect(asciiFrame("none", 0, 1)).toBe(Array(22).fill(" ".repeat(56)).join("\n"));
    for (const scene of ["metaballs", "spiral", "noise"]) {
      for (let r = 0; r < 22; r += 7) {
        const v = asciiValue(scene, 20, r, 3.25, 2);
        expect(v).toBeGreaterThanOrEqual(0);
        expect(v).toBeLessThanOrEqual(1);
      }
    }
  });
});

const frame: WindowFrame = {
  platform: "windows",
  onState: async () => () => {},
  minimize: async () => {},
  toggleMaximize: async () => {},
  close: async () => {},
};

describe("required-update screen", () => {
  afterEach(() => {
    vi.useRealTimers();
    document.body.innerHTML = "";
  });

  function client() {
    return {
      preview: false as const,
      restartToUpdate: vi.fn(() => Promise.reject("game_running")),
      retryUpdate: vi.fn(async () => {}),
      checkForAppUpdate: vi.fn(async () => null),
      reconnect: vi.fn(async () => {}),
      openWebsite: vi.fn(async () => {}),
    };
  }

  it("installs when ready, and a running game is named without counting", async () => {
    vi.useFakeTimers();
    const root = document.createElement("div");
    document.body.append(root);
    const native = client();
    const update: AppUpdate = {
      version: "3.0.0",
      phase: "downloading",
      received: 0,
      total: 100,
      required: true,
      highlights: [],
    };
    await act(() =>
      render(<RequiredUpdateScreen client={native} update={update} frame={frame} maximized={false} />, root),
    );
    expect(root.querySelector("h2")?.textContent).toBe("New Vantor Update");
    await act(() => root.querySelector<HTMLButtonElement>(".update-actions .button")!.click());
    expect(root.querySelector(".update-step")?.textContent).toBe("Step 1 of 9");
    await act(() => void vi.advanceTimersByTime(10_000));
    await act(() =>
      render(
        <RequiredUpdateScreen client={native} update={{ ...update, received: 50 }} frame={frame} maximized={false} />,
        root,
      ),
    );
    await act(() => void vi.advanceTimersByTime(120));
    expect(root.querySelector(".update-progress span")?.textContent).toBe("50%");
    await act(() =>
      render(
        <RequiredUpdateScreen client={native} update={{ ...update, phase: "ready" }} frame={frame} maximized={false} />,
        root,
      ),
    );
    await act(async () => {
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(native.restartToUpdate).toHaveBeenCalledTimes(1);
    expect(native.reconnect).not.toHaveBeenCalled();
    expect(root.querySelector("#update-blocker-body")?.textContent).toBe(
      "Close your game first. Vantor Games won’t restart while a game is running.",
    );
    expect(root.querySelector("#update-blocker-title")?.textContent).toBe("Update interrupted");
    render(null, root);
  });

  // A minute of the screen's animation frames under fake timers: slow on a loaded machine.
  it("shows 'Update looks stuck' after 60 s without progress", async () => {
    vi.useFakeTimers();
    const root = document.createElement("div");
    document.body.append(root);
    const update: AppUpdate = {
      version: "3.0.0",
      phase: "downloading",
      received: 0,
      total: 0,
      required: true,
      highlights: [],
    };
    await act(() =>
      render(<RequiredUpdateScreen client={client()} update={update} frame={frame} maximized={false} />, root),
    );
    await act(() => root.querySelector<HTMLButtonElement>(".update-actions .button")!.click());
    await act(() => void vi.advanceTimersByTime(59_999));
    expect(root.querySelector(".update-theater")).not.toBeNull();
    await act(() => void vi.advanceTimersByTime(1));
    expect(root.querySelector("#update-blocker-title")?.textContent).toBe("Update looks stuck");
    expect([...root.querySelectorAll(".update-actions .button")].map((b) => b.textContent)).toEqual([
      "Download latest",
    ]);
    render(null, root);
  }, 30_000);
});

describe("update backdrop", () => {
  // A render outside act leaves Preact's deferred effects on a 100 ms timer;
  // let it fire while the page's globals still exist.
  afterAll(() => new Promise((resolve) => setTimeout(resolve, 250)));

  it("creates no object URL when the film arrives after the backdrop went, and revokes the ones it made", async () => {
    const made: string[] = [];
    const revoked: string[] = [];
    // jsdom has no object URLs; the film's blob is still made from the module's data.
    const blobs: Blob[] = [];
    URL.createObjectURL = (blob: Blob) => {
      blobs.push(blob);
      made.push(`blob:${made.length}`);
      return made.at(-1)!;
    };
    URL.revokeObjectURL = (url: string) => void revoked.push(url);
    const root = document.createElement("div");
    render(<UpdateBackdrop />, root);
    render(null, root);
    await vi.dynamicImportSettled();
    expect(made).toEqual([]);
    for (let i = 0; i < 2; i += 1) {
      await act(() => render(<UpdateBackdrop />, root));
      await vi.dynamicImportSettled();
      await act(async () => {});
      render(null, root);
    }
    expect(made).toHaveLength(2);
    expect(revoked).toEqual(made);
    expect(blobs[0]!.type).toBe("video/mp4");
    expect(blobs[0]!.size).toBeGreaterThan(100_000);
  });
});
