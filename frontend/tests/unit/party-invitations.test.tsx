import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  InviteDialog,
  NotificationsNudge,
  nudgedKey,
  PartyInviteToast,
  usePartyJoin,
  type PartyJoin,
} from "../../src/features/social/invitations/invitations";
import { PlayContext, type PlayActions } from "../../src/features/shell/play";
import { ReconnectContext } from "../../src/ui/disconnected";
import { problemCode } from "../../src/features/social/social";
import { normalizeNativeError } from "../../src/errors/native-error";
import type { SocialSnapshot } from "../../src/native/types";
import { deferred, friend, invitation, me, party, player, socialSnapshot } from "../support/party-social";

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
  localStorage.clear();
});

function playActions(): PlayActions {
  return { play: vi.fn(), openGame: vi.fn(), openParty: vi.fn(), invite: vi.fn() };
}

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

function client(answer: (action: Record<string, unknown>) => unknown = () => ({ kind: "done" })) {
  return {
    social: vi.fn(async (_player: string, action: Record<string, unknown>) => answer(action)),
    desktopPreferences: vi.fn(async () => ({ openAtLogin: false, notifications: true })),
  };
}

function boxes(view: HTMLElement): HTMLInputElement[] {
  return [...view.querySelectorAll<HTMLInputElement>(".invite-list input[type=checkbox]")];
}

function button(view: ParentNode, text: string): HTMLButtonElement {
  const found = [...view.querySelectorAll<HTMLButtonElement>("button")].find(
    (candidate) => candidate.textContent?.trim() === text || candidate.getAttribute("aria-label") === text,
  );
  if (!found) throw new Error(`no button ${text}`);
  return found;
}

async function click(target: HTMLElement) {
  await act(async () => target.click());
  await flush();
}

const manyFriends = Array.from({ length: 9 }, (_, index) => friend(`f${index}`));

