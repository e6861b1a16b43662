// The settings of this computer's library and program: download limits and
// hours, where the library is stored, start at login, notifications and
// product analytics.

import { useEffect, useRef, useState } from "preact/hooks";
import { RotateCw } from "lucide-preact";
import type { Snapshot } from "../../client/snapshot";
import { defaultDownloadPreferences, formatBytes } from "../../format/library-format";
import type { AnalyticsPreference, DesktopPreferences, DownloadPreferences } from "../../native/types";
import { Button, ConfirmDialog } from "../../ui/primitives";
import { SettingsRow } from "../account/AccountSettings";
import type { RestoreWaitingPress, RunnerAction } from "../shell/flows";
import { runnerPress, type RunnerPress } from "../shell/restore-press";
import "./settings-panels.css";

/** The shell's one action at a time; `control` names the control pressed, whose press can wait for the restore. */
type Run = (key: string, action: RunnerAction, control?: string) => void;

export interface LibrarySettingsClient {
  manageLibrary(action: Record<string, unknown>, signal?: AbortSignal): Promise<void>;
  moveLibrary(signal?: AbortSignal): Promise<void>;
}

export interface ComputerSettingsClient {
  desktopPreferences(changes?: Partial<DesktopPreferences> | null): Promise<DesktopPreferences>;
  analyticsPreference(share?: boolean | null): Promise<AnalyticsPreference>;
}

type LibraryView = Pick<Snapshot, "library" | "connection">;

export const bandwidthChoices: [number, string][] = [
  [0, "No limit"],
  [1048576, "1 MB/s"],
  [5242880, "5 MB/s"],
  [10485760, "10 MB/s"],
  [26214400, "25 MB/s"],
  [52428800, "50 MB/s"],
];

const shownFields = ["bytesPerSecond", "pauseWhilePlaying", "scheduleStart", "scheduleEnd", "pauseUpdates"] as const;

/** The snapshot's download preferences over the defaults. */
export function downloadPreferencesOf(snapshot: LibraryView): DownloadPreferences {
  return { ...defaultDownloadPreferences, ...(snapshot.library?.preferences ?? {}) };
}

/** The choices of an hour select: every whole hour, and the current value when it is not one. */
export function hourChoices(value: number): number[] {
  const hours = Array.from({ length: 24 }, (_, hour) => hour * 60);
  if (!hours.includes(value)) hours.push(value);
  return hours.sort((a, b) => a - b);
}

export function hourLabel(minutes: number): string {
  const date = new Date(2000, 0, 1, Math.floor(minutes / 60), minutes % 60);
  return new Intl.DateTimeFormat(undefined, {
    hour: "numeric",
    minute: minutes % 60 === 0 ? undefined : "2-digit",
  }).format(date);
}

/** Beside a setting whose change waits for the restore of the saved sign-in: that it waits. */
function WaitingNote({ press }: { press: RunnerPress }) {
  return press.waits ? (
    <span class="subtle" aria-hidden="true">
      {press.label}
    </span>
  ) : null;
}

export function HourSelect({
  id,
  label,
  value,
  disabled,
  onChange,
}: {
  id: string;
  label: string;
  value: number;
  disabled: boolean;
  onChange: (minutes: number) => void;
}) {
  return (
    <select
      id={id}
      aria-label={label}
      value={String(value)}
      disabled={disabled}
      onChange={(event) => onChange(Number(event.currentTarget.value))}
    >
      {hourChoices(value).map((minutes) => (
        <option key={minutes} value={String(minutes)}>
          {hourLabel(minutes)}
        </option>
      ))}
    </select>
  );
}

