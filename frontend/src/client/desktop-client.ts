// The one object through which pages talk to the desktop program: one
// method per command, the account checks on replies, the event
// subscriptions, and the snapshot that the shell renders from.

import { type ClosedByConnect, type ClosedWindow, closedBy, closedWindows } from "../ui/window-reload";
import { normalizeNativeError } from "../errors/native-error";
import { downloadProblemSentence, failureText, webGameProblemSentence } from "../errors/sentences";
import { Channel, currentWindow, invoke, listen } from "../native/bridge";
import { maskSecret } from "../native/masked-secret";
import type { CommandArgs, CommandName, CommandResult, InvokeArgs } from "../native/commands";
import type {
  Account,
  AnalyticsPreference,
  AppUpdate,
  AssistantTurnEvent,
  CatalogPage,
  ConnectionStatus,
  DesktopPreferences,
  DownloadAction,
  GameAction,
  GameCheckoutSnapshot,
  LibraryItem,
  LibrarySnapshot,
  Link,
  OpenCheckout,
  PlayerReply,
  PurchaseRefunds,
  PurchasesPage,
  WebGamesRecord,
} from "../native/types";
import { reportNativeFailure } from "../reports/reporting";
import { readLink } from "./links";
import { kindOfAction, RestoreRule, type RestoreKind, type RestoreMiss, type RestorePress } from "./restore-rule";
import {
  deriveLibrary,
  initialSnapshot,
  restoredPlayer,
  retriedRestoreProblems,
  SnapshotHolder,
  type Snapshot,
} from "./snapshot";

export const signInProblems = [
  "unavailable",
  "invalid_response",
  "session_expired",
  "secure_storage",
  "keychain_locked",
  "cancelled",
  "timed_out",
  "identity_changed",
  "remote_sign_out",
  "remote_sign_out_everywhere",
  "account_closed",
  "account_deleted",
  "busy",
  "invalid_credentials",
  "email_not_confirmed",
  "weak_password",
  "invalid_email",
  "rate_limited",
  "email_taken",
  "email_sign_up_unavailable",
  "captcha_failed",
  "service_error",
  "app_update_required",
] as const;

export type SignInProblem = (typeof signInProblems)[number];

export class SignInError extends Error {
  override readonly name = "SignInError";
  constructor(readonly problem: SignInProblem) {
    super(problem);
  }
}

export function toSignInError(failure: unknown): SignInError {
  const text = failureText(failure);
  return new SignInError(
    (signInProblems as readonly string[]).includes(text) ? (text as SignInProblem) : "unavailable",
  );
}

export interface Capabilities {
  readonly games: true;
  readonly downloads: true;
  readonly authentication: true;
  play: boolean;
  platform: "macos" | "windows" | null;
  intelMac: boolean;
  passwordReset?: string;
}

export interface About {
  name: string;
  version: string;
  channel: "staging" | "production";
}

export interface WindowState {
  fullscreen: boolean;
  maximized: boolean;
}

export interface WindowFrame {
  readonly platform: "macos" | "windows";
  onState(listener: (state: WindowState) => void): Promise<() => void>;
  minimize(): Promise<void>;
  toggleMaximize(): Promise<void>;
  close(): Promise<void>;
}

type Unlisten = () => void;

export { restoreRetryWait, type RestoreEnding, type RestoreMiss, type RestorePress } from "./restore-rule";

const signInRequired = "sign_in_required";
const connectionRequired = "connection_required";
const connectFailure = "Could not connect to Vantor Games. Try again.";
/** The program's sentence for a helper that ended before it served: it names the folder and the cause. */
const startFailure = "Vantor Games can't use its data folder ";
const launchUnavailable = "Game launching is not available on this computer.";

/** The game actions that desktop_download carries out; install has its own command. */
const launcherActions: ReadonlySet<GameAction> = new Set<DownloadAction>([
  "repair",
  "play",
  "stop",
  "update",
  "uninstall",
]);

function isLauncherAction(action: GameAction): action is DownloadAction {
  return launcherActions.has(action);
}

/** What the notices name of a game action that a restore did not carry out. */
function pressOfGameAction(action: GameAction): RestorePress {
  switch (action) {
    case "play":
    case "install":
    case "update":
    case "repair":
    case "uninstall":
    case "stop":
      return action;
    default:
      return "download";
  }
}

/** Runs a call and turns any failure into an error with the given sentence. */
async function withSentence<T>(run: () => Promise<T>, sentence: (failure: unknown) => string): Promise<T> {
  try {
    return await run();
  } catch (failure) {
    throw new Error(sentence(failure));
  }
}

