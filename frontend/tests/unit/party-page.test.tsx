import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, describe, expect, it, vi } from "vitest";
import { PlayContext, PlayWaitContext, type PlayActions } from "../../src/features/shell/play";
import type { RestoreWaitingPress } from "../../src/features/shell/flows";
import { codePoints, mergeMessages, PartyChat } from "../../src/features/social/party/PartyChat";
import { PartyInvitationDialog } from "../../src/features/social/party/PartyInvitationDialog";
import { PartyPage } from "../../src/features/social/party/PartyPage";
import { gameChoices } from "../../src/features/social/party/PlayTogetherPanel";
import type { ChannelMessage, PartyPresentation, SocialSnapshot } from "../../src/native/types";
import type { Snapshot } from "../../src/client/snapshot";
import { friend, invitation, me, party, player, socialSnapshot } from "../support/party-social";
import { armed } from "../support/armed";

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
  vi.useRealTimers();
});

async function mount(node: preact.ComponentChild, play: PlayActions | null = null): Promise<HTMLElement> {
  root ??= document.createElement("div");
  document.body.append(root);
  await act(() => render(<PlayContext.Provider value={play}>{node}</PlayContext.Provider>, root!));
  return root;
}

const flush = () =>
  act(async () => {
    for (let turn = 0; turn < 20; turn++) await Promise.resolve();
  });

function fakeClient(answer: (action: Record<string, unknown>) => unknown = () => ({ kind: "done" })) {
  return {
    social: vi.fn(async (_player: string, action: Record<string, unknown>) => answer(action)),
    analytics: vi.fn(),
    gameAction: vi.fn(async () => {}),
  };
}

function playActions(): PlayActions {
  return { play: vi.fn(), openGame: vi.fn(), openParty: vi.fn(), invite: vi.fn() };
}

function button(view: ParentNode, text: string): HTMLButtonElement {
  const found = [...view.querySelectorAll<HTMLButtonElement>("button")].find(
    (candidate) => candidate.textContent?.trim() === text || candidate.getAttribute("aria-label") === text,
  );
  if (!found) throw new Error(`no button ${text}`);
  return found;
}

function maybeButton(view: ParentNode, text: string): HTMLButtonElement | null {
  try {
    return button(view, text);
  } catch {
    return null;
  }
}

async function click(target: HTMLElement) {
  await act(async () => target.click());
  await flush();
}

function message(sequence: number, extra: Partial<ChannelMessage> = {}): ChannelMessage {
  return {
    id: `m${sequence}`,
    conversationId: "c1",
    sequence,
    playerId: "m2",
    text: `text ${sequence}`,
    createdAt: new Date().toISOString(),
    expiresAt: null,
    ...extra,
  };
}

describe("party chat merge", () => {
  const now = Date.parse("2026-06-01T12:00:00Z");
  it.each([
    ["orders by sequence", [message(3)], [message(1), message(2)], ["m1", "m2", "m3"]],
    ["a newer copy replaces the held one", [message(1)], [message(1, { text: "edited" })], ["m1"]],
    [
      "drops what has expired, at the merge",
      [message(1, { expiresAt: "2026-06-01T12:00:00Z" }), message(2, { expiresAt: "2026-06-01T12:00:01Z" })],
      [],
      ["m2"],
    ],
  ])("%s", (_name, held, items, ids) => {
    const merged = mergeMessages(held, items, now);
    expect(merged.map((entry) => entry.id)).toEqual(ids);
    if (ids.length === 1 && items.length === 1) expect(merged[0]!.text).toBe("edited");
  });

  it("keeps the newest 500: the 501st pushes the oldest out", () => {
    const held = Array.from({ length: 500 }, (_, index) => message(index + 1));
    const merged = mergeMessages(held, [message(501)], now);
    expect(merged).toHaveLength(500);
    expect(merged[0]!.id).toBe("m2");
    expect(merged[499]!.id).toBe("m501");
  });

  it("counts code points", () => {
    expect(codePoints("a𝒜b")).toBe(3);
    expect("𝒜".length).toBe(2);
  });
});

const chatParty = party([me, player("m2", "Mira")]);