export function DownloadSettings({
  client,
  snapshot,
  busy,
  run,
  restoring = null,
}: {
  client: Pick<LibrarySettingsClient, "manageLibrary">;
  snapshot: LibraryView;
  busy: boolean;
  run: Run;
  /** The runner's press that waits for the restore of the saved sign-in. */
  restoring?: RestoreWaitingPress | null;
}) {
  const stored = downloadPreferencesOf(snapshot);
  const [local, setLocal] = useState<DownloadPreferences>(stored);
  const latest = useRef(snapshot);
  latest.current = snapshot;
  useEffect(
    () => setLocal(downloadPreferencesOf(snapshot)),
    shownFields.map((field) => stored[field]),
  );
  const offline = snapshot.connection !== "connected";
  // A change that waits for the restore keeps its control pressable: changed again, it is taken back.
  const press = (control: string, name: string) => runnerPress(restoring, "download-settings", control, name);
  const held = (control: RunnerPress) => (busy && !control.waits) || offline;
  const bandwidth = press("bandwidth", "Download bandwidth limit");
  const pausePlaying = press("pause-playing", "Pause downloads while playing");
  const pauseUpdates = press("pause-updates", "Pause automatic updates");
  const start = press("download-start", "Download start time");
  const end = press("download-end", "Download end time");

  const change = (control: string, changes: Partial<DownloadPreferences>) => {
    const taking = restoring?.key === "download-settings" && restoring.control === control;
    // Taken back: the control shows what the library has.
    setLocal(taking ? downloadPreferencesOf(latest.current) : { ...local, ...changes });
    const next = { ...local, ...changes };
    run(
      "download-settings",
      async (signal) => {
        const preferences = { ...next, notifications: downloadPreferencesOf(latest.current).notifications };
        try {
          await client.manageLibrary({ kind: "preferences", preferences }, signal);
        } catch (failure) {
          setLocal(downloadPreferencesOf(latest.current));
          throw failure;
        }
      },
      control,
    );
  };

  return (
    <section id="settings-downloads" class="settings-section">
      <h2>Downloads</h2>
      <div class="settings-list">
        <SettingsRow title="Bandwidth limit" text="Leave more of your connection for other things.">
          <WaitingNote press={bandwidth} />
          <select
            aria-label={bandwidth.name}
            value={String(local.bytesPerSecond)}
            disabled={held(bandwidth)}
            onChange={(event) => change("bandwidth", { bytesPerSecond: Number(event.currentTarget.value) })}
          >
            {!bandwidthChoices.some(([value]) => value === local.bytesPerSecond) && (
              <option value={String(local.bytesPerSecond)}>{formatBytes(local.bytesPerSecond)}/s</option>
            )}
            {bandwidthChoices.map(([value, label]) => (
              <option key={value} value={String(value)}>
                {label}
              </option>
            ))}
          </select>
        </SettingsRow>
        <SettingsRow title="Pause downloads while playing" text="Downloads continue when you finish your game.">
          <WaitingNote press={pausePlaying} />
          <input
            id="pause-playing"
            type="checkbox"
            role="switch"
            class="switch"
            aria-label={pausePlaying.name}
            checked={local.pauseWhilePlaying}
            disabled={held(pausePlaying)}
            onChange={(event) => change("pause-playing", { pauseWhilePlaying: event.currentTarget.checked })}
          />
        </SettingsRow>
        <SettingsRow
          title="Pause automatic updates"
          text="Games don’t update in the background. Pressing Play still updates a game first."
        >
          <WaitingNote press={pauseUpdates} />
          <input
            id="pause-updates"
            type="checkbox"
            role="switch"
            class="switch"
            aria-label={pauseUpdates.name}
            checked={local.pauseUpdates}
            disabled={held(pauseUpdates)}
            onChange={(event) => change("pause-updates", { pauseUpdates: event.currentTarget.checked })}
          />
        </SettingsRow>
        <SettingsRow
          title="Download hours"
          text="Automatic updates download only in these hours, local time. Games you download or update yourself start right away. Set the same start and end for any time."
        >
          {local.scheduleStart === local.scheduleEnd && <span class="subtle">Any time</span>}
          <WaitingNote press={start} />
          <HourSelect
            id="download-start"
            label={start.name}
            value={local.scheduleStart}
            disabled={held(start)}
            onChange={(scheduleStart) => change("download-start", { scheduleStart })}
          />
          <span>to</span>
          <WaitingNote press={end} />
          <HourSelect
            id="download-end"
            label={end.name}
            value={local.scheduleEnd}
            disabled={held(end)}
            onChange={(scheduleEnd) => change("download-end", { scheduleEnd })}
          />
        </SettingsRow>
      </div>
    </section>
  );
}

interface StorageRecord {
  usedBytes?: number;
  availableBytes?: number;
  reclaimableBytes?: number;
  location?: string;
}

export function storageProblemText(problem: string): string {
  if (problem === "storage_unavailable") {
    return "Reconnect your library drive or check its available space, then retry.";
  }
  if (problem === "library_full") {
    return "Your library on this computer is too large to save more changes. Your installed games are retained. Remove collections you no longer use.";
  }
  return "The library action could not finish. Your installed games are retained. Please retry.";
}

