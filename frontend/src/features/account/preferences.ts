// The account preferences and the idea e-mail switch, apart from their views.

import { reconnectSentence } from "../../errors/away";
import { failureText } from "../../errors/sentences";

export const AGE_BAND_LABELS: Record<string, string> = {
  adult: "18 or older",
  teen: "Under 18",
  child: "Under 13",
};

export const LANGUAGE_CHOICES = [
  ["", "Computer default"],
  ["en", "English"],
  ["da", "Danish"],
  ["es", "Spanish"],
  ["ja", "Japanese"],
] as const;

export const REGION_CHOICES = [
  ["", "Automatic"],
  ["africa", "Africa"],
  ["americas", "Americas"],
  ["asia", "Asia"],
  ["europe", "Europe"],
  ["oceania", "Oceania"],
] as const;

export const PREFERENCE_PROBLEMS: Record<string, string> = {
  version_conflict: "Your preferences changed on another device. We reloaded them — review and save again.",
  invalid_request: "That choice isn’t supported. Pick another option and save again.",
};

export interface SavedPreferences {
  language: string;
  contentRegion: string;
  version: number;
}

export interface PreferenceChoice {
  language: string;
  contentRegion: string;
}

export interface SettingsClient {
  settings(playerId: string, action: Record<string, unknown>): Promise<Record<string, unknown>>;
}

export async function loadPreferences(client: SettingsClient, playerId: string): Promise<SavedPreferences> {
  const reply = await client.settings(playerId, { kind: "preferences" });
  if (reply.kind !== "preferences") throw new Error("invalid_response");
  return {
    language: String(reply.language ?? ""),
    contentRegion: String(reply.contentRegion ?? ""),
    version: Number(reply.version ?? 0),
  };
}

export interface SaveOutcome {
  /** The preferences now saved, or null when they could not be reloaded. */
  saved: SavedPreferences | null;
  /** Whether the unsaved choice stays. */
  keepChoice: boolean;
  message: string;
}

export async function savePreferences(
  client: SettingsClient,
  playerId: string,
  saved: SavedPreferences,
  choice: PreferenceChoice,
): Promise<SaveOutcome> {
  try {
    const reply = await client.settings(playerId, {
      kind: "save_preferences",
      language: choice.language,
      contentRegion: choice.contentRegion,
      expectedVersion: saved.version,
    });
    if (reply.kind !== "preferences") throw "invalid_response";
    return {
      saved: {
        language: String(reply.language ?? ""),
        contentRegion: String(reply.contentRegion ?? ""),
        version: Number(reply.version ?? 0),
      },
      keepChoice: false,
      message: "Preferences saved.",
    };
  } catch (failure) {
    const code = failureText(failure);
    if (code === "invalid_request") return { saved, keepChoice: true, message: PREFERENCE_PROBLEMS.invalid_request! };
    let reloaded: SavedPreferences;
    try {
      reloaded = await loadPreferences(client, playerId);
    } catch {
      return {
        saved: null,
        keepChoice: false,
        message: "We couldn’t confirm your change. Reload your preferences before trying again.",
      };
    }
    const landed = reloaded.language === choice.language && reloaded.contentRegion === choice.contentRegion;
    const message =
      code !== "version_conflict" && landed
        ? "Preferences saved."
        : (PREFERENCE_PROBLEMS[code] ?? "We couldn’t confirm your change. We reloaded your preferences — try again.");
    return { saved: reloaded, keepChoice: false, message };
  }
}

export const ideaEmailProblems: Record<string, string> = {
  rate_limited: "You’re going quickly. Try again in a bit.",
  connection_required: reconnectSentence("change your idea emails"),
  sign_in_required: "Sign in with your Vantor account to continue.",
};
export const ideaEmailFallback = "Your email choice didn’t save. Try again.";

/** The idempotency key of a change: reused while the same change is pending. */
export function ideaEmailKey(
  pending: { enabled: boolean; key: string } | null,
  enabled: boolean,
  newKey: () => string = () => crypto.randomUUID(),
): { enabled: boolean; key: string } {
  return pending && pending.enabled === enabled ? pending : { enabled, key: newKey() };
}
