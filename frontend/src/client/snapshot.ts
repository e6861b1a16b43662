// The frontend's one view of the native side, and what the pages derive
// from the library snapshot.

import { downloadProblemSentence, gameClosedSentence, spaceProblemText } from "../errors/sentences";
import type {
  Account,
  GameCheckoutSnapshot,
  ItemStatus,
  LaunchState,
  LibraryItem,
  LibrarySnapshot,
  SocialSnapshot,
  SpaceRecord,
  UpdateMode,
} from "../native/types";

export type GameState = "starting" | "running" | "not_installed" | "updating" | "ready" | "installed";

export interface GameEntry {
  id: string;
  title: string;
  studio: string;
  description: string;
  category: string;
  art: "plain";
  artwork: string | null;
  problem?: string;
  programs?: string[];
  installed: boolean;
  size: number | null;
  lastPlayed: number;
  playSeconds: number;
  favorite: boolean;
  collections: string[];
  updateAvailable: boolean;
  updateMode: UpdateMode;
  updateRequired: boolean;
  progress?: number;
  updateFailed: boolean;
  state: GameState;
}

export interface DownloadEntry {
  id: string;
  gameId: string;
  title: string;
  art: "plain";
  artwork: string | null;
  state: ItemStatus;
  received: number;
  total: number;
  bytesPerSecond: number;
  waiting: boolean;
  update: boolean;
  updatedAt?: number;
  error?: string;
  space?: SpaceRecord;
}

export interface PrivateVersionEntry {
  gameId: string;
  releaseId: string;
  title: string;
  version: string;
  installed: boolean;
  state: ItemStatus;
  launch: LaunchState;
  received: number;
  total: number;
  error?: string;
}

export interface Snapshot {
  connection: string;
  account: Account;
  games: GameEntry[];
  downloads: DownloadEntry[];
  library?: LibrarySnapshot;
  social?: SocialSnapshot;
  gameCheckout?: GameCheckoutSnapshot;
  privateVersions: PrivateVersionEntry[];
  webGames: unknown[];
}

export const signedOutAccount: Account = Object.freeze({
  revision: 0,
  status: "signed_out",
  player: null,
  problem: null,
});

export const initialSnapshot: Snapshot = Object.freeze({
  connection: "connecting",
  account: signedOutAccount,
  games: [],
  downloads: [],
  privateVersions: [],
  webGames: [],
});

export function isConnecting(snapshot: Pick<Snapshot, "connection" | "account">): boolean {
  return (
    snapshot.connection === "connecting" ||
    (snapshot.account.status === "restoring" && snapshot.account.problem == null)
  );
}

/** Connected while the new helper restores the saved sign-in: the player is not known yet, and not lost. */
export function restoringSignIn(snapshot: Pick<Snapshot, "connection" | "account">): boolean {
  return (
    snapshot.connection === "connected" && snapshot.account.status === "restoring" && snapshot.account.problem == null
  );
}

/** The problems of a restore that the helper tries again after a pause: the saved sign-in is kept meanwhile. */
export const retriedRestoreProblems: ReadonlySet<string> = new Set(["unavailable", "keychain_locked"]);

/** Connected while the new helper restores the saved sign-in and tries again after a problem. */
export function restoreRetrying(snapshot: Pick<Snapshot, "connection" | "account">): boolean {
  const { account } = snapshot;
  return (
    snapshot.connection === "connected" &&
    account.status === "restoring" &&
    account.problem != null &&
    retriedRestoreProblems.has(account.problem)
  );
}

/**
 * The player a restore of the saved sign-in is bringing back, whose games on
 * this computer show meanwhile: the one the client kept from before a
 * reconnect, else the one whose games the helper's library lists (after a
 * start the account names nobody until the restore is done). Null when no
 * restore runs. Their presses wait for the restore; they are not signed in.
 */
export function restoredPlayer(snapshot: Pick<Snapshot, "connection" | "account" | "library">): string | null {
  const { account } = snapshot;
  if (snapshot.connection !== "connected" || account.status !== "restoring") return null;
  return account.player?.userId ?? snapshot.library?.playerId ?? null;
}

export function currentSocial(snapshot: Snapshot): SocialSnapshot | null {
  const { social, account } = snapshot;
  if (!social || snapshot.connection !== "connected" || account.status !== "signed_in") return null;
  return account.player && social.playerId === account.player.userId ? social : null;
}

interface Revisioned {
  revision: number;
}

function newer(stored: Revisioned | null, offered: Revisioned): boolean {
  return stored === null || offered.revision > stored.revision;
}

/** Keeps the newest revisioned snapshots and the connection generation. */
export class SnapshotHolder {
  generation = 0;
  library: LibrarySnapshot | null = null;
  social: SocialSnapshot | null = null;
  gameCheckout: GameCheckoutSnapshot | null = null;

  begin(): number {
    this.generation += 1;
    this.library = null;
    this.social = null;
    this.gameCheckout = null;
    return this.generation;
  }

  baseline(library: LibrarySnapshot): void {
    this.library = library;
  }

  adoptLibrary(library: LibrarySnapshot): boolean {
    if (!newer(this.library, library)) return false;
    this.library = library;
    return true;
  }

  adoptSocial(social: SocialSnapshot): boolean {
    if (!newer(this.social, social)) return false;
    this.social = social;
    return true;
  }

  adoptCheckout(checkout: GameCheckoutSnapshot): boolean {
    if (!newer(this.gameCheckout, checkout)) return false;
    this.gameCheckout = checkout;
    return true;
  }
}

function isInstalled(item: LibraryItem): boolean {
  return item.installed ?? item.status === "complete";
}