export function StorageSettings({
  client,
  snapshot,
  busy,
  run,
  restoring = null,
  takeBack = () => false,
}: {
  client: LibrarySettingsClient;
  snapshot: LibraryView;
  busy: boolean;
  run: Run;
  /** The runner's press that waits for the restore of the saved sign-in. */
  restoring?: RestoreWaitingPress | null;
  /** Takes back the key's press that waits. */
  takeBack?: (key: string) => boolean;
}) {
  const [confirming, setConfirming] = useState(false);
  const clear = runnerPress(restoring, "clear-cache", "clear-cache", "Clear unused downloads");
  const refresh = runnerPress(restoring, "storage", "refresh", "Refresh");
  const move = runnerPress(restoring, "move-library", "move", "Choose location…");
  const storage = (snapshot.library?.storage ?? {}) as StorageRecord;
  const reclaimable = storage.reclaimableBytes ?? 0;
  const problem = snapshot.library?.managementProblem ?? null;
  return (
    <section id="settings-storage" class="settings-section">
      <h2>Storage</h2>
      {snapshot.library?.movingStorage === true && (
        <p role="status" class="subtle">
          Moving and verifying your library… Keep Vantor Games open.
        </p>
      )}
      {problem && (
        <p role="alert" class="error-text">
          {storageProblemText(problem)}
        </p>
      )}
      <dl class="settings-list storage-facts">
        <div class="settings-row">
          <dt>Vantor games</dt>
          <dd>{formatBytes(storage.usedBytes ?? 0)}</dd>
        </div>
        <div class="settings-row">
          <dt>Available on this drive</dt>
          <dd>{formatBytes(storage.availableBytes ?? 0)}</dd>
        </div>
        <div class="settings-row">
          <dt>Unused downloads</dt>
          <dd>{formatBytes(reclaimable)}</dd>
        </div>
        {storage.location && (
          <div class="settings-row">
            <dt>Location</dt>
            <dd class="mono">{storage.location}</dd>
          </div>
        )}
      </dl>
      <div class="row">
        <Button disabled={busy} onClick={() => setConfirming(true)}>
          Move library…
        </Button>
        <Button
          disabled={clear.waits ? false : busy || !(reclaimable > 0)}
          aria-label={clear.waits ? clear.name : undefined}
          onClick={() =>
            run("clear-cache", (signal) => client.manageLibrary({ kind: "clear_cache" }, signal), "clear-cache")
          }
        >
          {clear.label}
        </Button>
        <Button
          disabled={busy && !refresh.waits}
          aria-label={refresh.waits ? refresh.name : undefined}
          onClick={() =>
            run("storage", (signal) => client.manageLibrary({ kind: "refresh_storage" }, signal), "refresh")
          }
        >
          <RotateCw size={14} aria-hidden="true" /> {refresh.label}
        </Button>
      </div>
      {confirming && (
        <ConfirmDialog
          title="Move your game library?"
          action="Choose location…"
          cancel="Cancel"
          busy={busy && !move.waits}
          waiting={move.waits}
          onClose={() => {
            // A move that waits for the restore is taken back with its dialog.
            if (move.waits) takeBack("move-library");
            setConfirming(false);
          }}
          onConfirm={() =>
            run(
              "move-library",
              async (signal) => {
                await client.moveLibrary(signal);
                setConfirming(false);
              },
              "move",
            )
          }
        >
          Stop games and pause downloads first. Vantor will verify the copies before switching locations. Your saves
          stay where they are.
        </ConfirmDialog>
      )}
    </section>
  );
}

/** Where the program's icon lives while its window is closed. */
export function trayPlace(platform: string | null): string {
  return platform === "macos" ? "menu bar" : "system tray";
}

