// The account page: the Sparks balance, the account's pages, and privacy.

import { Button, ExternalLinkLabel } from "../../ui/primitives";
import type { ShellApi } from "../shell/api";
import { signOutKey } from "../shell/confirmations";
import { SparksGlyph } from "../shell/glyphs";
import { FriendsPrivacySettings } from "../social/privacy/FriendsPrivacySettings";
import { AccountPanel } from "./AccountPanel";
import { ReferralsSection } from "./ReferralsSection";
import { usDigits } from "../../format/numbers";
import { WebsiteButton, websiteWaitingText } from "../../ui/website";
import "../settings/settings-panels.css";

/** The player's Sparks balance from the shell's shop state: a number, "failed", or null while reading. */
function sparksBalance(shell: ShellApi): number | "failed" | null {
  const { sparks } = shell;
  const amount = sparks.data?.balance?.amount;
  if (typeof amount === "number") return amount;
  return sparks.busy ? null : "failed";
}

const accountLinks = [
  ["Library", "Games you’ve saved and opened recently.", "library", ""],
  ["Passport", "Stamps you’ve earned on Vantor.", "passport", ""],
  ["Purchases", "Sparks packs and items you’ve bought.", "purchases", ""],
  ["Your ideas", "Ideas you’re making, with time left on each claim, and ideas you liked.", "ideas", "yours"],
  ["Settings", "Appearance, downloads and storage.", "settings", ""],
] as const;

export function AccountPage({ shell }: { shell: ShellApi }) {
  const { snapshot, player, busy } = shell;
  const balance = sparksBalance(shell);
  const connected = snapshot.connection === "connected";
  let balanceText = "…";
  // The balance read before the helper went stays; none read is unavailable until it is back.
  if (typeof balance === "number") balanceText = `${usDigits.format(balance)} Sparks`;
  else if (balance === "failed" || !connected) balanceText = "Unavailable";
  return (
    <section class="page account-page" data-page="account">
      <AccountPanel
        account={snapshot.account}
        connected={connected}
        client={shell.client}
        onSignOut={shell.signOut}
        signingOut={busy === signOutKey}
      />
      {player && (
        <>
          <section class="account-sparks" aria-labelledby="account-sparks-title">
            <h2 id="account-sparks-title">Sparks balance</h2>
            <p class="sparks-amount" aria-live="polite">
              {balanceText}
            </p>
            <div class="row">
              <Button tone="primary" onClick={() => shell.navigate("sparks")}>
                Get Sparks
              </Button>
              <WebsiteButton disabled={busy !== null} onPress={() => shell.website("learn_sparks")}>
                What are Sparks?
              </WebsiteButton>
            </div>
            <span class="sparks-decoration">
              <SparksGlyph size={42} />
            </span>
          </section>
          {connected && snapshot.account.status === "signed_in" && (
            <ReferralsSection
              key={player}
              client={shell.client}
              playerId={player}
              onPassport={() => shell.navigate("passport")}
              onSetUpProfile={() => shell.website("account")}
            />
          )}
          <nav class="account-links" aria-label="Your account">
            <ul>
              {accountLinks.map(([label, text, page, filter]) => (
                <li key={label}>
                  <button type="button" onClick={() => shell.navigate(page, filter ? { filter } : {})}>
                    <span class="link-title">{label}</span>
                    <span class="link-text">{text}</span>
                  </button>
                </li>
              ))}
              <li>
                <WebsiteButton plain disabled={busy !== null} onPress={() => shell.website("support")}>
                  {(waits: boolean) => (
                    <>
                      <span class="link-title">
                        {waits ? websiteWaitingText : <ExternalLinkLabel>Support</ExternalLinkLabel>}
                      </span>
                      <span class="link-text">Get help from Vantor.</span>
                    </>
                  )}
                </WebsiteButton>
              </li>
            </ul>
          </nav>
          <FriendsPrivacySettings client={shell.client} snapshot={snapshot} />
          <section class="settings-section" aria-labelledby="account-privacy-title">
            <h2 id="account-privacy-title">Privacy and data</h2>
            <div class="settings-list">
              <div class="settings-row">
                <div class="settings-row-text">
                  <h3>Delete your account</h3>
                  <p>
                    Close your Vantor account and delete its data, as described in the Data Retention and Deletion
                    Policy. Unspent Sparks lapse when an account is closed, except where the Refund and Billing Policy
                    allows a refund.
                  </p>
                </div>
                <div class="settings-row-actions">
                  <WebsiteButton disabled={busy !== null} onPress={() => shell.website("account_deletion")}>
                    <ExternalLinkLabel>Delete account</ExternalLinkLabel>
                  </WebsiteButton>
                </div>
              </div>
            </div>
          </section>
        </>
      )}
    </section>
  );
}
