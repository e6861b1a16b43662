// What a restore of the saved sign-in holds back, decided here once for the
// client. A press of the player's waits for the restore, also through the
// tries the helper makes again after a problem, for a while: it goes out once
// the player is back, or is refused for how the restore ended. A read waits
// only while the restore has met no problem (it mostly ends within a moment);
// once it meets one, the read goes out at once for nobody, so a page draws
// what it can instead of waiting for a platform that may not answer.

import { restoreRetrying, restoringSignIn, type Snapshot } from "./snapshot";

/** A press whose command can wait for the restore: what the notices name when it did not go out. */
export type RestorePress =
  | "like"
  | "unlike"
  | "save"
  | "unsave"
  | "comment"
  | "play"
  | "install"
  | "update"
  | "repair"
  | "uninstall"
  | "stop"
  | "download"
  | "change";

/**
 * How a restore ended for a command that waited for it and was not sent:
 * the restore kept meeting an unreachable platform or a locked keychain,
 * ended without a sign-in, was refused because this version of the app is no
 * longer supported, ended with another player's, or the connection went.
 */
export type RestoreEnding =
  "unreachable" | "keychain_locked" | "not_restored" | "update_required" | "other_player" | "disconnected";

export interface RestoreMiss {
  ending: RestoreEnding;
  /** The press whose command did not go out; null for another command of the player's. */
  press: RestorePress | null;
}

/**
 * How long a command waits while the helper tries the restore again after a
 * problem: its tries come 2, 6 and 14 s after the first failure, then 30 s
 * and further apart. A problem that has not cleared by then is one the
 * player is told about.
 */
export const restoreRetryWait = 20_000;

/**
 * The refusal of a press that waited for the restore and did not go out. The
 * notices have said why and what was not done, so the control that made the
 * press says nothing more. Read as its code (`String`, `code`), it still
 * finds its sentence in a table that does not know it.
 */
export class RestoreMissed extends Error {
  override readonly name = "RestoreMissed";
  constructor(
    readonly miss: RestoreMiss,
    readonly code: string,
  ) {
    super(code);
  }

  override toString(): string {
    return this.code;
  }
}

export function isRestoreMiss(failure: unknown): failure is RestoreMissed {
  return failure instanceof RestoreMissed;
}

/** How a command meets a restore: a read of the player's, a named press, or another command of theirs (null). */
export type RestoreKind = RestorePress | "read" | null;

/** A read, the press of a Like, Save or comment action (for the notices), or another command. */
export function kindOfAction(action: Record<string, unknown>): RestoreKind {
  switch (action.kind) {
    case "read":
      return "read";
    case "like":
      return action.liked === false ? "unlike" : "like";
    case "save":
      return action.saved === false ? "unsave" : "save";
    case "comment":
      return "comment";
    default:
      return null;
  }
}

/** What the client tells the rule: its snapshot, as it changes. */
export interface RestoreSource {
  readonly snapshot: Snapshot;
  subscribe(listener: (snapshot: Snapshot) => void): () => void;
}

const signInRequired = "sign_in_required";
const connectionRequired = "connection_required";

export class RestoreRule {
  #waits = 0;
  #waitListeners: ((waiting: boolean) => void)[] = [];
  #missListeners: ((miss: RestoreMiss) => void)[] = [];

  constructor(private readonly source: RestoreSource) {}

  /** Whether a press sent now waits for the restore. */
  pressesWait(): boolean {
    const snapshot = this.source.snapshot;
    return restoringSignIn(snapshot) || restoreRetrying(snapshot);
  }

  /**
   * The player a read is for: once a restore without a problem has ended,
   * the one signed in, if it is them; while the restore tries again after a
   * problem, nobody, at once.
   */
  async reader(playerId: string | null | undefined): Promise<string | null> {
    if (!playerId) return null;
    if (restoringSignIn(this.source.snapshot)) await this.#until((snapshot) => !restoringSignIn(snapshot));
    return this.#signedInAs(playerId);
  }

  /**
   * Holds a command of the player's as what it is: a read waits only for a
   * restore without a problem, and while the restore tries again it is
   * refused at once with the problem, so the page says it cannot load; a
   * press waits for the restore (see `press`).
   */
  async hold(playerId: string, kind: RestoreKind, signal?: AbortSignal): Promise<void> {
    if (kind !== "read") return this.press(playerId, kind, signal);
    if (restoringSignIn(this.source.snapshot)) await this.#until((snapshot) => !restoringSignIn(snapshot));
    const { account } = this.source.snapshot;
    if (restoreRetrying(this.source.snapshot)) throw account.problem;
  }

  /** Whether a read given for the player goes out for nobody because the restore is trying again. */
  readsForNobody(): boolean {
    return restoreRetrying(this.source.snapshot);
  }

