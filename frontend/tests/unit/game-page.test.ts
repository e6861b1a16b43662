import { describe, expect, it } from "vitest";
import { compactCount, dateText } from "../../src/features/game-page/date-text";
import { MarksModel, type Marks } from "../../src/features/game-page/marks";
import {
  PendingPost,
  canReport,
  codePoints,
  commentValid,
  mergePage,
  notesExcerpt,
  postFailureSentence,
  reportExcerpt,
  updateKindLabel,
} from "../../src/features/game-page/comments";
import { NativeError } from "../../src/errors/native-error";

const zones = ["UTC", "Pacific/Honolulu", "America/Los_Angeles", "Europe/Berlin", "Asia/Tokyo", "Pacific/Kiritimati"];

describe("dateText", () => {
  it.each(zones)("reads partial and calendar dates the same in %s", (timeZone) => {
    const options = { locale: "en-US", timeZone };
    expect(dateText("2026-Q3", false, options)).toBe("Q3 2026");
    expect(dateText("2026", false, options)).toBe("2026");
    expect(dateText("2026-03", false, options)).toBe("Mar 2026");
    expect(dateText("2026-03-01", false, options)).toBe("Mar 1, 2026");
    expect(dateText("2026-03-01", true, options)).toBe("Mar 1");
    expect(dateText("not a date", false, options)).toBe("");
    expect(dateText("", false, options)).toBe("");
    expect(dateText(null, false, options)).toBe("");
  });

  it("reads date-times in the given zone", () => {
    const value = "2026-03-01T03:00:00Z";
    expect(dateText(value, false, { locale: "en-US", timeZone: "UTC" })).toBe("Mar 1, 2026");
    expect(dateText(value, false, { locale: "en-US", timeZone: "America/Los_Angeles" })).toBe("Feb 28, 2026");
    expect(dateText(value, true, { locale: "en-US", timeZone: "Asia/Tokyo" })).toBe("Mar 1");
  });

  it("falls back to en-US in UTC when the options cannot be used", () => {
    expect(dateText("2026-03-01T03:00:00Z", false, { timeZone: "Not/AZone" })).toBe("Mar 1, 2026");
    expect(dateText("2026-03-01", false, { locale: "!!", timeZone: "UTC" })).toBe("Mar 1, 2026");
  });

  it("compacts counts to one fraction digit", () => {
    expect([0, 999, 1200, 1250, 1_000_000].map(compactCount)).toEqual(["0", "999", "1.2K", "1.3K", "1M"]);
  });
});

type Call = { action: Record<string, unknown>; resolve(value: unknown): void; reject(failure: unknown): void };

function fakeMarks(restoring = false) {
  const calls: Call[] = [];
  const client = {
    gamePage: (_player: string, _game: string, action: Record<string, unknown>) =>
      new Promise<unknown>((resolve, reject) => calls.push({ action, resolve, reject })),
    commandsWait: () => restoring,
  };
  const signIns: { title: string; continuation: () => void }[] = [];
  const model = new MarksModel(
    client,
    () => {},
    (title, continuation) => signIns.push({ title, continuation }),
  );
  return { calls, model, signIns };
}

const marks = (extra: Partial<Marks> = {}): Marks => ({
  playerId: "u1",
  gameId: "game_a",
  saved: false,
  liked: false,
  likes: 0,
  ...extra,
});
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("save and like marks", () => {
  it("shows a like at once and restores the marks with a sentence when it fails", async () => {
    const { calls, model } = fakeMarks();
    model.target("game_a", "u1");
    calls[0]!.resolve(marks({ likes: 4 }));
    await settle();
    model.press("like", "title");
    expect(model.view.mine).toMatchObject({ liked: true, likes: 5 });
    expect(model.view.busy).toBe(true);
    expect(calls[1]!.action).toEqual({ kind: "like", liked: true });
    calls[1]!.reject(new NativeError("desktop_game_page", "rate_limited", "x", "", false));
    await settle();
    expect(model.view).toMatchObject({
      mine: { liked: false, likes: 4 },
      busy: false,
      note: "That’s a lot of changes at once. Try again in a minute.",
      noteFrom: "title",
    });
    model.press("save", "buy");
    calls[2]!.reject("storage_full");
    await settle();
    expect(model.view).toMatchObject({
      mine: { saved: false },
      note: "Your library didn’t save. Try again.",
      noteFrom: "buy",
    });
  });

  it.each([
    { kind: "like" as const, reply: marks({ liked: true, likes: 5 }), done: { liked: true, likes: 5 } },
    { kind: "save" as const, reply: marks({ saved: true, likes: 4 }), done: { saved: true } },
  ])("shows that a $kind waits for the restore of the sign-in, and the change only once sent", async (press) => {
    for (const outcome of ["sent", "refused"] as const) {
      const { calls, model } = fakeMarks(true);
      model.target("game_a", "u1");
      calls[0]!.resolve(marks({ likes: 4 }));
      await settle();
      model.press(press.kind, "title");
      // Nothing changed yet: the command may never reach the platform.
      expect(model.view, outcome).toMatchObject({
        mine: { saved: false, liked: false, likes: 4 },
        busy: true,
        waiting: press.kind,
      });
      if (outcome === "sent") calls[1]!.resolve(press.reply);
      else calls[1]!.reject("sign_in_required");
      await settle();
      expect(model.view.waiting, outcome).toBeNull();
      expect(model.view.mine, outcome).toMatchObject(
        outcome === "sent" ? press.done : { saved: false, liked: false, likes: 4 },
      );
    }
  });

  it("never counts an unlike below zero", async () => {
    const { calls, model } = fakeMarks();
    model.target("game_a", "u1");
    calls[0]!.resolve(marks({ liked: true, likes: 0 }));
    await settle();
    model.press("like", "title");
    expect(model.view.mine).toMatchObject({ liked: false, likes: 0 });
  });

  it("notes when no marks are loaded, and drops a read for an older target", async () => {
    const { calls, model } = fakeMarks();
    model.target("game_a", "u1");
    model.press("save", "title");
    expect(model.view.note).toBe("Saving isn’t available right now.");
    model.target("game_b", "u1");
    calls[0]!.resolve(marks());
    await settle();
    expect(model.view.mine).toBeNull();
    calls[1]!.resolve(marks({ gameId: "game_b", saved: true }));
    await settle();
    expect(model.view.mine).toMatchObject({ gameId: "game_b", saved: true });
  });

  it.each([
    { name: "an account that already saved the game stays saved", saved: true, sent: false },
    { name: "an account without the save gets it", saved: false, sent: true },
  ])("finishes the press made while signed out: $name", async ({ saved, sent }) => {
    const { calls, model, signIns } = fakeMarks();
    model.target("game_a", null);
    model.press("save", "title");
    expect(signIns.map((entry) => entry.title)).toEqual(["Sign in to save games"]);
    expect(calls).toHaveLength(0);
    signIns[0]!.continuation();
    model.target("game_a", "u1");
    calls[0]!.resolve(marks({ saved }));
    await settle();
    expect(calls.slice(1).map((call) => call.action)).toEqual(sent ? [{ kind: "save", saved: true }] : []);
    expect(model.view.mine?.saved).toBe(true);
  });
});