export function ComputerSettings({
  client,
  platform,
  busy,
  run,
  connected = true,
}: {
  client: ComputerSettingsClient;
  platform: string | null;
  busy: boolean;
  run: Run;
  connected?: boolean;
}) {
  const [preferences, setPreferences] = useState<DesktopPreferences | null>(null);
  const [failed, setFailed] = useState(false);
  const live = useRef(true);
  const reads = useRef(0);
  useEffect(() => () => void (live.current = false), []);
  const read = () => {
    const mine = ++reads.current;
    setFailed(false);
    client.desktopPreferences(null).then(
      (answer) => live.current && reads.current === mine && setPreferences(answer),
      () => live.current && reads.current === mine && setFailed(true),
    );
  };
  // Read when shown, and again when Vantor is back: a read the loss cut off
  // is not left failed.
  const first = useRef(true);
  useEffect(() => {
    if (first.current || connected) read();
    first.current = false;
  }, [client, connected]);
  const change = (changes: Partial<DesktopPreferences>) =>
    run("desktop-settings", async () => {
      const answer = await client.desktopPreferences(changes);
      if (live.current) setPreferences(answer);
    });
  const place = trayPlace(platform);
  // Without a tray to show its icon, closing the window minimizes it; until
  // the settings are read, whether there is one is not known.
  const tray = preferences === null ? null : preferences.trayShown !== false;
  const unread = preferences === null;
  const disabled = busy || unread || !connected;
  // The ways to quit, as the tray menu, About and the keys offer them (Ctrl+Q
  // is not taken on a Mac).
  const key = platform === "macos" ? "" : ", or with Ctrl+Q";
  return (
    <section id="settings-computer" class="settings-section">
      <h2>On this computer</h2>
      {failed && (
        <div class="settings-problem">
          <p role="alert">
            {connected
              ? "Open at login and notifications couldn’t be read."
              : "Open at login and notifications can’t be read while Vantor is disconnected."}
          </p>
          <Button onClick={read}>Retry desktop settings</Button>
        </div>
      )}
      <div class="settings-list">
        <SettingsRow
          title="Open at login"
          text={
            tray === null
              ? "Start Vantor Games when you sign in."
              : tray
                ? `Start Vantor Games in the ${place} when you sign in.`
                : "Start Vantor Games minimized when you sign in."
          }
        >
          {/* Unread, a switch shows neither on nor off. */}
          <input
            id="open-at-login"
            type="checkbox"
            role="switch"
            class="switch"
            aria-label="Open at login"
            checked={preferences?.openAtLogin ?? false}
            indeterminate={unread}
            disabled={disabled}
            onChange={(event) => change({ openAtLogin: event.currentTarget.checked })}
          />
        </SettingsRow>
        <SettingsRow
          title="Notifications"
          text="Know when a game is ready to play, or when someone invites you to a party or sends you a message while Vantor Games is in the background."
        >
          <input
            id="desktop-notifications"
            type="checkbox"
            role="switch"
            class="switch"
            aria-label="Notifications"
            checked={preferences?.notifications ?? false}
            indeterminate={unread}
            disabled={disabled}
            onChange={(event) => change({ notifications: event.currentTarget.checked })}
          />
        </SettingsRow>
        <AnalyticsShareSetting client={client} busy={busy} run={run} connected={connected} />
        <SettingsRow
          title="Keep Vantor Games running"
          text={
            tray === null
              ? `Closing the window keeps downloads going. Stop Vantor Games with Quit Vantor Games in About Vantor Games below${key}.`
              : tray
                ? `Closing the window keeps downloads going. Reopen Vantor Games from the ${place}, or stop it with Quit Vantor Games in the icon's menu there or in About Vantor Games below${key}.`
                : `Closing the window minimizes it and keeps downloads going. Reopen Vantor Games from the dock, the task bar or the window switcher, or stop it with Quit Vantor Games in About Vantor Games below${key}.`
          }
        />
      </div>
    </section>
  );
}

export function AnalyticsShareSetting({
  client,
  busy,
  run,
  connected = true,
}: {
  client: Pick<ComputerSettingsClient, "analyticsPreference">;
  busy: boolean;
  run: Run;
  connected?: boolean;
}) {
  const [preference, setPreference] = useState<AnalyticsPreference>({ eligible: false, share: false });
  const live = useRef(true);
  useEffect(() => () => void (live.current = false), []);
  const first = useRef(true);
  useEffect(() => {
    // Read again when Vantor is back, for a read the loss cut off.
    if (!first.current && !connected) return;
    first.current = false;
    client.analyticsPreference(null).then(
      (answer) => live.current && setPreference(answer),
      () => live.current && setPreference({ eligible: false, share: false }),
    );
  }, [client, connected]);
  const { eligible, share } = preference;
  return (
    <SettingsRow
      title="Share product analytics"
      text={
        eligible
          ? "On unless you turn it off. Shares which Vantor Games pages you open and what you do with games, like downloads and Play, with PostHog in the EU. No account details, messages, search text or game content are sent."
          : "Available to signed-in adult accounts. Nothing is collected."
      }
    >
      <input
        id="product-analytics"
        type="checkbox"
        role="switch"
        class="switch"
        aria-label="Share product analytics"
        checked={eligible && share}
        disabled={busy || !eligible || !connected}
        onChange={(event) => {
          const next = event.currentTarget.checked;
          run("product-analytics", async () => {
            const answer = await client.analyticsPreference(next);
            if (answer && live.current) setPreference(answer);
          });
        }}
      />
    </SettingsRow>
  );
}
