// The update screen's texts, its staged progress "theater", the ASCII
// field's frames and the required-update state machine.

import { downloadPageAddress } from "../../config";
import type { AppUpdate } from "../../native/types";

export const UPDATE_TEXTS = {
  updateTimedOut:
    "The updater did not report progress for a while. Restart Vantor Games and try updating again. If it still gets stuck, reinstall from the website.",
  updateTitleFailed: "Update needs a manual install",
  updateTitleRetry: "Update interrupted",
  updateTitleTimedOut: "Update looks stuck",
  updateTitleUpdating: "Updating Vantor Games",
  updateTitleAvailable: "NEW UPDATE",
  updateMessageManual: "This update could not install itself. Download the latest installer to continue.",
  updateMessagePreparing: "Preparing the update...",
  updateMessageDownloadingPrefix: "Downloading update",
  updateMessageApplying: "Installing update... Vantor Games will restart.",
  updateMessageRetry:
    "Retry the automatic update. If it keeps failing, you can still use the installer. Your current installation is safe.",
  updateMessageOffline:
    "You're offline. Vantor Games will retry automatically when your connection returns. Your current installation is still safe.",
  downloadLatest: "Download latest",
  updateNow: "Update now",
  retryUpdate: "Retry update",
} as const;

export const UNSUPPORTED_TEXTS = {
  title: "Update Vantor Games",
  body: "This version of Vantor Games is no longer supported. Update to keep playing.",
  button: "Update",
  browserFailure: `Your browser didn’t open. Go to ${downloadPageAddress}.`,
} as const;

export const STEP_DURATIONS = [18_000, 8_000, 22_000, 6_000, 20_000, 5_000, 16_000, 10_000, 15_000] as const;
export const STEP_LABELS = [
  "Warming up Vantor Games",
  "Polishing the renderer",
  "Refreshing your library",
  "Syncing your downloads",
  "Tuning physics",
  "Loading new shaders",
  "Checking your games",
  "Packaging the update",
  "Almost ready to relaunch",
] as const;

export const theaterSpan = 120_000;
export const theaterTick = 120;

/** 300 s while installing or on macOS, else 60 s. */
export function stallLimit(platform: "macos" | "windows", applying: boolean): number {
  return applying || platform === "macos" ? 300_000 : 60_000;
}

export function clampElapsed(ms: number): number {
  if (!Number.isFinite(ms) || ms < 0) return 0;
  return Math.min(ms, theaterSpan);
}

export function stepIndex(ms: number): number {
  const time = clampElapsed(ms);
  let end = 0;
  for (let index = 0; index < STEP_DURATIONS.length; index += 1) {
    end += STEP_DURATIONS[index]!;
    if (end > time) return index;
  }
  return STEP_DURATIONS.length - 1;
}

export const stepNumber = (ms: number) => stepIndex(ms) + 1;
export const stepLabel = (ms: number) => STEP_LABELS[stepIndex(ms)]!;
export const stepText = (ms: number) => `Step ${stepNumber(ms)} of ${STEP_DURATIONS.length}`;

export function timePercent(ms: number): number {
  if (!(ms > 0)) return 1;
  return Math.min(96, Math.max(1, Math.round((clampElapsed(ms) / theaterSpan) * 96)));
}

export function shownPercent(time: number, download: number | null): number {
  if (download === null || !Number.isFinite(download)) return time;
  return Math.max(time, Math.min(96, Math.max(1, Math.round(download))));
}

export function downloadPercentOf(update: AppUpdate | null): number | null {
  if (!update || update.phase !== "downloading" || !(update.total > 0)) return null;
  return (update.received / update.total) * 100;
}

export interface ReleaseNotes {
  version: string;
  required: boolean;
  headline: string;
  highlights: string[];
  footer: string;
}

export function requiredReleaseNotes(update: AppUpdate): ReleaseNotes {
  const highlights =
    update.highlights.length > 0
      ? [...update.highlights, "And a bunch of general improvements"]
      : ["A bunch of general improvements"];
  return {
    version: update.version,
    required: update.required,
    headline: "New Vantor Update",
    highlights,
    footer: "Update now to keep playing with the latest Vantor Games.",
  };
}

// ---- ASCII field ------------------------------------------------------------

export const asciiColumns = 56;
export const asciiRows = 22;
/** Paul Bourke's 70-level grey ramp, lightest first. */
export const asciiRamp = " .'`^\",:;Il!i><~+_-?][}{1)(|\\/tfjrxnuvczXYUJCLQ0OZmwqpdbkhao*#MW&8%B@$";
const sceneOrder = ["noise", "waves", "mesh", "dither", "spiral", "metaballs", "noise", "waves", "mesh"];

export function sceneFor(digit: number, scene?: string): string {
  if (scene) return scene;
  return sceneOrder[Math.min(Math.max(Math.round(digit) - 1, 0), sceneOrder.length - 1)]!;
}

function ball(x: number, y: number, cx: number, cy: number, r: number): number {
  return (r * r) / ((x - cx) ** 2 + (y - cy) ** 2 + 0.002);
}