describe("party chat", () => {
  it("loads on opening, catches up after the last sequence, and polls only while not live", async () => {
    vi.useFakeTimers();
    const client = fakeClient((action) =>
      action.after === undefined
        ? { kind: "party_chat", messages: [message(1), message(2)], conversationId: "c1" }
        : { kind: "party_chat", messages: [message(3)] },
    );
    const view = await mount(
      <PartyChat client={client} social={{ playerId: "me", live: true, partyChatRevision: 0 }} party={chatParty} />,
    );
    await flush();
    expect(client.analytics).toHaveBeenCalledWith("chat_opened", { kind: "party" });
    expect(client.social.mock.calls.map(([, action]) => action)).toEqual([{ kind: "party_chat", partyId: "p1" }]);
    await act(async () => void vi.advanceTimersByTime(60_000));
    expect(client.social).toHaveBeenCalledTimes(1);
    await mount(
      <PartyChat client={client} social={{ playerId: "me", live: false, partyChatRevision: 4 }} party={chatParty} />,
    );
    await flush();
    expect(client.social).toHaveBeenLastCalledWith("me", { kind: "party_chat", partyId: "p1", after: 2 });
    await act(async () => void vi.advanceTimersByTime(15_000));
    await flush();
    expect(client.social).toHaveBeenLastCalledWith("me", { kind: "party_chat", partyId: "p1", after: 3 });
    expect(client.analytics).toHaveBeenCalledTimes(1);
    expect(view.querySelectorAll(".chat-message")).toHaveLength(3);
  });

  it("while not live, polls every 15 seconds even before any revision is announced", async () => {
    vi.useFakeTimers();
    const client = fakeClient((action) =>
      action.after === undefined
        ? { kind: "party_chat", messages: [message(1)] }
        : { kind: "party_chat", messages: [message(2)] },
    );
    const view = await mount(
      <PartyChat client={client} social={{ playerId: "me", live: false, partyChatRevision: 0 }} party={chatParty} />,
    );
    await flush();
    expect(client.social).toHaveBeenCalledTimes(1);
    await act(async () => void vi.advanceTimersByTime(15_000));
    await flush();
    expect(client.social).toHaveBeenLastCalledWith("me", { kind: "party_chat", partyId: "p1", after: 1 });
    expect(view.querySelectorAll(".chat-message")).toHaveLength(2);
  });

  it("names authors, and offers block only for current members", async () => {
    const client = fakeClient(() => ({
      kind: "party_chat",
      messages: [
        message(1, { playerId: "me" }),
        message(2),
        message(3, { playerId: "gone" }),
        message(4, { playerId: null }),
        message(5, { createdAt: "" }),
      ],
    }));
    const view = await mount(
      <PartyChat client={client} social={{ playerId: "me", live: true, partyChatRevision: 0 }} party={chatParty} />,
    );
    await flush();
    const bubbles = [...view.querySelectorAll(".chat-message")];
    expect(bubbles.map((bubble) => bubble.querySelector(".chat-author")!.textContent!.split(" · ")[0])).toEqual([
      "You",
      "Mira",
      "Former member",
      "Former member",
      "Mira",
    ]);
    // A message without its time names its author alone.
    expect(bubbles[4]!.querySelector(".chat-author")!.textContent).toBe("Mira");
    expect(bubbles[0]!.classList.contains("mine")).toBe(true);
    const labels = bubbles.map((bubble) =>
      [...bubble.querySelectorAll("button")].map((node) => node.getAttribute("aria-label")),
    );
    expect(labels).toEqual([
      [],
      ["Report message from Mira", "Block Mira"],
      ["Report message from Former member"],
      [],
      ["Report message from Mira", "Block Mira"],
    ]);
    await click(button(view, "Block Mira"));
    expect(view.querySelector("dialog h2")?.textContent).toBe("Block Mira?");
    await armed();
    await click(button(view.querySelector("dialog")!, "Block"));
    expect(client.social).toHaveBeenLastCalledWith("me", { kind: "block", playerId: "m2" });
    expect(view.querySelector("dialog")).toBeNull();
  });

  it("sends 4,000 code points, refuses 4,001, and keeps the text when a send fails", async () => {
    let refuse = true;
    const client = fakeClient((action) => {
      if (action.kind !== "send_party_message") return { kind: "party_chat", messages: [] };
      if (refuse) throw new Error("text_not_allowed");
      return { kind: "party_message", message: message(9, { playerId: "me", text: action.text as string }) };
    });
    const view = await mount(
      <PartyChat client={client} social={{ playerId: "me", live: true, partyChatRevision: 0 }} party={chatParty} />,
    );
    await flush();
    const box = view.querySelector("textarea")!;
    const type = async (text: string) => {
      box.value = text;
      await act(async () => void box.dispatchEvent(new Event("input", { bubbles: true })));
    };
    await type("𝒜".repeat(4001));
    expect(view.querySelector(".chat-remaining")?.textContent).toBe("1 characters over the limit");
    expect(button(view, "Send").disabled).toBe(true);
    await type(`  ${"𝒜".repeat(4000)}  `);
    expect(view.querySelector(".chat-remaining")?.textContent).toBe("0 characters left");
    expect(button(view, "Send").disabled).toBe(false);
    await act(async () => void box.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true })));
    await flush();
    expect(client.social).toHaveBeenLastCalledWith("me", {
      kind: "send_party_message",
      partyId: "p1",
      text: "𝒜".repeat(4000),
    });
    expect(view.querySelector("[role=alert]")?.textContent).toBe(
      "That message can’t be sent. It’s back in the message box so you can change it.",
    );
    expect(box.value).toBe(`  ${"𝒜".repeat(4000)}  `);
    refuse = false;
    await type("hello");
    await click(button(view, "Send"));
    expect(box.value).toBe("");
    expect(view.querySelector(".chat-message.mine .chat-text")?.textContent).toBe("hello");
    expect(view.querySelector("[role=alert]")).toBeNull();
  });
});

