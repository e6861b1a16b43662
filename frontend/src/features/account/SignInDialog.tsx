// The one dialog for signing in: through the browser with Apple or Google, by
// e-mail and password, creating an account, or asking for a reset link.

import type { ComponentChildren } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";
import { X } from "lucide-preact";
import { SignInError, type DesktopClient } from "../../client/desktop-client";
import type { Account } from "../../native/types";
import { useModalDialog } from "../../ui/primitives";
import { ReconnectButton } from "../../ui/disconnected";
import { accountProblemText, signInProblemSentence } from "./sign-in";
import "./sign-in.css";

export type SignInMode = "sign_in" | "create" | "reset";

interface Notice {
  kind: "confirm" | "reset";
  email: string;
}

export type SignInClient = Pick<
  DesktopClient,
  "signIn" | "signInWithPassword" | "signUp" | "resetPassword" | "cancelSignIn" | "openWebsite" | "capabilities"
>;

const actionFailure = "The account change could not finish. Please try again.";
const browserFailure = "Could not open your browser. Please try again.";
const offline = "Reconnect to Vantor to sign in.";

function failureSentence(failure: unknown): string {
  return (failure instanceof SignInError && signInProblemSentence(failure.problem)) || actionFailure;
}

// Neutral marks of our own for the two browser sign-ins: a ringed initial.
function ProviderMark({ letter }: { letter: "a" | "g" }) {
  const initial = letter === "a" ? "M8.6 16.5 12 7.5l3.4 9M9.8 13.4h4.4" : "M15.3 9.4a4 4 0 1 0 .7 3.1H12.4";
  return (
    <svg
      class="sign-in-mark"
      width="18"
      height="18"
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      stroke-width="1.8"
      stroke-linecap="round"
      stroke-linejoin="round"
      aria-hidden="true"
      focusable="false"
    >
      <circle cx="12" cy="12" r="9.5" />
      <path d={initial} />
    </svg>
  );
}

