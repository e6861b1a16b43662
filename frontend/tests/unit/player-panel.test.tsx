import { afterEach, describe, expect, it, vi } from "vitest";
import { noParts, SocialPartsContext, type RivalsView, type Rivalry } from "../../src/features/social/parts";
import { PlayerPanel } from "../../src/features/social/player/PlayerPanel";
import { FriendsPrivacySettings } from "../../src/features/social/privacy/FriendsPrivacySettings";
import { PlayContext, type PlayActions } from "../../src/features/shell/play";
import type { Party, SocialSnapshot } from "../../src/native/types";
import {
  button,
  buttonNames,
  buttonOrNull,
  click,
  deferred,
  friend,
  me,
  mount,
  person,
  problem,
  scriptedClient,
  shellSnapshot,
  socialSnapshot,
  unmountAll,
} from "../support/social-fixture";
import { armed } from "../support/armed";

afterEach(unmountAll);

const sam = person("u2", "Sam Reyes", "sam");

function rivalsOf(rivalry: Rivalry, fields: Partial<RivalsView> = {}): RivalsView {
  return {
    rivalry: () => rivalry,
    busy: [],
    message: null,
    sendRequest: vi.fn(),
    respond: vi.fn(),
    end: vi.fn(async () => true),
    load: vi.fn(),
    ...fields,
  };
}

function party(fields: Partial<Party> = {}): Party {
  return {
    id: "p1",
    leaderId: me.id,
    memberLimit: 4,
    version: 3,
    members: [{ player: me, joinedOrder: 0, inActivityGame: false }],
    activity: { gameId: "game_rally", gameTitle: "Rally", setBy: me.id },
    locked: false,
    ...fields,
  };
}

const play: PlayActions = { play: vi.fn(), openGame: vi.fn(), openParty: vi.fn(), invite: vi.fn() };

async function panel(
  social: SocialSnapshot,
  options: { rivals?: RivalsView | null; player?: typeof sam; client?: ReturnType<typeof scriptedClient> } = {},
) {
  const client = options.client ?? scriptedClient();
  const onClose = vi.fn();
  const onMessage = vi.fn();
  const onCompare = vi.fn();
  const view = await mount(
    <PlayContext.Provider value={play}>
      <PlayerPanel
        client={client}
        social={social}
        player={options.player ?? sam}
        rivals={options.rivals ?? null}
        onClose={onClose}
        onMessage={onMessage}
        onCompare={onCompare}
      />
    </PlayContext.Provider>,
  );
  return { ...view, client, onClose, onMessage, onCompare };
}

const actions = (root: HTMLElement) => buttonNames(root.querySelector(".player-panel-actions")!);

