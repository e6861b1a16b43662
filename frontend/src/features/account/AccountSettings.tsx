// The signed-in part of the settings page: age, preferences, idea e-mail,
// and privacy and data.

import type { ComponentChildren } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";
import type { DesktopClient } from "../../client/desktop-client";
import { failureText } from "../../errors/sentences";
import { Button, ExternalLinkLabel } from "../../ui/primitives";
import { ReconnectButton } from "../../ui/disconnected";
import {
  AGE_BAND_LABELS,
  LANGUAGE_CHOICES,
  REGION_CHOICES,
  ideaEmailFallback,
  ideaEmailKey,
  ideaEmailProblems,
  loadPreferences,
  savePreferences,
  type PreferenceChoice,
  type SavedPreferences,
} from "./preferences";
import { WebsiteButton } from "../../ui/website";
import "../settings/settings-panels.css";
import { useResetEffect } from "../../ui/reset-effect";

type Client = Pick<DesktopClient, "onboarding" | "settings">;

function Row({
  title,
  text,
  children,
}: {
  title: ComponentChildren;
  text: ComponentChildren;
  children?: ComponentChildren;
}) {
  return (
    <div class="settings-row">
      <div class="settings-row-text">
        <h3>{title}</h3>
        <p>{text}</p>
      </div>
      {children && <div class="settings-row-actions">{children}</div>}
    </div>
  );
}

export function AgeRow({ client, playerId }: { client: Client; playerId: string }) {
  const [state, setState] = useState<{ band: string | null } | "loading" | "failed">("loading");
  const [attempt, setAttempt] = useState(0);
  useEffect(() => {
    let live = true;
    setState("loading");
    client
      .onboarding(playerId, { kind: "read" })
      .then((reply) => {
        const band = (reply as { ageBand?: unknown }).ageBand;
        if (live) setState({ band: typeof band === "string" ? band : null });
      })
      .catch(() => live && setState("failed"));
    return () => void (live = false);
  }, [client, playerId, attempt]);
  const known = typeof state === "object" && state.band !== null;
  let value: ComponentChildren = "…";
  if (state === "failed") value = <Button onClick={() => setAttempt(attempt + 1)}>Try again</Button>;
  else if (typeof state === "object") value = state.band ? (AGE_BAND_LABELS[state.band] ?? state.band) : "Not added";
  return (
    <Row
      title="Age"
      text={
        known
          ? "Based on the age you confirmed. It decides which games and purchases are available. To correct it, contact Support."
          : "You’ll be asked to confirm your age once."
      }
    >
      <span class="settings-value">{value}</span>
    </Row>
  );
}

export function PreferencesForm({ client, playerId }: { client: Client; playerId: string }) {
  const [saved, setSaved] = useState<SavedPreferences | null>(null);
  const [loadFailed, setLoadFailed] = useState(false);
  const [choice, setChoice] = useState<PreferenceChoice | null>(null);
  const [saving, setSaving] = useState(false);
  const [message, setMessage] = useState("");
  const live = useRef(true);
  useEffect(() => () => void (live.current = false), []);
  const load = () => {
    setLoadFailed(false);
    loadPreferences(client, playerId)
      .then((next) => {
        if (!live.current) return;
        setSaved(next);
        setChoice(null);
      })
      .catch(() => live.current && setLoadFailed(true));
  };
  useEffect(load, [client, playerId]);

  if (!saved) {
    return loadFailed ? (
      <div class="preferences-form">
        <p>Your preferences couldn’t be loaded.</p>
        <Button onClick={load}>Try again</Button>
        {message && <p role="status">{message}</p>}
      </div>
    ) : (
      <div class="preferences-form">
        <p class="subtle">Loading your preferences…</p>
      </div>
    );
  }
  const shown = choice ?? { language: saved.language, contentRegion: saved.contentRegion };
  const changed = shown.language !== saved.language || shown.contentRegion !== saved.contentRegion;
  const languages: readonly (readonly [string, string])[] = LANGUAGE_CHOICES.some(([code]) => code === saved.language)
    ? LANGUAGE_CHOICES
    : [...LANGUAGE_CHOICES, [saved.language, saved.language]];
  const save = async () => {
    setSaving(true);
    const outcome = await savePreferences(client, playerId, saved, shown);
    if (!live.current) return;
    setSaving(false);
    setMessage(outcome.message);
    if (!outcome.keepChoice) setChoice(null);
    if (outcome.saved) setSaved(outcome.saved);
    else {
      setSaved(null);
      setLoadFailed(true);
    }
  };
  return (
    <div class="preferences-form">
      <label for="account-language">Language</label>
      <select
        id="account-language"
        class="select"
        value={shown.language}
        onChange={(event) => setChoice({ ...shown, language: event.currentTarget.value })}
      >
        {languages.map(([code, label]) => (
          <option key={code} value={code}>
            {label}
          </option>
        ))}
      </select>
      <label for="account-region">Content region</label>
      <select
        id="account-region"
        class="select"
        value={shown.contentRegion}
        onChange={(event) => setChoice({ ...shown, contentRegion: event.currentTarget.value })}
      >
        {REGION_CHOICES.map(([code, label]) => (
          <option key={code} value={code}>
            {label}
          </option>
        ))}
      </select>
      <p class="subtle">
        Saved to your Vantor account for when regional content arrives. It never changes prices or age rules.
      </p>
      <Button tone="primary" busy={saving} disabled={!changed} onClick={() => void save()}>
        {saving ? "Saving…" : "Save preferences"}
      </Button>
      {message && <p role="status">{message}</p>}
    </div>
  );
}

