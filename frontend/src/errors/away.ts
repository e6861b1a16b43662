// What a command refused while Vantor is away says. The client refuses a
// player's command with its own code while it is not connected; each feature
// names what the player was doing, and one lead says what to do about it.

import { failureText } from "./sentences";

/** The client's refusal of a player's command while Vantor is away (or still connecting). */
export const connectionRequired = "connection_required";

const reconnectLead = "Reconnect to Vantor to ";

/** `purpose` is what the player was doing: "like this idea". */
export function reconnectSentence(purpose: string): string {
  return `${reconnectLead}${purpose}.`;
}

export function isReconnectSentence(text: string | null | undefined): boolean {
  return typeof text === "string" && text.startsWith(reconnectLead);
}

export function needsConnection(failure: unknown): boolean {
  return failureText(failure) === connectionRequired;
}

/**
 * The sentence of a command's failure: the away one when the client refused
 * it for the connection (never a sign-in to a player who is signed in), else
 * the feature's own.
 */
export function failureSentence(failure: unknown, purpose: string, otherwise: (failure: unknown) => string): string {
  return needsConnection(failure) ? reconnectSentence(purpose) : otherwise(failure);
}
