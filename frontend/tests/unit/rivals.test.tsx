import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, describe, expect, it, vi } from "vitest";
import {
  placeText,
  rankingLabel,
  RivalComparisonPage,
  RivalsSection,
  useRivalsModel,
  type RivalsModel,
} from "../../src/features/social/rivals/rivals";
import type { Comparison, Rival } from "../../src/native/types";
import { deferred, player } from "../support/party-social";

HTMLDialogElement.prototype.showModal ??= function (this: HTMLDialogElement) {
  this.setAttribute("open", "");
};
HTMLDialogElement.prototype.close ??= function (this: HTMLDialogElement) {
  this.removeAttribute("open");
};

let root: HTMLElement | null = null;
afterEach(() => {
  if (root) render(null, root);
  root?.remove();
  root = null;
});

async function mount(node: preact.ComponentChild): Promise<HTMLElement> {
  root ??= document.createElement("div");
  document.body.append(root);
  await act(() => render(node, root!));
  return root;
}

const flush = () =>
  act(async () => {
    for (let turn = 0; turn < 20; turn++) await Promise.resolve();
  });

function button(view: ParentNode, text: string): HTMLButtonElement {
  const found = [...view.querySelectorAll<HTMLButtonElement>("button")].find(
    (candidate) => candidate.textContent?.trim() === text || candidate.getAttribute("aria-label") === text,
  );
  if (!found) throw new Error(`no button ${text}`);
  return found;
}

const rival = (id: string, name: string, game: Rival["game"] = null): Rival => ({
  player: player(id, name),
  game,
  updatedAt: "2026-01-01T00:00:00Z",
});

function Section({ client, revision }: { client: { social: ReturnType<typeof vi.fn> }; revision: number }) {
  const model = useRivalsModel(client as never, "me", revision);
  (Section as unknown as { model: RivalsModel }).model = model;
  return <RivalsSection rivals={model} onOpenPlayer={() => {}} onCompare={() => {}} />;
}
const model = () => (Section as unknown as { model: RivalsModel }).model;

describe("rivals", () => {
  it("shows requests and rivals, and ignores a second click while the first runs", async () => {
    const answer = deferred<unknown>();
    const lists = {
      kind: "rivals",
      rivals: [rival("r1", "Rae", { id: "g", title: "Rally" })],
      incoming: [rival("i1", "Ivy")],
      outgoing: [rival("o1", "Oz")],
    };
    const client = {
      social: vi.fn(async (_me: string, action: Record<string, unknown>) =>
        action.kind === "rivals" ? lists : answer.promise,
      ),
    };
    const view = await mount(<Section client={client} revision={0} />);
    await flush();
    expect(view.querySelector("h2")?.textContent).toBe("Rivals · 3");
    expect([...view.querySelectorAll(".social-row small")].map((line) => line.textContent)).toEqual([
      "Wants to be rivals · @i1",
      "Rival request sent · @o1",
      "Rivals in Rally · @r1",
    ]);
    expect(model().rivalry("r1")).toBe("rivals");
    expect(model().rivalry("o1")).toBe("outgoing");
    expect(model().rivalry("zz")).toBe("none");
    const accept = button(view, "Accept rival request from Ivy");
    await act(async () => accept.click());
    expect(accept.disabled).toBe(true);
    let second: boolean | null = null;
    await act(async () => {
      second = await model().respond("i1", "accept");
    });
    expect(second).toBe(false);
    expect(client.social.mock.calls.filter(([, action]) => action.kind === "answer_rival_request")).toEqual([
      ["me", { kind: "answer_rival_request", playerId: "i1", answer: "accept" }],
    ]);
    expect(button(view, "Compare with Rae").disabled).toBe(false);
    answer.resolve({ kind: "done" });
    await flush();
    expect(client.social.mock.calls.filter(([, action]) => action.kind === "rivals")).toHaveLength(2);
    expect(button(view, "Accept rival request from Ivy").disabled).toBe(false);
  });

  it("a failed first load offers to try again; a failed reload keeps the rivals", async () => {
    let fail = true;
    const client = {
      social: vi.fn(async () => {
        if (fail) throw new Error("unavailable");
        return { kind: "rivals", rivals: [rival("r1", "Rae")], incoming: [], outgoing: [] };
      }),
    };
    const view = await mount(<Section client={client} revision={0} />);
    await flush();
    expect(view.textContent).toContain("Rivals couldn’t be reached. Your friends still work.");
    fail = false;
    await act(async () => button(view, "Try again").click());
    await flush();
    expect(view.querySelector("h2")?.textContent).toBe("Rivals · 1");
    fail = true;
    await mount(<Section client={client} revision={1} />);
    await flush();
    expect(model().phase).toBe("ready");
    expect(view.textContent).toContain("Rae");
  });

  it("says it is loading until the first answer", async () => {
    const client = { social: vi.fn(() => new Promise(() => {})) };
    const view = await mount(<Section client={client} revision={0} />);
    expect(view.textContent).toContain("Loading your rivals…");
  });

  it("drops the answer of a superseded load", async () => {
    const first = deferred<unknown>();
    const answers = [first.promise, Promise.resolve({ kind: "rivals", rivals: [], incoming: [], outgoing: [] })];
    const client = { social: vi.fn(async () => answers.shift()) };
    const view = await mount(<Section client={client} revision={0} />);
    await mount(<Section client={client} revision={1} />);
    await flush();
    first.resolve({ kind: "rivals", rivals: [rival("old", "Old")], incoming: [], outgoing: [] });
    await flush();
    expect(view.textContent).toContain("No rivals yet");
  });

  it.each([
    ["not_found", true],
    ["rate_limited", false],
  ])("a failed %s action leaves its sentence and reloads only when stale", async (problem, reloads) => {
    const client = {
      social: vi.fn(async (_me: string, action: Record<string, unknown>) => {
        if (action.kind !== "rivals") throw new Error(problem);
        return { kind: "rivals", rivals: [rival("r1", "Rae")], incoming: [], outgoing: [] };
      }),
    };
    const view = await mount(<Section client={client} revision={0} />);
    await flush();
    await act(async () => button(view, "End rivalry with Rae").click());
    expect(view.querySelector("dialog h2")?.textContent).toBe("End your rivalry with Rae?");
    await act(async () => button(view.querySelector("dialog")!, "End rivalry").click());
    await flush();
    expect(view.querySelector("dialog")).toBeNull();
    expect(view.querySelector(".rivals-section > [role=status]")?.textContent).toBe(
      problem === "not_found" ? "No player found." : "You’re doing that a lot. Wait a minute, then try again.",
    );
    expect(client.social.mock.calls.filter(([, action]) => action.kind === "rivals")).toHaveLength(reloads ? 2 : 1);
  });

  it.each([
    ["season_1", "Season 1"],
    ["__ranked..solo::", "Ranked solo"],
    ["-_.:", "Ranking"],
    ["elo", "Elo"],
  ])("rankingLabel(%j) is %j", (id, label) => {
    expect(rankingLabel(id)).toBe(label);
  });

  it("placeText", () => {
    expect(placeText({ position: 1234, players: 56789, rating: 1500.4, games: 3 })).toBe("#1,234 of 56,789 · 1,500");
    expect(placeText(null)).toBe("Not ranked");
  });
});