  /**
   * Waits for the restore as a press of the player's (null: whoever the
   * client keeps for it). Returns when no restore runs or it ended with the
   * player; else the notices are told and the press is refused: a named
   * press with `RestoreMissed`; another command with the problem that did not
   * clear, or not at all, for its own account check to refuse it.
   */
  async press(playerId: string | null, press: RestorePress | null, signal?: AbortSignal): Promise<void> {
    if (!this.pressesWait()) return;
    const player = playerId ?? this.source.snapshot.account.player?.userId ?? null;
    const problem = await this.#waitThroughRetries(signal);
    // Taken back while it waited: nothing to say, nothing sent.
    if (signal?.aborted) throw signal.reason;
    const ending =
      problem !== null ? (problem === "keychain_locked" ? "keychain_locked" : "unreachable") : this.#missed(player);
    if (ending === null) return;
    const miss = { ending, press };
    for (const listener of [...this.#missListeners]) listener(miss);
    if (press !== null) {
      const code = problem ?? (this.source.snapshot.connection === "connected" ? signInRequired : connectionRequired);
      throw new RestoreMissed(miss, code);
    }
    if (problem !== null) throw problem;
  }

  /** Waits as a press does; for a page that goes on by itself once the restore is over. */
  async whenOver(): Promise<void> {
    if (this.pressesWait()) await this.#waitThroughRetries();
  }

  /** Each command that waited for the restore and did not go out, as it is refused; the function returned stops it. */
  onMissed(listener: (miss: RestoreMiss) => void): () => void {
    this.#missListeners.push(listener);
    return () => {
      this.#missListeners = this.#missListeners.filter((entry) => entry !== listener);
    };
  }

  /** Whether a press waits for the restore: told at once, then at every change. */
  onWait(listener: (waiting: boolean) => void): () => void {
    this.#waitListeners.push(listener);
    listener(this.#waits > 0);
    return () => {
      this.#waitListeners = this.#waitListeners.filter((entry) => entry !== listener);
    };
  }

  /** Until the restore ends, or its problem has not cleared for a while: then the problem. */
  async #waitThroughRetries(signal?: AbortSignal): Promise<string | null> {
    this.#tellWaits(+1);
    let gaveUp: string | null = null;
    let timer: ReturnType<typeof setTimeout> | null = null;
    try {
      await this.#until((snapshot) => {
        if (gaveUp !== null || signal?.aborted) return true;
        if (restoreRetrying(snapshot)) {
          // From the first problem on: the tries between do not start it again.
          timer ??= setTimeout(() => {
            gaveUp = this.source.snapshot.account.problem ?? this.#lastProblem ?? "unavailable";
            this.#check();
          }, restoreRetryWait);
          this.#lastProblem = snapshot.account.problem ?? null;
          return false;
        }
        return !restoringSignIn(snapshot);
      }, signal);
    } finally {
      if (timer !== null) clearTimeout(timer);
      this.#tellWaits(-1);
    }
    return gaveUp;
  }

  #checks: (() => void)[] = [];
  /** The problem the restore met last: the one a wait gives up on when a try is under way. */
  #lastProblem: string | null = null;

  #check(): void {
    for (const check of [...this.#checks]) check();
  }

  /** Until `done` holds for the snapshot: asked at once, at each snapshot and when a timer asks again. */
  #until(done: (snapshot: Snapshot) => boolean, signal?: AbortSignal): Promise<void> {
    return new Promise<void>((resolve) => {
      let stop: (() => void) | null = null;
      let over = false;
      const check = () => {
        if (over || !done(this.source.snapshot)) return;
        over = true;
        stop?.();
        this.#checks = this.#checks.filter((entry) => entry !== check);
        resolve();
      };
      this.#checks.push(check);
      signal?.addEventListener("abort", check, { once: true });
      stop = this.source.subscribe(() => check());
      if (over) stop();
    });
  }

  #tellWaits(change: number): void {
    this.#waits += change;
    for (const listener of [...this.#waitListeners]) listener(this.#waits > 0);
  }

  #signedInAs(playerId: string): string | null {
    const { account } = this.source.snapshot;
    return account.status === "signed_in" && account.player?.userId === playerId ? playerId : null;
  }

  /** How the restore ended for a press of the player's that it does not carry out; null when it does. */
  #missed(playerId: string | null): RestoreEnding | null {
    const { connection, account } = this.source.snapshot;
    if (connection !== "connected") return "disconnected";
    if (account.status === "signed_in" && account.player) {
      return playerId === null || account.player.userId === playerId ? null : "other_player";
    }
    // Signing in again would be refused the same way: the app must be updated first.
    return account.problem === "app_update_required" ? "update_required" : "not_restored";
  }
}
