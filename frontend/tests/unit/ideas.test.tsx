import { render, type ComponentChild } from "preact";
import { act } from "preact/test-utils";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ClaimsPanel } from "../../src/features/ideas/ClaimsPanel";
import { IdeaBoardPage, HomeIdeasRail } from "../../src/features/ideas/IdeaBoardPage";
import type { PlayerReply } from "../../src/native/types";
import { EditIdeaDialog, useIdeaState, commentExcerpt, type IdeaState } from "../../src/features/ideas/IdeaPage";
import { PostIdeaPage } from "../../src/features/ideas/PostIdeaPage";
import {
  boardList,
  chooseImages,
  claimCountdown,
  claimRows,
  editChanges,
  ideaDraftKey,
  ideaStatusText,
  likesText,
  parseDraft,
  PostKey,
  readDraft,
  titleValid,
  yourIdeas,
  yourIdeasLists,
  type Claim,
  type Idea,
} from "../../src/features/ideas/ideas-model";

let root: HTMLElement | null = null;
afterEach(() => {
  if (root) render(null, root);
  root?.remove();
  root = null;
  sessionStorage.clear();
});

const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));

async function mount(node: ComponentChild): Promise<HTMLElement> {
  root = document.createElement("div");
  document.body.append(root);
  await act(() => render(node, root!));
  await settle();
  return root;
}

const button = (node: ParentNode, text: string) =>
  [...node.querySelectorAll<HTMLButtonElement>("button")].find((element) => element.textContent?.includes(text));

const idea = (id: string, fields: Partial<Idea> = {}): Idea => ({
  id,
  title: `Idea ${id}`,
  body: "A body",
  tags: [],
  images: [],
  status: "open",
  madeCount: 0,
  activeClaimCount: 0,
  likeCount: 0,
  commentCount: 0,
  createdAt: "2026-05-01T10:00:00Z",
  ...fields,
});

const artwork = async (path: string) => `blob:${path}`;

describe("the board", () => {
  it("asks each list with its sort and status, and an unknown list shows Top", async () => {
    const ideas = vi.fn(async () => ({ kind: "page", items: [idea("a")], nextCursor: null }));
    const client = { ideas, artwork };
    const node = await mount(
      <IdeaBoardPage
        client={client}
        connection="connected"
        listId="being_made"
        onList={vi.fn()}
        onOpen={vi.fn()}
        onPost={vi.fn()}
      />,
    );
    expect(ideas).toHaveBeenLastCalledWith({ kind: "list", sort: "top", status: "being_made", cursor: null });
    await act(() =>
      render(
        <IdeaBoardPage
          client={client}
          connection="connected"
          listId="made"
          onList={vi.fn()}
          onOpen={vi.fn()}
          onPost={vi.fn()}
        />,
        root!,
      ),
    );
    await settle();
    expect(ideas).toHaveBeenLastCalledWith({ kind: "list", sort: "new", status: "made", cursor: null });
    expect(boardList("nope").id).toBe("top");
    expect(node.querySelector("[aria-label='Open idea: Idea a']")).not.toBeNull();
    expect(node.querySelector(".idea-list")?.getAttribute("aria-label")).toBe("Made ideas");
  });

  it("a failed first page rests; load more appends", async () => {
    let fail = true;
    const ideas = vi.fn(async (query: Record<string, unknown>) => {
      if (fail) throw "unavailable";
      return query.cursor
        ? { kind: "page", items: [idea("b")], nextCursor: null }
        : { kind: "page", items: [idea("a")], nextCursor: "c2" };
    });
    const node = await mount(
      <IdeaBoardPage
        client={{ ideas, artwork }}
        connection="connected"
        listId=""
        onList={vi.fn()}
        onOpen={vi.fn()}
        onPost={vi.fn()}
      />,
    );
    expect(node.textContent).toContain("Ideas are resting");
    fail = false;
    await act(() => button(node, "Try again")!.click());
    await settle();
    await act(() => button(node, "Load more ideas")!.click());
    await settle();
    expect(node.querySelectorAll(".idea-tile")).toHaveLength(2);
    expect(button(node, "Load more ideas")).toBeUndefined();
  });

  it("the home rail shows at most 8 ideas", async () => {
    const items = Array.from({ length: 12 }, (_, index) => idea(String(index)));
    const ideas = vi.fn(async () => ({ kind: "page", items, nextCursor: "more" }));
    const node = await mount(
      <HomeIdeasRail client={{ ideas, artwork }} connection="connected" onOpen={vi.fn()} onPost={vi.fn()} />,
    );
    expect(node.querySelectorAll(".idea-tile")).toHaveLength(8);
  });

  it("state and likes texts", () => {
    expect(ideaStatusText({ status: "made", madeCount: 1, activeClaimCount: 0 })).toBe("Made");
    expect(ideaStatusText({ status: "made", madeCount: 3, activeClaimCount: 0 })).toBe("Made 3 times");
    expect(ideaStatusText({ status: "being_made", madeCount: 0, activeClaimCount: 2 })).toBe(
      "Being made by 2 creators",
    );
    expect(ideaStatusText({ status: "other", madeCount: 0, activeClaimCount: 0 })).toBe("Open");
    expect(likesText(1)).toBe("1 like");
    expect(likesText(1234)).toBe("1,234 likes");
    expect(commentExcerpt({ author: null, body: "x".repeat(121) })).toBe(`Comment by A player: “${"x".repeat(120)}…”`);
  });
});

