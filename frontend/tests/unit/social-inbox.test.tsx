import { act } from "preact/test-utils";
import { afterEach, describe, expect, it } from "vitest";
import { InboxPage, noticeRoute, noticeText, type InboxRoute } from "../../src/features/social/inbox/InboxPage";
import { SocialPartsContext, noParts, type SocialParts } from "../../src/features/social/parts";
import type { Notice, NoticeSubject } from "../../src/native/types";
import {
  button,
  buttonOrNull,
  click,
  deferred,
  mount,
  person,
  problem,
  scriptedClient,
  settle,
  socialSnapshot,
  unmountAll,
} from "../support/social-fixture";

afterEach(unmountAll);

const sam = person("u2", "Sam Reyes", "sam");
const notice = (id: string, subject: NoticeSubject, fields: Partial<Notice> = {}): Notice => ({
  id,
  subject,
  createdAt: "2026-06-10T12:00:00Z",
  read: false,
  player: sam,
  game: null,
  ...fields,
});
const reply = (items: Notice[], cursor: string | null = null) => ({ kind: "notifications", items, cursor });

/** A stand-in invitation dialog that says what it shows. */
const parts: SocialParts = {
  ...noParts,
  PartyInvitationDialog: ({ invitation, onJoined }) => (
    <div class="invitation-stub">
      {invitation === "unavailable" ? "unavailable" : invitation.id}
      <button type="button" onClick={onJoined}>
        stub join
      </button>
    </div>
  ),
};

function page(client: ReturnType<typeof scriptedClient>, routes: InboxRoute[] = [], fields = {}) {
  return (
    <SocialPartsContext.Provider value={parts}>
      <InboxPage client={client} social={socialSnapshot(fields)} onRoute={(route) => routes.push(route)} />
    </SocialPartsContext.Provider>
  );
}

describe("notice texts and places", () => {
  it.each<[NoticeSubject, Partial<Notice>, string, InboxRoute | null]>([
    [{ kind: "friend_request", playerId: "u2" }, {}, "Sam Reyes wants to be friends", { page: "friends" }],
    [
      { kind: "friend_accepted", playerId: "u2" },
      {},
      "Sam Reyes accepted your friend request",
      { page: "player", player: sam },
    ],
    [
      { kind: "friend_accepted", playerId: "u2" },
      { player: null },
      "A player accepted your friend request",
      { page: "friends" },
    ],
    [{ kind: "direct_message", playerId: "u2" }, {}, "Sam Reyes sent you a message", { page: "messages", peer: "u2" }],
    [
      { kind: "comment_reply", playerId: "u2", gameId: "g", commentId: "c" },
      {},
      "Sam Reyes replied to your comment",
      null,
    ],
    [
      { kind: "party_invite", invitationId: "i1", playerId: "u2" },
      { game: { id: "g", title: "Rally" } },
      "Sam Reyes invited you to play Rally",
      null,
    ],
    [
      { kind: "party_invite_accepted", partyId: "p", playerId: "u2" },
      {},
      "Sam Reyes joined your party",
      { page: "party" },
    ],
    [{ kind: "rival_request", playerId: "u2" }, {}, "Sam Reyes sent you a rival request", { page: "friends" }],
    [
      { kind: "rival_accepted", playerId: "u2" },
      {},
      "Sam Reyes accepted your rival request",
      { page: "rival", player: sam },
    ],
    [
      { kind: "idea_claimed", playerId: "u2", ideaId: "i" },
      {},
      "Sam Reyes started making an idea you liked",
      { page: "idea", ideaId: "i" },
    ],
    [
      { kind: "idea_made", playerId: "u2", ideaId: "i", gameId: "g" },
      {},
      "Sam Reyes made a game from an idea you liked",
      { page: "idea", ideaId: "i" },
    ],
  ])("%j", (subject, fields, text, route) => {
    const entry = notice("n", subject, fields);
    expect(noticeText(entry)).toBe(text);
    expect(noticeRoute(entry)).toEqual(route);
  });
});

