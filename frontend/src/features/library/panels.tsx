// The management of one library game (collections, updates, uninstall), its
// microphone permission, and the notice of paused and waiting updates.

import { useEffect, useRef, useState } from "preact/hooks";
import { Bookmark, RefreshCw, Trash2 } from "lucide-preact";
import type { GameEntry, Snapshot } from "../../client/snapshot";
import { defaultDownloadPreferences, playStatsText } from "../../format/library-format";
import { Button, ConfirmDialog } from "../../ui/primitives";
import { SettingsRow } from "../account/AccountSettings";
import "../settings/settings-panels.css";
import { useResetEffect } from "../../ui/reset-effect";
import type { RestoreWaitingPress, RunnerAction } from "../shell/flows";
import { runnerPress } from "../shell/restore-press";

type Run = (key: string, action: RunnerAction, control?: string) => void;

export interface GameManagementClient {
  manageLibrary(action: Record<string, unknown>, signal?: AbortSignal): Promise<void>;
  gameAction(gameId: string, action: "update" | "uninstall", details?: undefined, signal?: AbortSignal): Promise<void>;
}

/** A game's update, as the runner's press of that game's control. */
function runUpdate(run: Run, client: GameManagementClient, gameId: string): void {
  run("update", (signal) => client.gameAction(gameId, "update", undefined, signal), gameId);
}

/** The names of a collections text: split at commas, trimmed, empty ones dropped. */
export function collectionNames(text: string): string[] {
  return text
    .split(",")
    .map((name) => name.trim())
    .filter((name) => name !== "");
}

function occupied(game: GameEntry): boolean {
  return game.state === "running" || game.state === "starting" || game.state === "updating";
}

