// The blocks that show the player's own games and downloads: the library
// tile, the game card, a game's problem and the download row.

import type { ComponentChildren } from "preact";
import { useState } from "preact/hooks";
import { Check, Download } from "lucide-preact";
import type { ArtworkSource } from "../../artwork/artwork-cache";
import type { DownloadEntry, GameEntry } from "../../client/snapshot";
import { normalizeNativeError } from "../../errors/native-error";
import {
  downloadPercent,
  downloadSpeedText,
  formatBytes,
  isRecentlyUpdated,
  updatingText,
} from "../../format/library-format";
import type { DownloadAction } from "../../native/types";
import { Button, GameArt } from "../../ui/primitives";
import { useResetEffect } from "../../ui/reset-effect";
import { waitingForSignIn, waitingText } from "../../ui/restore-wait";

export const downloadStateLabels: Record<string, string> = {
  downloading: "Downloading",
  verifying: "Verifying files",
  paused: "Paused",
  queued: "Queued",
  failed: "Needs attention",
  complete: "Complete",
};

export const stallDelay = 5_000;

export interface PlatformCapabilities {
  capabilities: { platform: string | null; intelMac: boolean; webGames?: boolean };
}

export interface CatalogPlatforms {
  upcoming?: boolean | null;
  platforms?: string[] | null;
}

export function availabilityNote(game: CatalogPlatforms, client: PlatformCapabilities, webPlayable?: boolean): string {
  const platforms = game.platforms ?? [];
  if (game.upcoming || platforms.length === 0) return "";
  const { platform, intelMac, webGames } = client.capabilities;
  if (platform && platforms.includes(platform)) return "";
  if (webGames && (webPlayable ?? platforms.includes("web"))) return "";
  if (!platform && !intelMac) return "";
  if (intelMac && platforms.includes("macos")) return "Games aren’t available on Intel Macs yet.";
  return "Not available on this device.";
}

/** True once `active` has held with `received` unchanged for the stall delay. */
export function useStalled(received: number, active: boolean): boolean {
  const [stalled, setStalled] = useState(false);
  useResetEffect(() => {
    setStalled(false);
    if (!active) return;
    const timer = setTimeout(() => setStalled(true), stallDelay);
    return () => clearTimeout(timer);
  }, [received, active]);
  return stalled && active;
}

/** The label of a game's main action on a tile. */
export function tileActionLabel(game: GameEntry): string {
  if (game.state === "updating") return updatingText(game);
  if (game.state === "starting") return "Cancel launch";
  if (game.state === "running") return "Stop";
  if (game.updateFailed) return "Retry";
  if (game.updateRequired) return "Update and play";
  return game.installed ? "Play" : "Install";
}

/** The label of the primary button on a game's library page. */
export function pageActionLabel(game: GameEntry): string {
  if (game.state === "installed") return "Installed";
  if (game.state === "updating") return updatingText(game);
  if (game.state === "starting") return "Cancel launch";
  if (game.state === "running") return "Stop game";
  if (game.updateFailed) return "Retry";
  if (game.updateRequired) return "Update and play";
  return game.installed ? "Play now" : "Install game";
}

/** The label of a downloads-page play button. */
export function downloadPlayLabel(game: GameEntry): string {
  if (game.state === "starting") return "Cancel launch";
  if (game.state === "running") return "Stop game";
  if (game.updateRequired) return "Update and play";
  return "Play";
}

export function GameProblem({
  problem,
  programs,
  onChoose,
  waiting = null,
}: {
  problem: string;
  programs?: string[];
  onChoose?: (program: string) => void;
  /** The program whose start waits for the restore of the saved sign-in: it says so, and a press takes it back. */
  waiting?: string | null;
}) {
  return (
    <>
      <p role="alert" class="buy-problem">
        {normalizeNativeError("game", problem).message}
      </p>
      {programs && onChoose && (
        <ul class="program-choices" aria-label="Programs in this game">
          {programs.map((program) => (
            <li key={program}>
              {waiting === program ? (
                <button
                  type="button"
                  class="text-link"
                  aria-label={`Start ${program}, ${waitingForSignIn}`}
                  onClick={() => onChoose(program)}
                >
                  {waitingText}
                </button>
              ) : (
                <button type="button" class="text-link" onClick={() => onChoose(program)}>
                  Start {program}
                </button>
              )}
            </li>
          ))}
        </ul>
      )}
    </>
  );
}

