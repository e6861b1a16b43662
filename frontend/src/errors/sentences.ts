// The fixed tables that turn problem codes into the sentences players see.
// This module imports nothing: native-error.ts builds its errors on these
// tables, and pages look failures up in them through failureText.

import { numberFormat } from "../format/intl";

type Table = Readonly<Record<string, string>>;

function table(rows: Record<string, string>): Table {
  return Object.freeze(Object.assign(Object.create(null) as Record<string, string>, rows));
}

const signIn = "Sign in to your Vantor account to continue.";
const unreachable = "Vantor Games couldn’t reach Vantor. Check your connection and try again.";
const notAllowed = "Your account can’t do this right now.";
const changed = "This changed while you were here. Try again.";

export const problemSentences: Table = table({
  connection_required: "Reconnect to Vantor to continue.",
  sign_in_required: signIn,
  not_signed_in: signIn,
  unavailable: unreachable,
  service_unavailable: unreachable,
  offline: "You’re offline. Check your connection and try again.",
  rate_limited: "You’re going quickly. Try again in a bit.",
  not_found: "This isn’t available anymore.",
  forbidden: notAllowed,
  account_restricted: notAllowed,
  conflict: changed,
  version_conflict: changed,
  busy: "Vantor Games is finishing something else. Try again in a moment.",
  cancelled: "That was cancelled.",
  insufficient_sparks: "You don’t have enough Sparks for this.",
  storage_unavailable: "Vantor couldn’t save to this computer. Check your available storage and try again.",
  invalid_response: "Vantor sent an answer this app couldn’t read. Try again in a moment.",
});

export const downloadProblemSentences: Table = table({
  launch_failed: "The game could not start or closed unexpectedly. Try Verify and repair.",
  connection_required: "Reconnect to Vantor to download this game.",
  sign_in_required: "Sign in to download this game.",
  unsupported_computer: "This computer is not supported yet.",
  intel_mac_unavailable: "This game isn’t available on Intel Macs yet.",
  release_unavailable:
    "This game isn’t playable yet: its creator hasn’t released a build for this computer. Retry once they have.",
  platform_unavailable: "There’s no download of this game for this computer.",
  desktop_access_review_pending: "This game is waiting for review.",
  app_update_required: "Update Vantor Games to play this game.",
  archive_rejected: "This game’s download can’t be installed safely. Let the developer know.",
  program_missing: "Vantor couldn’t find the program that starts this game on this computer.",
  choose_program: "This game has more than one program. Choose the one that starts it.",
  account_restricted: "This game is unavailable for your account. Check your account setup or contact Vantor support.",
  not_owned: "Buy this game to play it.",
  architecture_unavailable: "This game does not support this computer yet.",
  release_changed: "A new game version is available. Retry to download it.",
  delivery_unavailable: "The download is unavailable right now. Please retry.",
  invalid_release: "This game’s download could not be verified.",
  integrity_failed: "The downloaded files could not be verified. Please retry.",
  storage_unavailable: "Vantor could not save the game. Check your available storage and retry.",
  not_enough_space: "There isn’t enough space for this game. Free some space, then try again.",
  library_full:
    "Your library on this computer is too large to save this change. Remove collections you no longer use, then retry.",
  cancelled: "The download was paused.",
  busy: "Another download action is finishing. Please try again.",
});

/**
 * The text by which a failure is looked up in a code table: a text as it is,
 * anything else as its string, which for a NativeError is its code, or its
 * message without one (NativeError.toString).
 */
export function failureText(failure: unknown): string {
  return typeof failure === "string" ? failure : String(failure);
}

export const downloadProblemFallback = "The download could not complete. Please retry.";

export function downloadProblemSentence(problem: unknown): string {
  return downloadProblemSentences[failureText(problem)] ?? downloadProblemFallback;
}

export const webGameProblemSentences: Table = table({
  connection_required: "Reconnect to Vantor to play this game.",
  sign_in_required: "Sign in again to play this game.",
  forbidden: "This game is not available for your account.",
  not_found: "This game has no web version available to play here.",
  invalid_request: "This game has no web version available to play here.",
});

export const webGameProblemFallback = "Could not open the game. Try again.";

export function webGameProblemSentence(problem: unknown): string {
  return webGameProblemSentences[failureText(problem)] ?? webGameProblemFallback;
}

export function gameClosedSentence(title: string, crash: { starting?: boolean | null }): string {
  return `${title} closed unexpectedly${crash.starting ? " while starting" : ""}. Try playing again.`;
}

export interface SpaceRecord {
  neededBytes: number;
  availableBytes: number;
  disk: string;
}

const gibibyte = 1024 ** 3;
const gigabytes = numberFormat("en", { maximumFractionDigits: 1 });

// Tenths are counted in whole numbers so that rounding never meets a
// binary fraction: 0.3 GB must not round up to 0.4 GB.
function tenthsOfGigabyte(bytes: number, round: (value: number) => number): string {
  const tenths = Math.max(0, round((Math.max(0, bytes) * 10) / gibibyte));
  return `${gigabytes.format(tenths / 10)} GB`;
}

export function spaceProblemText(
  title: string,
  isUpdate: boolean,
  space: SpaceRecord,
): { heading: string; detail: string } {
  const needed = tenthsOfGigabyte(space.neededBytes, Math.ceil);
  const available = tenthsOfGigabyte(space.availableBytes, Math.floor);
  return {
    heading: `Not enough space to ${isUpdate ? "update" : "install"} ${title}`,
    detail: `It needs ${needed}. ${available} is free on ${space.disk}.`,
  };
}