describe("invite dialog", () => {
  it.each([
    ["no party: seven slots", socialSnapshot({ friends: manyFriends }), 7, false],
    [
      "a party of two with a limit of four: two slots",
      socialSnapshot({ friends: manyFriends, party: party([me, player("m2")], { memberLimit: 4 }) }),
      2,
      false,
    ],
    ["a locked party: none", socialSnapshot({ friends: manyFriends, party: party([me], { locked: true }) }), 0, true],
  ])("%s", async (_name, social, slots, locked) => {
    const view = await mount(
      <InviteDialog client={client()} social={social} gameId={null} onClose={() => {}} onAddFriend={() => {}} />,
    );
    for (let index = 0; index < slots; index++) {
      await act(async () => boxes(view)[index]!.click());
    }
    const states = boxes(view).map((box) => [box.checked, box.disabled]);
    expect(states.filter(([checked]) => checked)).toHaveLength(slots);
    // Every box left unticked is disabled once the slots are used up.
    expect(states.filter(([checked, disabled]) => !checked && !disabled)).toHaveLength(0);
    expect(view.textContent).toContain(
      locked ? "The party is matchmaking right now." : slots === 1 ? "Invite 1 friend" : `Invite ${slots} friends`,
    );
    if (!locked) {
      // Unticking one frees a place for another.
      await act(async () => boxes(view)[0]!.click());
      expect(boxes(view).filter((box) => !box.disabled).length).toBe(boxes(view).length);
    } else {
      expect(button(view, "Invite").disabled).toBe(true);
    }
  });

  it("leaves out members and friends already invited, and lists the rest by presence", async () => {
    const social = socialSnapshot({
      friends: [
        friend("off", "offline"),
        friend("on", "online"),
        friend("mem"),
        friend("inv"),
        friend("pl", "playing", "g"),
      ],
      party: party([me, player("mem")]),
      outgoingInvitations: [invitation("i1", player("inv"), { direction: "outgoing" })],
    });
    const view = await mount(
      <InviteDialog client={client()} social={social} gameId={null} onClose={() => {}} onAddFriend={() => {}} />,
    );
    const names = [...view.querySelectorAll(".invite-list strong")].map((node) => node.textContent);
    expect(names).toEqual(["Friend pl", "Friend on", "Friend off"]);
  });

  it("names the friends invited and keeps the one that failed, as 'A friend' once gone", async () => {
    const answered = deferred<unknown>();
    const social = socialSnapshot({ friends: [friend("a"), friend("b"), friend("c")] });
    const fake = client((action) => (action.kind === "invite_to_party" ? answered.promise : { kind: "done" }));
    const onInvited = vi.fn();
    const onClose = vi.fn();
    const view = await mount(
      <InviteDialog
        client={fake}
        social={social}
        gameId={null}
        friends={["a", "b"]}
        onClose={onClose}
        onAddFriend={() => {}}
        onInvited={onInvited}
      />,
    );
    await act(async () => boxes(view)[2]!.click());
    await click(button(view, "Invite 3 friends"));
    expect(button(view, "Inviting…").disabled).toBe(true);
    expect(fake.social).toHaveBeenCalledWith("me", { kind: "invite_to_party", playerIds: ["a", "b", "c"] });
    // Friend c leaves the friends list while the invitations go out.
    await mount(
      <InviteDialog
        client={fake}
        social={socialSnapshot({ friends: [friend("a"), friend("b")] })}
        gameId={null}
        friends={["a", "b"]}
        onClose={onClose}
        onAddFriend={() => {}}
        onInvited={onInvited}
      />,
    );
    answered.resolve({
      kind: "invited",
      failures: [
        { playerId: "b", problem: "party_full" },
        { playerId: "c", problem: "gone" },
      ],
    });
    await flush();
    expect(onInvited).toHaveBeenCalledWith(["Friend a"]);
    expect(onClose).not.toHaveBeenCalled();
    expect([...view.querySelectorAll("[role=alert]")].map((line) => line.textContent)).toEqual([
      "Friend b: This party is full.",
      "A friend: This invite has expired or was withdrawn.",
    ]);
    expect(boxes(view).map((box) => box.checked)).toEqual([false, true]);
  });

  it("closes when all went out; a refused request keeps everything", async () => {
    let refuse = true;
    const fake = client((action) => {
      if (action.kind === "invite_to_party" && refuse) throw new Error("rate_limited");
      return { kind: "invited", failures: [] };
    });
    const onClose = vi.fn();
    const onInvited = vi.fn();
    const view = await mount(
      <InviteDialog
        client={fake}
        social={socialSnapshot({ friends: [friend("a")] })}
        gameId={null}
        friends={["a"]}
        onClose={onClose}
        onAddFriend={() => {}}
        onInvited={onInvited}
      />,
    );
    await click(button(view, "Invite 1 friend"));
    expect(view.querySelector("[role=alert]")?.textContent).toBe(
      "You’re doing that a lot. Wait a minute, then try again.",
    );
    expect(boxes(view)[0]!.checked).toBe(true);
    expect(onInvited).not.toHaveBeenCalled();
    refuse = false;
    await click(button(view, "Invite 1 friend"));
    expect(onInvited).toHaveBeenCalledWith(["Friend a"]);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["no party", null, true],
    ["leading a party without that game", party([me]), true],
    [
      "leading a party already on that game",
      party([me], { activity: { gameId: "g1", gameTitle: "G", setBy: "me" } }),
      false,
    ],
    ["a member, not the leader", party([player("lead"), me]), false],
  ])("sets the game first: %s", async (_name, current, sets) => {
    const fake = client(() => ({ kind: "invited", failures: [] }));
    const view = await mount(
      <InviteDialog
        client={fake}
        social={socialSnapshot({ friends: [friend("a")], party: current })}
        gameId="g1"
        gameTitle="Rally"
        friends={["a"]}
        onClose={() => {}}
        onAddFriend={() => {}}
      />,
    );
    expect(view.textContent).toContain("Friends you invite can join you in Rally.");
    await click(button(view, "Invite 1 friend"));
    const kinds = fake.social.mock.calls.map(([, action]) => action);
    expect(kinds).toEqual([
      ...(sets ? [{ kind: "set_party_activity", gameId: "g1" }] : []),
      { kind: "invite_to_party", playerIds: ["a"] },
    ]);
  });

  it("while Vantor is away says so inside itself, with Reconnect, and sends nothing", async () => {
    const fake = client(() => ({ kind: "invited", failures: [] }));
    const reconnect = { run: vi.fn(), busy: false, away: true };
    const view = await mount(
      <ReconnectContext.Provider value={reconnect}>
        <InviteDialog
          client={fake}
          social={socialSnapshot({ friends: [friend("a")] })}
          gameId="g1"
          friends={["a"]}
          onClose={() => {}}
          onAddFriend={() => {}}
        />
      </ReconnectContext.Provider>,
    );
    expect(view.querySelector("[role=alert]")?.textContent).toBe("Reconnect to Vantor to invite your friends.");
    await click(button(view, "Invite 1 friend"));
    expect(fake.social).not.toHaveBeenCalled();
    expect(view.textContent).not.toContain("Sign in");
    await click(button(view, "Reconnect"));
    expect(reconnect.run).toHaveBeenCalledTimes(1);
  });

  it("without candidates offers to add a friend", async () => {
    const onAddFriend = vi.fn();
    const view = await mount(
      <InviteDialog
        client={client()}
        social={socialSnapshot()}
        gameId={null}
        onClose={() => {}}
        onAddFriend={onAddFriend}
      />,
    );
    expect(view.querySelector(".invite-empty")?.textContent).toContain("Add friends to invite them to play.");
    await click(button(view, "Add friend"));
    expect(onAddFriend).toHaveBeenCalled();
  });
});