describe("liking", () => {
  it("liking an idea with 0 likes and failing restores 0 and says so", async () => {
    let state: IdeaState | null = null;
    let refuse: (code: string) => void = () => {};
    const idea = vi.fn((_player: string, ideaId: string, action: Record<string, unknown>) =>
      action.kind === "read"
        ? Promise.reject("unavailable")
        : new Promise<never>((_resolve, reject) => (refuse = reject)),
    );
    const client = { idea };
    function Probe() {
      state = useIdeaState(client, "i1", "u1");
      return null;
    }
    await mount(<Probe />);
    await act(() => state!.like(true, 0));
    expect(state!.own?.likes).toBe(1);
    expect(state!.own?.liked).toBe(true);
    await act(async () => {
      refuse("unavailable");
      await new Promise((resolve) => setTimeout(resolve, 0));
    });
    expect(state!.own).toBeNull();
    expect(state!.note).toBe("Your like didn’t save. Try again.");
  });
});

describe("liking while the sign-in is restored", () => {
  it.each(["sent", "refused"] as const)("shows that the Like waits, and the like only once %s", async (outcome) => {
    let state: IdeaState | null = null;
    let settle: (answer: { reply?: PlayerReply; failure?: unknown }) => void = () => {};
    const idea = vi.fn((_player: string, ideaId: string, action: Record<string, unknown>) =>
      action.kind === "read"
        ? Promise.resolve<PlayerReply>({ playerId: "u1", ideaId, liked: false, likes: 12 })
        : new Promise<PlayerReply>(
            (resolve, reject) => (settle = ({ reply, failure }) => (reply ? resolve(reply) : reject(failure))),
          ),
    );
    const client = { idea, commandsWait: () => true };
    function Probe() {
      state = useIdeaState(client, "i1", "u1");
      return null;
    }
    await mount(<Probe />);
    await act(() => state!.like(true, 12));
    expect(state!.waiting).toBe(true);
    expect(state!.own).toMatchObject({ liked: false, likes: 12 });
    await act(async () => {
      settle(
        outcome === "sent"
          ? { reply: { playerId: "u1", ideaId: "i1", liked: true, likes: 13 } }
          : { failure: "sign_in_required" },
      );
      await new Promise((resolve) => setTimeout(resolve, 0));
    });
    expect(state!.waiting).toBe(false);
    expect(state!.own).toMatchObject(outcome === "sent" ? { liked: true, likes: 13 } : { liked: false, likes: 12 });
  });
});

describe("editing", () => {
  it.each([
    ["x".repeat(120), true],
    ["x".repeat(121), false],
    ["😀".repeat(120), true],
    ["😀".repeat(121), false],
    ["   ", false],
    ["a\u0000b", false],
  ])("title %#", (title, valid) => expect(titleValid(title)).toBe(valid));

  it("an edit of the description alone sends no title, and a repeat reuses the key", async () => {
    expect(editChanges({ title: "Lighthouse", body: "Old" }, " Lighthouse ", "Old ")).toEqual({
      title: null,
      body: null,
    });
    const save = vi.fn(async (_changes: Record<string, unknown>) => {
      throw "unavailable";
    });
    const node = await mount(
      <EditIdeaDialog idea={{ title: "Lighthouse", body: "Old" }} revision={4} save={save} onClose={vi.fn()} />,
    );
    const area = document.querySelector<HTMLTextAreaElement>(".idea-edit textarea")!;
    await act(() => {
      area.value = "New body";
      area.dispatchEvent(new Event("input"));
    });
    const form = document.querySelector<HTMLFormElement>(".idea-edit")!;
    await act(() => form.requestSubmit());
    await settle();
    await act(() => form.requestSubmit());
    await settle();
    const [first, second] = save.mock.calls.map(([changes]) => changes as Record<string, unknown>);
    expect(first).toMatchObject({ title: null, body: "New body", expectedRevision: 4 });
    expect(second!.key).toBe(first!.key);
    expect(document.querySelector(".idea-edit [role=alert]")?.textContent).toBe("Your changes didn’t save. Try again.");
    void node;
  });
});

