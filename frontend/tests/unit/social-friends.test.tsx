import { afterEach, describe, expect, it } from "vitest";
import { AddFriendDialog, normalizeHandle } from "../../src/features/social/friends/AddFriendDialog";
import { FriendsPage, refreshProblemText } from "../../src/features/social/friends/FriendsPage";
import { SocialPartsContext, noParts, type PartyJoin } from "../../src/features/social/parts";
import type { Friend } from "../../src/native/types";
import {
  button,
  buttonOrNull,
  click,
  friend,
  me,
  mount,
  person,
  problem,
  scriptedClient,
  settle,
  socialSnapshot,
  type,
  unmountAll,
} from "../support/social-fixture";

afterEach(unmountAll);

const sam = person("u2", "Sam Reyes", "sam");
const kit = person("u3", "Kit", null);

describe("friends page", () => {
  it("lists requests, friends with presence and sent requests, and answers requests", async () => {
    const client = scriptedClient();
    const social = socialSnapshot({
      incomingRequests: [{ player: kit, direction: "incoming", updatedAt: "" }],
      friends: [friend(sam, { state: "playing", gameId: "game_rally", gameTitle: "Rally" })],
      outgoingRequests: [{ player: person("u4", "Jo", "jo"), direction: "outgoing", updatedAt: "" }],
    });
    const { root } = await mount(
      <FriendsPage
        client={client}
        social={social}
        rivals={null}
        onOpenPlayer={() => {}}
        onMessage={() => {}}
        onCompare={() => {}}
      />,
    );
    expect(root.querySelector("#friends-title")?.textContent).toBe("Friends · 1");
    // A request without handle says what it is.
    expect(root.textContent).toContain("Wants to be friends");
    const line = root.querySelector("small.playing");
    expect(line?.textContent).toBe("Playing Rally · @sam");
    expect(buttonOrNull(root, "Join Sam Reyes in Rally")).not.toBeNull();
    expect(root.textContent).toContain("Request sent");

    await click(button(root, "Accept friend request from Kit"));
    await click(button(root, "Cancel friend request to Jo"));
    expect(client.sent("answer_friend_request")).toEqual([
      { kind: "answer_friend_request", playerId: "u3", answer: "accept" },
      { kind: "answer_friend_request", playerId: "u4", answer: "cancel" },
    ]);
  });

  it("with no friends shows the count 0 and the empty state's Add friend", async () => {
    const { root } = await mount(
      <FriendsPage
        client={scriptedClient()}
        social={socialSnapshot()}
        rivals={null}
        onOpenPlayer={() => {}}
        onMessage={() => {}}
        onCompare={() => {}}
      />,
    );
    expect(root.querySelector("#friends-title")?.textContent).toBe("Friends · 0");
    expect(root.querySelector(".empty h2")?.textContent).toBe("No friends yet");
    expect(root.querySelector(".empty .button")?.textContent?.trim()).toBe("Add friend");
  });

  it.each([
    ["rate_limited", "Friends couldn’t refresh. Vantor will try again shortly."],
    ["unavailable", "Friends couldn’t refresh. Friends couldn’t be reached. Try again in a moment."],
  ])("a refresh problem %s reads %s", (code, text) => {
    expect(refreshProblemText(code)).toBe(text);
  });

  it("joins a playing friend through the join flow and shows its error first after the action's", async () => {
    const joined: Friend[] = [];
    const join: PartyJoin = {
      joinFriend: async (target) => void joined.push(target),
      pending: null,
      error: "This party is full.",
      setError: () => {},
      dialog: <p class="join-confirm">confirm</p>,
    };
    const social = socialSnapshot({
      friends: [friend(sam, { state: "playing", gameId: "game_rally", gameTitle: null })],
    });
    const { root } = await mount(
      <SocialPartsContext.Provider value={{ ...noParts, usePartyJoin: () => join }}>
        <FriendsPage
          client={scriptedClient()}
          social={social}
          rivals={null}
          onOpenPlayer={() => {}}
          onMessage={() => {}}
          onCompare={() => {}}
        />
      </SocialPartsContext.Provider>,
    );
    expect(root.querySelector('[role="alert"]')?.textContent).toContain("This party is full.");
    expect(root.querySelector(".join-confirm")).not.toBeNull();
    await click(button(root, "Join Sam Reyes in their game"));
    expect(joined.map((entry) => entry.player.id)).toEqual(["u2"]);
  });
});

