import { options, render } from "preact";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { Snapshot } from "../../src/client/snapshot";
import { noParts, SocialPartsContext, type RivalsView, type SocialParts } from "../../src/features/social/parts";
import { isSocialPage, linkSocialPage, socialCounts, SocialPages } from "../../src/features/social/SocialPages";
import { socialParts } from "../../src/features/social/wiring";
import type { Invitation, Link, PartyPresentation } from "../../src/native/types";
import {
  button,
  click,
  me,
  mount,
  person,
  problem,
  scriptedClient,
  settle,
  shellSnapshot,
  socialSnapshot,
  unmountAll,
  type ScriptedClient,
} from "../support/social-fixture";

afterEach(unmountAll);

const sam = person("u2", "Sam Reyes", "sam");
const invitation = (fields: Partial<Invitation> = {}): Invitation => ({
  id: "inv1",
  version: 1,
  direction: "incoming",
  player: sam,
  partyId: "p9",
  leaderId: "u2",
  memberCount: 2,
  memberLimit: 4,
  expiresAt: "",
  createdAt: "",
  game: null,
  ...fields,
});

const rivals: RivalsView = {
  rivalry: () => "rivals",
  busy: [],
  message: null,
  sendRequest: () => {},
  respond: () => {},
  end: async () => true,
  load: () => {},
};

const parts: SocialParts = {
  ...noParts,
  useRivals: () => rivals,
  RivalComparisonPage: ({ player, onBack }) => (
    <div class="comparison-stub">
      compare {player.displayName}
      <button type="button" onClick={onBack}>
        stub back
      </button>
    </div>
  ),
  PartyInvitationDialog: ({ invitation: shown }) => (
    <div class="invitation-stub">{shown === "unavailable" ? "unavailable" : shown.id}</div>
  ),
};

interface Harness {
  client: ScriptedClient;
  navigate: ReturnType<typeof vi.fn>;
  shown: ReturnType<typeof vi.fn>;
  handled: ReturnType<typeof vi.fn>;
}

function pages(
  harness: Harness,
  {
    page = "friends",
    snapshot = shellSnapshot(socialSnapshot()),
    link = null,
    request = null,
  }: { page?: string; snapshot?: Snapshot; link?: Link | null; request?: PartyPresentation | null } = {},
) {
  return (
    <SocialPartsContext.Provider value={parts}>
      <SocialPages
        page={page}
        client={harness.client}
        snapshot={snapshot}
        navigate={harness.navigate}
        partyRequest={request}
        onPartyRequestShown={harness.shown}
        link={link}
        onLinkHandled={harness.handled}
      />
    </SocialPartsContext.Provider>
  );
}

function harness(answers: Parameters<typeof scriptedClient>[0] = {}): Harness {
  return {
    client: scriptedClient({ thread: { kind: "thread", messages: [], complete: true, cursor: null }, ...answers }),
    navigate: vi.fn(),
    shown: vi.fn(),
    handled: vi.fn(),
  };
}

describe("social page helpers", () => {
  it("names the social pages and the page of each link", () => {
    expect(["friends", "party", "messages", "inbox"].every(isSocialPage)).toBe(true);
    expect(isSocialPage("account")).toBe(false);
    expect(linkSocialPage({ kind: "conversation", playerId: "u2" })).toBe("messages");
    expect(linkSocialPage({ kind: "profile", handle: "sam" })).toBe("friends");
    expect(linkSocialPage({ kind: "invite", invitationId: "i" })).toBe("party");
    expect(linkSocialPage({ kind: "party", partyId: "p" })).toBe("party");
  });

  it("counts while reconnecting, but not for another player or signed out", () => {
    const social = socialSnapshot({
      incomingRequests: [{ player: sam, direction: "incoming", updatedAt: "" }],
      messagesUnread: 3,
      inboxUnread: 5,
      incomingInvitations: [invitation()],
    });
    expect(socialCounts(shellSnapshot(social, { connection: "connecting" } as never))).toEqual({
      friends: 1,
      party: 1,
      messages: 3,
      inbox: 5,
    });
    expect(socialCounts(shellSnapshot({ ...social, playerId: "u9" }))).toBeNull();
    expect(socialCounts(shellSnapshot({ ...social, availability: "signed_out" }))).toBeNull();
    expect(socialCounts(shellSnapshot(null))).toBeNull();
  });
});