export function GameCard({
  game,
  onSelect,
  list = false,
  client,
}: {
  game: GameEntry;
  onSelect: () => void;
  list?: boolean;
  client: ArtworkSource | null;
}) {
  const line = game.updateRequired ? "Update required" : game.updateAvailable ? "Update available" : game.studio;
  let state: ComponentChildren = "In your library";
  if (game.state === "ready" || game.state === "installed") {
    state = (
      <>
        <Check size={14} aria-hidden="true" /> Installed
      </>
    );
  } else if (game.state === "updating") {
    state = (
      <>
        <Download size={14} aria-hidden="true" /> Updating
      </>
    );
  } else if (game.state === "running") {
    state = "Playing now";
  }
  return (
    <button
      type="button"
      class={list ? "game-card game-row" : "game-card"}
      aria-label={`View ${game.title}`}
      onClick={onSelect}
    >
      <GameArt kind={game.art} title={game.title} artwork={game.artwork} client={client} />
      <div class="game-caption">
        <h3>{game.title}</h3>
        <p>
          {game.favorite ? "★ · " : ""}
          {line}
        </p>
        <span class={game.state === "ready" ? "game-state ready" : "game-state"}>{state}</span>
      </div>
    </button>
  );
}

export function LibraryTile({
  game,
  client,
  stats,
  action,
  actionName = `${action} ${game.title}`,
  actionDisabled,
  onSelect,
  onAction,
  onSave,
  saveDisabled = false,
  list = false,
}: {
  game: GameEntry;
  client: ArtworkSource | null;
  stats?: string;
  action: string;
  /** The main button's accessible name: the label and the title, unless it says more. */
  actionName?: string;
  actionDisabled: boolean;
  onSelect: () => void;
  onAction: () => void;
  onSave?: () => void;
  saveDisabled?: boolean;
  list?: boolean;
}) {
  const actions = (
    <div class="library-actions">
      <button
        type="button"
        class="button primary library-play"
        aria-label={actionName}
        disabled={actionDisabled}
        onClick={onAction}
      >
        {action}
      </button>
      {onSave && (
        <button
          type="button"
          class={game.favorite ? "library-save saved" : "library-save"}
          aria-pressed={game.favorite}
          aria-label={`${game.favorite ? "Saved" : "Save"} ${game.title}`}
          disabled={saveDisabled}
          onClick={onSave}
        >
          <svg width="16" height="16" viewBox="0 0 24 24" aria-hidden="true">
            <path
              d="M6 3.5h12a1 1 0 0 1 1 1V21l-7-4.5L5 21V4.5a1 1 0 0 1 1-1Z"
              fill={game.favorite ? "currentColor" : "none"}
              stroke="currentColor"
              stroke-width="1.9"
              stroke-linejoin="round"
            />
          </svg>
        </button>
      )}
    </div>
  );
  const problem = game.problem ? <GameProblem problem={game.problem} /> : null;
  if (list) {
    return (
      <div class="library-item library-row">
        <GameCard game={game} onSelect={onSelect} list client={client} />
        {problem}
        {actions}
      </div>
    );
  }
  return (
    <div class="library-item">
      <button type="button" class="catalog-card" aria-label={`View ${game.title}`} onClick={onSelect}>
        <span class="catalog-frame">
          <GameArt kind={game.art} title={game.title} artwork={game.artwork} client={client} />
        </span>
        <span class="catalog-title">{game.title}</span>
        {game.studio !== "" && <span class="catalog-text">{game.studio}</span>}
      </button>
      {stats !== undefined && <p class="library-stats">{stats}</p>}
      {problem}
      {actions}
    </div>
  );
}

