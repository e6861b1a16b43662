// The shell's own flows, kept apart from its views: one action at a time,
// the game-update checks, deep links, Sparks orders, the confirmation
// dialogs' bodies, the app update status line and the shortcuts.

import { isRestoreMiss } from "../../client/restore-rule";
import { isUnexpectedError, userMessage } from "../../errors/native-error";
import type { AppUpdate, Link } from "../../native/types";
import { reportActionError } from "../../reports/reporting";
import { defaultRoute, type Route } from "./route";

/** A press of the runner's: the signal takes it back while it waits for the restore of the saved sign-in. */
export type RunnerAction = (signal: AbortSignal) => Promise<unknown>;

interface Waiting {
  key: string;
  action: RunnerAction;
  done: () => void;
  settled: Promise<void>;
  lasting: boolean;
  endsSession: boolean;
  saysItsFailure: boolean;
  control: string | null;
}

/** The press that runs while it waits for the restore of the saved sign-in: its key and the control pressed. */
export interface RestoreWaitingPress {
  key: string;
  control: string | null;
}

/**
 * What the runner does: the key that runs, the keys waiting their turn, in
 * order, and the press that runs while it waits for the restore.
 */
export interface RunnerState {
  running: string | null;
  waiting: readonly string[];
  restoring: RestoreWaitingPress | null;
}

export const idleRunner: RunnerState = { running: null, waiting: [], restoring: null };

export interface RunOptions {
  /** Not the page's: kept through a page change (a dialog of the shell that shows it waiting). */
  lasting?: boolean;
  /** Ends the player's session: what waited behind it, pressed for that player, goes with it. */
  endsSession?: boolean;
  /** The control pressed says its own failure where it stands: the shell's notice stays quiet. */
  saysItsFailure?: boolean;
  /**
   * Which of the key's controls was pressed: a control that shows its press
   * waiting for the restore, which it takes back when pressed again.
   */
  control?: string;
}

interface Running {
  control: string | null;
  /** Made when a control's press began while presses wait for the restore. */
  taking: AbortController | null;
}

/**
 * One action at a time: a press while one runs waits its turn and runs
 * after it, in order, so that nothing pressed is lost; a key waits at most
 * once, and a waiting press can be taken back. The quit does not wait: it
 * goes ahead of whatever runs, which is abandoned with everything else, and
 * asked again while it runs it is the same quit. A control's press that
 * runs while it waits for the restore of the saved sign-in (`waits`) is
 * taken back, with nothing sent, by a second press of that control.
 */
export class ActionRunner {
  #running: string | null = null;
  #press: Running | null = null;
  #waiting: Waiting[] = [];
  // Moves on when the quit abandons the action that runs.
  #turn = 0;
  #quit: Promise<void> | null = null;

  constructor(
    private readonly changed: (state: RunnerState) => void,
    private readonly showError: (message: string | null) => void,
    private readonly waits: () => boolean = () => false,
  ) {}

