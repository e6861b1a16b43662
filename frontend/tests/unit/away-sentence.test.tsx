// The one presentation of a command refused while Vantor is away: the
// feature's purpose in "Reconnect to Vantor to …", with a Reconnect of its own
// beside it, and a feature's own sentence for anything else.

import { render, type ComponentChild } from "preact";
import { act } from "preact/test-utils";
import { afterEach, describe, expect, it, vi } from "vitest";
import { failureSentence, isReconnectSentence, reconnectSentence } from "../../src/errors/away";
import { NativeError } from "../../src/errors/native-error";
import { userMessage } from "../../src/errors/native-error";
import { postFailureSentence } from "../../src/features/game-page/comments";
import { MarksModel } from "../../src/features/game-page/marks";
import { ideaFailureText } from "../../src/features/ideas/ideas-model";
import { reportFailureText } from "../../src/features/report/ReportDialog";
import { AwayNote, FailureNote, ReconnectContext, type Reconnect } from "../../src/ui/disconnected";

let root: HTMLElement | null = null;
afterEach(() => {
  if (root) render(null, root);
  root?.remove();
  root = null;
});

async function show(node: ComponentChild, reconnect: Reconnect): Promise<HTMLElement> {
  root ??= document.body.appendChild(document.createElement("div"));
  await act(() => render(<ReconnectContext.Provider value={reconnect}>{node}</ReconnectContext.Provider>, root!));
  return root;
}

const buttons = (node: ParentNode) => [...node.querySelectorAll("button")].map((button) => button.textContent);
const otherwise = () => "Your like didn’t save. Try again.";

describe("failureSentence", () => {
  const cases: [string, unknown, string][] = [
    ["the client's refusal", "connection_required", "Reconnect to Vantor to like this idea."],
    [
      "the refusal as a NativeError",
      new NativeError("desktop_idea", "connection_required", "x", "r", false),
      "Reconnect to Vantor to like this idea.",
    ],
    ["a sign-in refusal", "sign_in_required", "Your like didn’t save. Try again."],
    ["anything else", new Error("connection_required was said"), "Your like didn’t save. Try again."],
  ];
  it.each(cases)("%s", (_, failure, sentence) => {
    expect(failureSentence(failure, "like this idea", otherwise)).toBe(sentence);
  });

  it("is what each feature shows for the refusal, never a sign-in", () => {
    const shown = [
      ideaFailureText("connection_required", "x", "claim this idea"),
      ideaFailureText("connection_required", "x"),
      postFailureSentence("connection_required"),
      reportFailureText("connection_required"),
      userMessage("connection_required"),
    ];
    expect(shown).toEqual([
      "Reconnect to Vantor to claim this idea.",
      "Reconnect to Vantor to continue.",
      "Reconnect to Vantor to post your comment.",
      "Reconnect to Vantor to send your report. What you wrote stays here.",
      "Reconnect to Vantor to continue.",
    ]);
    for (const text of shown) expect(isReconnectSentence(text), text).toBe(true);
    // A signed-out player still hears about signing in.
    expect(ideaFailureText("sign_in_required", "x")).toMatch(/^Sign in/);
  });

  it("is the note of a game's mark refused while away, read or pressed", async () => {
    const refused = { gamePage: vi.fn(() => Promise.reject("connection_required")) };
    const model = new MarksModel(
      refused,
      () => {},
      () => {},
    );
    model.target("g1", "u1");
    await Promise.resolve();
    await Promise.resolve();
    model.press("save", "title");
    expect(model.view.note).toBe("Reconnect to Vantor to save this game.");
    const marks = { playerId: "u1", gameId: "g1", saved: false, liked: false, likes: 3 };
    const answered = {
      gamePage: vi.fn((_p: string, _g: string, action: Record<string, unknown>) =>
        action.kind === "read" ? Promise.resolve(marks) : Promise.reject("connection_required"),
      ),
    };
    const later = new MarksModel(
      answered,
      () => {},
      () => {},
    );
    later.target("g1", "u1");
    await vi.waitFor(() => expect(later.view.mine).not.toBeNull());
    later.press("like", "title");
    await vi.waitFor(() => expect(later.view.note).toBe("Reconnect to Vantor to like this game."));
    // The like it had is back.
    expect(later.view.mine).toMatchObject({ liked: false, likes: 3 });
  });
});

describe("FailureNote and AwayNote", () => {
  const reconnect = { run: vi.fn(), busy: false, away: true };

  it("shows the away sentence with its own Reconnect, and any other sentence alone", async () => {
    const node = await show(<FailureNote text={reconnectSentence("buy this item")} />, reconnect);
    expect(node.textContent).toContain("Reconnect to Vantor to buy this item.");
    expect(buttons(node)).toEqual(["Reconnect"]);
    node.querySelector("button")!.click();
    expect(reconnect.run).toHaveBeenCalledTimes(1);
    await show(<FailureNote text="Your like didn’t save. Try again." />, reconnect);
    expect(buttons(node)).toEqual([]);
    await show(<FailureNote text={null} />, reconnect);
    expect(node.textContent).toBe("");
  });

  it("says in a dialog that its action needs the connection only while Vantor is away", async () => {
    const node = await show(<AwayNote purpose="send your report" />, reconnect);
    expect(node.textContent).toBe("Reconnect to Vantor to send your report.Reconnect");
    await show(<AwayNote purpose="send your report" />, { ...reconnect, away: false });
    expect(node.textContent).toBe("");
    // Busy reconnecting: the button waits.
    await show(<AwayNote purpose="send your report" />, { ...reconnect, busy: true });
    expect(node.querySelector("button")!.disabled).toBe(true);
  });
});