export function mainDownloadAction(state: string): DownloadAction {
  if (state === "downloading" || state === "verifying" || state === "queued") return "pause";
  return state === "failed" ? "retry" : "resume";
}

export function downloadStateText(item: DownloadEntry): string {
  // The program names why a download waits; older records say only that it does.
  const waiting: unknown = item.waiting;
  if (waiting === "schedule") return "Scheduled";
  if (waiting === "playing") return "Paused while playing";
  if (item.update && item.state === "downloading") return "Updating";
  if (item.update && item.state === "queued") return "Update queued";
  return downloadStateLabels[item.state] ?? item.state;
}

const capitalised = (text: string) => text.charAt(0).toUpperCase() + text.slice(1);

export function DownloadRow({
  item,
  enabled,
  busy,
  onAction,
  client,
  offline = false,
  children,
  onOpen,
  waiting = null,
}: {
  item: DownloadEntry;
  enabled: boolean;
  busy: boolean;
  /** The action whose press waits for the restore of the saved sign-in: it says so, and a press takes it back. */
  waiting?: DownloadAction | null;
  onAction: (action: DownloadAction) => void;
  client: ArtworkSource | null;
  offline?: boolean;
  children?: ComponentChildren;
  onOpen?: () => void;
}) {
  const percent = downloadPercent(item);
  const live = item.state === "downloading" && !offline;
  const stalled = useStalled(item.received, live);
  const main = mainDownloadAction(item.state);
  const disabled = !enabled || busy;
  // The control of a press that waits stays pressable: pressed again, it takes the press back.
  const control = (action: DownloadAction, label: string, name: string) =>
    waiting === action
      ? { disabled: !enabled, "aria-label": `${name}, ${waitingForSignIn}`, children: waitingText }
      : { disabled, "aria-label": name, children: label };
  const art = <GameArt kind={item.art} title={item.title} artwork={item.artwork} client={client} />;
  const speed = live ? downloadSpeedText(item, stalled) : "";
  const sizes =
    item.total > 0 ? [`${formatBytes(item.received)} of ${formatBytes(item.total)}`, speed, `${percent}%`] : [];
  return (
    <article class="download-row">
      {onOpen ? (
        <button type="button" class="download-art" tabIndex={-1} aria-hidden="true" onClick={onOpen}>
          {art}
        </button>
      ) : (
        art
      )}
      <div class="download-info">
        <div class="row-between">
          <div class="download-heading">
            <h3>
              {onOpen ? (
                <button type="button" class="download-title" aria-label={`View ${item.title}`} onClick={onOpen}>
                  {item.title}
                </button>
              ) : (
                item.title
              )}
            </h3>
            {isRecentlyUpdated(item) && (
              <span class="tag-chips">
                <span>Updated</span>
              </span>
            )}
          </div>
          {!offline && <span class={`download-state ${item.state}`}>{downloadStateText(item)}</span>}
        </div>
        <progress aria-label={`${item.title} download progress`} value={percent} max={100} />
        {item.total > 0 ? (
          <div class="row-between subtle">{sizes.filter((part) => part !== "").join(" · ")}</div>
        ) : (
          item.state !== "failed" && <div class="row-between subtle">Checking the download</div>
        )}
        {item.error && (
          <p role="alert" class="error-text">
            {normalizeNativeError("download", item.error).message}
          </p>
        )}
        <div class="download-actions">
          {item.state === "queued" && (
            <Button
              {...control("prioritize", "Next", `Download ${item.title} next`)}
              onClick={() => onAction("prioritize")}
            />
          )}
          {item.state === "complete" ? (
            children
          ) : (
            <>
              <Button
                {...control(main, capitalised(main), `${capitalised(main)} ${item.title}`)}
                onClick={() => onAction(main)}
              />
              <Button
                tone="quiet"
                {...control("cancel", "Cancel", `Cancel ${item.title}`)}
                onClick={() => onAction("cancel")}
              />
            </>
          )}
        </div>
      </div>
    </article>
  );
}