describe("player panel", () => {
  it.each<[string, Partial<SocialSnapshot>, Rivalry, string | null, string[]]>([
    [
      "blocked",
      { blocked: [{ player: sam, blockedAt: "" }] },
      "none",
      "You blocked this player.",
      ["Unblock", "Report player"],
    ],
    [
      "a playing friend",
      { friends: [friend(sam, { state: "playing", gameId: "game_rally", gameTitle: "Rally" })] },
      "rivals",
      "Playing Rally",
      [
        "Join Sam Reyes in Rally",
        "Message",
        "Invite to play",
        "Remove friend",
        "Compare with Sam Reyes",
        "End rivalry",
        "Report player",
        "Block",
      ],
    ],
    [
      "a friend in a locked party",
      { friends: [friend(sam)], party: party({ locked: true }) },
      "none",
      "You’re friends",
      ["Message", "Remove friend", "Send rival request", "Report player", "Block"],
    ],
    [
      "a friend with a full party",
      { friends: [friend(sam)], party: party({ memberLimit: 1 }) },
      "outgoing",
      "You’re friends",
      ["Message", "Remove friend", "Cancel rival request", "Report player", "Block"],
    ],
    [
      "a friend already invited",
      {
        friends: [friend(sam)],
        party: party(),
        outgoingInvitations: [{ player: sam } as SocialSnapshot["outgoingInvitations"][number]],
      },
      "none",
      "You’re friends",
      ["Message", "Remove friend", "Send rival request", "Report player", "Block"],
    ],
    [
      "wants to be friends",
      { incomingRequests: [{ player: sam, direction: "incoming", updatedAt: "" }] },
      "incoming",
      "Wants to be friends",
      ["Accept friend request", "Decline", "Accept rival request", "Decline rival request", "Report player", "Block"],
    ],
    [
      "asked",
      { outgoingRequests: [{ player: sam, direction: "outgoing", updatedAt: "" }] },
      "none",
      "Request sent",
      ["Cancel request", "Send rival request", "Report player", "Block"],
    ],
    [
      "anyone else",
      {},
      "incoming",
      "Wants to be rivals",
      ["Add friend", "Accept rival request", "Decline rival request", "Report player", "Block"],
    ],
  ])("%s", async (_name, fields, rivalry, status, expected) => {
    const { root } = await panel(socialSnapshot(fields), { rivals: rivalsOf(rivalry) });
    expect(root.querySelector(".player-panel-heading .subtle")?.textContent ?? null).toBe(status);
    expect(actions(root)).toEqual(expected);
  });

  it("the player's own entry shows no relation, rival, report or block buttons", async () => {
    const { root } = await panel(socialSnapshot(), { rivals: rivalsOf("none"), player: me });
    expect(actions(root)).toEqual([]);
  });

  it("Message is the main button of a friend who is not playing; Invite asks the play context with the party's game", async () => {
    const { root, onMessage, onClose } = await panel(
      socialSnapshot({ friends: [friend(sam, { state: "online", gameId: null, gameTitle: null })], party: party() }),
    );
    expect(button(root, "Message").classList.contains("primary")).toBe(true);
    expect(root.querySelector(".player-chip.good")?.textContent).toBe("Friend");
    await click(button(root, "Invite to play"));
    expect(play.invite).toHaveBeenCalledWith({ gameId: "game_rally", gameTitle: "Rally", friends: ["u2"] });
    await click(button(root, "Message"));
    expect(onMessage).toHaveBeenCalledWith("u2");
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  it("declining closes on success; accepting keeps the panel open", async () => {
    const social = socialSnapshot({ incomingRequests: [{ player: sam, direction: "incoming", updatedAt: "" }] });
    const accepted = await panel(social);
    await click(button(accepted.root, "Accept friend request"));
    expect(accepted.onClose).not.toHaveBeenCalled();
    const declined = await panel(social);
    await click(button(declined.root, "Decline"));
    expect(declined.client.sent("answer_friend_request").map((action) => action.answer)).toEqual(["decline"]);
    expect(declined.onClose).toHaveBeenCalledTimes(1);
  });

  it("a successful Add friend records one event with method other; a failed one none and its sentence", async () => {
    const client = scriptedClient({ request_friend: problem("forbidden") });
    const { root } = await panel(socialSnapshot(), { client });
    await click(button(root, "Add friend"));
    expect(client.analytics).not.toHaveBeenCalled();
    expect(root.querySelector('[role="alert"]')?.textContent).toBe("Your account can’t do that right now.");
    client.answers.request_friend = { kind: "done" };
    await click(button(root, "Add friend"));
    expect(client.analytics.mock.calls).toEqual([["friend_request_sent", { method: "other" }]]);
  });

  it("blocking confirms first, closes on success and reloads the rivals", async () => {
    const rivals = rivalsOf("none");
    const { root, client, onClose } = await panel(socialSnapshot(), { rivals });
    await click(button(root, "Block"));
    expect(root.querySelector(".player-panel-confirm h3")?.textContent).toBe("Block Sam Reyes?");
    await armed();
    await click(button(root.querySelector(".player-panel-confirm")!, "Block"));
    expect(client.sent("block")).toEqual([{ kind: "block", playerId: "u2" }]);
    expect(onClose).toHaveBeenCalled();
    expect(rivals.load).toHaveBeenCalled();
  });

  it("ending a rivalry waits for the model and is disabled while its rival action runs", async () => {
    const ended = deferred<boolean>();
    const rivals = rivalsOf("rivals", { end: vi.fn(() => ended.promise) });
    const { root } = await panel(socialSnapshot({ friends: [friend(sam)] }), { rivals });
    await click(button(root, "End rivalry"));
    await armed();
    await click(button(root.querySelector(".player-panel-confirm")!, "End rivalry"));
    expect(root.querySelector(".player-panel-confirm")).not.toBeNull();
    ended.resolve(true);
    await click(root);
    expect(root.querySelector(".player-panel-confirm")).toBeNull();

    const busy = await panel(socialSnapshot({ friends: [friend(sam)] }), {
      rivals: rivalsOf("rivals", { busy: new Set(["u2"]) }),
    });
    expect(button(busy.root, "End rivalry").disabled).toBe(true);
    expect(button(busy.root, "Compare with Sam Reyes").disabled).toBe(false);
  });

  it("the join flow's confirmation replaces the panel, and the report dialog does too", async () => {
    const social = socialSnapshot({ friends: [friend(sam)] });
    const { root } = await mount(
      <SocialPartsContext.Provider
        value={{
          ...noParts,
          usePartyJoin: () => ({ ...noParts.usePartyJoin(null!, social), dialog: <p class="join-confirm" /> }),
        }}
      >
        <PlayerPanel client={scriptedClient()} social={social} player={sam} onClose={() => {}} onMessage={() => {}} />
      </SocialPartsContext.Provider>,
    );
    expect(root.querySelector(".join-confirm")).not.toBeNull();
    expect(root.querySelector(".player-panel-actions")).toBeNull();
    const reported = await panel(social);
    await click(button(reported.root, "Report player"));
    expect(reported.root.querySelector(".report-dialog")).not.toBeNull();
    expect(buttonOrNull(reported.root, "Remove friend")).toBeNull();
  });
});

describe("friends and privacy settings", () => {
  it("shows nothing unless the social features are available for the signed-in player", async () => {
    for (const snapshot of [
      shellSnapshot(socialSnapshot({ availability: "loading" })),
      shellSnapshot(socialSnapshot({ availability: "social_restricted" })),
      shellSnapshot(socialSnapshot({ playerId: "someone" })),
      shellSnapshot(socialSnapshot(), { connection: "disconnected" } as never),
    ]) {
      const { root } = await mount(<FriendsPrivacySettings client={scriptedClient()} snapshot={snapshot} />);
      expect(root.innerHTML).toBe("");
    }
  });

  it("without presence settings shows only the blocked players", async () => {
    const { root } = await mount(
      <FriendsPrivacySettings
        client={scriptedClient()}
        snapshot={shellSnapshot(socialSnapshot({ presenceSettings: null }))}
      />,
    );
    expect(root.querySelector('[role="switch"]')).toBeNull();
    expect(root.textContent).toContain("No blocked players. Players you block appear here.");
  });

  it("the switch sends the last revision, follows the snapshot, and is disabled while pending", async () => {
    const answer = deferred();
    const client = scriptedClient({ set_share_activity: () => answer.promise });
    const snapshot = shellSnapshot(socialSnapshot({ presenceSettings: { revision: 12, shareActivity: true } }));
    const { root } = await mount(<FriendsPrivacySettings client={client} snapshot={snapshot} />);
    const toggle = root.querySelector<HTMLInputElement>('[role="switch"]')!;
    await click(toggle);
    expect(client.sent("set_share_activity")).toEqual([
      { kind: "set_share_activity", shareActivity: false, expectedRevision: 12 },
    ]);
    expect(toggle.checked).toBe(true);
    expect(toggle.disabled).toBe(true);
    answer.reject(problem("conflict"));
    await click(root);
    expect(toggle.disabled).toBe(false);
    expect(toggle.checked).toBe(true);
    expect(root.querySelector('[role="alert"]')?.textContent).toBe(
      "This changed while you were looking. It’s been refreshed.",
    );
  });

  it("unblocks behind a confirmation that closes whatever the outcome", async () => {
    const client = scriptedClient({ unblock: problem("unavailable") });
    const snapshot = shellSnapshot(socialSnapshot({ blocked: [{ player: sam, blockedAt: "" }] }));
    const { root } = await mount(<FriendsPrivacySettings client={client} snapshot={snapshot} />);
    await click(button(root, "Unblock Sam Reyes"));
    expect(root.querySelector(".social-dialog h2")?.textContent).toBe("Unblock Sam Reyes?");
    await click(button(root.querySelector(".social-dialog")!, "Unblock"));
    expect(client.sent("unblock")).toEqual([{ kind: "unblock", playerId: "u2" }]);
    expect(root.querySelector(".social-dialog")).toBeNull();
    expect(root.querySelector('[role="alert"]')?.textContent).toContain("Friends couldn’t be reached.");
  });
});