export function CollectionsEditor({
  client,
  game,
  busy,
  run,
  onSave,
  restoring = null,
}: {
  client: GameManagementClient;
  game: GameEntry;
  busy: boolean;
  run: Run;
  onSave?: (() => void) | null;
  /** The runner's press that waits for the restore of the saved sign-in. */
  restoring?: RestoreWaitingPress | null;
}) {
  const joined = game.collections.join(", ");
  const [text, setText] = useState(joined);
  const [confirming, setConfirming] = useState(false);
  useEffect(() => setText(joined), [game.id, joined]);
  const busyGame = busy || occupied(game);
  const update = runnerPress(restoring, "update", game.id, "Update game", `Update ${game.title}`);
  const uninstall = runnerPress(restoring, "uninstall", game.id, "Uninstall", `Uninstall ${game.title}`);
  const modePress = runnerPress(restoring, "update-mode", game.id, "Updates");
  // The mode chosen while its change waits for the restore; the game's own once it went or was taken back.
  const [chosenMode, setChosenMode] = useState<string | null>(null);
  // Pressed again while it waits for the restore, the same press takes it back.
  const uninstallNow = () =>
    run("uninstall", (signal) => client.gameAction(game.id, "uninstall", undefined, signal), game.id);

  const commit = (value: string) => {
    const names = collectionNames(value);
    if (names.join(", ") === joined) return;
    run("collections", async () => {
      try {
        await client.manageLibrary({
          kind: "organize",
          game_id: game.id,
          favorite: game.favorite,
          collections: names,
        });
      } catch (failure) {
        setText(joined);
        throw failure;
      }
    });
  };
  const stats = playStatsText(game);
  const mode = game.updateMode ?? "automatic";
  const shownMode = modePress.waits && chosenMode !== null ? chosenMode : mode;
  return (
    <div class="game-management">
      <div class="game-management-actions">
        {game.updateAvailable && (
          <Button
            tone="primary"
            disabled={busyGame && !update.waits}
            aria-label={update.waits ? update.name : undefined}
            onClick={() => runUpdate(run, client, game.id)}
          >
            <RefreshCw size={16} aria-hidden="true" /> {update.label}
          </Button>
        )}
        {onSave && (
          <Button aria-pressed={game.favorite} disabled={busy} onClick={onSave}>
            <Bookmark size={16} aria-hidden="true" fill={game.favorite ? "currentColor" : "none"} />{" "}
            {game.favorite ? "Saved" : "Save"}
          </Button>
        )}
        {game.installed && (
          <Button
            disabled={busyGame && !uninstall.waits}
            aria-label={uninstall.waits ? uninstall.name : undefined}
            onClick={uninstall.waits ? uninstallNow : () => setConfirming(true)}
          >
            <Trash2 size={16} aria-hidden="true" /> {uninstall.label}
          </Button>
        )}
      </div>
      <label class="game-collections">
        <span>Collections</span>
        <input
          id="game-collections"
          class="input"
          type="text"
          maxLength={512}
          placeholder="Cozy games, Play next"
          disabled={busy}
          value={text}
          onInput={(event) => setText(event.currentTarget.value)}
          onBlur={(event) => commit(event.currentTarget.value)}
          onKeyDown={(event) => {
            if (event.key === "Enter") event.currentTarget.blur();
          }}
        />
      </label>
      {game.installed && (
        <label class="game-updates">
          <span>Updates</span>
          {modePress.waits && (
            <span class="subtle" aria-hidden="true">
              {modePress.label}
            </span>
          )}
          <select
            id="game-updates"
            class="select"
            aria-label={modePress.waits ? modePress.name : undefined}
            value={shownMode}
            disabled={busyGame && !modePress.waits}
            onChange={(event) => {
              const next = event.currentTarget.value;
              // Changed again while the change waits for the restore: taken back.
              setChosenMode(modePress.waits ? null : next);
              run(
                "update-mode",
                (signal) => client.manageLibrary({ kind: "set_update_mode", game_id: game.id, mode: next }, signal),
                game.id,
              );
            }}
          >
            <option value="automatic">Automatic updates</option>
            <option value="on_play">Only when I play</option>
          </select>
          <p class="subtle">
            {shownMode === "on_play"
              ? "New versions download when you press Play."
              : "New versions download in the background."}{" "}
            This applies to everyone who uses Vantor on this computer.
          </p>
        </label>
      )}
      {stats !== "" && <p class="subtle">{stats}</p>}
      {confirming && (
        <ConfirmDialog
          title={`Uninstall ${game.title}?`}
          action="Uninstall"
          cancel="Cancel"
          busy={busy}
          onClose={() => setConfirming(false)}
          onConfirm={() => {
            setConfirming(false);
            uninstallNow();
          }}
        >
          Your saved progress and place in your library will stay. It’s removed for everyone who uses Vantor on this
          computer.
        </ConfirmDialog>
      )}
    </div>
  );
}

export interface MicrophoneClient {
  social(playerId: string, action: Record<string, unknown>): Promise<unknown>;
}

interface Microphone {
  state: "missing" | "granted" | "denied" | "revoked";
  revision: number;
}

export const microphoneTexts: Record<Microphone["state"], string> = {
  missing: "Asks the first time the game wants to hear you.",
  granted: "The game can hear you while you play.",
  denied: "The game can’t use your microphone.",
  revoked: "The game can’t use your microphone.",
};

function microphoneOf(reply: unknown): Microphone | null {
  const record = reply as { kind?: unknown; microphone?: Partial<Microphone> } | null;
  if (record?.kind !== "game_microphone") return null;
  const state = record.microphone?.state;
  if (typeof state !== "string" || !(state in microphoneTexts)) return null;
  return { state, revision: Number(record.microphone?.revision ?? 0) };
}