describe("add friend dialog", () => {
  it.each([
    ["  @Sam_Reyes ", "sam_reyes"],
    ["@@ada", "@ada"],
    ["KIT", "kit"],
  ])("normalizeHandle(%j) is %j", (query, handle) => {
    expect(normalizeHandle(query)).toBe(handle);
  });

  it("sends the username as typed and names the normalised handle when nobody matches", async () => {
    const client = scriptedClient({
      friend_code: { kind: "friend_code", code: null },
      lookup_handle: problem("not_found"),
    });
    const { root } = await mount(<AddFriendDialog client={client} social={socialSnapshot()} onClose={() => {}} />);
    const input = root.querySelector<HTMLInputElement>('input[aria-label="Username"]')!;
    await type(input, "  @Sam_Reyes ");
    await click(button(root, "Find"));
    expect(client.sent("lookup_handle")).toEqual([{ kind: "lookup_handle", handle: "@Sam_Reyes" }]);
    expect(root.querySelector(".search-guidance")?.textContent).toContain("No player with @sam_reyes. Search needs");
    await click(button(root, "Use a friend code"));
    const code = root.querySelector<HTMLInputElement>('input[aria-label="Friend code"]')!;
    expect(code.value).toBe("");
    expect(document.activeElement).toBe(code);
  });

  it("shows the search's own rate-limit sentence and others' general sentences", async () => {
    const client = scriptedClient({
      friend_code: { kind: "friend_code", code: null },
      resolve_friend_code: problem("rate_limited"),
    });
    const { root } = await mount(<AddFriendDialog client={client} social={socialSnapshot()} onClose={() => {}} />);
    await click(button(root, "Friend code"));
    await type(root.querySelector<HTMLInputElement>('input[aria-label="Friend code"]')!, " ABCD-EFGH ");
    await click(button(root, "Find"));
    expect(client.sent("resolve_friend_code")).toEqual([{ kind: "resolve_friend_code", code: "ABCD-EFGH" }]);
    expect(root.querySelector(".error-text")?.textContent).toBe("Too many searches — try again in a minute.");
    client.answers.resolve_friend_code = problem("unavailable");
    await click(button(root, "Find"));
    expect(root.querySelector(".error-text")?.textContent).toBe("Friends couldn’t be reached. Try again in a moment.");
  });

  it.each([
    ["self", { friends: [] }, me, "That’s you."],
    ["blocked", { blocked: [{ player: sam, blockedAt: "" }] }, sam, "You blocked this player."],
    ["friend", { friends: [friend(sam)] }, sam, "You’re friends"],
    [
      "incoming",
      { incomingRequests: [{ player: sam, direction: "incoming", updatedAt: "" }] },
      sam,
      "Accept friend request",
    ],
    ["outgoing", { outgoingRequests: [{ player: sam, direction: "outgoing", updatedAt: "" }] }, sam, "Request sent"],
    ["none", {}, sam, "Send friend request"],
  ])("a found player (%s) offers %j", async (_name, fields, found, text) => {
    const client = scriptedClient({
      friend_code: { kind: "friend_code", code: null },
      lookup_handle: { kind: "player", player: found },
    });
    const { root } = await mount(
      <AddFriendDialog client={client} social={socialSnapshot(fields)} onClose={() => {}} />,
    );
    await type(root.querySelector<HTMLInputElement>("input")!, "sam");
    await click(button(root, "Find"));
    expect(root.querySelector(".found-player")?.textContent).toContain(text);
  });

  it("a sent request records its method once, a failed one none", async () => {
    const client = scriptedClient({
      friend_code: { kind: "friend_code", code: null },
      resolve_friend_code: { kind: "player", player: sam },
      request_friend: problem("rate_limited"),
    });
    const { root } = await mount(<AddFriendDialog client={client} social={socialSnapshot()} onClose={() => {}} />);
    await click(button(root, "Friend code"));
    await type(root.querySelector<HTMLInputElement>("input")!, "ABCD");
    await click(button(root, "Find"));
    await click(button(root, "Send friend request"));
    expect(client.analytics).not.toHaveBeenCalled();
    expect(root.querySelector(".error-text")?.textContent).toBe(
      "You’re doing that a lot. Wait a minute, then try again.",
    );
    client.answers.request_friend = { kind: "done" };
    await click(button(root, "Send friend request"));
    expect(client.analytics.mock.calls).toEqual([["friend_request_sent", { method: "code" }]]);
  });

  it("a friend code turned off offers Create with the record's revision; rotate and revoke send theirs", async () => {
    const client = scriptedClient({
      friend_code: { kind: "friend_code", code: { revision: 7, code: null } },
      rotate_friend_code: { kind: "friend_code", code: { revision: 8, code: "WXYZ-2345" } },
      revoke_friend_code: { kind: "friend_code", code: { revision: 9, code: null } },
    });
    const { root } = await mount(<AddFriendDialog client={client} social={socialSnapshot()} onClose={() => {}} />);
    await settle();
    expect(root.querySelector(".friend-code")?.textContent).toContain(
      "Create a friend code so people you know can add you.",
    );
    await click(button(root, "Create friend code"));
    expect(root.querySelector(".friend-code-value code")?.textContent).toBe("WXYZ-2345");
    await click(button(root, "Get a new code"));
    await click(button(root, "Turn off friend code"));
    expect(client.sent("rotate_friend_code")).toEqual([
      { kind: "rotate_friend_code", expectedRevision: 7 },
      { kind: "rotate_friend_code", expectedRevision: 8 },
    ]);
    expect(client.sent("revoke_friend_code")).toEqual([{ kind: "revoke_friend_code", revision: 8 }]);
    expect(button(root, "Create friend code")).not.toBeNull();
  });

  it("a failed code load offers Try again, apart from the action error", async () => {
    const client = scriptedClient({ friend_code: problem("unavailable") });
    const { root } = await mount(<AddFriendDialog client={client} social={socialSnapshot()} onClose={() => {}} />);
    await settle();
    expect(root.querySelector(".friend-code")?.textContent).toContain("Friends couldn’t be reached.");
    client.answers.friend_code = { kind: "friend_code", code: null };
    await click(button(root, "Try again"));
    expect(root.querySelector(".friend-code")?.textContent).toContain("Create a friend code");
    // The code load never shows as busy nor as the action's error.
    expect(root.querySelector(".error-text")).toBeNull();
  });
});