/** The sentence for a library item's problem, or undefined without one. */
export function itemProblemText(item: LibraryItem): string | undefined {
  if (!item.problem) return undefined;
  if (item.problem === "not_enough_space" && item.space) {
    const isUpdate = isInstalled(item) && item.status !== "complete";
    const { heading, detail } = spaceProblemText(item.title, isUpdate, item.space);
    return `${heading}. ${detail}`;
  }
  if (item.crash) return gameClosedSentence(item.title, item.crash);
  return downloadProblemSentence(item.problem);
}

function progressOf(item: LibraryItem): number | undefined {
  if ((item.status !== "downloading" && item.status !== "verifying") || !(item.total > 0)) return undefined;
  return Math.min(100, Math.floor((item.received / item.total) * 100));
}

function gameState(item: LibraryItem, installed: boolean, canPlay: boolean): GameState {
  const launch = item.launch ?? "idle";
  if (launch === "starting") return "starting";
  if (launch === "running") return "running";
  if (!installed && item.status !== "complete") return "not_installed";
  if (
    launch === "updating" ||
    item.status === "queued" ||
    item.status === "downloading" ||
    item.status === "verifying"
  ) {
    return "updating";
  }
  return canPlay ? "ready" : "installed";
}

export function gameEntry(item: LibraryItem, library: LibrarySnapshot, canPlay: boolean): GameEntry {
  const installed = isInstalled(item);
  const problem = itemProblemText(item);
  const updateAvailable = item.updateAvailable ?? false;
  const updateMode = item.updateMode ?? "automatic";
  const entry: GameEntry = {
    id: item.gameId,
    title: item.title,
    studio: "",
    description: "",
    category: "",
    art: "plain",
    artwork: item.artwork,
    installed,
    size: item.installedSize ?? null,
    lastPlayed: item.lastPlayed ?? 0,
    playSeconds: item.playSeconds ?? 0,
    favorite: item.favorite ?? false,
    collections: item.collections ?? [],
    updateAvailable,
    updateMode,
    updateRequired:
      updateAvailable &&
      item.status === "complete" &&
      item.launch !== "updating" &&
      (updateMode === "on_play" || library.preferences?.pauseUpdates === true),
    updateFailed: installed && item.status === "failed",
    state: gameState(item, installed, canPlay),
  };
  if (problem !== undefined) entry.problem = problem;
  if (item.problem === "choose_program" && item.programs && item.programs.length > 0) entry.programs = item.programs;
  const progress = progressOf(item);
  if (progress !== undefined) entry.progress = progress;
  return entry;
}

export function downloadEntry(item: LibraryItem, library: LibrarySnapshot): DownloadEntry {
  const installed = isInstalled(item);
  const entry: DownloadEntry = {
    id: item.gameId,
    gameId: item.gameId,
    title: item.title,
    art: "plain",
    artwork: item.artwork,
    state: item.status,
    received: item.received,
    total: item.total,
    bytesPerSecond: item.bytesPerSecond,
    waiting: item.waiting ?? false,
    update: installed && item.status !== "complete",
  };
  const updatedAt = Math.max(0, ...library.updates.filter((u) => u.gameId === item.gameId).map((u) => u.updatedAt));
  if (updatedAt > (item.lastPlayed ?? 0)) entry.updatedAt = updatedAt;
  if (item.problem && item.status !== "complete") {
    entry.error = itemProblemText(item);
    if (item.problem === "not_enough_space" && item.space) entry.space = item.space;
  }
  return entry;
}

export function privateVersionEntry(item: LibraryItem): PrivateVersionEntry {
  const entry: PrivateVersionEntry = {
    gameId: item.gameId,
    releaseId: item.privateReleaseId ?? "",
    title: item.title,
    version: item.privateVersionLabel || "Private version",
    installed: isInstalled(item),
    state: item.status,
    launch: item.launch ?? "idle",
    received: item.received,
    total: item.total,
  };
  const error = itemProblemText(item);
  if (error !== undefined) entry.error = error;
  return entry;
}

/** Games, downloads and private versions of the library items in use. */
export function deriveLibrary(
  library: LibrarySnapshot | null,
  items: LibraryItem[],
  canPlay: boolean,
): Pick<Snapshot, "games" | "downloads" | "privateVersions"> {
  if (!library) return { games: [], downloads: [], privateVersions: [] };
  const regular = items.filter((item) => !item.privateReleaseId);
  return {
    games: regular
      .filter((item) => isInstalled(item) || item.status === "complete" || item.status === "not_installed")
      .map((item) => gameEntry(item, library, canPlay)),
    downloads: regular
      .filter((item) => item.status !== "not_installed")
      .sort((a, b) => (a.priority ?? 0) - (b.priority ?? 0))
      .map((item) => downloadEntry(item, library)),
    privateVersions: items.filter((item) => item.privateReleaseId).map(privateVersionEntry),
  };
}

/**
 * The game of the library's game page: its game entry, else, while the
 * game's first download runs (an item that is no game entry yet), an entry
 * made from that download, so its page stays and shows the progress.
 */
export function libraryGame(snapshot: Snapshot, id: string): GameEntry | undefined {
  const game = snapshot.games.find((entry) => entry.id === id);
  if (game) return game;
  const download = snapshot.downloads.find((entry) => entry.gameId === id && !entry.update);
  if (!download || download.state === "complete") return undefined;
  return {
    id,
    title: download.title,
    studio: "",
    description: "",
    category: "",
    art: download.art,
    artwork: download.artwork,
    installed: false,
    size: null,
    lastPlayed: 0,
    playSeconds: 0,
    favorite: false,
    collections: [],
    updateAvailable: false,
    updateMode: "automatic",
    updateRequired: false,
    updateFailed: false,
    state: "not_installed",
  };
}