export function IdeaEmailSwitch({ client, playerId }: { client: Client; playerId: string }) {
  const [enabled, setEnabled] = useState<boolean | null>(null);
  const [saving, setSaving] = useState(false);
  const [problem, setProblem] = useState("");
  const pending = useRef<{ enabled: boolean; key: string } | null>(null);
  useResetEffect(() => {
    let live = true;
    setEnabled(null);
    client
      .settings(playerId, { kind: "idea_email" })
      .then((reply) => live && reply.kind === "idea_email" && setEnabled(reply.enabled === true))
      .catch(() => {});
    return () => void (live = false);
  }, [client, playerId]);
  if (enabled === null) return null;
  const turn = async (value: boolean) => {
    const change = ideaEmailKey(pending.current, value);
    pending.current = change;
    setSaving(true);
    setProblem("");
    try {
      const reply = await client.settings(playerId, { kind: "set_idea_email", enabled: value, key: change.key });
      pending.current = null;
      setEnabled(reply.enabled === true);
    } catch (failure) {
      setProblem(ideaEmailProblems[failureText(failure)] ?? ideaEmailFallback);
    } finally {
      setSaving(false);
    }
  };
  return (
    <Row
      title="Email me about ideas I like"
      text="When a creator starts making an idea you liked, and when its game comes out. At most one idea email a day."
    >
      <input
        id="idea-email"
        type="checkbox"
        role="switch"
        class="switch"
        aria-label="Email me about ideas I like"
        checked={enabled}
        disabled={saving}
        onChange={(event) => void turn(event.currentTarget.checked)}
      />
      {problem && (
        <p role="alert" class="error-text">
          {problem}
        </p>
      )}
    </Row>
  );
}

export function AccountSettings({
  client,
  playerId,
  busy,
  onWebsite,
  onSignOutEverywhere,
  connected = true,
  children,
}: {
  client: Client;
  playerId: string;
  busy: boolean;
  onWebsite: (destination: string) => void;
  onSignOutEverywhere: () => void;
  /** The age, the preferences and signing out are read and changed through Vantor. */
  connected?: boolean;
  children?: ComponentChildren;
}) {
  return (
    <>
      <section id="settings-account" class="settings-section" aria-labelledby="vantor-account-title">
        <h2 id="vantor-account-title">Vantor account</h2>
        {!connected && (
          <div class="settings-problem">
            <p role="status">Your age and signing out everywhere can’t be reached while Vantor is disconnected.</p>
            <ReconnectButton />
          </div>
        )}
        <div class="settings-list">
          {connected && <AgeRow client={client} playerId={playerId} />}
          {children}
          {connected && (
            <Row title="Sign out everywhere" text="Sign out of Vantor on every device, including this one.">
              <Button disabled={busy} onClick={onSignOutEverywhere}>
                Sign out everywhere
              </Button>
            </Row>
          )}
        </div>
      </section>
      <section id="settings-preferences" class="settings-section" aria-labelledby="preferences-title">
        <h2 id="preferences-title">Preferences</h2>
        <p>
          Language and region are saved to your Vantor account. Vantor Games is in English today; your language choice
          is used as more languages arrive.
        </p>
        {connected ? (
          <div class="settings-list">
            <PreferencesForm client={client} playerId={playerId} />
            <IdeaEmailSwitch client={client} playerId={playerId} />
          </div>
        ) : (
          <p class="settings-problem" role="status">
            Your preferences can’t load while Vantor is disconnected.
          </p>
        )}
      </section>
      <section id="settings-privacy" class="settings-section" aria-labelledby="privacy-title">
        <h2 id="privacy-title">Privacy and data</h2>
        <p>
          Self-serve data download is coming. Until then, Vantor Support handles download requests. Email from the
          address on your Vantor account so we can confirm it’s you.
        </p>
        <div class="settings-list">
          <Row
            title={
              <>
                Download your data <span class="quiet-pill">Coming</span>
              </>
            }
            text="Get a copy of the personal information in your Vantor account."
          >
            <WebsiteButton disabled={busy} onPress={() => onWebsite("data_request")}>
              <ExternalLinkLabel>Request by email</ExternalLinkLabel>
            </WebsiteButton>
          </Row>
        </div>
      </section>
    </>
  );
}

export { Row as SettingsRow };