export function GameMicrophoneSetting({
  client,
  player,
  game,
  offline,
}: {
  client: MicrophoneClient;
  player: string | null;
  game: GameEntry;
  offline: boolean;
}) {
  const [microphone, setMicrophone] = useState<Microphone | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [sending, setSending] = useState(false);
  const request = useRef(0);
  const live = useRef(true);
  useEffect(() => () => void (live.current = false), []);
  const ready = player !== null && game.installed;

  const read = () => {
    if (player === null) return;
    const mine = ++request.current;
    client.social(player, { kind: "game_microphone", gameId: game.id }).then(
      (reply) => {
        const found = microphoneOf(reply);
        if (live.current && mine === request.current && found) setMicrophone(found);
      },
      () => {},
    );
  };

  useResetEffect(() => {
    setError(null);
    if (!ready) {
      request.current += 1;
      setMicrophone(null);
      return;
    }
    read();
    window.addEventListener("focus", read);
    return () => window.removeEventListener("focus", read);
  }, [player, game.id, game.installed]);

  if (!ready || microphone === null) return null;
  const turn = (on: boolean) => {
    const mine = ++request.current;
    setSending(true);
    setError(null);
    client
      .social(player, { kind: "set_game_microphone", gameId: game.id, on, expectedRevision: microphone.revision })
      .then(
        (reply) => {
          const found = microphoneOf(reply);
          if (live.current && mine === request.current && found) setMicrophone(found);
        },
        (failure: unknown) => {
          if (!live.current) return;
          const code = typeof failure === "string" ? failure : (failure as { code?: unknown })?.code;
          setError(
            code === "conflict"
              ? "This changed while you were deciding. Choose again."
              : "Couldn’t save your choice. Try again.",
          );
          read();
        },
      )
      .finally(() => live.current && setSending(false));
  };
  return (
    <SettingsRow title="Microphone" text={microphoneTexts[microphone.state]}>
      {error && (
        <p role="alert" class="error-text">
          {error}
        </p>
      )}
      <input
        id="game-microphone"
        type="checkbox"
        role="switch"
        class="switch"
        aria-label="Microphone"
        checked={microphone.state === "granted"}
        disabled={sending || offline}
        onChange={(event) => turn(event.currentTarget.checked)}
      />
    </SettingsRow>
  );
}

export function PausedUpdatesNotice({
  client,
  snapshot,
  busy,
  run,
  restoring = null,
}: {
  client: GameManagementClient;
  snapshot: Pick<Snapshot, "library" | "games" | "connection">;
  busy: boolean;
  run: Run;
  /** The runner's press that waits for the restore of the saved sign-in. */
  restoring?: RestoreWaitingPress | null;
}) {
  const preferences = { ...defaultDownloadPreferences, ...(snapshot.library?.preferences ?? {}) };
  const paused = preferences.pauseUpdates;
  const waiting = snapshot.games.filter((game) => game.updateRequired);
  const offline = snapshot.connection !== "connected";
  const resume = runnerPress(restoring, "resume-updates", "resume", "Resume");
  if (!paused && waiting.length === 0) return null;
  return (
    <>
      {paused && (
        <div class="notice" role="status">
          <span>Automatic updates are paused. Games update when you press Play.</span>
          <Button
            disabled={(busy && !resume.waits) || offline}
            aria-label={resume.waits ? resume.name : undefined}
            onClick={() =>
              run(
                "resume-updates",
                (signal) =>
                  client.manageLibrary(
                    { kind: "preferences", preferences: { ...preferences, pauseUpdates: false } },
                    signal,
                  ),
                "resume",
              )
            }
          >
            {resume.label}
          </Button>
        </div>
      )}
      {waiting.length > 0 && (
        <section class="updates-waiting" aria-labelledby="updates-waiting-title">
          <h2 id="updates-waiting-title">Updates waiting</h2>
          <ul>
            {waiting.map((game) => {
              const update = runnerPress(restoring, "update", game.id, "Update now", `Update ${game.title} now`);
              return (
                <li key={game.id} class="settings-row">
                  <div class="settings-row-text">
                    <h3>{game.title}</h3>
                    <p>{game.updateMode === "on_play" ? "Updates when you play" : "Automatic updates are paused"}</p>
                  </div>
                  <Button
                    aria-label={update.name}
                    disabled={(busy && !update.waits) || offline}
                    onClick={() => runUpdate(run, client, game.id)}
                  >
                    <RefreshCw size={14} aria-hidden="true" /> {update.label}
                  </Button>
                </li>
              );
            })}
          </ul>
        </section>
      )}
    </>
  );
}