export function SignInDialog({
  account,
  connected,
  client,
  title = "Sign in",
  onClose,
}: {
  account: Account;
  connected: boolean;
  client: SignInClient;
  title?: string | undefined;
  onClose: () => void;
}) {
  const [mode, setMode] = useState<SignInMode>("sign_in");
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [notice, setNotice] = useState<Notice | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [usedForm, setUsedForm] = useState(false);
  const live = useRef(true);
  useEffect(() => () => void (live.current = false), []);

  const signingIn = account.status === "signing_in";
  const rateLimited = account.status === "rate_limited";
  const locked =
    !connected ||
    busy ||
    signingIn ||
    rateLimited ||
    account.status === "restoring" ||
    account.status === "signing_out";

  // The shell may remove the dialog while an action runs (a player arrived).
  const run = async (action: () => Promise<void>) => {
    setBusy(true);
    setError(null);
    try {
      await action();
    } catch (failure) {
      if (live.current) setError(failureSentence(failure));
    } finally {
      if (live.current) setBusy(false);
    }
  };

  const close = () => {
    // A browser sign-in goes on in the browser; only the form's own is ours to stop.
    if (usedForm && (busy || signingIn || rateLimited)) client.cancelSignIn().catch(() => {});
    onClose();
  };
  const dialog = useModalDialog(close);

  const browserSignIn = (provider: "apple" | "google") =>
    void run(async () => {
      setUsedForm(false);
      await client.signIn(provider);
    });

  const submit = (event: Event) => {
    event.preventDefault();
    // The client gets the address as typed; only the notice shows it trimmed.
    const typed = email;
    const shown = typed.trim();
    void run(async () => {
      setUsedForm(true);
      // The password goes with the answer, whichever it is: the page keeps no copy to be read later.
      if (mode === "sign_in") {
        try {
          await client.signInWithPassword(typed, password);
        } finally {
          if (live.current) setPassword("");
        }
      } else if (mode === "create") {
        let outcome: Awaited<ReturnType<SignInClient["signUp"]>>;
        try {
          outcome = await client.signUp(typed, password);
        } finally {
          if (live.current) setPassword("");
        }
        if (!live.current) return;
        if (outcome === "confirm_email") setNotice({ kind: "confirm", email: shown });
      } else {
        await client.resetPassword(typed);
        if (live.current) setNotice({ kind: "reset", email: shown });
      }
    });
  };

  const switchMode = (next: SignInMode) => {
    setMode(next);
    setNotice(null);
    setPassword("");
    setError(null);
  };

  const openWebsite = (destination: string) =>
    client.openWebsite(destination).catch(() => {
      if (live.current) setError(browserFailure);
    });

  const forgotPassword = () => {
    if (client.capabilities.passwordReset !== "website") {
      switchMode("reset");
      return;
    }
    setError(null);
    void openWebsite("password_reset");
  };

  const message = error ?? accountProblemText(account) ?? (connected ? null : offline);
  const heading = mode === "create" ? "Create account" : mode === "reset" ? "Reset password" : title;
  const links = (children: ComponentChildren) => <div class="sign-in-links">{children}</div>;
  const link = (label: string, onClick: () => void, disabled = locked) => (
    <button type="button" class="sign-in-link" disabled={disabled} onClick={onClick}>
      {label}
    </button>
  );

  let options;
  if (rateLimited) {
    options = (
      <div class="sign-in-notice" role="status">
        <strong>Just a moment</strong>
        <p>There were a lot of sign-ins in a short time. Vantor will try again automatically in a moment.</p>
      </div>
    );
  } else if (signingIn && !usedForm) {
    options = (
      <div class="sign-in-notice" role="status">
        <strong>Continue in your browser</strong>
        <p>Finish signing in in your browser, then come back here.</p>
        {links(link("Cancel sign-in", () => void run(() => client.cancelSignIn()), busy))}
      </div>
    );
  } else {
    options = (
      <>
        <button
          type="button"
          class="sign-in-provider sign-in-apple"
          disabled={locked}
          onClick={() => browserSignIn("apple")}
        >
          <ProviderMark letter="a" />
          Continue with Apple
        </button>
        <button
          type="button"
          class="sign-in-provider sign-in-google"
          disabled={locked}
          onClick={() => browserSignIn("google")}
        >
          <ProviderMark letter="g" />
          Continue with Google
        </button>
        <p class="sign-in-divider">or</p>
        {notice ? (
          <div class="sign-in-notice" role="status">
            <strong>Check your email</strong>
            <p>
              {notice.kind === "confirm"
                ? `We sent a link to ${notice.email}. Open it to confirm your address and finish creating your account.`
                : `If ${notice.email} has a Vantor account, we sent it a link to choose a new password.`}
            </p>
            {links(link("Back to sign in", () => switchMode("sign_in")))}
          </div>
        ) : (
          <form class="sign-in-form" onSubmit={submit}>
            <label for="sign-in-email">Email</label>
            <input
              id="sign-in-email"
              class="input"
              type="email"
              required
              maxLength={254}
              autocomplete={mode === "create" ? "email" : "username"}
              autoCapitalize="none"
              spellcheck={false}
              disabled={locked}
              value={email}
              onInput={(event) => setEmail(event.currentTarget.value)}
            />
            {mode !== "reset" && (
              <>
                <label for="sign-in-password">{mode === "create" ? "Choose a password" : "Password"}</label>
                <input
                  id="sign-in-password"
                  class="input"
                  type="password"
                  required
                  maxLength={72}
                  minLength={mode === "create" ? 10 : undefined}
                  autocomplete={mode === "create" ? "new-password" : "current-password"}
                  autoCapitalize="none"
                  spellcheck={false}
                  aria-describedby={mode === "create" ? "sign-in-hint" : undefined}
                  disabled={locked}
                  value={password}
                  onInput={(event) => setPassword(event.currentTarget.value)}
                />
              </>
            )}
            {mode === "create" && (
              <p id="sign-in-hint" class="sign-in-hint">
                At least 10 characters.
              </p>
            )}
            <button
              type="submit"
              class="button primary sign-in-primary"
              disabled={locked}
              aria-busy={signingIn ? "true" : undefined}
            >
              {signingIn
                ? "Signing in…"
                : mode === "create"
                  ? "Create account"
                  : mode === "reset"
                    ? "Email me a reset link"
                    : "Sign in"}
            </button>
            {links(
              mode === "sign_in" ? (
                <>
                  {link("Create account", () => switchMode("create"))}
                  {link("Forgot password?", forgotPassword)}
                </>
              ) : mode === "create" ? (
                link("I already have an account", () => switchMode("sign_in"))
              ) : (
                link("Back to sign in", () => switchMode("sign_in"))
              ),
            )}
          </form>
        )}
      </>
    );
  }

  return (
    <dialog ref={dialog} class="sign-in-dialog" aria-labelledby="sign-in-title">
      <button type="button" class="sign-in-close" aria-label="Close" onClick={close}>
        <X size={18} aria-hidden="true" />
      </button>
      <div class="sign-in-body">
        <h2 id="sign-in-title" class="sign-in-title">
          {heading}
        </h2>
        <div class="sign-in-options">{options}</div>
        {message && (
          <p role="alert" class="sign-in-error">
            {message}
          </p>
        )}
        {/* The dialog covers the banner's Reconnect: it offers its own. */}
        {!connected && (
          <div class="sign-in-reconnect">
            <ReconnectButton />
          </div>
        )}
        <p class="sign-in-legal">
          By continuing, you agree to the{" "}
          <button type="button" class="sign-in-legal-link" onClick={() => void openWebsite("terms")}>
            Terms
          </button>{" "}
          and{" "}
          <button type="button" class="sign-in-legal-link" onClick={() => void openWebsite("privacy")}>
            Privacy Policy
          </button>
          .
        </p>
      </div>
    </dialog>
  );
}
