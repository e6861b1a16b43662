// The settings page: appearance, the account's settings and "About".

import { useEffect } from "preact/hooks";
import { Button, ExternalLinkLabel } from "../../ui/primitives";
import { AccountSettings, SettingsRow } from "../account/AccountSettings";
import { updateStatusLine } from "../shell/flows";
import { ComputerSettings, DownloadSettings, StorageSettings } from "./panels";
import type { ShellApi } from "../shell/api";
import type { ThemeSetting } from "../shell/route";
import { WebsiteButton } from "../../ui/website";

export function settingsSections(signedIn: boolean): [string, string][] {
  const sections: [string, string][] = [
    ["appearance", "Appearance"],
    ["downloads", "Downloads"],
    ["storage", "Storage"],
    ["computer", "On this computer"],
  ];
  if (signedIn)
    sections.push(["account", "Vantor account"], ["preferences", "Preferences"], ["privacy", "Privacy and data"]);
  sections.push(["about", "About Vantor Games"]);
  return sections;
}

export function versionLine(version: string): string {
  return version === "0.0.0" ? "Development build" : `Version ${version}`;
}

const themes: [ThemeSetting, string][] = [
  ["light", "Light"],
  ["dark", "Dark"],
  ["system", "System"],
];

const legal = [
  ["Terms", "terms"],
  ["Privacy", "privacy"],
  ["Refunds", "refunds"],
  ["Parents’ guide", "parents_guide"],
  ["Community standards", "community_standards"],
] as const;

export function SettingsPage({ shell }: { shell: ShellApi }) {
  const { player, busy, update, updateCheck, settingsSection } = shell;
  const websiteBusy = busy !== null;
  useEffect(() => {
    if (!settingsSection) return;
    document.getElementById(`settings-${settingsSection}`)?.scrollIntoView({ block: "start" });
    shell.clearSettingsSection();
  }, [settingsSection]);
  const status = updateStatusLine(update, updateCheck);
  const libraryBusy = busy !== null || !shell.canAct;
  return (
    <section class="page settings-page" data-page="settings">
      <div class="page-title">
        <div>
          <button type="button" class="kicker text-link" onClick={() => shell.navigate("account")}>
            Account
          </button>
          <h1>Settings</h1>
        </div>
      </div>
      <div class="settings-layout">
        <nav class="settings-nav" aria-label="Settings sections">
          {settingsSections(player !== null).map(([id, label]) => (
            <a key={id} href={`#settings-${id}`}>
              {label}
            </a>
          ))}
        </nav>
        <div class="settings-content">
          <section id="settings-appearance" class="settings-section">
            <h2>Appearance</h2>
            <p>Saved on this computer.</p>
            <div class="settings-list theme-choices" role="radiogroup" aria-label="Appearance">
              {themes.map(([value, label]) => (
                <label key={value} class="settings-row">
                  <input
                    type="radio"
                    name="theme"
                    value={value}
                    checked={shell.presentation.theme === value}
                    onChange={() => shell.setTheme(value)}
                  />
                  {label}
                </label>
              ))}
            </div>
          </section>
          <DownloadSettings
            client={shell.client}
            snapshot={shell.snapshot}
            busy={libraryBusy}
            run={shell.runAction}
            restoring={shell.restoring}
          />
          <StorageSettings
            client={shell.client}
            snapshot={shell.snapshot}
            busy={libraryBusy}
            run={shell.runAction}
            restoring={shell.restoring}
            takeBack={shell.takeBack}
          />
          <ComputerSettings
            client={shell.client}
            platform={shell.client.capabilities.platform ?? shell.client.windowFrame.platform}
            busy={busy !== null}
            run={shell.runAction}
            connected={shell.snapshot.connection === "connected"}
          />
          {player && (
            <AccountSettings
              client={shell.client}
              playerId={player}
              busy={websiteBusy}
              onWebsite={shell.website}
              onSignOutEverywhere={shell.openSignOutEverywhere}
              connected={shell.snapshot.connection === "connected"}
            >
              <SettingsRow
                title="Connected apps"
                text="AI apps like Claude or ChatGPT that can use your Vantor account."
              >
                <WebsiteButton disabled={websiteBusy} onPress={() => shell.website("connected_apps")}>
                  <ExternalLinkLabel>Manage</ExternalLinkLabel>
                </WebsiteButton>
              </SettingsRow>
            </AccountSettings>
          )}
          <section id="settings-about" class="settings-section">
            <h2>About Vantor Games</h2>
            <div class="settings-list">
              <SettingsRow title="Vantor Games" text={<span class="mono">{versionLine(shell.version)}</span>}>
                <Button
                  disabled={updateCheck === "checking" || update?.phase === "downloading"}
                  onClick={shell.checkAppUpdate}
                >
                  Check for updates
                </Button>
                <WebsiteButton disabled={websiteBusy} onPress={() => shell.website("support")}>
                  <ExternalLinkLabel>Get help</ExternalLinkLabel>
                </WebsiteButton>
              </SettingsRow>
              <p role="status" class="subtle update-status">
                {status}
              </p>
              <SettingsRow title="Help & legal" text="">
                {legal.map(([label, destination]) => (
                  <WebsiteButton
                    key={destination}
                    tone="quiet"
                    disabled={websiteBusy}
                    onPress={() => shell.website(destination)}
                  >
                    <ExternalLinkLabel>{label}</ExternalLinkLabel>
                  </WebsiteButton>
                ))}
              </SettingsRow>
              <SettingsRow title="Roadmap, press & brand" text="">
                <Button tone="quiet" onClick={() => shell.navigate("roadmap")}>
                  Roadmap
                </Button>
                <Button tone="quiet" onClick={() => shell.navigate("press")}>
                  Press
                </Button>
                <Button tone="quiet" onClick={() => shell.navigate("brand")}>
                  Brand kit
                </Button>
              </SettingsRow>
              <SettingsRow
                title="Diagnostics"
                text="Logs that help support fix problems. They never include passwords, messages or account details."
              >
                <Button
                  disabled={busy !== null}
                  onClick={() => shell.runAction("open-diagnostics", () => shell.client.openDiagnostics())}
                >
                  Open folder
                </Button>
                <Button
                  disabled={busy !== null}
                  onClick={() => shell.runAction("export-diagnostics", () => shell.client.exportDiagnostics())}
                >
                  Export
                </Button>
              </SettingsRow>
              <SettingsRow title="Quit Vantor Games" text="Close this window and stop Vantor Games in the background.">
                <Button onClick={shell.openQuit}>Quit Vantor Games</Button>
              </SettingsRow>
            </div>
          </section>
        </div>
      </div>
    </section>
  );
}
