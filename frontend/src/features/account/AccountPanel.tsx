// The top of the account page: who is signed in, the state of the sign-in,
// signing out, and the display name.

import { useEffect, useRef, useState } from "preact/hooks";
import { User } from "lucide-preact";
import type { Account } from "../../native/types";
import { Button } from "../../ui/primitives";
import { ReconnectButton } from "../../ui/disconnected";
import { failureCode } from "../game-page/types";
import type { OnboardingProfile, OnboardingSnapshot } from "../onboarding/onboarding";
import { handleText } from "./AccountMenu";
import { profileProblemText } from "./referrals-model";
import { accountProblemText, signInProblemSentence } from "./sign-in";
import "./account-panel.css";

export interface AccountPanelClient {
  readonly preview: boolean;
  readonly capabilities: { authentication: boolean };
  signOut(): Promise<void>;
  onboarding(playerId: string, action: Record<string, unknown>): Promise<unknown>;
}

type PanelAccount = Pick<Account, "status" | "player" | "problem"> & Partial<Pick<Account, "deleteAfter">>;

export function accountNote(account: PanelAccount, connected: boolean, preview: boolean): string {
  const { status, player } = account;
  if (preview && player) return "This is a sample profile for the design preview.";
  if (!connected) return "Reconnect to Vantor to manage your account.";
  if (status === "restoring") return "Restoring your sign-in…";
  if (status === "signing_out") return "Signing out…";
  if (status === "rate_limited") return signInProblemSentence("rate_limited") ?? "";
  if (status === "sign_out_failed") {
    return "Sign-out is not complete. Retry to remove your saved sign-in from this computer.";
  }
  if (player) return "You’re signed in on this computer.";
  return "";
}

export function AccountPanel({
  account,
  connected,
  client,
  onSignOut,
  signingOut = false,
}: {
  account: PanelAccount;
  connected: boolean;
  client: AccountPanelClient;
  /**
   * The shell's sign-out, the header's own: one action at a time, asked first
   * while a game runs or another action would go first. `failed` hears of
   * one run at once that failed.
   */
  onSignOut?: (failed: () => void) => void;
  /** The shell's sign-out runs. */
  signingOut?: boolean;
}) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const live = useRef(true);
  useEffect(() => () => void (live.current = false), []);
  const { player, status } = account;
  const waiting = status === "restoring" || status === "signing_out";
  const signOutFailed = status === "sign_out_failed";

  const failed = () => live.current && setError("The account change could not finish. Please try again.");
  const signOut = () => {
    setError(null);
    if (onSignOut) {
      onSignOut(failed);
      return;
    }
    setBusy(true);
    client
      .signOut()
      .catch(failed)
      .finally(() => live.current && setBusy(false));
  };

  const alert = accountProblemText({ problem: account.problem, deleteAfter: account.deleteAfter }) ?? error;
  const handle = handleText(player?.handle);
  let signOutLabel = "Sign out";
  if (waiting || signingOut) signOutLabel = "Please wait…";
  else if (signOutFailed) signOutLabel = "Retry sign-out";
  return (
    <section class="account-panel" aria-labelledby="account-panel-title">
      <div class="account-identity">
        <span class="large-avatar" aria-hidden="true">
          {player?.name ? [...player.name][0]!.toUpperCase() : <User size={32} />}
        </span>
        <div>
          <h1 id="account-panel-title">{player?.name || "Your account"}</h1>
          {handle && <p class="account-handle">{handle}</p>}
        </div>
      </div>
      <p class="section-note" aria-live="polite">
        {accountNote(account, connected, client.preview)}
      </p>
      {!connected && !client.preview && (
        <div class="row">
          <ReconnectButton />
        </div>
      )}
      {alert && (
        <p class="account-alert" role="alert">
          {alert}
        </p>
      )}
      {player && connected && !client.preview && status === "signed_in" && (
        <ProfileEditor key={player.userId} client={client} playerId={player.userId} />
      )}
      {client.capabilities.authentication && (player || signOutFailed) && (
        <Button
          className="account-sign-out"
          tone={player ? "secondary" : "primary"}
          disabled={!connected}
          busy={waiting || busy || signingOut}
          onClick={signOut}
        >
          {signOutLabel}
        </Button>
      )}
    </section>
  );
}

export function ProfileEditor({
  client,
  playerId,
}: {
  client: Pick<AccountPanelClient, "onboarding">;
  playerId: string;
}) {
  const [profile, setProfile] = useState<OnboardingProfile | null>(null);
  const [edit, setEdit] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [status, setStatus] = useState<string | null>(null);
  const live = useRef(true);
  useEffect(() => () => void (live.current = false), []);

  const take = (answer: unknown) => {
    const snapshot = answer as OnboardingSnapshot | null;
    if (live.current && snapshot?.userId === playerId && snapshot.profile) setProfile(snapshot.profile);
  };
  const read = () => {
    setBusy(true);
    client
      .onboarding(playerId, { kind: "read" })
      .then(take, () => live.current && setStatus("Your profile couldn’t load. Try again."))
      .finally(() => live.current && setBusy(false));
  };
  useEffect(read, [client, playerId]);

  const stored = profile?.displayName ?? "";
  const name = edit ?? stored;
  const trimmed = name.trim();
  const save = (event: Event) => {
    event.preventDefault();
    if (!profile || busy || trimmed === "" || trimmed === stored) return;
    setBusy(true);
    setStatus(null);
    client
      .onboarding(playerId, { kind: "update_profile", displayName: trimmed, expectedVersion: profile.version })
      .then(
        (answer) => {
          if (!live.current) return;
          take(answer);
          setEdit(null);
          setStatus("Saved.");
        },
        (failure: unknown) => {
          if (!live.current) return;
          setStatus(profileProblemText(failureCode(failure)));
          client.onboarding(playerId, { kind: "read" }).then(take, () => {});
        },
      )
      .finally(() => live.current && setBusy(false));
  };

  return (
    <section class="account-profile" aria-label="Your profile">
      <h2>Your profile</h2>
      {profile === null ? (
        busy ? (
          <p class="onboarding-help">Loading your profile…</p>
        ) : (
          <Button onClick={read}>Reload profile</Button>
        )
      ) : (
        <form class="onboarding-form" onSubmit={save}>
          <label>
            <span>Display name</span>
            <input
              type="text"
              name="displayName"
              required
              maxLength={64}
              autoComplete="nickname"
              disabled={busy}
              value={name}
              onInput={(event) => setEdit(event.currentTarget.value)}
            />
          </label>
          <div class="account-profile-handle">
            <span>Handle</span>
            <span class="mono">@{(profile.handle ?? "").replace(/^@+/, "")}</span>
            <p class="onboarding-help">Handles are permanent.</p>
          </div>
          <Button type="submit" tone="primary" busy={busy} disabled={trimmed === "" || trimmed === stored}>
            {busy ? "Saving…" : "Save display name"}
          </Button>
        </form>
      )}
      {status && <p role="status">{status}</p>}
    </section>
  );
}
