// The rules of the first-run steps: the birthday's checks, the handle's
// shape, the account check's back-off and the sentences of failed saves.

import { reconnectSentence } from "../../errors/away";
import { createContext } from "preact";
import { useContext } from "preact/hooks";

export interface OnboardingProfile {
  handle: string | null;
  displayName: string;
  version: number;
  needsProfileSetup: boolean;
}

export interface OnboardingSnapshot {
  userId: string;
  ageBand: "child" | "teen" | "adult" | null;
  profile: OnboardingProfile;
}

export type OnboardingAction =
  | { kind: "read" }
  | { kind: "save_birthday"; birthday: string }
  | { kind: "setup_profile"; displayName: string; handle: string; expectedVersion: number }
  | { kind: "update_profile"; displayName: string; expectedVersion: number };

export function isOnboardingComplete(snapshot: OnboardingSnapshot | null): boolean {
  return snapshot !== null && snapshot.ageBand !== null && snapshot.profile?.needsProfileSetup === false;
}

const onboardingSentences: Record<string, string> = {
  handle_taken: "That handle is already taken. Try another one.",
  handle_locked: "Your handle was already saved. We’ve refreshed your profile.",
  version_conflict: "Your profile changed elsewhere. Review it and try again.",
  age_declaration_locked: "Your birthday was already saved. We’ve refreshed your account.",
  invalid_request: "Check your details and try again.",
  connection_required: reconnectSentence("save your profile"),
  sign_in_required: "Your session has ended. Sign out, then sign in again.",
  forbidden: "Your account could not be updated. Contact Vantor support.",
  busy: "An account update is finishing. Please try again.",
};

export function onboardingProblemText(problem: string | null): string {
  return (
    onboardingSentences[problem ?? ""] ?? "We couldn’t save or check your account. Check your connection and try again."
  );
}

/** The wait before the n-th background re-read (n from 0): 5 s doubling, at most 2 minutes. */
export function retryDelay(n: number): number {
  return Math.min(5000 * 2 ** n, 120_000);
}

/** Players seen with onboarding complete in this run of the page, per client. */
const completed = new WeakMap<object, Set<string>>();

export function completedPlayers(client: object): Set<string> {
  let players = completed.get(client);
  if (!players) completed.set(client, (players = new Set()));
  return players;
}

// ---- birthday ----

export interface BirthdayEntry {
  day: string;
  month: string;
  year: string;
}

export const digitsOnly = /^[0-9]*$/;

export function isBirthdayComplete({ day, month, year }: BirthdayEntry): boolean {
  return day !== "" && month !== "" && /^[0-9]{4}$/.test(year);
}

const pad2 = (value: number) => String(value).padStart(2, "0");

export function birthdayText({ day, month, year }: BirthdayEntry): string {
  return `${year}-${pad2(Number(month))}-${pad2(Number(day))}`;
}

/** Today's local date as year-month-day text. */
export function localDateText(now: Date): string {
  return `${String(now.getFullYear()).padStart(4, "0")}-${pad2(now.getMonth() + 1)}-${pad2(now.getDate())}`;
}

export function isCalendarDate(year: number, month: number, day: number): boolean {
  if (year <= 0) return false;
  const date = new Date(0);
  date.setUTCFullYear(year, month - 1, day);
  return date.getUTCFullYear() === year && date.getUTCMonth() === month - 1 && date.getUTCDate() === day;
}

/** The error of a birthday entry, or null while it is incomplete or fine. */
export function birthdayError(entry: BirthdayEntry, now: Date): string | null {
  if (!isBirthdayComplete(entry)) return null;
  if (!isCalendarDate(Number(entry.year), Number(entry.month), Number(entry.day))) return "Enter a valid date.";
  if (birthdayText(entry) > localDateText(now)) return "Your birthday can’t be in the future.";
  return null;
}

// ---- handle ----

export const handlePattern = "[A-Za-z][A-Za-z0-9_]{2,23}";
const handleShape = new RegExp(`^${handlePattern}$`);

export function isHandle(text: string): boolean {
  return handleShape.test(text);
}

// ---- the notice strip ----

export interface AccountCheckNotice {
  busy: boolean;
  retry: () => void;
}

export interface NotificationErrorNotice {
  message: string;
  dismiss: () => void;
}

export const AccountCheckContext = createContext<AccountCheckNotice | null>(null);
export const NotificationErrorContext = createContext<NotificationErrorNotice | null>(null);

export function useAccountCheckNotice(): AccountCheckNotice | null {
  return useContext(AccountCheckContext);
}

export function useNotificationError(): NotificationErrorNotice | null {
  return useContext(NotificationErrorContext);
}

export const notificationsAskedKey = "vantor-desktop-notifications-asked-v1";

/** Whether the offer was answered; storage that cannot be read counts as answered. */
export function notificationsAsked(): boolean {
  try {
    return window.localStorage.getItem(notificationsAskedKey) === "1";
  } catch {
    return true;
  }
}

export function rememberNotificationsAsked(): void {
  try {
    window.localStorage.setItem(notificationsAskedKey, "1");
  } catch {
    // Not written: the offer may come again on the next start.
  }
}