describe("posting", () => {
  const png = (size: number, type = "image/png") => ({ type, size });

  it("takes images by type, size and room", () => {
    const six = Array.from({ length: 6 }, () => png(1048576));
    expect(chooseImages(six, 1)).toMatchObject({ refused: true });
    expect(chooseImages(six, 1).taken).toHaveLength(3);
    expect(chooseImages([png(5242880)], 0)).toEqual({ taken: [png(5242880)], refused: false });
    expect(chooseImages([png(5242881)], 0)).toEqual({ taken: [], refused: true });
    expect(chooseImages([png(10, "image/gif")], 0)).toEqual({ taken: [], refused: true });
    expect(chooseImages([png(10, "image/webp"), png(10, "image/jpeg")], 0).taken).toHaveLength(2);
  });

  it.each([
    ["unavailable", true],
    ["invalid_response", true],
    ["rate_limited", false],
    ["daily_limit", false],
  ])("after %s the post key is kept: %s", (code, kept) => {
    let serial = 0;
    const keys = new PostKey(() => `k${++serial}`);
    expect(keys.take()).toBe("k1");
    keys.failed(code);
    expect(keys.take()).toBe(kept ? "k1" : "k2");
  });

  it("reads only well-formed drafts and cuts them", () => {
    expect(parseDraft({ title: 1, body: "" })).toEqual({ title: "", body: "", tags: [] });
    expect(parseDraft(["x"])).toEqual({ title: "", body: "", tags: [] });
    const cut = parseDraft({ title: "t".repeat(200), body: "b", tags: ["a", 2, "b", "c", "d", "e", "f"] });
    expect(cut.title).toHaveLength(120);
    expect(cut.tags).toEqual(["a", "b", "c", "d", "e"]);
  });

  it("posts with the same key after unavailable, a new one after rate_limited, and removes the draft", async () => {
    sessionStorage.setItem(
      ideaDraftKey,
      JSON.stringify({ title: "Lighthouse", body: "Keep the light", tags: ["Cozy"] }),
    );
    const answers: unknown[] = ["unavailable", "rate_limited", { kind: "posted", ideaId: "idea_9" }];
    const ideaBoard = vi.fn(async (_player: string, _action: Record<string, unknown>) => {
      const next = answers.shift();
      if (typeof next === "string") throw next;
      return next as never;
    });
    const posted = vi.fn();
    const node = await mount(
      <PostIdeaPage client={{ ideaBoard }} player="u1" onPosted={posted} onCancel={vi.fn()} onSignIn={vi.fn()} />,
    );
    expect(node.querySelector<HTMLInputElement>("input[type=text]")!.value).toBe("Lighthouse");
    const form = node.querySelector<HTMLFormElement>("form")!;
    for (let attempt = 0; attempt < 3; attempt += 1) {
      await act(() => form.requestSubmit());
      await settle();
    }
    const keys = ideaBoard.mock.calls.map(([, action]) => (action as { key: string }).key);
    expect(keys[1]).toBe(keys[0]);
    expect(keys[2]).not.toBe(keys[1]);
    expect(ideaBoard.mock.calls[0]![1]).toMatchObject({
      kind: "post",
      title: "Lighthouse",
      tags: ["Cozy"],
      imageIds: [],
    });
    expect(posted).toHaveBeenCalledWith("idea_9");
    expect(readDraft()).toEqual({ title: "", body: "", tags: [] });
  });

  it("uploads chosen images and refuses a GIF with the limit message", async () => {
    const ideaBoard = vi.fn(async (_player: string, action: Record<string, unknown>) =>
      action.kind === "image"
        ? ({ kind: "image", imageId: `img_${String(action.data).length}` } as never)
        : (null as never),
    );
    const node = await mount(
      <PostIdeaPage client={{ ideaBoard }} player="u1" onPosted={vi.fn()} onCancel={vi.fn()} onSignIn={vi.fn()} />,
    );
    const input = node.querySelector<HTMLInputElement>("input[type=file]")!;
    const files = [
      new File(["abc"], "a.png", { type: "image/png" }),
      new File(["gif"], "b.gif", { type: "image/gif" }),
    ];
    Object.defineProperty(input, "files", { value: files, configurable: true });
    await act(() => void input.dispatchEvent(new Event("change")));
    for (let step = 0; step < 5; step += 1) await settle();
    expect(ideaBoard).toHaveBeenCalledWith("u1", { kind: "image", contentType: "image/png", data: btoa("abc") });
    expect(node.querySelectorAll(".idea-thumbs li[data-state=ready]")).toHaveLength(1);
    expect(node.querySelector("[role=status]")?.textContent).toBe("Up to 4 images: PNG, JPEG or WebP, 5 MB each.");
  });
});