/** Invokes a command; a failure becomes a NativeError, reported when unexpected. */
export async function invokeCommand<C extends CommandName>(
  command: C,
  ...args: InvokeArgs<C>
): Promise<CommandResult<C>> {
  try {
    return await invoke(command, ...args);
  } catch (failure) {
    const error = normalizeNativeError(command, failure);
    if (error.unexpected) reportNativeFailure(error);
    throw error;
  }
}

function replyField(reply: unknown, key: string): unknown {
  return typeof reply === "object" && reply !== null ? (reply as Record<string, unknown>)[key] : undefined;
}

/** Every member the same value, or both an empty list. */
function sameSnapshot(a: Snapshot, b: Snapshot): boolean {
  const x = a as unknown as Record<string, unknown>;
  const y = b as unknown as Record<string, unknown>;
  for (const key of new Set([...Object.keys(x), ...Object.keys(y)])) {
    const [p, q] = [x[key], y[key]];
    if (p !== q && !(Array.isArray(p) && Array.isArray(q) && p.length === 0 && q.length === 0)) return false;
  }
  return true;
}

export class DesktopClient {
  readonly preview = false;
  readonly capabilities: Capabilities = {
    games: true,
    downloads: true,
    authentication: true,
    play: false,
    platform: null,
    intelMac: false,
  };
  readonly windowFrame: WindowFrame;
  #holder = new SnapshotHolder();
  #snapshot: Snapshot = initialSnapshot;
  #subscribers: ((snapshot: Snapshot) => void)[] = [];
  #rule = new RestoreRule(this);
  /** The player's library from before a reconnect, shown while the new helper restores their sign-in. */
  #keptLibrary: LibrarySnapshot | null = null;
  #webGames: WebGamesRecord | null = null;
  #status: Channel<ConnectionStatus> | null = null;

  constructor() {
    this.windowFrame = createWindowFrame();
  }

  get snapshot(): Snapshot {
    return this.#snapshot;
  }

  /** The holder's generation; grows at every reconnect. */
  get generation(): number {
    return this.#holder.generation;
  }

