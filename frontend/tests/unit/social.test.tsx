import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ReportDialog, reportFailureText } from "../../src/features/report/ReportDialog";
import { reportAction, reportReasons, type ReportSubject } from "../../src/features/report/reasons";
import {
  byPresence,
  initials,
  inviteText,
  joinNames,
  presenceText,
  relativeTime,
  socialProblemSentence,
  useSocialAction,
  type SocialAction,
} from "../../src/features/social/social";
import { SocialDialog } from "../../src/features/social/SocialDialog";

let root: HTMLElement | null = null;
afterEach(() => {
  if (root) render(null, root);
  root?.remove();
  root = null;
});

async function mount(node: preact.ComponentChild): Promise<HTMLElement> {
  root = document.createElement("div");
  document.body.append(root);
  await act(() => render(node, root!));
  return root;
}

function deferred<T>() {
  let resolve: (value: T) => void = () => {};
  let reject: (reason: unknown) => void = () => {};
  const promise = new Promise<T>((ok, fail) => {
    resolve = ok;
    reject = fail;
  });
  return { promise, resolve, reject };
}

describe("social presentation", () => {
  it.each([
    [{ displayName: "  ada   lovelace  king " }, "AL"],
    [{ displayName: "", handle: "zed" }, "Z"],
    [{ displayName: "   " }, "?"],
    [{ displayName: "𝒜lex 𝒷" }, "𝒜𝒷"],
  ])("initials %j", (player, expected) => {
    expect(initials(player)).toBe(expected);
  });

  it("relativeTime", () => {
    const now = Date.parse("2026-06-10T12:00:00Z");
    const ago = (ms: number) => new Date(now - ms).toISOString();
    expect(relativeTime(ago(90_000), now)).toBe("2m");
    expect(relativeTime(ago(20_000), now)).toBe("Now");
    expect(relativeTime(ago(59 * 60_000), now)).toBe("59m");
    expect(relativeTime(ago(3 * 3_600_000), now)).toBe("3h");
    expect(relativeTime(ago(25 * 3_600_000), now)).toBe("Yesterday");
    const date = new Intl.DateTimeFormat(undefined, { month: "short", day: "numeric" }).format(now - 48 * 3_600_000);
    expect(relativeTime(ago(48 * 3_600_000), now)).toBe(date);
    expect(relativeTime("", now)).toBe("");
    expect(relativeTime("not a time", now)).toBe("");
  });

  it("joinNames, inviteText, presence and problem sentences", () => {
    expect(joinNames([])).toBe("");
    expect(joinNames(["A"])).toBe("A");
    expect(joinNames(["A", "B"])).toBe("A and B");
    expect(joinNames(["A", "B", "C"])).toBe("A, B and C");
    expect(inviteText("Sam", { title: "Rally" })).toBe("Sam invited you to play Rally");
    expect(inviteText("Sam", null)).toBe("Sam invited you to their party");
    expect(presenceText({ presence: { state: "playing", gameTitle: "Rally" } })).toBe("Playing Rally");
    expect(presenceText({ presence: { state: "playing" } })).toBe("Playing");
    expect(presenceText({})).toBeNull();
    expect(socialProblemSentence("party_full")).toBe("This party is full.");
    expect(socialProblemSentence("what")).toBe("Something went wrong. Try again.");
    expect(socialProblemSentence("toString")).toBe("Something went wrong. Try again.");
    const friend = (id: string, state: "playing" | "online" | "offline") => ({
      player: { id, displayName: id },
      presence: { state },
    });
    const order = byPresence([
      friend("a", "offline"),
      friend("b", "online"),
      friend("c", "playing"),
      friend("d", "online"),
    ]);
    expect(order.map((entry) => entry.player.id)).toEqual(["c", "b", "d", "a"]);
  });
});

describe("useSocialAction", () => {
  let hook: SocialAction | null = null;
  function Probe({ client }: { client: { social: (p: string, a: Record<string, unknown>) => Promise<unknown> } }) {
    hook = useSocialAction(client, "u1");
    return <p>{hook.pending ?? "-"}</p>;
  }

  it("keeps the later key pending when an earlier attempt settles, and sets the sentence of a failed act", async () => {
    const first = deferred<unknown>();
    const second = deferred<unknown>();
    const social = vi.fn().mockReturnValueOnce(first.promise).mockReturnValueOnce(second.promise);
    const element = await mount(<Probe client={{ social }} />);
    let one: Promise<unknown> = Promise.resolve();
    let two: Promise<unknown> = Promise.resolve();
    await act(() => {
      one = hook!.attempt("one", { kind: "refresh" });
    });
    await act(() => {
      two = hook!.act("two", { kind: "block", playerId: "p" });
    });
    expect(social).toHaveBeenCalledWith("u1", { kind: "block", playerId: "p" });
    await act(async () => {
      first.resolve({ kind: "ok" });
      expect(await one).toEqual({ ok: true, reply: { kind: "ok" } });
    });
    expect(element.textContent).toBe("two");
    await act(async () => {
      second.reject("party_full");
      expect(await two).toBeNull();
    });
    expect(element.textContent).toBe("-");
    expect(hook!.error).toBe("This party is full.");
  });

  it("leaves a view that is gone alone", async () => {
    const call = deferred<unknown>();
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    const element = await mount(<Probe client={{ social: () => call.promise }} />);
    let running: Promise<unknown> = Promise.resolve();
    await act(() => {
      running = hook!.act("x", { kind: "refresh" });
    });
    await act(() => render(null, element));
    call.reject("gone");
    expect(await running).toBeNull();
    expect(errors).not.toHaveBeenCalled();
    errors.mockRestore();
  });
});

