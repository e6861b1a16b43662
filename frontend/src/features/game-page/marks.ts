// The player's save and like marks of one game: read when the game or the
// player changes, changed optimistically, restored with a sentence when a
// change fails, and a press made while signed out finished after sign-in.
// A press whose command waits for the restore of the saved sign-in shows
// that it waits instead: the change may never reach the platform.

import { failureSentence, needsConnection, reconnectSentence } from "../../errors/away";
import { waitsForRestore } from "../../ui/restore-wait";
import { failureCode } from "./types";
import { isRestoreMiss } from "../../client/restore-rule";

export interface Marks {
  playerId: string;
  gameId: string;
  saved: boolean;
  liked: boolean;
  likes: number;
}

export type MarkKind = "save" | "like";
export type MarkOrigin = "title" | "buy";

export interface MarksView {
  player: string | null;
  mine: Marks | null;
  busy: boolean;
  /** The mark whose change waits for the restore of the saved sign-in. */
  waiting: MarkKind | null;
  note: string;
  noteFrom: MarkOrigin | null;
}

export interface MarksClient {
  gamePage(playerId: string, gameId: string, action: Record<string, unknown>): Promise<unknown>;
}

export const gamePageProblemSentences: Readonly<Record<string, string>> = Object.freeze({
  not_addable: "Paid games join your Library when you buy them.",
  not_found: "This game isn’t available to add right now.",
  rate_limited: "That’s a lot of changes at once. Try again in a minute.",
  forbidden: "This account can’t do that right now.",
  sign_in_required: "Sign in with your Vantor account to continue.",
});

const unavailable: Record<MarkKind, string> = {
  save: "Saving isn’t available right now.",
  like: "Likes aren’t available right now.",
};
const didNotSave: Record<MarkKind, string> = {
  save: "Your library didn’t save. Try again.",
  like: "Your like didn’t save. Try again.",
};
const purposes: Record<MarkKind, string> = {
  save: "save this game",
  like: "like this game",
};
export const signInTitles: Record<MarkKind, string> = {
  save: "Sign in to save games",
  like: "Sign in to like games",
};

function readMarks(value: unknown): Marks | null {
  const record = value as Partial<Marks> | null;
  if (!record || typeof record !== "object") return null;
  if (typeof record.playerId !== "string" || typeof record.gameId !== "string") return null;
  return {
    playerId: record.playerId,
    gameId: record.gameId,
    saved: record.saved === true,
    liked: record.liked === true,
    likes: typeof record.likes === "number" && record.likes >= 0 ? record.likes : 0,
  };
}

export class MarksModel {
  #client: MarksClient;
  #changed: () => void;
  #signIn: (title: string, continuation: () => void) => void;
  #request = 0;
  #game: string | null = null;
  #player: string | null = null;
  #marks: Marks | null = null;
  #busy = 0;
  #waiting: MarkKind | null = null;
  #note = "";
  #noteFrom: MarkOrigin | null = null;
  #pending: { kind: MarkKind; gameId: string } | null = null;
  /** The last read was refused because Vantor is away. */
  #unread = false;

  constructor(client: MarksClient, changed: () => void, signIn: (title: string, continuation: () => void) => void) {
    this.#client = client;
    this.#changed = changed;
    this.#signIn = signIn;
  }

  get view(): MarksView {
    const marks = this.#marks;
    const mine = marks && marks.playerId === this.#player && marks.gameId === this.#game ? marks : null;
    return {
      player: this.#player,
      mine,
      busy: this.#busy > 0,
      waiting: this.#waiting,
      note: this.#note,
      noteFrom: this.#noteFrom,
    };
  }

  /** The game and player changed (or the client did): a new read. */
  target(gameId: string | null, player: string | null, client: MarksClient = this.#client): void {
    this.#client = client;
    this.#game = gameId;
    this.#player = player;
    const request = ++this.#request;
    this.#note = "";
    this.#noteFrom = null;
    this.#changed();
    if (player === null || gameId === null) return;
    this.#client.gamePage(player, gameId, { kind: "read" }).then(
      (reply) => {
        if (request !== this.#request) return;
        const marks = readMarks(reply);
        if (marks) this.#marks = marks;
        this.#unread = false;
        this.#changed();
        this.#runPending();
      },
      (failure: unknown) => {
        if (request === this.#request) this.#unread = needsConnection(failure);
      },
    );
  }

  press(kind: MarkKind, origin: MarkOrigin): void {
    this.#note = "";
    this.#noteFrom = origin;
    const game = this.#game;
    if (this.#player === null) {
      if (game !== null)
        this.#signIn(signInTitles[kind], () => {
          this.#pending = { kind, gameId: game };
          this.#runPending();
        });
      this.#changed();
      return;
    }
    const previous = this.view.mine;
    if (!previous || game === null) {
      this.#note = this.#unread ? reconnectSentence(purposes[kind]) : unavailable[kind];
      this.#changed();
      return;
    }
    const player = this.#player;
    const request = ++this.#request;
    let next: Marks;
    let action: Record<string, unknown>;
    if (kind === "save") {
      next = { ...previous, saved: !previous.saved };
      action = { kind: "save", saved: next.saved };
    } else {
      const liked = !previous.liked;
      next = { ...previous, liked, likes: Math.max(0, previous.likes + (liked ? 1 : -1)) };
      action = { kind: "like", liked };
    }
    const waits = waitsForRestore(this.#client);
    if (waits) this.#waiting = kind;
    else this.#marks = next;
    this.#busy += 1;
    this.#changed();
    this.#client
      .gamePage(player, game, action)
      .then(
        (reply) => {
          if (request !== this.#request) return;
          const marks = readMarks(reply);
          if (marks) this.#marks = marks;
          else if (waits) this.#marks = next;
        },
        (failure: unknown) => {
          if (request !== this.#request) return;
          this.#marks = previous;
          // Not carried by the restore of the saved sign-in: the notices say so.
          if (isRestoreMiss(failure)) return;
          this.#note = failureSentence(
            failure,
            purposes[kind],
            () => gamePageProblemSentences[failureCode(failure) ?? ""] ?? didNotSave[kind],
          );
        },
      )
      .finally(() => {
        this.#busy -= 1;
        if (waits) this.#waiting = null;
        this.#changed();
        this.#runPending();
      });
  }

  /** A press remembered at sign-in never undoes a mark the account already has. */
  #runPending(): void {
    const pending = this.#pending;
    const mine = this.view.mine;
    if (!pending || this.#player === null || !mine || this.#busy > 0) return;
    this.#pending = null;
    if (pending.gameId !== this.#game) return;
    if (pending.kind === "save" ? mine.saved : mine.liked) return;
    this.press(pending.kind, "title");
  }
}