describe("social pages", () => {
  it("keeps the Add friend dialog a press opened before the page's effects ran", async () => {
    const h = harness();
    const { root } = await mount(pages(h, { page: "messages" }));
    // The page's effects wait for a frame; on a busy machine the player's
    // press comes first. The frame is held until the press has been drawn.
    const frames: (() => void)[] = [];
    const frame = options.requestAnimationFrame;
    options.requestAnimationFrame = (callback) => void frames.push(callback);
    try {
      render(pages(h, { page: "friends" }), root);
      button(root, "Add friend").click();
      await new Promise((drawn) => setTimeout(drawn, 0));
      expect(root.querySelector("dialog.add-friend")).not.toBeNull();
    } finally {
      options.requestAnimationFrame = frame;
    }
    expect(frames.length).toBeGreaterThan(0);
    for (const held of frames) held();
    await settle();
    expect(root.querySelector("dialog.add-friend")).not.toBeNull();
  });

  it("shows the unavailable screen while social features are not ready", async () => {
    const h = harness();
    const { root } = await mount(pages(h, { snapshot: shellSnapshot(socialSnapshot({ availability: "loading" })) }));
    expect(root.querySelector(".empty h2")?.textContent).toBe("Getting your friends");
  });

  it("a chat request without player opens Conversation unavailable and is still acknowledged", async () => {
    const h = harness();
    const request: PartyPresentation = { requestId: "r1", gameId: "game_rally", sheet: "chat", player: null };
    const { root } = await mount(pages(h, { page: "messages", request }));
    await settle();
    expect(root.querySelector(".social-dialog h2")?.textContent).toBe("Conversation unavailable");
    expect(h.shown).toHaveBeenCalledTimes(1);
    expect(h.client.sent("party_presented")).toEqual([{ kind: "party_presented", requestId: "r1", presented: true }]);
    await click(button(root, "OK"));
    expect(root.querySelector(".social-dialog")).toBeNull();
  });

  it("a chat request with a player opens that thread; room requests are left to the party page", async () => {
    const h = harness();
    const request: PartyPresentation = { requestId: "r2", gameId: "game_rally", sheet: "chat", player: sam };
    const snapshot = shellSnapshot(socialSnapshot({ friends: [{ player: sam, presence: null, since: "" }] }));
    const { root } = await mount(pages(h, { page: "messages", request, snapshot }));
    await settle();
    expect(root.querySelector(".thread-header strong")?.textContent).toBe("Sam Reyes");

    const other = harness();
    await mount(pages(other, { page: "party", request: { ...request, requestId: "r3", sheet: "room" } }));
    await settle();
    expect(other.shown).not.toHaveBeenCalled();
    expect(other.client.sent("party_presented")).toEqual([]);
  });

  it.each<[string, Link, Parameters<typeof scriptedClient>[0], string | null, string | null]>([
    [
      "an incoming invite link",
      { kind: "invite", invitationId: "inv1" },
      { party_invitation: { kind: "invitation", invitation: invitation() } },
      null,
      "inv1",
    ],
    [
      "an outgoing invite link",
      { kind: "invite", invitationId: "inv1" },
      { party_invitation: { kind: "invitation", invitation: invitation({ direction: "outgoing" }) } },
      null,
      null,
    ],
    [
      "an expired invite link",
      { kind: "invite", invitationId: "inv1" },
      { party_invitation: problem("gone") },
      null,
      "unavailable",
    ],
    [
      "an odd invite reply",
      { kind: "invite", invitationId: "inv1" },
      { party_invitation: { kind: "done" } },
      null,
      "unavailable",
    ],
    ["the player's own party", { kind: "party", partyId: "p1" }, { party: { kind: "party", party: {} } }, null, null],
    [
      "a party refused as forbidden without invite",
      { kind: "party", partyId: "p1" },
      { party: problem("forbidden") },
      "You’re not in this party. A member can invite you.",
      null,
    ],
    [
      "a party gone without invite",
      { kind: "party", partyId: "p1" },
      { party: problem("gone") },
      "You’re not in this party. A member can invite you.",
      null,
    ],
    [
      "a party refused otherwise",
      { kind: "party", partyId: "p1" },
      { party: problem("rate_limited") },
      "You’re doing that a lot. Wait a minute, then try again.",
      null,
    ],
    [
      "an unknown profile",
      { kind: "profile", handle: "nobody" },
      { lookup_handle: problem("not_found") },
      "No player found with the username @nobody.",
      null,
    ],
  ])("%s", async (_name, link, answers, notice, dialog) => {
    const h = harness(answers);
    const { root } = await mount(pages(h, { page: linkSocialPage(link), link }));
    await settle();
    expect(h.handled).toHaveBeenCalledTimes(1);
    expect(root.querySelector(".social-notice span")?.textContent ?? null).toBe(notice);
    expect(root.querySelector(".invitation-stub")?.textContent ?? null).toBe(dialog);
  });

  it("a party link answered gone while its invitation is pending opens that invitation", async () => {
    const h = harness({ party: problem("gone") });
    const snapshot = shellSnapshot(
      socialSnapshot({ incomingInvitations: [invitation({ id: "inv7", partyId: "p9" })] }),
    );
    const { root } = await mount(pages(h, { page: "party", snapshot, link: { kind: "party", partyId: "p9" } }));
    await settle();
    expect(root.querySelector(".social-notice span")?.textContent).toBe(
      "You’re not in this party yet, but you have an invite to join it.",
    );
    expect(root.querySelector(".invitation-stub")?.textContent).toBe("inv7");
    await click(button(root, "Dismiss"));
    expect(root.querySelector(".social-notice")).toBeNull();
  });

  it("a link waits until the social features are available, then opens the conversation", async () => {
    const h = harness();
    const link: Link = { kind: "conversation", playerId: "u2" };
    const { root, rerender } = await mount(
      pages(h, { page: "messages", link, snapshot: shellSnapshot(socialSnapshot({ availability: "loading" })) }),
    );
    await settle();
    expect(h.handled).not.toHaveBeenCalled();
    await rerender(pages(h, { page: "messages", link }));
    await settle();
    expect(h.handled).toHaveBeenCalledTimes(1);
    expect(root.querySelector(".thread-header strong")?.textContent).toBe("Player");
  });

  it("a profile link opens the player panel; its Compare off the friends page lands on the comparison", async () => {
    const h = harness({ lookup_handle: { kind: "player", player: sam } });
    const { root, rerender } = await mount(pages(h, { page: "messages", link: { kind: "profile", handle: "sam" } }));
    await settle();
    expect(root.querySelector(".player-panel")).not.toBeNull();
    await click(button(root, "Compare with Sam Reyes"));
    expect(h.navigate).toHaveBeenCalledWith("friends");
    await rerender(pages(h, { page: "friends" }));
    await settle();
    expect(root.querySelector(".comparison-stub")?.textContent).toContain("compare Sam Reyes");
    await click(button(root, "stub back"));
    expect(root.querySelector(".comparison-stub")).toBeNull();
    expect(root.querySelector('[data-page="friends"] h1')?.textContent).toBe("Friends");
  });

  it("Message on a friend row opens the conversation on the messages page", async () => {
    const h = harness();
    const snapshot = shellSnapshot(socialSnapshot({ friends: [{ player: sam, presence: null, since: "" }] }));
    const { root, rerender } = await mount(pages(h, { snapshot }));
    await click(button(root, "Message Sam Reyes"));
    expect(h.navigate).toHaveBeenCalledWith("messages");
    await rerender(pages(h, { page: "messages", snapshot }));
    await settle();
    expect(root.querySelector(".thread-header strong")?.textContent).toBe("Sam Reyes");
  });

  it("in the app, the party page lists the party and a member's row opens the player panel", async () => {
    const h = harness({ rivals: { kind: "rivals", rivals: [], incoming: [], outgoing: [] } });
    const members = [me, sam].map((player, joinedOrder) => ({ player, joinedOrder, inActivityGame: false }));
    const social = socialSnapshot({
      party: { id: "p1", leaderId: me.id, memberLimit: 8, version: 3, activity: null, locked: false, members },
    });
    const { root } = await mount(
      <SocialPartsContext.Provider value={socialParts}>
        <SocialPages
          page="party"
          client={h.client}
          snapshot={shellSnapshot(social)}
          navigate={h.navigate}
          partyRequest={null}
          onPartyRequestShown={h.shown}
          link={null}
          onLinkHandled={h.handled}
        />
      </SocialPartsContext.Provider>,
    );
    await settle();
    await click(button(root, "Player options for Sam Reyes"));
    await settle();
    expect(root.querySelector(".player-panel")?.textContent).toContain("Sam Reyes");
  });

  it("in the app, an expired invite link opens the unavailable invitation and the rivals model loads", async () => {
    const h = harness({
      party_invitation: problem("gone"),
      rivals: { kind: "rivals", rivals: [], incoming: [], outgoing: [] },
    });
    const { root } = await mount(
      <SocialPartsContext.Provider value={socialParts}>
        <SocialPages
          page="party"
          client={h.client}
          snapshot={shellSnapshot(socialSnapshot())}
          navigate={h.navigate}
          partyRequest={null}
          onPartyRequestShown={h.shown}
          link={{ kind: "invite", invitationId: "inv1" }}
          onLinkHandled={h.handled}
        />
      </SocialPartsContext.Provider>,
    );
    await settle();
    expect(root.querySelector(".social-dialog h2")?.textContent).toBe("This invite isn’t available");
    // The rivals model loads for the player.
    expect(h.client.sent("rivals")).toHaveLength(1);
  });
});