const library = (games: { id: string; title: string; installed: boolean }[]) =>
  ({ connection: "connected", games }) as unknown as Pick<Snapshot, "games" | "connection">;

async function partyPage(
  social: SocialSnapshot,
  options: {
    client?: ReturnType<typeof fakeClient>;
    play?: PlayActions;
    request?: PartyPresentation | null;
    games?: { id: string; title: string; installed: boolean }[];
    onRequestShown?: () => void;
  } = {},
) {
  const client = options.client ?? fakeClient();
  const play = options.play ?? playActions();
  const view = await mount(
    <PartyPage
      client={client}
      social={social}
      snapshot={library(options.games ?? [])}
      onOpenPlayer={() => {}}
      onDownloads={() => {}}
      request={options.request ?? null}
      onRequestShown={options.onRequestShown ?? (() => {})}
    />,
    play,
  );
  await flush();
  return { view, client, play };
}

describe("party page", () => {
  it.each([
    ["the leader in an open party", party([me, player("m2", "Mira")]), true, false],
    ["the leader in a locked party", party([me, player("m2", "Mira")], { locked: true }), true, true],
    ["a member", party([player("m2", "Mira"), me]), false, false],
  ])("member rows for %s", async (_name, current, leads, locked) => {
    const { view } = await partyPage(socialSnapshot({ party: current, friends: [friend("m2", "playing", "g1")] }));
    const rows = [...view.querySelectorAll(".party-layout .social-list:not(.invited) > li")];
    const mine = rows.find((row) => row.querySelector("[aria-label=You]"))!;
    expect(mine.querySelector(".social-row-actions")).toBeNull();
    expect((mine.querySelector(".social-row-main") as HTMLButtonElement).disabled).toBe(true);
    const other = rows.find((row) => row !== mine)!;
    expect(other.querySelector("small")?.textContent).toBe("@m2 · Playing Title g1");
    expect(!!other.querySelector("[aria-label='Party leader']")).toBe(!leads);
    expect(!!mine.querySelector("[aria-label='Party leader']")).toBe(leads);
    if (leads) {
      expect(button(other, "Make leader").disabled).toBe(false);
      expect(button(other, "Remove").disabled).toBe(locked);
      expect(button(view, "Disband party").disabled).toBe(false);
    } else {
      expect(maybeButton(view, "Make leader")).toBeNull();
      expect(maybeButton(view, "Disband party")).toBeNull();
    }
    expect(button(view, "Leave party").disabled).toBe(locked);
    expect(view.textContent?.includes("Matchmaking is in progress.")).toBe(locked);
  });

  it("confirms and sends the party's id and version, closing whatever the outcome", async () => {
    const client = fakeClient((action) => {
      if (action.kind === "kick_party_member") throw new Error("conflict");
      return { kind: "done" };
    });
    const { view } = await partyPage(socialSnapshot({ party: party([me, player("m2", "Mira")]) }), { client });
    await click(button(view, "Leave party"));
    expect(view.querySelector("dialog p")?.textContent).toBe("Leadership passes to the member who joined next.");
    await armed();
    await click(button(view.querySelector("dialog")!, "Leave party"));
    expect(client.social).toHaveBeenLastCalledWith("me", { kind: "leave_party", partyId: "p1", version: 3 });
    expect(view.querySelector("dialog")).toBeNull();
    await click(button(view, "Remove"));
    expect(view.querySelector("dialog h2")?.textContent).toBe("Remove Mira from the party?");
    await armed();
    await click(button(view.querySelector("dialog")!, "Remove from party"));
    expect(client.social).toHaveBeenLastCalledWith("me", {
      kind: "kick_party_member",
      partyId: "p1",
      version: 3,
      memberId: "m2",
    });
    expect(view.querySelector("dialog")).toBeNull();
    expect(view.querySelector(".error-notice")?.textContent).toContain(
      "This changed while you were looking. It’s been refreshed.",
    );
    await click(button(view, "Dismiss error"));
    expect(view.querySelector(".error-notice")).toBeNull();
  });

  it.each([
    ["a full party", party([me, player("a")], { memberLimit: 2 }), false],
    ["no party", null, true],
    ["an open party", party([me]), true],
  ])("an invite-friends request with %s", async (_name, current, opens) => {
    const shown = vi.fn();
    const { view, client, play } = await partyPage(socialSnapshot({ party: current }), {
      request: { requestId: "r1", gameId: "g1", sheet: "invite_friends", player: null },
      onRequestShown: shown,
    });
    expect(vi.mocked(play.invite).mock.calls.length).toBe(opens ? 1 : 0);
    if (opens) expect(play.invite).toHaveBeenCalledWith({ gameId: "g1" });
    expect(shown).toHaveBeenCalledTimes(1);
    expect(client.social).toHaveBeenCalledWith("me", { kind: "party_presented", requestId: "r1", presented: true });
    if (current) expect(button(view, "Invite friends").disabled).toBe(!opens);
  });

  it("lists invites with Join and Decline, and withdraws a pending invite", async () => {
    const sam = player("sam", "Sam");
    const { view, client } = await partyPage(
      socialSnapshot({
        party: party([me]),
        incomingInvitations: [invitation("i1", sam, { game: { id: "g1", title: "Rally" } })],
        outgoingInvitations: [invitation("o1", player("zed", "Zed"), { direction: "outgoing" })],
      }),
    );
    expect(view.querySelector(".social-section strong")?.textContent).toBe("Sam invited you to play Rally");
    expect(view.querySelector(".social-section small")?.textContent).toBe("@sam · 2 of 8 players");
    await click(button(view, "Decline Sam’s party invite"));
    expect(client.social).toHaveBeenLastCalledWith("me", {
      kind: "decline_party_invitation",
      invitationId: "i1",
      version: 2,
    });
    await click(button(view, "Withdraw invite to Zed"));
    expect(client.social).toHaveBeenLastCalledWith("me", {
      kind: "withdraw_party_invitation",
      invitationId: "o1",
      version: 2,
    });
  });

  it("without a party offers to invite friends", async () => {
    const { view, play } = await partyPage(socialSnapshot());
    expect(view.querySelector(".empty h2")?.textContent).toBe("You’re not in a party");
    await click(button(view, "Invite friends"));
    expect(play.invite).toHaveBeenCalledWith({ gameId: null });
  });

  it("asks for the current party every 15 seconds while it has a game", async () => {
    vi.useFakeTimers();
    const withGame = party([me], { activity: { gameId: "g1", gameTitle: "Rally", setBy: "me" } });
    const { client } = await partyPage(socialSnapshot({ party: withGame }));
    const polls = () => client.social.mock.calls.filter(([, action]) => action.kind === "current_party").length;
    await act(async () => void vi.advanceTimersByTime(45_000));
    expect(polls()).toBe(3);
    await partyPage(socialSnapshot({ party: party([me]) }), { client });
    await act(async () => void vi.advanceTimersByTime(45_000));
    expect(polls()).toBe(3);
  });
});