export function asciiValue(scene: string, c: number, r: number, t: number, digit: number): number {
  const x = c / asciiColumns;
  const y = r / asciiRows;
  const dx = x - 0.5;
  const dy = y - 0.5;
  const rho = Math.hypot(dx, dy);
  const theta = Math.atan2(dy, dx);
  const k = digit * 0.17;
  const { sin, cos } = Math;
  switch (scene) {
    case "noise":
      return (sin((x + k) * 9.2 + 0.9 * t) * cos((y - k) * 8.4 - 0.7 * t) + sin((x + y) * 11.5 - 1.3 * t + k) + 2) / 4;
    case "waves":
      return (
        (0.45 * sin(14 * x + 1.4 * t + k) + 0.35 * cos(11 * y - 1.1 * t) + 0.2 * sin(8 * (x + y) - 0.8 * t) + 1) / 2
      );
    case "spiral":
      return ((sin(5 * theta + 24 * rho - 2.2 * t + 4 * k) + sin(40 * rho - 1.6 * t)) / 2 + 1) / 2;
    case "mesh":
      return (
        0.45 * (sin(6 * x + 0.6 * t + k) * 0.5 + 0.5) +
        0.35 * (cos(5.5 * y - 0.5 * t) * 0.5 + 0.5) +
        0.2 * (sin(4 * (x + y) + 0.9 * t) * 0.5 + 0.5)
      );
    case "metaballs": {
      const sum =
        ball(x, y, 0.3 + 0.12 * sin(0.7 * t + k), 0.45 + 0.1 * cos(0.6 * t), 0.14) +
        ball(x, y, 0.68 + 0.1 * cos(0.5 * t + k), 0.55 + 0.12 * sin(0.8 * t), 0.12) +
        ball(x, y, 0.5 + 0.08 * sin(0.4 * t), 0.28 + 0.06 * cos(0.9 * t + k), 0.1);
      return Math.min(sum / 2.4, 1);
    }
    case "dither":
      return (sin(18 * x + t) + cos(16 * y - 0.8 * t)) * 0.25 + 0.5 > ((c % 4) + 4 * (r % 4)) / 16 ? 0.82 : 0.18;
    default:
      return 0;
  }
}

export function asciiFrame(scene: string, t: number, digit: number): string {
  const rows: string[] = [];
  for (let r = 0; r < asciiRows; r += 1) {
    let row = "";
    for (let c = 0; c < asciiColumns; c += 1) {
      const index = Math.min(Math.max(Math.floor(asciiValue(scene, c, r, t, digit) * 69), 0), 69);
      row += asciiRamp[index];
    }
    rows.push(row);
  }
  return rows.join("\n");
}

// ---- Required-update state machine ----------------------------------------

export type UpdateView = "available" | "updating" | "progress" | "failed" | "timed_out";
export type SubPhase = "preparing" | "downloading" | "applying" | null;

export interface UpdateScreenState {
  view: UpdateView;
  sub: SubPhase;
  message: string;
  online: boolean;
  offlineFailure: boolean;
  failures: number;
  retrying: boolean;
}

export const initialUpdateScreen: UpdateScreenState = {
  view: "available",
  sub: null,
  message: "",
  online: true,
  offlineFailure: false,
  failures: 0,
  retrying: false,
};

export type UpdateScreenEvent =
  | { kind: "start"; retrying: boolean }
  | { kind: "fail"; message: string; counted: boolean; online: boolean }
  | { kind: "apply" }
  | { kind: "received" }
  | { kind: "left_failed" }
  | { kind: "retry_settled" }
  | { kind: "stalled"; online: boolean }
  | { kind: "online"; online: boolean };

export function failState(state: UpdateScreenState, message: string, counted: boolean, online: boolean) {
  return {
    ...state,
    view: "failed" as const,
    sub: null,
    message,
    offlineFailure: !online,
    online: online && state.online,
    failures: online && counted ? state.failures + 1 : state.failures,
  };
}

export function updateScreenStep(state: UpdateScreenState, event: UpdateScreenEvent): UpdateScreenState {
  switch (event.kind) {
    case "start":
      return {
        ...state,
        view: "updating",
        sub: "preparing",
        message: "",
        offlineFailure: false,
        retrying: event.retrying,
      };
    case "fail":
      return failState(state, event.message, event.counted, event.online);
    case "apply":
      return { ...state, view: "progress", sub: "applying" };
    case "received":
      return { ...state, view: "progress", sub: "downloading" };
    case "left_failed":
      return { ...state, retrying: false };
    case "retry_settled":
      return state.retrying ? failState({ ...state, retrying: false }, "", true, state.online) : state;
    case "stalled":
      return event.online
        ? { ...state, view: "timed_out", sub: null, message: UPDATE_TEXTS.updateTimedOut }
        : failState(state, "", true, false);
    case "online":
      return { ...state, online: event.online };
  }
}

export function manualForced(state: UpdateScreenState): boolean {
  return state.view === "timed_out" || (state.view === "failed" && state.online && state.failures >= 2);
}

export function updateTitle(state: UpdateScreenState): string {
  if (state.view === "timed_out") return UPDATE_TEXTS.updateTitleTimedOut;
  if (state.view === "failed")
    return manualForced(state) ? UPDATE_TEXTS.updateTitleFailed : UPDATE_TEXTS.updateTitleRetry;
  if (state.view === "updating" || state.view === "progress") return UPDATE_TEXTS.updateTitleUpdating;
  return UPDATE_TEXTS.updateTitleAvailable;
}

export function updateMessage(state: UpdateScreenState): string {
  if (state.view === "timed_out") return UPDATE_TEXTS.updateTimedOut;
  if (state.view !== "failed") return "";
  if (!state.online || state.offlineFailure) return UPDATE_TEXTS.updateMessageOffline;
  if (manualForced(state)) return UPDATE_TEXTS.updateMessageManual;
  return state.message || UPDATE_TEXTS.updateMessageRetry;
}