function JoinProbe({ social, onJoin }: { social: SocialSnapshot; onJoin: (join: PartyJoin) => void }) {
  const fake = (JoinProbe as unknown as { client: ReturnType<typeof client> }).client;
  const join = usePartyJoin(fake, social);
  onJoin(join);
  return <div>{join.dialog}</div>;
}

async function joinWith(social: SocialSnapshot, fake: ReturnType<typeof client>, play: PlayActions) {
  (JoinProbe as unknown as { client: unknown }).client = fake;
  let current: PartyJoin | null = null;
  const view = await mount(<JoinProbe social={social} onJoin={(join) => (current = join)} />, play);
  return { view, join: () => current! };
}

describe("party join flow", () => {
  it("asks before leaving a crowded party, then sends the old party to leave", async () => {
    const fake = client(() => ({ kind: "done" }));
    const play = playActions();
    const social = socialSnapshot({ party: party([me, player("m2")]) });
    const { view, join } = await joinWith(social, fake, play);
    const game = { id: "g9", title: "Nine" };
    let outcome: unknown;
    await act(async () => {
      outcome = await join().accept(invitation("i1", player("sam", "Sam"), { game }));
    });
    expect(outcome).toEqual({ joined: false, game: null });
    expect(fake.social).not.toHaveBeenCalled();
    expect(view.querySelector("h2")?.textContent).toBe("Leave your party and join Sam?");
    await click(button(view, "Leave and join"));
    expect(fake.social).toHaveBeenCalledWith("me", {
      kind: "accept_party_invitation",
      invitationId: "i1",
      version: 2,
      leave: { partyId: "p1", version: 3 },
    });
    expect(play.play).toHaveBeenCalledWith(game, { install: true });
    expect(play.openParty).not.toHaveBeenCalled();
    expect(view.querySelector("h2")).toBeNull();
  });

  it("alone in a party joins at once; without a game on the invitation it reads the party's", async () => {
    const fake = client((action) =>
      action.kind === "party"
        ? {
            kind: "party",
            party: party([player("sam")], { activity: { gameId: "g2", gameTitle: "Two", setBy: "sam" } }),
          }
        : { kind: "done" },
    );
    const play = playActions();
    const { join } = await joinWith(socialSnapshot({ party: party([me]) }), fake, play);
    let outcome: unknown;
    await act(async () => {
      outcome = await join().accept(invitation("i1", player("sam")));
    });
    expect(fake.social.mock.calls.map(([, action]) => action)).toEqual([
      { kind: "accept_party_invitation", invitationId: "i1", version: 2, leave: { partyId: "p1", version: 3 } },
      { kind: "party", partyId: "party-i1" },
    ]);
    expect(outcome).toEqual({ joined: true, game: { id: "g2", title: "Two" } });
    expect(play.play).toHaveBeenCalledWith({ id: "g2", title: "Two" }, { install: true });
  });

  it.each([
    ["not_found while the friend plays opens the game without installing", "not_found", "playing", "open"],
    ["not_supported likewise", "not_supported", "playing", "open"],
    ["not_found while the friend does not play shows the sentence", "not_found", "online", "No player found."],
    ["already_in_party asks first", "already_in_party", "playing", "confirm"],
    ["party_full shows its sentence", "party_full", "playing", "This party is full."],
  ])("joining a friend: %s", async (_name, problem, state, expected) => {
    const fake = client(() => {
      throw new Error(problem);
    });
    const play = playActions();
    const { view, join } = await joinWith(socialSnapshot(), fake, play);
    const sam = friend("sam", state as "playing", "g7");
    await act(async () => join().joinFriend(sam));
    expect(fake.social).toHaveBeenCalledWith("me", { kind: "join_friend_party", playerId: "sam", leave: false });
    if (expected === "open") {
      expect(play.play).toHaveBeenCalledWith({ id: "g7", title: "Title g7" }, { install: false });
      expect(join().error).toBeNull();
    } else if (expected === "confirm") {
      expect(view.querySelector("h2")?.textContent).toBe("Leave your party and join Friend sam?");
    } else {
      expect(join().error).toBe(expected);
      expect(play.play).not.toHaveBeenCalled();
    }
  });

  it("joining a friend already in the party goes to the party's game, or the party page", async () => {
    const fake = client();
    const play = playActions();
    const { join } = await joinWith(socialSnapshot({ party: party([me, player("sam")]) }), fake, play);
    await act(async () => join().joinFriend(friend("sam")));
    expect(fake.social).not.toHaveBeenCalled();
    expect(play.openParty).toHaveBeenCalled();
  });
});