describe("play together", () => {
  it.each([
    ["no activity", null, ["a", "b"]],
    ["an activity in the library", { gameId: "b", gameTitle: "B", setBy: "me" }, ["a", "b"]],
    ["an activity outside the library", { gameId: "x", gameTitle: null, setBy: "me" }, ["x", "a", "b"]],
  ])("choices with %s", (_name, activity, ids) => {
    const choices = gameChoices({ activity }, [
      { id: "a", title: "A" },
      { id: "b", title: "B" },
    ]);
    expect(choices.map((choice) => choice.id)).toEqual(ids);
    if (activity?.gameId === "x") expect(choices[0]!.title).toBe("Game");
  });

  it("the leader picks, changes and stops the game", async () => {
    const games = [
      { id: "a", title: "Alpha", installed: true },
      { id: "b", title: "Beta", installed: false },
    ];
    const { view, client } = await partyPage(socialSnapshot({ party: party([me]) }), { games });
    expect(view.querySelector(".play-together")?.textContent).toContain(
      "Pick a game and everyone in the party gets a Join button.",
    );
    await click(button(view, "Play together"));
    expect(client.social).toHaveBeenLastCalledWith("me", {
      kind: "set_party_activity",
      partyId: "p1",
      version: 3,
      gameId: "a",
    });
    const withGame = party([me], { activity: { gameId: "a", gameTitle: "Alpha", setBy: "me" } });
    await partyPage(socialSnapshot({ party: withGame }), { client, games });
    expect(maybeButton(view, "Change game")).toBeNull();
    const select = view.querySelector<HTMLSelectElement>("select[aria-label='Game to play together']")!;
    select.value = "b";
    await act(async () => void select.dispatchEvent(new Event("change", { bubbles: true })));
    await click(button(view, "Change game"));
    expect(client.social).toHaveBeenLastCalledWith("me", {
      kind: "set_party_activity",
      partyId: "p1",
      version: 3,
      gameId: "b",
    });
    await click(button(view, "Stop playing together"));
    expect(client.social).toHaveBeenLastCalledWith("me", { kind: "set_party_activity", partyId: "p1", version: 3 });
  });

  it("a member joins through play; the button goes once the member is in the game", async () => {
    const activity = { gameId: "x", gameTitle: "Xeno", setBy: "lead" };
    const current = party([player("lead"), me], { activity });
    const { view, play } = await partyPage(socialSnapshot({ party: current }), {
      games: [{ id: "a", title: "Alpha", installed: true }],
    });
    expect(view.querySelector(".play-together")?.textContent).toContain("Xeno · Picked by your party leader");
    expect(view.querySelector(".play-together")?.textContent).toContain("0 of 2 in the game");
    expect(view.querySelector("select")).toBeNull();
    const join = button(view, "Join Xeno");
    expect(join.textContent?.trim()).toBe("Install");
    await click(join);
    expect(play.play).toHaveBeenCalledWith({ id: "x", title: "Xeno" }, { control: "party-join" });
    current.members[1]!.inActivityGame = true;
    await partyPage(socialSnapshot({ party: { ...current } }), { play });
    expect(maybeButton(view, "Join Xeno")).toBeNull();
    expect(view.querySelector(".quiet-pill.in-game")).not.toBeNull();
  });

  it("without play actions starts or installs through the client", async () => {
    const activity = { gameId: "a", gameTitle: null, setBy: "lead" };
    const client = fakeClient();
    client.gameAction.mockRejectedValueOnce(new Error(""));
    const root = document.createElement("div");
    document.body.append(root);
    const { PlayTogetherPanel } = await import("../../src/features/social/party/PlayTogetherPanel");
    await act(() =>
      render(
        <PlayTogetherPanel
          client={client}
          me="me"
          party={party([player("lead"), me], { activity })}
          snapshot={library([{ id: "a", title: "Alpha", installed: true }])}
          busy={false}
          act={async () => null}
          onDownloads={() => {}}
        />,
        root,
      ),
    );
    await click(button(root, "Join Alpha"));
    expect(client.gameAction).toHaveBeenCalledWith("a", "play");
    expect(root.querySelector("[role=alert]")?.textContent).toBe("This game couldn’t start. Try again.");
    render(null, root);
    root.remove();
  });

  // The shell's press that waits for the restore: the Join's own, another control's of its game, another game's.
  it.each<[string, RestoreWaitingPress | null, string, string]>([
    ["its own", { key: "a", control: "party-join" }, "Waiting…", "Join Alpha, waiting for your sign-in"],
    ["another control's", { key: "a", control: "play" }, "Join", "Join Alpha"],
    ["another game's", { key: "b", control: "party-join" }, "Join", "Join Alpha"],
    ["none", null, "Join", "Join Alpha"],
  ])(
    "the Join says that its press waits for the restore only for %s, and stays pressable",
    async (_, waiting, text, name) => {
      const activity = { gameId: "a", gameTitle: null, setBy: "lead" };
      const play = playActions();
      const { PlayTogetherPanel } = await import("../../src/features/social/party/PlayTogetherPanel");
      const view = await mount(
        <PlayWaitContext.Provider value={waiting}>
          <PlayTogetherPanel
            client={fakeClient()}
            me="me"
            party={party([player("lead"), me], { activity })}
            snapshot={library([{ id: "a", title: "Alpha", installed: true }])}
            busy={false}
            act={async () => null}
            onDownloads={() => {}}
          />
        </PlayWaitContext.Provider>,
        play,
      );
      const join = view.querySelector<HTMLButtonElement>(".play-together > .button")!;
      expect(join.textContent?.trim()).toBe(text);
      expect(join.getAttribute("aria-label")).toBe(name);
      expect(join.disabled).toBe(false);
      // Pressed again, the same press: the shell's runner takes it back.
      await click(join);
      expect(play.play).toHaveBeenCalledWith({ id: "a", title: "Alpha" }, { control: "party-join" });
    },
  );
});

