// The sentences of the account's sign-in problems, and the way any view asks
// the shell for the sign-in dialog.

import { createContext } from "preact";
import { useContext } from "preact/hooks";
import type { SignInProblem } from "../../client/desktop-client";
import type { Snapshot } from "../../client/snapshot";
import type { Account } from "../../native/types";

export const signInProblemSentences: Readonly<Record<SignInProblem, string>> = Object.freeze({
  unavailable: "We couldn’t reach Vantor. Check your connection and try again.",
  invalid_response: "We couldn’t verify your sign-in. Please try again.",
  session_expired: "Your session has ended. Sign in again to continue.",
  secure_storage: "Vantor couldn’t update your saved sign-in. Unlock your computer’s credential store, then try again.",
  keychain_locked: "Your keychain is locked. Unlock it to stay signed in.",
  cancelled: "Sign-in was cancelled.",
  timed_out: "Sign-in timed out. Please try again.",
  identity_changed: "Your account changed during sign-in. Please sign in again.",
  remote_sign_out_everywhere:
    "You’re signed out here, but Vantor couldn’t finish signing out your other devices. Sign in and try Sign out everywhere again.",
  remote_sign_out:
    "You’re signed out on this computer, but Vantor couldn’t reach its servers to end the session there.",
  account_closed: "This Vantor account is closed.",
  account_deleted: "This Vantor account has been deleted.",
  busy: "An account operation is already in progress.",
  invalid_credentials: "That email and password don’t match a Vantor account.",
  email_not_confirmed: "Confirm your email address first. Open the link we emailed you, then sign in.",
  weak_password: "Choose a stronger password: at least 10 characters, and not one that is easy to guess.",
  invalid_email: "Enter a valid email address.",
  rate_limited: "Too many attempts. Wait a few minutes, then try again.",
  email_taken: "This email already has a Vantor account. Sign in, or reset your password.",
  email_sign_up_unavailable:
    "Creating an account with email isn’t available right now. Continue with Apple or Google instead.",
  captcha_failed: "Complete the security check, then try again.",
  service_error:
    "Vantor couldn’t finish this right now. Please try again in a few minutes, or continue with Apple or Google.",
  app_update_required: "This version of Vantor Games is no longer supported. Update to keep playing.",
});

/** The sentence of a sign-in problem code; null for a code outside the table. */
export function signInProblemSentence(problem: string): string | null {
  return Object.hasOwn(signInProblemSentences, problem) ? signInProblemSentences[problem as SignInProblem] : null;
}

/** The sentence of the account's problem, with the deletion date of a closed account when it is readable. */
export function accountProblemText(account: Pick<Account, "problem" | "deleteAfter">): string | null {
  const { problem, deleteAfter } = account;
  if (!problem) return null;
  if (problem === "account_closed" && typeof deleteAfter === "string") {
    const date = new Date(deleteAfter);
    if (!Number.isNaN(date.getTime())) {
      const day = new Intl.DateTimeFormat(undefined, { dateStyle: "long" }).format(date);
      return `This Vantor account is closed and will be deleted after ${day}.`;
    }
  }
  return signInProblemSentence(problem);
}

export interface SignInRequest {
  title?: string;
  /** Runs with the new snapshot once a player is signed in. */
  then?: (snapshot: Snapshot) => unknown;
}

/** Asks the shell to open the sign-in dialog; outside the shell it does nothing. */
export const SignInRequestContext = createContext<(request: SignInRequest) => void>(() => {});

export function useSignInRequest(): (request: SignInRequest) => void {
  return useContext(SignInRequestContext);
}
