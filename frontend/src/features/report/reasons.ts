// The reasons a player can give for a report, by what is reported.

export type ReportKind =
  "user" | "direct_message" | "channel_message" | "idea" | "idea_comment" | "game" | "comment" | "assistant_turn";

export interface ReportSubject {
  kind: ReportKind;
  id: string;
  /** Completes the title: "Report " + label. */
  label: string;
  excerpt?: string | null;
}

export interface ReportReason {
  value: string;
  title: string;
  guidance: string;
}

const reason = (value: string, title: string, guidance: string): ReportReason => ({ value, title, guidance });

const inappropriate = reason(
  "inappropriateContent",
  "Inappropriate content",
  "Content that may break age, violence, sexual-content or other safety rules.",
);
const harassment = reason(
  "harassment",
  "Harassment or bullying",
  "Targeted abuse, threats or repeated unwanted behavior.",
);
const cheating = reason(
  "cheatingOrScam",
  "Cheating, spam or scam",
  "Deceptive behavior, account theft attempts, spam or unfair play.",
);
const personal = reason(
  "personalInformation",
  "Personal information",
  "Sharing private or identifying information without permission.",
);
const safety = reason(
  "immediateSafetyConcern",
  "Immediate safety concern",
  "A credible threat of imminent harm. Contact local emergency services if someone is in immediate danger.",
);
const other = reason("other", "Something else", "Describe the problem so it can be understood.");

const contentReasons: readonly ReportReason[] = [
  inappropriate,
  harassment,
  reason("cheatingOrScam", "Spam or scam", "Advertising, repeated posts, deceptive links or account theft attempts."),
  personal,
  reason("copyright", "Copyright infringement", "Someone else's protected work posted without permission."),
  safety,
  other,
];

const gameReasons: readonly ReportReason[] = [
  inappropriate,
  cheating,
  personal,
  reason(
    "copyright",
    "Copyright infringement",
    "A game using protected art, audio, code or other work without permission.",
  ),
  reason(
    "malwareOrHarmfulBehavior",
    "Malware or harmful behavior",
    "A game attempting harmful downloads, phishing, device abuse or unsafe behavior.",
  ),
  safety,
  other,
];

const commentReasons: readonly ReportReason[] = [
  inappropriate,
  harassment,
  cheating,
  reason("impersonation", "Impersonation", "Someone pretending to be another person or organization."),
  personal,
  safety,
  other,
];

// Players and messages: serial commas, and no immediate-safety entry.
const playerReasons: readonly ReportReason[] = [
  reason("harassment", "Harassment or bullying", "Targeted abuse, threats, or repeated unwanted behavior."),
  reason(
    "inappropriateContent",
    "Inappropriate content",
    "Content that may break age, violence, sexual-content, or other safety rules.",
  ),
  reason(
    "cheatingOrScam",
    "Cheating, spam, or scam",
    "Deceptive behavior, account theft attempts, spam, or unfair play.",
  ),
  reason("impersonation", "Impersonation", "Pretending to be another person or organization."),
  personal,
  reason("other", "Something else", "Describe the safety issue so it can be understood."),
];

export function reportReasons(kind: ReportKind): readonly ReportReason[] {
  switch (kind) {
    case "idea":
    case "idea_comment":
    case "assistant_turn":
      return contentReasons;
    case "game":
      return gameReasons;
    case "comment":
      return commentReasons;
    default:
      return playerReasons;
  }
}

/** The details as sent: trimmed, or null when nothing is left. */
export function reportDetails(details: string): string | null {
  const trimmed = details.trim();
  return trimmed === "" ? null : trimmed;
}

export function reportAction(subject: ReportSubject, reason: string, details: string): Record<string, unknown> {
  return {
    kind: "report",
    target: { kind: subject.kind, id: subject.id },
    reason,
    details: reportDetails(details),
  };
}
