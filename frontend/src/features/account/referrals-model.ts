// The words and numbers of the profile editor and the referrals section.

import { reconnectSentence } from "../../errors/away";
import { usDigits } from "../../format/numbers";

export const profileProblemSentences: Record<string, string> = {
  version_conflict: "Your profile changed elsewhere. Review it and try again.",
  invalid_request: "Choose a different display name and try again.",
  connection_required: reconnectSentence("save your profile"),
  sign_in_required: "Your session has ended. Sign out, then sign in again.",
  forbidden: "Your account could not be updated. Contact Vantor support.",
  busy: "An account update is finishing. Please try again.",
};

export function profileProblemText(problem: string | null): string {
  return profileProblemSentences[problem ?? ""] ?? "Your profile didn’t save. Check your connection and try again.";
}

const referralSentences: Record<string, string> = {
  invalid_email: "Enter a valid email address.",
  invitation_limit: "You’ve sent all of today’s invitations. You can send more tomorrow.",
  rate_limited: "Too many requests. Wait a moment, then try again.",
  connection_required: reconnectSentence("invite friends"),
  sign_in_required: "Your session has ended. Sign in again to invite friends.",
};

export function referralProblemText(problem: string | null): string {
  return referralSentences[problem ?? ""] ?? "Your invitation didn’t send. Check your connection and try again.";
}

export function countText(n: number, one: string, many: string): string {
  return `${usDigits.format(n)} ${n === 1 ? one : many}`;
}

export type StampState = "locked" | "pending" | "earned";

export interface ReferralsSnapshot {
  playerId: string;
  handle: string | null;
  invitation: { email: string; alreadyInvited: boolean } | null;
  inviteUrl: string | null;
  referredCount: number;
  goal: number;
  invitationsRemainingToday: number;
  stamp: { state: StampState; itemId: string | null };
  referrerHandle: string | null;
}

export interface ReferralSegments {
  shown: number;
  segments: number;
  filled: number;
  valueText: string;
}

export function referralSegments(count: number, goal: number, state: StampState): ReferralSegments {
  const shown = Math.max(0, Math.min(count, goal));
  const segments = Math.max(1, Math.min(goal, 20));
  const filled = state === "locked" ? (goal > 0 ? Math.floor((shown / goal) * segments) : 0) : segments;
  return {
    shown,
    segments,
    filled,
    valueText: `${usDigits.format(shown)} of ${countText(goal, "friend", "friends")} joined`,
  };
}

/** The note under a locked stamp's progress, or null when none is due. */
export function remainingNote(count: number, goal: number): string | null {
  const remaining = Math.max(0, goal - count);
  return remaining > 0 ? `${countText(remaining, "more friend", "more friends")} to earn the Referral stamp.` : null;
}

export function invitationsHelp(remaining: number): string {
  return remaining <= 0
    ? "No invitations left today. You can send more tomorrow."
    : `${countText(remaining, "invitation", "invitations")} left today.`;
}