describe("party invitation dialog", () => {
  it("an unavailable invite says so", async () => {
    const onClose = vi.fn();
    const view = await mount(
      <PartyInvitationDialog
        client={fakeClient()}
        social={socialSnapshot()}
        invitation="unavailable"
        onClose={onClose}
        onJoined={() => {}}
      />,
    );
    expect(view.querySelector("h2")?.textContent).toBe("This invite isn’t available");
    await click(button(view, "OK"));
    expect(onClose).toHaveBeenCalled();
  });

  it("joins a party without a game through onJoined, and declines with the invitation's version", async () => {
    const onClose = vi.fn();
    const onJoined = vi.fn();
    const client = fakeClient();
    const invite = invitation("i1", { id: "sam", displayName: "Sam", handle: null });
    const view = await mount(
      <PartyInvitationDialog
        client={client}
        social={socialSnapshot()}
        invitation={invite}
        onClose={onClose}
        onJoined={onJoined}
      />,
      playActions(),
    );
    expect(view.querySelector("p")?.textContent).toBe("2 of 8 players.");
    await click(button(view, "Join"));
    expect(onJoined).toHaveBeenCalled();
    expect(onClose).not.toHaveBeenCalled();
    await click(button(view, "Decline"));
    expect(client.social).toHaveBeenLastCalledWith("me", {
      kind: "decline_party_invitation",
      invitationId: "i1",
      version: 2,
    });
    expect(onClose).toHaveBeenCalled();
  });
});