describe("comments", () => {
  it("counts the limit in code points", () => {
    const emoji = "😀".repeat(500);
    expect(emoji.length).toBe(1000);
    expect(codePoints(emoji)).toBe(500);
    expect(commentValid(emoji)).toBe(true);
    expect(commentValid(`${emoji}a`)).toBe(false);
    expect(commentValid("   ")).toBe(false);
  });

  it("merges a further page without repeats; the page's other fields replace the old", () => {
    const first: { items: { id: string }[]; nextCursor: string | null; total: number } = {
      items: [{ id: "a" }, { id: "b" }],
      nextCursor: "c1",
      total: 4,
    };
    const next = { items: [{ id: "b" }, { id: "c" }], nextCursor: null, total: 5 };
    expect(mergePage(first, next)).toEqual({
      items: [{ id: "a" }, { id: "b" }, { id: "c" }],
      nextCursor: null,
      total: 5,
    });
    expect(mergePage(null, next)).toBe(next);
  });

  it("reuses the posting key for the same text and makes a new one for an edit", () => {
    let n = 0;
    const pending = new PendingPost(() => `key-${++n}`);
    expect(pending.keyFor("Nice game")).toBe("key-1");
    expect(pending.keyFor("Nice game")).toBe("key-1");
    expect(pending.keyFor("Nice game!")).toBe("key-2");
    pending.clear();
    expect(pending.keyFor("Nice game!")).toBe("key-3");
  });

  it.each([
    ["sign_in_required", "Sign in with your Vantor account to continue."],
    ["rate_limited", "You’re going quickly. Try again in a minute."],
    ["forbidden", "This account can’t do that right now."],
    ["not_found", "This is no longer available."],
    ["text_not_allowed", "Your comment didn’t post. Try again."],
  ])("turns %s into one sentence", (code, sentence) => {
    expect(postFailureSentence(new NativeError("desktop_game_page", code, "x", "", false))).toBe(sentence);
  });

  it("reports only present comments with a valid id, with a 120-character excerpt", () => {
    expect(canReport({ id: "c_1-x", body: "hi" })).toBe(true);
    expect(canReport({ id: "c_1-x", body: null })).toBe(false);
    expect(canReport({ id: "c 1", body: "hi" })).toBe(false);
    expect(canReport({ id: "a".repeat(161), body: "hi" })).toBe(false);
    expect(reportExcerpt({ author: "Ada", body: "x".repeat(120) })).toBe(`Comment by Ada: “${"x".repeat(120)}”`);
    expect(reportExcerpt({ author: "Ada", body: "x".repeat(121) })).toBe(`Comment by Ada: “${"x".repeat(120)}…”`);
  });
});

describe("updates", () => {
  it.each([
    ["rollback", "Rollback"],
    ["recovery", "Fix"],
    ["release", "Update"],
    [null, "Update"],
  ])("labels %s as %s", (reason, label) => expect(updateKindLabel(reason)).toBe(label));

  it("keeps notes of 160 characters whole and cuts 161 to 159 and an ellipsis", () => {
    expect(notesExcerpt("a".repeat(160))).toBe("a".repeat(160));
    expect(notesExcerpt("a".repeat(161))).toBe(`${"a".repeat(159)}…`);
    expect(notesExcerpt(`${"a".repeat(158)} bbb`)).toBe(`${"a".repeat(158)}…`);
  });

  it("strips markdown before counting", () => {
    expect(notesExcerpt("## New\n\n![shot](a.png) Read **the** [notes](https://x.test/n) > now_`ok`~")).toBe(
      "New Read the notes nowok",
    );
  });
});