  get state(): RunnerState {
    const press = this.#press;
    const restoring =
      this.#running !== null && press?.taking && !press.taking.signal.aborted
        ? { key: this.#running, control: press.control }
        : null;
    return { running: this.#running, waiting: this.#waiting.map((entry) => entry.key), restoring };
  }

  /** The key of the action that runs. */
  get busy(): string | null {
    return this.#running;
  }

  /** Settles when the press has run, or was taken back or dropped without running. */
  run(key: string, action: RunnerAction, options: RunOptions = {}): Promise<void> {
    const control = options.control ?? null;
    if (this.#running === null)
      return this.#start(key, action, true, options.endsSession === true, options.saysItsFailure === true, control);
    // Its control pressed again while the press waits for the restore: taken back.
    const press = this.#press;
    if (this.#running === key && press?.control === control && press.taking && this.waits()) {
      press.taking.abort();
      this.#publish();
      return Promise.resolve();
    }
    // Pressed again while it waits: the same press.
    const already = this.#waiting.find((entry) => entry.key === key);
    if (already) return already.settled;
    let done = () => {};
    const settled = new Promise<void>((resolve) => (done = resolve));
    this.#waiting.push({
      key,
      action,
      done,
      settled,
      lasting: options.lasting === true,
      endsSession: options.endsSession === true,
      saysItsFailure: options.saysItsFailure === true,
      control,
    });
    this.#publish();
    return settled;
  }

  /** Takes back a waiting press: it settles without running. Whether one waited. */
  cancel(key: string): boolean {
    const index = this.#waiting.findIndex((entry) => entry.key === key);
    if (index < 0) return false;
    const [entry] = this.#waiting.splice(index, 1);
    entry!.done();
    this.#publish();
    return true;
  }

  /**
   * Takes back the key's press, with nothing sent: one waiting its turn, or
   * the one that runs while it waits for the restore of the saved sign-in
   * (a dialog's cancel, where the control pressed is no longer pressable).
   * Whether there was one.
   */
  takeBack(key: string): boolean {
    if (this.cancel(key)) return true;
    const press = this.#press;
    if (this.#running !== key || !press?.taking || press.taking.signal.aborted || !this.waits()) return false;
    press.taking.abort();
    this.#publish();
    return true;
  }

  /** Drops what waits: on a page change only the page's presses, else all of them. */
  drop(what: "page" | "all"): void {
    const dropped = this.#waiting.filter((entry) => what === "all" || !entry.lasting);
    if (dropped.length === 0) return;
    this.#waiting = this.#waiting.filter((entry) => !dropped.includes(entry));
    for (const entry of dropped) entry.done();
    this.#publish();
  }

  quit(key: string, action: RunnerAction): Promise<void> {
    if (this.#quit) return this.#quit;
    const waiting = this.#waiting;
    this.#waiting = [];
    for (const entry of waiting) entry.done();
    // What it abandons must not go out once the restore is over.
    this.#press?.taking?.abort();
    this.#quit = this.#start(key, action, true, false, false, null).finally(() => (this.#quit = null));
    return this.#quit;
  }

  #publish(): void {
    this.changed(this.state);
  }

  async #start(
    key: string,
    action: RunnerAction,
    fresh: boolean,
    endsSession: boolean,
    saysItsFailure: boolean,
    control: string | null,
  ): Promise<void> {
    const turn = ++this.#turn;
    const taking = new AbortController();
    const press: Running = { control, taking: control !== null && this.waits() ? taking : null };
    this.#running = key;
    this.#press = press;
    this.#publish();
    // A press made while another ran keeps the sentence of that one's failure.
    if (fresh) this.showError(null);
    try {
      await action(taking.signal);
      if (endsSession && turn === this.#turn) this.drop("all");
    } catch (failure) {
      if (turn !== this.#turn) return;
      // Taken back while it waited: nothing was sent, nothing to say.
      if (taking.signal.aborted) return;
      if (isUnexpectedError(failure)) reportActionError(key, failure);
      // A press that the restore of the saved sign-in did not carry is named in the notices.
      if (!saysItsFailure && !isRestoreMiss(failure)) this.showError(userMessage(failure));
    } finally {
      if (turn === this.#turn) this.#next();
    }
  }

  #next(): void {
    const next = this.#waiting.shift();
    if (!next) {
      this.#running = null;
      this.#press = null;
      this.#publish();
      return;
    }
    void this.#start(next.key, next.action, false, next.endsSession, next.saysItsFailure, next.control).then(next.done);
  }
}

export const updateCheckInterval = 300_000;
export const updateCheckFailure = "Could not check for game updates. Try again from your library.";

/**
 * The game-update checks of one signed-in session: one at once, then one on
 * focus or visibility once the interval has passed since the last.
 */
export class GameUpdateChecks {
  #last = 0;
  #stopped = false;

  constructor(
    private readonly check: () => Promise<unknown>,
    private readonly failed: (message: string) => void,
  ) {}

  start(): void {
    this.#last = Date.now();
    this.check().catch(() => {
      if (!this.#stopped) this.failed(updateCheckFailure);
    });
  }

  /** On window focus and visibility changes. */
  poke(visible: boolean): void {
    if (this.#stopped || !visible || Date.now() - this.#last < updateCheckInterval) return;
    this.#last = Date.now();
    this.check().catch(() => {});
  }

  stop(): void {
    this.#stopped = true;
  }
}

export interface RunningGame {
  title: string;
}

const runningWarning = (game: RunningGame) => `${game.title} will close. Unsaved progress may be lost. `;

export function quitBody(game: RunningGame | null): string {
  const closing =
    "This closes the app and stops Vantor Games in the background. You can open it again whenever you’re ready.";
  return game ? runningWarning(game) + closing : closing;
}

export function signOutBody(game: RunningGame | null): string {
  return game
    ? `${game.title} will close. Unsaved progress may be lost.`
    : "You can sign in again whenever you’re ready.";
}

export function signOutEverywhereBody(game: RunningGame | null): string {
  const everyone =
    "Everyone signed in to your Vantor account, including you on this computer, will need to sign in again.";
  return game ? runningWarning(game) + everyone : everyone;
}

/** "package_manager": the program does not update itself, the system does. */
export type UpdateCheckState = "idle" | "checking" | "checked" | "failed" | "package_manager";

export function updateStatusLine(update: AppUpdate | null, check: UpdateCheckState): string {
  if (update?.phase === "ready") return `Version ${update.version} is ready. Restart Vantor Games to finish updating.`;
  if (update?.phase === "downloading") return `Downloading version ${update.version}…`;
  if (check === "checking") return "Checking for updates…";
  if (update?.phase === "failed") return `Version ${update.version} couldn’t download. Check again to retry.`;
  if (check === "package_manager") return "Vantor Games is updated by your system’s package manager.";
  if (check === "failed") return "Vantor Games couldn’t check for updates. Try again later.";
  if (check === "checked") return "Vantor Games is up to date.";
  return "";
}

export interface SparksOrder {
  orderId: string;
  playerId: string;
  accountRevision: number;
}

/** Whether a payment window's order is watched until its Sparks arrive. */
export function watchesOrder(order: SparksOrder, key: string, revision: number, player: string | null): boolean {
  return (
    order.orderId.startsWith("spo_") &&
    key !== "" &&
    order.accountRevision === revision &&
    player !== null &&
    order.playerId === player
  );
}

export interface SparksCheckoutState {
  orderId: string;
  status: "open" | "paid" | "expired";
  complete: boolean;
  fulfillment?: { state: "pending" | "credited"; receipt?: { sparksAmount: number } | null } | null;
}

/** What a pending order's checkout means: keep waiting, forget it, or a receipt. */
export function orderOutcome(
  orderId: string,
  checkout: SparksCheckoutState | null | undefined,
): { kind: "wait" } | { kind: "forget" } | { kind: "receipt"; amount: number } {
  if (!checkout || checkout.orderId !== orderId || !checkout.complete) return { kind: "wait" };
  if (checkout.status === "expired") return { kind: "forget" };
  const fulfillment = checkout.fulfillment;
  if (checkout.status === "paid" && fulfillment?.state === "credited") {
    return { kind: "receipt", amount: fulfillment.receipt?.sparksAmount ?? 0 };
  }
  return { kind: "wait" };
}

/** What a deep link does to the shell. */
export type LinkEffect =
  | {
      kind: "navigate";
      page: string;
      options?: Partial<Route>;
      privateTest?: number;
      settingsSection?: string;
      /** A game reached from outside the store: its events count as direct. */
      arrive?: string;
    }
  | { kind: "social"; route: Route; link: Link };

export function linkEffect(link: Link): LinkEffect {
  switch (link.kind) {
    case "private_test":
      return { kind: "navigate", page: "library", privateTest: link.requestId };
    case "mod":
      return { kind: "navigate", page: "mods", options: { game: link.slug } };
    case "game":
      return { kind: "navigate", page: "discover", options: { game: link.game, via: "link" }, arrive: link.game };
    case "page":
      return { kind: "navigate", page: link.page === "games" ? "discover" : link.page };
    case "settings": {
      const effect: LinkEffect = { kind: "navigate", page: "settings" };
      if (link.section) effect.settingsSection = link.section;
      return effect;
    }
    case "conversation":
      return { kind: "social", route: { ...defaultRoute, page: "messages" }, link };
    case "profile":
      return { kind: "social", route: { ...defaultRoute, page: "friends" }, link };
    case "invite":
    case "party":
      return { kind: "social", route: { ...defaultRoute, page: "party" }, link };
  }
}

/** The social page that shows a sheet a game asked for. */
export function socialPageOf(sheet: string): string {
  if (sheet === "friends" || sheet === "profile") return "friends";
  return sheet === "chat" ? "messages" : "party";
}

export type Shortcut = "fullscreen" | "quit" | "back" | "forward";

export interface ShortcutKey {
  key: string;
  ctrlKey: boolean;
  altKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
}

function isEditable(target: unknown): boolean {
  if (typeof Element === "undefined" || !(target instanceof Element)) return false;
  const tag = target.tagName.toUpperCase();
  return tag === "INPUT" || tag === "TEXTAREA" || tag === "SELECT" || (target as HTMLElement).isContentEditable;
}

export function shortcutOf(event: ShortcutKey, target: unknown, userAgent: string): Shortcut | null {
  const apple = /Mac|iPhone|iPad/.test(userAgent);
  const { key, ctrlKey, altKey, metaKey, shiftKey } = event;
  if (!apple && key === "F11" && !ctrlKey && !altKey && !metaKey && !shiftKey) return "fullscreen";
  if (!apple && ctrlKey && !altKey && !metaKey && !shiftKey && key.toLowerCase() === "q") return "quit";
  if (metaKey && key === "[") return "back";
  if (metaKey && key === "]") return "forward";
  if (altKey && !isEditable(target)) {
    if (key === "ArrowLeft") return "back";
    if (key === "ArrowRight") return "forward";
  }
  return null;
}

export function countText(count: number): string {
  return count > 99 ? "99+" : String(count);
}