describe("inbox page", () => {
  it("shows Checking, then the cards; dismissing the last card shows all caught up", async () => {
    const client = scriptedClient({ notifications: reply([notice("n1", { kind: "friend_request", playerId: "u2" })]) });
    const { root } = await mount(page(client));
    expect(root.querySelector(".empty h2")?.textContent).toBe("Checking your inbox");
    await settle();
    expect(root.querySelector(".notice-card.unread small")?.textContent).toMatch(/^New · /);
    await click(button(root, "Dismiss: Sam Reyes wants to be friends"));
    expect(client.sent("dismiss_notification")).toEqual([{ kind: "dismiss_notification", id: "n1" }]);
    expect(root.querySelector(".empty h2")?.textContent).toBe("You’re all caught up");
  });

  it("a failed dismiss keeps the card and shows its sentence; a failed first load ends with an empty list", async () => {
    const client = scriptedClient({
      notifications: reply([notice("n1", { kind: "friend_request", playerId: "u2" })]),
      dismiss_notification: problem("unavailable"),
    });
    const { root } = await mount(page(client));
    await settle();
    await click(button(root, "Dismiss: Sam Reyes wants to be friends"));
    expect(root.querySelectorAll(".notice-card")).toHaveLength(1);
    expect(root.querySelector('[role="alert"]')?.textContent).toContain("Friends couldn’t be reached.");

    const failing = scriptedClient({ notifications: problem("unavailable") });
    const second = await mount(page(failing));
    await settle();
    expect(second.root.querySelector(".empty h2")?.textContent).toBe("You’re all caught up");
    expect(second.root.querySelector('[role="alert"]')).not.toBeNull();
  });

  it("opening marks only unread notices read and routes by subject", async () => {
    const client = scriptedClient({
      notifications: reply([
        notice("n1", { kind: "direct_message", playerId: "u2" }),
        notice("n2", { kind: "rival_accepted", playerId: "u2" }, { read: true }),
      ]),
    });
    const routes: InboxRoute[] = [];
    const { root } = await mount(page(client, routes));
    await settle();
    const cards = root.querySelectorAll<HTMLButtonElement>(".notice-card-main");
    await click(cards[0]!);
    await click(cards[1]!);
    expect(client.sent("read_notification")).toEqual([{ kind: "read_notification", id: "n1" }]);
    expect(routes).toEqual([
      { page: "messages", peer: "u2" },
      { page: "rival", player: sam },
    ]);
  });

  it("an expired party invite opens the unavailable invitation; a comment reply opens the website", async () => {
    const client = scriptedClient({
      notifications: reply([
        notice("n1", { kind: "party_invite", invitationId: "i1", playerId: "u2" }, { read: true }),
        notice("n2", { kind: "comment_reply", playerId: "u2", gameId: "game_rally", commentId: "c1" }, { read: true }),
      ]),
      party_invitation: problem("gone"),
    });
    const routes: InboxRoute[] = [];
    const { root } = await mount(page(client, routes));
    await settle();
    const cards = root.querySelectorAll<HTMLButtonElement>(".notice-card-main");
    await click(cards[0]!);
    expect(client.sent("party_invitation")).toEqual([{ kind: "party_invitation", invitationId: "i1" }]);
    expect(root.querySelector(".invitation-stub")?.textContent).toContain("unavailable");
    await click(button(root, "stub join"));
    expect(routes).toEqual([{ page: "party" }]);
    expect(root.querySelector(".invitation-stub")).toBeNull();

    await click(cards[1]!);
    expect(client.openWebsite.mock.calls).toEqual([[{ game: { gameId: "game_rally", comments: true } }]]);
    client.openWebsite.mockRejectedValueOnce(new Error("no browser"));
    await click(cards[1]!);
    expect(root.querySelector('[role="alert"]')?.textContent).toContain("Couldn’t open your browser. Try again.");
  });

  it("a burst of inbox revisions while a load runs shows only the newest answer", async () => {
    const answers = [deferred(), deferred(), deferred()];
    let call = 0;
    const client = scriptedClient({ notifications: () => answers[call++]!.promise });
    const { root, rerender } = await mount(page(client, [], { inboxRevision: 1 }));
    await settle();
    await rerender(page(client, [], { inboxRevision: 2 }));
    await rerender(page(client, [], { inboxRevision: 3 }));
    await settle();
    expect(client.sent("notifications")).toHaveLength(3);
    answers[2]!.resolve(reply([notice("new", { kind: "friend_request", playerId: "u2" })]));
    await settle();
    answers[0]!.resolve(reply([notice("old", { kind: "direct_message", playerId: "u2" })]));
    answers[1]!.reject(problem("unavailable"));
    await settle();
    expect(Array.from(root.querySelectorAll(".notice-card strong"), (node) => node.textContent)).toEqual([
      "Sam Reyes wants to be friends",
    ]);
    expect(root.querySelector('[role="alert"]')).toBeNull();
  });

  it("Show more appends; coming back to the window refetches the first page alone", async () => {
    const client = scriptedClient({
      notifications: (action: Record<string, unknown>) =>
        action.cursor === "c1"
          ? reply([notice("n2", { kind: "rival_request", playerId: "u2" })])
          : reply([notice("n1", { kind: "friend_request", playerId: "u2" })], "c1"),
    });
    const { root } = await mount(page(client));
    await settle();
    await click(button(root, "Show more"));
    expect(root.querySelectorAll(".notice-card")).toHaveLength(2);
    expect(buttonOrNull(root, "Show more")).toBeNull();
    // Focus alone, without leaving first, does not refetch.
    await act(() => void window.dispatchEvent(new Event("focus")));
    await settle();
    expect(client.sent("notifications")).toHaveLength(2);
    await act(() => void window.dispatchEvent(new Event("blur")));
    await act(() => void window.dispatchEvent(new Event("focus")));
    await settle();
    expect(client.sent("notifications").map((action) => action.cursor)).toEqual([null, "c1", null]);
    expect(root.querySelectorAll(".notice-card")).toHaveLength(1);
  });
});