describe("invitation toast", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.spyOn(document, "hasFocus").mockReturnValue(true);
  });
  afterEach(() => vi.restoreAllMocks());

  const sam = player("sam", "Sam");

  it("shows only invitations that arrive later, and counts down only while focused", async () => {
    const fake = client();
    const play = playActions();
    const early = invitation("old", sam);
    await mount(<PartyInviteToast client={fake} social={socialSnapshot({ incomingInvitations: [early] })} />, play);
    expect(root!.querySelector(".invite-toast")).toBeNull();
    const fresh = invitation("new", sam, { game: { id: "g1", title: "Rally" } });
    await mount(
      <PartyInviteToast client={fake} social={socialSnapshot({ incomingInvitations: [early, fresh] })} />,
      play,
    );
    expect(root!.querySelector(".invite-toast strong")?.textContent).toBe("Sam invited you to play Rally");
    const focus = vi.mocked(document.hasFocus);
    focus.mockReturnValue(false);
    await act(async () => void vi.advanceTimersByTime(60_000));
    expect(root!.querySelector(".invite-toast")).not.toBeNull();
    focus.mockReturnValue(true);
    await act(async () => void vi.advanceTimersByTime(9_500));
    expect(root!.querySelector(".invite-toast")).not.toBeNull();
    await act(async () => void vi.advanceTimersByTime(500));
    expect(root!.querySelector(".invite-toast")).toBeNull();
  });

  it("a failed join stops the countdown; a join without a game opens the party page", async () => {
    let refuse = true;
    const fake = client((action) => {
      if (action.kind === "accept_party_invitation" && refuse) throw new Error("gone");
      return { kind: "done" };
    });
    const play = playActions();
    await mount(<PartyInviteToast client={fake} social={socialSnapshot()} />, play);
    await mount(
      <PartyInviteToast client={fake} social={socialSnapshot({ incomingInvitations: [invitation("i", sam)] })} />,
      play,
    );
    await click(button(root!, "Join Sam"));
    expect(root!.querySelector(".invite-toast [role=alert]")?.textContent).toBe(
      "This invite has expired or was withdrawn.",
    );
    await act(async () => void vi.advanceTimersByTime(30_000));
    expect(root!.querySelector(".invite-toast")).not.toBeNull();
    refuse = false;
    await click(button(root!, "Join Sam"));
    expect(root!.querySelector(".invite-toast")).toBeNull();
    expect(play.openParty).toHaveBeenCalled();
    expect(play.play).not.toHaveBeenCalled();
  });

  it("offers notifications in the first toast only", async () => {
    const fake = client();
    fake.desktopPreferences.mockResolvedValue({ openAtLogin: false, notifications: false });
    await mount(<PartyInviteToast client={fake} social={socialSnapshot()} />);
    await mount(
      <PartyInviteToast client={fake} social={socialSnapshot({ incomingInvitations: [invitation("a", sam)] })} />,
    );
    await flush();
    expect(root!.querySelector(".invite-toast .notifications-nudge")).not.toBeNull();
    expect(localStorage.getItem(nudgedKey)).toBe("1");
    await click(button(root!, "Dismiss invite"));
    await mount(
      <PartyInviteToast
        client={fake}
        social={socialSnapshot({ incomingInvitations: [invitation("a", sam), invitation("b", sam)] })}
      />,
    );
    await flush();
    expect(root!.querySelector(".invite-toast")).not.toBeNull();
    expect(root!.querySelector(".notifications-nudge")).toBeNull();
  });
});