  subscribe(listener: (snapshot: Snapshot) => void): () => void {
    this.#subscribers.push(listener);
    listener(this.#snapshot);
    return () => {
      this.#subscribers = this.#subscribers.filter((entry) => entry !== listener);
    };
  }

  // ---- snapshot ----------------------------------------------------------

  #publish(connection: string, account: Account): void {
    const player = account.player;
    const restoring = connection === "connected" && account.status === "restoring" && player !== null;
    const signedIn = connection === "connected" && account.status === "signed_in" && player !== null;
    // A restore names nobody until it is done; the player it keeps meanwhile
    // (or, after a start, the one the helper's library lists) still has the
    // games on this computer that they had, so an installed game offers
    // Play, whose press waits for the restore. Kept ones stay shown once the
    // player is back until the helper's library is theirs.
    const kept = this.#keptLibrary;
    const keep =
      kept !== null &&
      kept.playerId === player?.userId &&
      (restoring || (signedIn && this.#holder.library?.playerId !== player.userId));
    if (connection === "connected" && !keep) this.#keptLibrary = null;
    const web = this.#webGames;
    const webGames =
      signedIn && web && web.playerId === player.userId && web.accountRevision === account.revision ? web.games : [];
    const library = keep ? kept : this.#holder.library;
    const owner = signedIn ? player.userId : restoredPlayer({ connection, account, library: library ?? undefined });
    const items: LibraryItem[] = library && owner !== null && library.playerId === owner ? library.items : [];
    const next: Snapshot = {
      connection,
      account,
      webGames,
      ...deriveLibrary(library, items, this.capabilities.play),
    };
    if (library) next.library = library;
    if (this.#holder.social) next.social = this.#holder.social;
    if (this.#holder.gameCheckout) next.gameCheckout = this.#holder.gameCheckout;
    // A start's statuses mostly repeat what the pages already have (signed
    // out, nothing installed): each would re-render every page for nothing.
    // (The capabilities change only at a connected status, which always
    // publishes, and at a new connection, which resets them with the rest.)
    if (sameSnapshot(this.#snapshot, next)) return;
    this.#snapshot = next;
    for (const subscriber of [...this.#subscribers]) subscriber(next);
  }

  #republish(): void {
    this.#publish(this.#snapshot.connection, this.#snapshot.account);
  }

  #setTarget(target: string | null): void {
    this.capabilities.play = target === "macos-arm64" || target === "windows-amd64";
    this.capabilities.platform = target === "macos-arm64" ? "macos" : target === "windows-amd64" ? "windows" : null;
    this.capabilities.intelMac = target === "macos-amd64";
  }

  /** The windows that the program closed since the page last heard, as the last connect told. */
  closedByConnect: ClosedWindow[] = [];
  #closedListeners: ((closed: ClosedByConnect) => void)[] = [];

  /** Windows closed since the page last heard, told by a connect or at once; the function returned stops it. */
  onWindowsClosed(listener: (closed: ClosedByConnect) => void): () => void {
    this.#closedListeners.push(listener);
    return () => {
      this.#closedListeners = this.#closedListeners.filter((entry) => entry !== listener);
    };
  }

  #windowsClosed(closed: ClosedByConnect): void {
    if (closed.windows.length > 0) for (const listener of [...this.#closedListeners]) listener(closed);
  }

  async reconnect(): Promise<void> {
    const had = this.#holder.library;
    if (had && had.playerId !== null && had.playerId === this.#snapshot.account.player?.userId) this.#keptLibrary = had;
    const generation = this.#holder.begin();
    this.#webGames = null;
    this.#setTarget(null);
    this.#away("connecting");
    // An older connection's channel has nothing more to say to this page.
    this.#status?.close();
    const channel = new Channel<ConnectionStatus>((status) => {
      if (this.#holder.generation !== generation) return;
      this.#onStatus(status);
    });
    this.#status = channel;
    try {
      const reply = await invoke("desktop_connect", { onStatus: channel });
      // Told once by the program, also to a connect that a later one replaced: no other names them again.
      const closed = { windows: closedWindows(reply), by: closedBy(reply) };
      if (this.#holder.generation === generation) this.closedByConnect = closed.windows;
      this.#windowsClosed(closed);
    } catch (reason) {
      channel.close();
      if (this.#holder.generation !== generation) return;
      this.#away("disconnected");
      // Reconnecting cannot help a helper that could not start: its sentence, which names the folder, is
      // shown as the program wrote it, however long the folder's path.
      if (typeof reason === "string" && reason.startsWith(startFailure)) throw new Error(reason);
      const error = normalizeNativeError("desktop_connect", reason);
      if (error.unexpected) reportNativeFailure(error);
      throw new Error(connectFailure);
    }
  }

  #onStatus(status: ConnectionStatus): void {
    const current = this.#snapshot;
    switch (status.state) {
      case "web_games":
        this.#webGames = status.web_games;
        this.#republish();
        return;
      case "social":
        if (this.#holder.adoptSocial(status.social)) this.#republish();
        return;
      case "game_checkout":
        if (this.#holder.adoptCheckout(status.checkout)) this.#republish();
        return;
      case "library":
        if (this.#holder.adoptLibrary(status.library)) this.#republish();
        return;
      case "account":
        if (current.connection === "connected" && status.account.revision > current.account.revision) {
          this.#publish("connected", this.#restoring(status.account));
        }
        return;
      case "windows_closed":
        // What the account closed while the page is connected, told once; the connection stays as it is.
        this.#windowsClosed({ windows: closedWindows(status), by: closedBy(status) });
        return;
      case "connected":
        this.#holder.baseline(status.library);
        this.#setTarget(status.library.target);
        if (status.password_reset) this.capabilities.passwordReset = status.password_reset.kind;
        else delete this.capabilities.passwordReset;
        this.#publish("connected", this.#restoring(status.account));
        return;
      default:
        this.#away((status as { state: string }).state);
    }
  }

  // While the helper is away the player is still who they were: the pages
  // keep their place and what they had, and the next connected status says
  // who is signed in now.
  #away(connection: string): void {
    this.#publish(connection, this.#snapshot.account);
  }

  // A new helper restoring the saved sign-in names nobody until it is done:
  // the pages stay the player's they were meanwhile, not mounted anew for a
  // moment of nobody. The restore's end (or its problem) says who it is.
  // A problem that the helper tries again after a pause (the platform
  // unreachable) keeps the player too: the next try may bring them back.
  #restoring(account: Account): Account {
    const before = this.#snapshot.account.player;
    const retried = account.problem == null || retriedRestoreProblems.has(account.problem);
    if (account.status !== "restoring" || !retried || account.player !== null || before === null) {
      return account;
    }
    return { ...account, player: before };
  }

  // ---- account checks ----------------------------------------------------

  /** Whether a command of the player's sent now waits for the restore of the saved sign-in. */
  commandsWait(): boolean {
    return this.#rule.pressesWait();
  }

  /** Holds a command of the player's through a restore as the rule says; refused there when it does not carry it. */
  #afterRestore(playerId: string, kind: RestoreKind = null): Promise<void> {
    return this.#rule.hold(playerId, kind);
  }

  /** Waits, as a command of the player's does, while a restore of the saved sign-in runs; gives the snapshot it ended in. */
  async whenRestored(): Promise<Snapshot> {
    await this.#rule.whenOver();
    return this.#snapshot;
  }

  /** Each command that waited for the restore and did not go out, as it is refused; the function returned stops it. */
  onRestoreMissed(listener: (miss: RestoreMiss) => void): () => void {
    return this.#rule.onMissed(listener);
  }

  /** Whether a command waits for the restore of the saved sign-in: told at once, then at every change. */
  onRestoreWait(listener: (waiting: boolean) => void): () => void {
    return this.#rule.onWait(listener);
  }

  signedInAs(playerId: string): string | null {
    const { account } = this.#snapshot;
    return account.status === "signed_in" && account.player?.userId === playerId ? playerId : null;
  }

  #signedIn(playerId: string): boolean {
    return this.#snapshot.connection === "connected" && this.signedInAs(playerId) !== null;
  }

  /** Why a command of the player's is refused now: Vantor is away, or the player is not the one signed in. */
  #refusal(): string {
    return this.#snapshot.connection === "connected" ? signInRequired : connectionRequired;
  }

  /** Pre-check S: connected and signed in as the player. */
  #preCheck(playerId: string): void {
    if (!this.#signedIn(playerId)) throw this.#refusal();
  }

  /** Captures generation and revision; the post-check also re-runs S. */
  guardAccount(playerId: string): () => boolean {
    const generation = this.#holder.generation;
    const revision = this.#snapshot.account.revision;
    this.#preCheck(playerId);
    return () =>
      this.#holder.generation === generation &&
      this.#snapshot.account.revision === revision &&
      this.#signedIn(playerId);
  }

  /** Post-check P (and its variants) over a reply. */
  #unchanged(generation: number, revision: number, requireSignedIn = true): boolean {
    return (
      this.#holder.generation === generation &&
      this.#snapshot.account.revision === revision &&
      (!requireSignedIn || this.#snapshot.account.status === "signed_in")
    );
  }

  async #checked<C extends CommandName>(
    playerId: string,
    command: C,
    args: CommandArgs<C>,
    match: Record<string, unknown> = {},
    requireSignedIn = true,
    kind: RestoreKind = null,
  ): Promise<CommandResult<C>> {
    await this.#afterRestore(playerId, kind);
    this.#preCheck(playerId);
    const generation = this.#holder.generation;
    const revision = this.#snapshot.account.revision;
    const reply = await invokeCommand(command, args);
    const owned =
      this.#unchanged(generation, revision, requireSignedIn) &&
      replyField(reply, "playerId") === playerId &&
      Object.entries(match).every(([key, value]) => replyField(reply, key) === value);
    if (!owned) throw this.#refusal();
    return reply;
  }

  async #guarded<C extends CommandName>(
    playerId: string,
    command: C,
    args: CommandArgs<C>,
    match?: Record<string, unknown>,
    kind: RestoreKind = null,
  ): Promise<CommandResult<C>> {
    await this.#afterRestore(playerId, kind);
    const still = this.guardAccount(playerId);
    const reply = await invokeCommand(command, args);
    if (!still()) throw this.#refusal();
    if (match && !Object.entries(match).every(([key, value]) => replyField(reply, key) === value)) {
      throw this.#refusal();
    }
    return reply;
  }

  // ---- private versions ----------------------------------------------------

  privateJoin(requestId: number, playerId: string): Promise<PlayerReply> {
    return this.#guarded(playerId, "desktop_private_join", { requestId, playerId }, { playerId });
  }

  async privateClose(requestId: number): Promise<void> {
    await invokeCommand("desktop_private_close", { requestId });
  }

  async privateInstall(requestId: number, playerId: string): Promise<void> {
    await withSentence(
      () => this.#guarded(playerId, "desktop_private_install", { requestId, playerId }),
      downloadProblemSentence,
    );
  }

  async privateAction(playerId: string, gameId: string, releaseId: string, action: DownloadAction): Promise<void> {
    await withSentence(
      () => this.#guarded(playerId, "desktop_private_download", { playerId, gameId, releaseId, action }),
      downloadProblemSentence,
    );
  }

  // ---- checkout, quit, updates, links ------------------------------------

  async onCheckoutChanged(listener: (checkout: OpenCheckout | null) => void): Promise<Unlisten> {
    let events = 0;
    const stop = await listen<OpenCheckout | null>("desktop-checkout", (event) => {
      events += 1;
      listener(event.payload);
    });
    try {
      const seen = events;
      const state = await invokeCommand("desktop_checkout_state");
      if (events === seen) listener(state);
    } catch (failure) {
      void stop().catch(() => {});
      throw failure;
    }
    return () => void stop().catch(() => {});
  }

  async mountCheckout(id: number): Promise<void> {
    await invokeCommand("desktop_checkout_mount", { id });
  }

  async closeCheckout(id: number): Promise<void> {
    await invokeCommand("desktop_checkout_close", { id });
  }

  async openCheckoutInBrowser(id: number): Promise<void> {
    await invokeCommand("desktop_checkout_browser", { id });
  }

  async onQuitRequested(listener: () => void): Promise<Unlisten> {
    const stop = await listen("desktop-quit-requested", () => {
      invokeCommand("desktop_quit_shown").catch(() => {});
      listener();
    });
    return () => void stop().catch(() => {});
  }

  async onAppUpdate(listener: (update: AppUpdate) => void): Promise<Unlisten> {
    let events = 0;
    const stop = await listen<AppUpdate>("desktop-update", (event) => {
      events += 1;
      listener(event.payload);
    });
    try {
      const state = await invokeCommand("desktop_update", { action: "status" });
      if (state !== null && events === 0) listener(state);
    } catch {
      // The next event brings the state.
    }
    return () => void stop().catch(() => {});
  }

  async restartToUpdate(): Promise<void> {
    await invokeCommand("desktop_update", { action: "restart" });
  }

  async retryUpdate(): Promise<void> {
    await invokeCommand("desktop_update", { action: "retry" });
  }

  checkForAppUpdate(): Promise<AppUpdate | null> {
    return invokeCommand("desktop_update", { action: "retry" });
  }

  async onLink(listener: (link: Link) => void): Promise<Unlisten> {
    const take = async () => {
      const link = readLink(await invokeCommand("desktop_take_link"));
      if (link) listener(link);
    };
    const stop = await listen("desktop-link", () => {
      take().catch(() => {});
    });
    try {
      await take();
    } catch (failure) {
      void stop().catch(() => {});
      throw failure;
    }
    return () => void stop().catch(() => {});
  }

  // ---- window and program --------------------------------------------------

  async setTheme(theme: "light" | "dark" | "system", background: string): Promise<void> {
    await invokeCommand("desktop_set_theme", { theme: theme === "system" ? null : theme, background });
  }

  async toggleFullscreen(): Promise<void> {
    await invokeCommand("desktop_toggle_fullscreen");
  }

  analytics(event: string, properties?: Record<string, unknown>): void {
    invokeCommand("desktop_analytics", { event, properties: properties ?? {} }).catch(() => {});
  }

  /** Raw: a failure here is neither normalised nor reported. */
  async reportError(envelope: string): Promise<void> {
    await invoke("desktop_report_error", { envelope });
  }

  async openDiagnostics(): Promise<void> {
    await invokeCommand("desktop_open_diagnostics");
  }

  exportDiagnostics(): Promise<unknown> {
    return invokeCommand("desktop_export_diagnostics");
  }

  analyticsPreference(share?: boolean | null): Promise<AnalyticsPreference> {
    return invokeCommand("desktop_analytics_preference", { share: share ?? null });
  }

  // ---- library -------------------------------------------------------------

  async manageLibrary(action: Record<string, unknown>, signal?: AbortSignal): Promise<void> {
    await this.#rule.press(null, "change", signal);
    await withSentence(() => invokeCommand("desktop_manage_library", { action }), downloadProblemSentence);
  }

  /** Waits, as the library's other changes do, for the restore of the saved sign-in; the signal takes it back. */
  async moveLibrary(signal?: AbortSignal): Promise<void> {
    await this.#rule.press(null, "change", signal);
    await invokeCommand("desktop_move_library");
  }

  desktopPreferences(changes?: Partial<DesktopPreferences> | null): Promise<DesktopPreferences> {
    return invokeCommand("desktop_preferences", { changes: changes ?? null });
  }

  /**
   * A game's action; while the saved sign-in is restored it waits for the
   * player (the signal takes it back meanwhile), and a restore that does not
   * bring them back refuses it with `RestoreMissed`, which the notices name.
   */
  async gameAction(
    gameId: string,
    action: GameAction,
    details?: { title?: string | null; artwork?: string | null },
    signal?: AbortSignal,
  ): Promise<void> {
    if ((action === "play" || action === "stop") && !this.capabilities.play) throw new Error(launchUnavailable);
    await this.#rule.press(null, pressOfGameAction(action), signal);
    await withSentence(async () => {
      if (isLauncherAction(action)) {
        await invokeCommand("desktop_download", { gameId, action });
        return;
      }
      const title = details?.title || this.#snapshot.games.find((game) => game.id === gameId)?.title || gameId;
      await invokeCommand("desktop_install", { gameId, title, artwork: details?.artwork ?? null });
    }, downloadProblemSentence);
  }

  async downloadAction(gameId: string, action: DownloadAction, signal?: AbortSignal): Promise<void> {
    await this.#rule.press(null, pressOfGameAction(action), signal);
    await withSentence(() => invokeCommand("desktop_download", { gameId, action }), downloadProblemSentence);
  }

  // ---- sign-in ---------------------------------------------------------------

  async signIn(provider: string): Promise<void> {
    await withSentence(
      () => invokeCommand("desktop_sign_in", { provider }),
      () => "Could not start sign-in. Please try again.",
    );
  }

  async signInWithPassword(email: string, password: string): Promise<void> {
    try {
      await invokeCommand("desktop_password_sign_in", { email, password: maskSecret(password) });
    } catch (failure) {
      throw toSignInError(failure);
    }
  }

  async signUp(email: string, password: string): Promise<"confirm_email" | "signed_in"> {
    try {
      return await invokeCommand("desktop_sign_up", { email, password: maskSecret(password) });
    } catch (failure) {
      throw toSignInError(failure);
    }
  }

  async resetPassword(email: string): Promise<void> {
    try {
      await invokeCommand("desktop_reset_password", { email });
    } catch (failure) {
      throw toSignInError(failure);
    }
  }

  async cancelSignIn(): Promise<void> {
    await withSentence(
      () => invokeCommand("desktop_cancel_sign_in"),
      () => "Could not cancel sign-in. Please try again.",
    );
  }

  async signOut(): Promise<void> {
    await withSentence(
      () => invokeCommand("desktop_sign_out"),
      () => "Sign-out could not finish. Please try again.",
    );
  }

  async signOutEverywhere(): Promise<void> {
    await withSentence(
      () => invokeCommand("desktop_sign_out_everywhere"),
      () => "Couldn’t sign out everywhere. Check your connection and try again.",
    );
  }

  async quit(): Promise<void> {
    await invokeCommand("desktop_quit");
  }

  // ---- account features --------------------------------------------------------

  async onboarding(playerId: string, action: Record<string, unknown>): Promise<unknown> {
    const reply = await invokeCommand("desktop_onboarding", { playerId, action });
    if (replyField(reply, "userId") !== playerId) throw this.#refusal();
    return reply;
  }

  sparks(playerId: string, action: Record<string, unknown>): Promise<PlayerReply> {
    return this.#checked(playerId, "desktop_sparks", { playerId, action }, {}, true, kindOfAction(action));
  }

  itemPurchase(playerId: string, action: Record<string, unknown>): Promise<PlayerReply> {
    return this.#guarded(playerId, "desktop_item_purchase", { playerId, action }, { playerId }, kindOfAction(action));
  }

  async gameCheckout(playerId: string, action: Record<string, unknown>): Promise<GameCheckoutSnapshot> {
    const reply = await this.#guarded(playerId, "desktop_game_checkout", { playerId, action });
    if (this.#holder.adoptCheckout(reply)) this.#republish();
    return reply;
  }

  bundlePrice(playerId: string, gameId: string, key: string): Promise<PlayerReply> {
    return this.#guarded(playerId, "desktop_bundle_price", { playerId, gameId, key }, { playerId, key }, "read");
  }

  ownedItems(playerId: string, gameId: string): Promise<PlayerReply> {
    return this.#guarded(playerId, "desktop_owned_items", { playerId, gameId }, { playerId, gameId }, "read");
  }

  gamePurchase(playerId: string, gameId: string, action: Record<string, unknown>): Promise<PlayerReply> {
    return this.#checked(
      playerId,
      "desktop_game_purchase",
      { playerId, gameId, action },
      { gameId },
      true,
      kindOfAction(action),
    );
  }

  async social(playerId: string, action: Record<string, unknown>): Promise<unknown> {
    await this.#afterRestore(playerId);
    this.#preCheck(playerId);
    const generation = this.#holder.generation;
    const reply = await invokeCommand("desktop_social", { playerId, action });
    // The account revision may move (a profile edit); a new connection or
    // another player may not.
    if (this.#holder.generation !== generation || this.signedInAs(playerId) === null) throw this.#refusal();
    return reply;
  }

  async catalog(cursor: string | null, shelf?: string): Promise<CatalogPage> {
    const args: CommandArgs<"desktop_catalog"> = { cursor };
    if (shelf !== undefined) args.shelf = shelf;
    return withSentence(
      () => invokeCommand("desktop_catalog", args),
      () => "Could not load Vantor's games. Try again.",
    );
  }

  artwork(path: string): Promise<string> {
    return invokeCommand("desktop_artwork", { path });
  }

  async storeItems(cursor: string | null, game?: string | null, playerId?: string | null): Promise<unknown> {
    const signedIn = game && playerId ? await this.#rule.reader(playerId) : null;
    return invokeCommand("desktop_store_items", { cursor, game: game ?? null, playerId: signedIn });
  }

  ideas(query: Record<string, unknown>): Promise<unknown> {
    return invokeCommand("desktop_ideas", { query });
  }

  async remix(playerId: string, gameId: string): Promise<unknown> {
    await this.#afterRestore(playerId);
    this.#preCheck(playerId);
    const generation = this.#holder.generation;
    const revision = this.#snapshot.account.revision;
    const reply = await invokeCommand("desktop_remix", { playerId, gameId });
    if (!this.#unchanged(generation, revision, false) || this.signedInAs(playerId) === null) throw this.#refusal();
    return reply;
  }

  async gameDetail(game: string, playerId?: string | null): Promise<unknown> {
    return invokeCommand("desktop_game_detail", { game, playerId: await this.#rule.reader(playerId) });
  }

  async gameComments(game: string, query: Record<string, unknown>, playerId?: string | null): Promise<unknown> {
    return invokeCommand("desktop_game_comments", {
      game,
      query,
      playerId: await this.#rule.reader(playerId),
    });
  }

  async gameUpdates(game: string, cursor?: string | null, playerId?: string | null): Promise<unknown> {
    return invokeCommand("desktop_game_updates", {
      game,
      cursor: cursor ?? null,
      playerId: await this.#rule.reader(playerId),
    });
  }

  idea(playerId: string, ideaId: string, action: Record<string, unknown>): Promise<PlayerReply> {
    return this.#checked(
      playerId,
      "desktop_idea",
      { playerId, ideaId, action },
      { ideaId },
      true,
      kindOfAction(action),
    );
  }

  ideaBoard(playerId: string, action: Record<string, unknown>): Promise<PlayerReply> {
    return this.#checked(playerId, "desktop_idea_board", { playerId, action });
  }

  gamePage(playerId: string, gameId: string, action: Record<string, unknown>): Promise<PlayerReply> {
    return this.#checked(
      playerId,
      "desktop_game_page",
      { playerId, gameId, action },
      { gameId },
      true,
      kindOfAction(action),
    );
  }

  savedGames(playerId: string): Promise<PlayerReply> {
    return this.#checked(playerId, "desktop_saved_games", { playerId }, {}, true, "read");
  }

  discovery(playerId: string, action: Record<string, unknown>): Promise<PlayerReply> {
    return this.#checked(playerId, "desktop_discovery", { playerId, action }, {}, false);
  }

  async frontPage(playerId: string | null): Promise<unknown> {
    const reader = await this.#rule.reader(playerId);
    if (this.#snapshot.connection !== "connected") throw this.#refusal();
    // While the restore tries again the front page is read for nobody: the page draws it at once.
    if (playerId !== null && reader === null && !this.#rule.readsForNobody()) throw this.#refusal();
    const generation = this.#holder.generation;
    const revision = this.#snapshot.account.revision;
    const reply = await invokeCommand("desktop_front_page", { playerId: reader });
    if (!this.#unchanged(generation, revision, false)) throw this.#refusal();
    return reply;
  }

  async storeEvents(playerId: string | null, events: unknown[]): Promise<void> {
    await invokeCommand("desktop_store_events", { playerId, events });
  }

  settings(playerId: string, action: Record<string, unknown>): Promise<PlayerReply> {
    return this.#checked(playerId, "desktop_settings", { playerId, action }, {}, true, kindOfAction(action));
  }

  referrals(playerId: string, action: Record<string, unknown>): Promise<PlayerReply> {
    return this.#checked(playerId, "desktop_referrals", { playerId, action }, {}, true, kindOfAction(action));
  }

  passport(playerId: string, cursor?: string | null): Promise<PlayerReply> {
    return this.#checked(playerId, "desktop_passport", { playerId, cursor: cursor ?? null }, {}, true, "read");
  }

  async purchases(playerId: string, cursor?: string | null): Promise<PurchasesPage> {
    const reply = await this.#guarded(
      playerId,
      "desktop_purchases",
      { playerId, action: { kind: "page", cursor: cursor ?? null } },
      { playerId },
      "read",
    );
    if (reply.kind !== "page") throw "invalid_response";
    return { playerId, receipts: reply.receipts as unknown[], nextCursor: (reply.nextCursor as string | null) ?? null };
  }

  async purchaseRefunds(playerId: string, commandId: string): Promise<PurchaseRefunds> {
    const reply = await this.#guarded(
      playerId,
      "desktop_purchases",
      { playerId, action: { kind: "refund", commandId } },
      { playerId },
      "read",
    );
    if (reply.kind !== "refund" || reply.commandId !== commandId) throw "invalid_response";
    return { playerId, commandId, refunds: reply.refunds as PurchaseRefunds["refunds"] };
  }

  assistant(playerId: string, action: Record<string, unknown>): Promise<PlayerReply> {
    return this.#checked(playerId, "desktop_assistant", { playerId, action });
  }

  async assistantTurn(
    playerId: string,
    turn: Record<string, unknown>,
    onEvent: (event: AssistantTurnEvent) => void,
  ): Promise<void> {
    await this.#afterRestore(playerId);
    this.#preCheck(playerId);
    const generation = this.#holder.generation;
    const revision = this.#snapshot.account.revision;
    const holds = () =>
      this.#holder.generation === generation &&
      this.#snapshot.account.revision === revision &&
      this.signedInAs(playerId) !== null;
    const channel = new Channel<AssistantTurnEvent>((event) => {
      if (holds()) onEvent(event);
    });
    await invokeCommand("desktop_assistant_turn", { playerId, turn, onEvent: channel });
    if (!holds()) throw this.#refusal();
  }

  async stopAssistant(key: string): Promise<void> {
    await invokeCommand("desktop_assistant_stop", { key });
  }

  passportArtwork(image: { url: string; digest: string }): Promise<string> {
    return invokeCommand("desktop_passport_artwork", { url: image.url, digest: image.digest });
  }

  async openWebsite(destination: string | Record<string, unknown>): Promise<void> {
    await invokeCommand("desktop_open_website", { destination });
  }

  gameLink(game: string): Promise<string> {
    return invokeCommand("desktop_game_link", { game });
  }

  async about(): Promise<About> {
    const [name, version] = await Promise.all([invokeCommand("app:name"), invokeCommand("app:version")]);
    const identifier = await invokeCommand("app:identifier").catch(() => "");
    return { name, version, channel: identifier.endsWith(".staging") ? "staging" : "production" };
  }

  async playWebGame(playerId: string, gameId: string, signal?: AbortSignal): Promise<void> {
    await this.#rule.press(playerId, "play", signal);
    await withSentence(() => invokeCommand("desktop_play_web_game", { playerId, gameId }), webGameProblemSentence);
  }

  async stopWebGame(playerId: string, gameId: string, windowId: string): Promise<void> {
    await invokeCommand("desktop_stop_web_game", { playerId, gameId, windowId });
  }

  modAction(action: Record<string, unknown>): Promise<unknown> {
    return invokeCommand("desktop_mod", { action });
  }
}

function createWindowFrame(): WindowFrame {
  const platform = typeof navigator !== "undefined" && navigator.userAgent.includes("Mac") ? "macos" : "windows";
  return {
    platform,
    async onState(listener) {
      const window = currentWindow();
      const read = async () => {
        const [fullscreen, maximized] = await Promise.all([window.isFullscreen(), window.isMaximized()]);
        listener({ fullscreen, maximized });
      };
      const stop = await window.onResized(() => {
        read().catch(() => {});
      });
      try {
        await read();
      } catch (failure) {
        void stop().catch(() => {});
        throw failure;
      }
      return () => void stop().catch(() => {});
    },
    minimize: () =>
      currentWindow()
        .minimize()
        .catch(() => {}),
    toggleMaximize: () =>
      currentWindow()
        .toggleMaximize()
        .catch(() => {}),
    close: () =>
      currentWindow()
        .close()
        .catch(() => {}),
  };
}

/** Creates the client that the page keeps for its whole life. */
export function createDesktopClient(): DesktopClient {
  return new DesktopClient();
}