describe("SocialDialog", () => {
  it("embedded: a labelled modal section whose Escape closes unless busy", async () => {
    const onClose = vi.fn();
    const element = await mount(
      <SocialDialog title="Invite" embedded onClose={onClose}>
        <p>body</p>
      </SocialDialog>,
    );
    const section = element.querySelector<HTMLElement>("section[role=dialog]")!;
    const heading = element.querySelector("h2")!;
    expect(heading.id).toMatch(/^social-dialog-[0-9a-z]+$/);
    expect(section.getAttribute("aria-labelledby")).toBe(heading.id);
    expect(section.getAttribute("aria-modal")).toBe("true");
    section.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
    expect(onClose).toHaveBeenCalledTimes(1);
    await act(() =>
      render(
        <SocialDialog title="Invite" embedded busy onClose={onClose}>
          <p>body</p>
        </SocialDialog>,
        element,
      ),
    );
    expect(element.querySelector("h2")!.id).toBe(heading.id);
    section.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(element.querySelector<HTMLButtonElement>(".icon-button")!.disabled).toBe(true);
  });
});

describe("report dialog", () => {
  const titles = (kind: ReportSubject["kind"]) => reportReasons(kind).map((reason) => reason.title);

  it("offers the reasons of the subject's kind", () => {
    expect(titles("user")).toHaveLength(6);
    expect(titles("direct_message")).not.toContain("Immediate safety concern");
    expect(titles("game")).toContain("Malware or harmful behavior");
    for (const kind of ["idea", "idea_comment", "assistant_turn"] as const)
      expect(titles(kind)).toContain("Spam or scam");
    expect(titles("comment")).toContain("Impersonation");
    expect(reportReasons("user")[2]!.title).toBe("Cheating, spam, or scam");
  });

  it("sends blank details as null", () => {
    const subject: ReportSubject = { kind: "game", id: "g1", label: "game" };
    expect(reportAction(subject, "other", "   ")).toEqual({
      kind: "report",
      target: { kind: "game", id: "g1" },
      reason: "other",
      details: null,
    });
    expect(reportAction(subject, "other", "  spam ").details).toBe("spam");
  });

  it.each([
    ["not_found", "This is no longer available on Vantor, so it can’t be reported."],
    ["rate_limited", "You’re doing that a lot. Wait a minute, then try again. What you wrote stays here."],
  ])("failure %s", (problem, text) => expect(reportFailureText(problem)).toBe(text));

  async function openDialog(social: (p: string, a: Record<string, unknown>) => Promise<unknown>) {
    HTMLDialogElement.prototype.showModal ??= function (this: HTMLDialogElement) {
      this.open = true;
    };
    HTMLDialogElement.prototype.close ??= function (this: HTMLDialogElement) {
      this.open = false;
    };
    const onClose = vi.fn();
    const subject: ReportSubject = { kind: "comment", id: "c1", label: "comment", excerpt: "Comment by Ada: “hi”" };
    const element = await mount(<ReportDialog client={{ social }} playerId="u1" subject={subject} onClose={onClose} />);
    return { element, onClose };
  }

  const send = (element: HTMLElement) => element.querySelector<HTMLButtonElement>("button[type=submit]")!;

  it("waits for a reason, keeps the text after a failure, and says when the report was already open", async () => {
    const social = vi
      .fn()
      .mockRejectedValueOnce("rate_limited")
      .mockResolvedValueOnce({ kind: "reported", alreadyOpen: true });
    const { element } = await openDialog(social);
    expect(element.querySelector("dialog")!.getAttribute("aria-labelledby")).toBe(element.querySelector("h2")!.id);
    expect(element.querySelector("h2")!.textContent).toBe("Report comment");
    expect(element.querySelector(".report-excerpt")!.textContent).toBe("Comment by Ada: “hi”");
    expect(send(element).disabled).toBe(true);
    const radio = element.querySelector<HTMLInputElement>("input[value=harassment]")!;
    await act(() => radio.click());
    const area = element.querySelector("textarea")!;
    await act(() => {
      area.value = " mean ";
      area.dispatchEvent(new Event("input", { bubbles: true }));
    });
    await act(async () => send(element).click());
    await act(async () => {});
    expect(social).toHaveBeenCalledWith("u1", {
      kind: "report",
      target: { kind: "comment", id: "c1" },
      reason: "harassment",
      details: "mean",
    });
    expect(element.querySelector("[role=alert]")!.textContent).toBe(
      "You’re doing that a lot. Wait a minute, then try again. What you wrote stays here.",
    );
    expect(element.querySelector("textarea")!.value).toBe(" mean ");
    expect(element.querySelector<HTMLInputElement>("input[value=harassment]")!.checked).toBe(true);
    await act(async () => send(element).click());
    await act(async () => {});
    expect(element.querySelector("[role=status]")!.textContent).toBe(
      "You’ve already reported this. Vantor moderators will review it.",
    );
  });

  it("is busy while sending: Cancel and Close do nothing", async () => {
    const call = deferred<unknown>();
    const { element, onClose } = await openDialog(() => call.promise);
    await act(() => element.querySelector<HTMLInputElement>("input[value=other]")!.click());
    await act(async () => send(element).click());
    expect(send(element).textContent).toBe("Sending…");
    expect(element.querySelector<HTMLButtonElement>(".icon-button")!.disabled).toBe(true);
    element.querySelector("dialog")!.dispatchEvent(new Event("cancel"));
    expect(onClose).not.toHaveBeenCalled();
    await act(async () => call.resolve({ kind: "reported", alreadyOpen: false }));
    await act(async () => {});
    expect(element.querySelector("[role=status]")!.textContent).toBe(
      "Thanks. Vantor moderators will review your report.",
    );
  });
});