function comparison(rankings: Comparison["games"][number]["rankings"]): Comparison {
  return {
    rival: rival("r1", "Rae", { id: "g1", title: "Rally" }),
    since: "2026-01-01T00:00:00Z",
    games: [
      {
        gameId: "g1",
        title: "Rally",
        slug: "rally",
        you: { playtimeSeconds: 7200, lastPlayedAt: null },
        rival: { playtimeSeconds: 0, lastPlayedAt: null },
        rankings,
      },
    ],
    passportStamps: { you: 1, rival: 1200 },
  };
}

describe("rival comparison", () => {
  const place = { position: 2, players: 10, rating: 900, games: 4 };
  it.each([
    ["one ranking, no label", [{ rankingId: "elo", you: place, rival: null }], ["#2 of 10 · 900"], ["Not ranked"]],
    [
      "two rankings, labelled",
      [
        { rankingId: "season_1", you: place, rival: null },
        { rankingId: "--", you: null, rival: place },
      ],
      ["Season 1: #2 of 10 · 900", "Ranking: Not ranked"],
      ["Season 1: Not ranked", "Ranking: #2 of 10 · 900"],
    ],
  ])("%s", async (_name, rankings, you, them) => {
    const onGame = vi.fn();
    const client = { social: vi.fn(async () => ({ kind: "comparison", comparison: comparison(rankings) })) };
    const view = await mount(
      <RivalComparisonPage
        client={client}
        social={{ playerId: "me", inboxRevision: 0 }}
        player={player("r1", "Rae")}
        onBack={() => {}}
        onGame={onGame}
        onBrowse={() => {}}
      />,
    );
    await flush();
    expect(client.social).toHaveBeenCalledWith("me", { kind: "compare_rival", playerId: "r1" });
    expect(view.querySelector(".player-panel-heading strong")?.textContent).toBe("You vs Rae");
    expect(view.querySelector(".player-panel-heading p")?.textContent).toBe("Rivals in Rally · @r1");
    const sides = [...view.querySelectorAll(".rival-game .rival-side")].map((side) =>
      [...side.querySelectorAll("span")].map((line) => line.textContent),
    );
    expect(sides).toEqual([
      ["2 h played", ...you],
      ["Not played yet", ...them],
    ]);
    expect(view.textContent).toContain("1 public stamp");
    expect(view.textContent).toContain("1,200 public stamps");
    await act(async () => button(view, "Rally").click());
    expect(onGame).toHaveBeenCalledWith("g1");
  });

  it.each([
    ["not_found", "You’re not rivals right now"],
    ["unavailable", "Friends couldn’t be reached. Try again in a moment."],
  ])("a %s answer", async (problem, text) => {
    let fail = true;
    const client = {
      social: vi.fn(async () => {
        if (fail) throw new Error(problem);
        return { kind: "comparison", comparison: comparison([]) };
      }),
    };
    const view = await mount(
      <RivalComparisonPage
        client={client}
        social={{ playerId: "me", inboxRevision: 0 }}
        player={player("r1", "Rae")}
        onBack={() => {}}
        onGame={() => {}}
        onBrowse={() => {}}
      />,
    );
    await flush();
    expect(view.textContent).toContain(text);
    if (problem !== "not_found") {
      fail = false;
      await act(async () => button(view, "Try again").click());
      await flush();
      expect(view.textContent).toContain("You vs Rae");
    }
  });
});