describe("claims", () => {
  const now = Date.parse("2026-06-10T12:00:00Z");
  const claim = (remaining: number, fields: Partial<Claim> = {}): Claim => ({
    id: `c${remaining}`,
    state: "active",
    claimedAt: new Date(now - 7 * 86400000 + remaining).toISOString(),
    deadlineAt: new Date(now + remaining).toISOString(),
    ...fields,
  });

  it.each([
    [86400000 + 30 * 60000, "1 day left"],
    [2 * 86400000 + 3 * 3600000, "2 days 3 hours left"],
    [3600000, "1 hour left"],
    [59 * 60000 + 1000, "60 minutes left"],
    [1000, "1 minute left"],
    [-1000, "Lapsed"],
  ])("%i ms left reads %s", (remaining, label) => {
    const countdown = claimCountdown(claim(remaining), now);
    expect(countdown.label).toBe(label);
    if (label === "Lapsed") expect(countdown.fraction).toBe(0);
  });

  it("an expired claim lapses; five lapsed claims show three rows", async () => {
    expect(claimCountdown(claim(86400000, { state: "expired" }), now).lapsed).toBe(true);
    const lapsed = Array.from({ length: 5 }, (_, index) => claim(-1000 * (index + 1)));
    expect(claimRows(lapsed, now)).toHaveLength(3);
    const node = await mount(
      <ClaimsPanel
        client={{ ideaBoard: vi.fn() }}
        ideaId="i1"
        claims={lapsed}
        player="u1"
        viewer={{ canEdit: false, canDelete: false, canClaim: false, revision: 1, ownClaimId: null }}
        act={vi.fn()}
        onChanged={vi.fn()}
        onSignIn={vi.fn()}
      />,
    );
    expect(node.querySelectorAll(".claim-row")).toHaveLength(3);
    expect(node.querySelector(".claim-row [role=progressbar]")?.getAttribute("aria-valuetext")).toBe("Claim lapsed");
    expect(node.querySelector("h2")?.textContent).toBe("Make this idea");
    expect(button(node, "I’d love to make this")!.disabled).toBe(true);
    expect(node.textContent).toContain("You can’t claim this idea right now.");
  });

  it("claims, and a failure shows its sentence", async () => {
    const act_ = vi.fn(async () => {
      throw "claim_limit";
    });
    const node = await mount(
      <ClaimsPanel
        client={{ ideaBoard: vi.fn() }}
        ideaId="i1"
        claims={[]}
        player="u1"
        viewer={null}
        act={act_}
        onChanged={vi.fn()}
        onSignIn={vi.fn()}
      />,
    );
    await act(() => button(node, "I’d love to make this")!.click());
    await settle();
    expect(act_).toHaveBeenCalledWith({ kind: "claim", gameId: null });
    expect(node.querySelector("[role=alert]")?.textContent).toBe(
      "You can make up to 3 ideas at once. Release one to claim this.",
    );
  });

  it("your lists keep the ideas whose claim matches, each once", () => {
    const making = yourIdeasLists[0]!;
    const past = yourIdeasLists[1]!;
    const items = [
      { claim: claim(3600000), idea: idea("a") },
      { claim: claim(-5), idea: idea("b") },
      { claim: claim(7200000), idea: idea("a") },
    ];
    expect(yourIdeas(making, items, now).map((entry) => entry.id)).toEqual(["a"]);
    expect(yourIdeas(past, items, now).map((entry) => entry.id)).toEqual(["b"]);
  });
});