describe("problem codes of the client's failures", () => {
  it.each(["party_full", "not_found", "gone"])("%s reads as its code, not its sentence", (code) => {
    const failure = normalizeNativeError("desktop_social", code);
    expect(failure.message).not.toBe(code);
    expect(problemCode(failure)).toBe(code);
  });
});

describe("notifications offer", () => {
  it.each([
    ["turned on", async () => ({ openAtLogin: false, notifications: true }), null],
    [
      "still off",
      async () => ({ openAtLogin: false, notifications: false }),
      "Turn on notifications so friends can invite you",
    ],
    [
      "refused",
      async () => {
        throw new Error("Notifications are blocked by the system.");
      },
      "Notifications are blocked by the system.",
    ],
  ])("%s", async (_name, answer, text) => {
    const desktopPreferences = vi.fn(async (changes?: unknown) =>
      changes ? answer() : { openAtLogin: false, notifications: false },
    );
    const view = await mount(<NotificationsNudge client={{ desktopPreferences }} />);
    await flush();
    await click(button(view, "Turn on"));
    expect(desktopPreferences).toHaveBeenLastCalledWith({ notifications: true });
    expect(view.querySelector(".notifications-nudge span")?.textContent ?? null).toBe(text);
  });

  it("stays hidden while notifications are on or unreadable", async () => {
    const view = await mount(
      <NotificationsNudge client={{ desktopPreferences: async () => Promise.reject(new Error("x")) }} />,
    );
    await flush();
    expect(view.querySelector(".notifications-nudge")).toBeNull();
  });
});
