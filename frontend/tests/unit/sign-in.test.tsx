import { render } from "preact";
import { describe, expect, it } from "vitest";
import { signInProblems } from "../../src/client/desktop-client";
import {
  accountProblemText,
  signInProblemSentences,
  useSignInRequest,
  type SignInRequest,
} from "../../src/features/account/sign-in";

describe("accountProblemText", () => {
  const deleteAfter = "2027-03-04T12:00:00Z";
  const longDate = new Intl.DateTimeFormat(undefined, { dateStyle: "long" }).format(new Date(deleteAfter));

  it("names the deletion date of a closed account in the long date style", () => {
    const text = accountProblemText({ problem: "account_closed", deleteAfter });
    expect(text).toBe(`This Vantor account is closed and will be deleted after ${longDate}.`);
    expect(text).toContain("2027");
    // The long style spells the month; the short one would be all digits.
    expect(text).not.toMatch(/\d{1,2}[/.]\d{1,2}[/.]\d{2,4}/);
  });

  it.each([
    ["an unreadable date", { problem: "account_closed", deleteAfter: "after the holidays" }],
    ["no date", { problem: "account_closed", deleteAfter: null }],
    ["an empty date", { problem: "account_closed", deleteAfter: "" }],
  ])("falls back to the plain sentence with %s", (_name, account) => {
    expect(accountProblemText(account)).toBe("This Vantor account is closed.");
  });

  it("puts no date in other problems' sentences", () => {
    expect(accountProblemText({ problem: "account_deleted", deleteAfter })).toBe(
      "This Vantor account has been deleted.",
    );
  });

  it.each([
    ["no problem", null],
    ["an empty problem", ""],
    ["an unknown code", "mystery"],
    ["another table's code", "sign_in_required"],
    ["an inherited name", "toString"],
  ])("gives nothing for %s", (_name, problem) => {
    expect(accountProblemText({ problem, deleteAfter })).toBeNull();
  });
});

describe("signInProblemSentences", () => {
  it("has one sentence for each code a SignInError may carry, and no other", () => {
    expect(Object.keys(signInProblemSentences).sort()).toEqual([...signInProblems].sort());
  });

  it("writes typographic apostrophes and whole sentences", () => {
    for (const sentence of Object.values(signInProblemSentences)) {
      expect(sentence).not.toContain("'");
      expect(sentence).toMatch(/^[A-Z].*\.$/);
    }
  });

  it.each([
    ["unavailable", "We couldn’t reach Vantor. Check your connection and try again."],
    ["invalid_credentials", "That email and password don’t match a Vantor account."],
    ["weak_password", "Choose a stronger password: at least 10 characters, and not one that is easy to guess."],
    [
      "remote_sign_out_everywhere",
      "You’re signed out here, but Vantor couldn’t finish signing out your other devices. Sign in and try Sign out everywhere again.",
    ],
    [
      "email_sign_up_unavailable",
      "Creating an account with email isn’t available right now. Continue with Apple or Google instead.",
    ],
    ["app_update_required", "This version of Vantor Games is no longer supported. Update to keep playing."],
  ])("%s reads as written", (code, sentence) => {
    expect(accountProblemText({ problem: code })).toBe(sentence);
  });
});

describe("useSignInRequest", () => {
  it("does nothing outside the shell", () => {
    let request: ((request: SignInRequest) => void) | null = null;
    function View() {
      request = useSignInRequest();
      return null;
    }
    render(<View />, document.createElement("div"));
    expect(request).toBeTypeOf("function");
    expect(() => request!({ title: "Sign in to play", then: () => {} })).not.toThrow();
  });
});
