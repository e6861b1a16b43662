import { afterEach, describe, expect, it } from "vitest";
import { ConversationThread } from "../../src/features/social/messages/ConversationThread";
import { MessagesPage } from "../../src/features/social/messages/MessagesPage";
import {
  codePoints,
  directMessageLimit,
  mergeMessages,
  outboxStatus,
  peerPlayer,
  prependOlder,
} from "../../src/features/social/messages/thread";
import type { DirectMessage, SocialSnapshot } from "../../src/native/types";
import {
  button,
  buttonOrNull,
  click,
  deferred,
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
const message = (sequence: number, senderId = sam.id, text = `m${sequence}`): DirectMessage => ({
  id: `dm${sequence}`,
  sequence,
  senderId,
  text,
  createdAt: "2026-06-10T12:00:00Z",
});
/** A page as the daemon sends it: newest first. */
const page = (sequences: number[], fields: Record<string, unknown> = {}) => ({
  kind: "thread",
  messages: sequences.map((sequence) => message(sequence)).reverse(),
  complete: true,
  cursor: null,
  ...fields,
});
const withSam = (fields: Partial<SocialSnapshot> = {}) => socialSnapshot({ friends: [friend(sam)], ...fields });
const texts = (root: HTMLElement) =>
  Array.from(root.querySelectorAll(".chat-message .chat-text"), (node) => node.textContent);

describe("thread model", () => {
  it("merges by id in sequence order and keeps the held list when nothing is new", () => {
    const held = [message(1), message(3)];
    expect(mergeMessages(held, [message(3), message(2), message(4)]).map((entry) => entry.sequence)).toEqual([
      1, 2, 3, 4,
    ]);
    expect(mergeMessages(held, [message(1)])).toBe(held);
    // A late message between held ones, repeated in the same answer, is added once in its place.
    const merged = mergeMessages(
      [message(1), message(5), message(9)],
      [message(7), message(5), message(3), message(7)],
    );
    expect(merged.map((entry) => entry.sequence)).toEqual([1, 3, 5, 7, 9]);
    // Two messages may share a sequence number; the id tells them apart.
    const twin = { ...message(5), id: "other5" };
    expect(mergeMessages([message(5)], [twin]).map((entry) => entry.id)).toEqual(["dm5", "other5"]);
    expect(prependOlder([message(3)], [message(3), message(2), message(1)]).map((entry) => entry.sequence)).toEqual([
      1, 2, 3,
    ]);
  });

  it("counts code points, so astral characters count once", () => {
    const astral = "😀".repeat(directMessageLimit);
    expect(astral.length).toBe(8000);
    expect(codePoints(astral)).toBe(4000);
    expect(codePoints(astral + "a")).toBe(4001);
  });

  it("names peers from their conversation, friend or blocked entry, else a placeholder", () => {
    const social = socialSnapshot({ blocked: [{ player: person("u9", "Blocked"), blockedAt: "" }] });
    expect(peerPlayer(social, "u9").displayName).toBe("Blocked");
    expect(peerPlayer(social, "u8")).toEqual({ id: "u8", displayName: "Player", handle: null });
  });
});

describe("conversation thread", () => {
  it("loads the newest page oldest first, records chat_opened and marks the newest once", async () => {
    const client = scriptedClient({ thread: page([1, 2, 3]) });
    const { root, rerender } = await mount(
      <ConversationThread client={client} social={withSam()} peerId="u2" onOpenPlayer={() => {}} />,
    );
    await settle();
    expect(texts(root)).toEqual(["m1", "m2", "m3"]);
    expect(client.analytics.mock.calls).toEqual([["chat_opened", { kind: "direct" }]]);
    expect(client.sent("mark_read")).toEqual([{ kind: "mark_read", playerId: "u2", sequence: 3 }]);
    // The snapshot confirms the read: nothing more is sent.
    const conversation = { player: sam, lastMessage: message(3), lastReadSequence: 3, unread: 0 };
    await rerender(
      <ConversationThread
        client={client}
        social={withSam({ conversations: [conversation] })}
        peerId="u2"
        onOpenPlayer={() => {}}
      />,
    );
    await settle();
    expect(client.sent("mark_read")).toHaveLength(1);
  });

  it("never marks at or below the conversation's last read sequence, and retries a failed mark", async () => {
    const conversation = { player: sam, lastMessage: message(5), lastReadSequence: 5, unread: 0 };
    const client = scriptedClient({ thread: page([4, 5]), mark_read: problem("unavailable") });
    const social = withSam({ conversations: [conversation] });
    const { rerender } = await mount(
      <ConversationThread client={client} social={social} peerId="u2" onOpenPlayer={() => {}} />,
    );
    await settle();
    expect(client.sent("mark_read")).toEqual([]);
    client.answers.thread_after = page([6]);
    await rerender(
      <ConversationThread
        client={client}
        social={{ ...social, messagesRevision: 2 }}
        peerId="u2"
        onOpenPlayer={() => {}}
      />,
    );
    await settle();
    expect(client.sent("mark_read").map((action) => action.sequence)).toEqual([6]);
    // The failed mark is retried when the conversation's read mark moves.
    const moved = { ...social, messagesRevision: 2, conversations: [{ ...conversation, lastReadSequence: 4 }] };
    await rerender(<ConversationThread client={client} social={moved} peerId="u2" onOpenPlayer={() => {}} />);
    await settle();
    expect(client.sent("mark_read").map((action) => action.sequence)).toEqual([6, 6]);
  });

  it("catches up after the newest; an incomplete catch-up reloads the first page", async () => {
    const client = scriptedClient({ thread: page([1, 2]), thread_after: page([3, 2]) });
    const social = withSam();
    const { root, rerender } = await mount(
      <ConversationThread client={client} social={social} peerId="u2" onOpenPlayer={() => {}} />,
    );
    await settle();
    await rerender(
      <ConversationThread
        client={client}
        social={{ ...social, messagesRevision: 2 }}
        peerId="u2"
        onOpenPlayer={() => {}}
      />,
    );
    await settle();
    expect(client.sent("thread_after")).toEqual([{ kind: "thread_after", playerId: "u2", after: 2 }]);
    expect(texts(root)).toEqual(["m1", "m2", "m3"]);

    client.answers.thread_after = page([9], { complete: false });
    client.answers.thread = page([7, 8, 9]);
    await rerender(
      <ConversationThread
        client={client}
        social={{ ...social, messagesRevision: 3 }}
        peerId="u2"
        onOpenPlayer={() => {}}
      />,
    );
    await settle();
    expect(texts(root)).toEqual(["m7", "m8", "m9"]);
    expect(client.sent("thread")).toHaveLength(2);
  });

  it("drops a catch-up answer once the revision moved again", async () => {
    const first = deferred();
    const client = scriptedClient({ thread: page([1]), thread_after: () => first.promise });
    const social = withSam();
    const { root, rerender } = await mount(
      <ConversationThread client={client} social={social} peerId="u2" onOpenPlayer={() => {}} />,
    );
    await settle();
    await rerender(
      <ConversationThread
        client={client}
        social={{ ...social, messagesRevision: 2 }}
        peerId="u2"
        onOpenPlayer={() => {}}
      />,
    );
    client.answers.thread_after = page([3]);
    await rerender(
      <ConversationThread
        client={client}
        social={{ ...social, messagesRevision: 3 }}
        peerId="u2"
        onOpenPlayer={() => {}}
      />,
    );
    await settle();
    first.resolve(page([2]));
    await settle();
    expect(texts(root)).toEqual(["m1", "m3"]);
  });

  it("loads earlier pages before the held ones until the cursor ends", async () => {
    const client = scriptedClient({
      thread: (action: Record<string, unknown>) =>
        action.cursor ? page([1, 2, 3], { cursor: null }) : page([3, 4], { cursor: "c1" }),
    });
    const { root } = await mount(
      <ConversationThread client={client} social={withSam()} peerId="u2" onOpenPlayer={() => {}} />,
    );
    await settle();
    await click(button(root, "Load earlier messages"));
    expect(client.sent("thread")[1]).toEqual({ kind: "thread", playerId: "u2", cursor: "c1" });
    expect(texts(root)).toEqual(["m1", "m2", "m3", "m4"]);
    expect(buttonOrNull(root, "Load earlier messages")).toBeNull();
  });

  it("a non-friend without conversation is unavailable, and becoming friends reloads", async () => {
    const client = scriptedClient({ thread: problem("not_found") });
    const { root, rerender } = await mount(
      <ConversationThread
        client={client}
        social={socialSnapshot({ conversations: [] })}
        peerId="u2"
        onOpenPlayer={() => {}}
      />,
    );
    await settle();
    expect(root.querySelector(".empty h2")?.textContent).toBe("You can’t message Player");
    client.answers.thread = page([1]);
    await rerender(<ConversationThread client={client} social={withSam()} peerId="u2" onOpenPlayer={() => {}} />);
    await settle();
    expect(texts(root)).toEqual(["m1"]);
  });

  it("reads the problem code of the client's errors, whose message is a sentence", async () => {
    const failure = Object.assign(new Error("No player found."), { code: "not_found" });
    const client = scriptedClient({ thread: failure });
    const { root } = await mount(
      <ConversationThread client={client} social={withSam()} peerId="u2" onOpenPlayer={() => {}} />,
    );
    await settle();
    expect(root.querySelector(".empty h2")?.textContent).toBe("You can’t message Sam Reyes");
  });

  it("a failed first load offers Try again", async () => {
    const client = scriptedClient({ thread: problem("unavailable") });
    const { root } = await mount(
      <ConversationThread client={client} social={withSam()} peerId="u2" onOpenPlayer={() => {}} />,
    );
    await settle();
    expect(root.querySelector(".empty h2")?.textContent).toBe("Messages couldn’t load");
    client.answers.thread = page([]);
    await click(button(root, "Try again"));
    expect(root.textContent).toContain("Say hi to Sam Reyes.");
  });

  it("sends the trimmed text, adds the sent message, and stops at 4,000 code points", async () => {
    const client = scriptedClient({
      thread: page([1]),
      send_message: (action: Record<string, unknown>) => ({
        kind: "sent",
        message: message(2, me.id, action.text as string),
      }),
    });
    const { root } = await mount(
      <ConversationThread client={client} social={withSam()} peerId="u2" onOpenPlayer={() => {}} />,
    );
    await settle();
    const box = root.querySelector<HTMLTextAreaElement>("textarea")!;
    await type(box, "😀".repeat(4001));
    expect(button(root, "Send").disabled).toBe(true);
    expect(root.querySelector(".chat-remaining")?.textContent).toBe("1 characters over the limit");
    await type(box, ` ${"😀".repeat(4000)} `);
    expect(button(root, "Send").disabled).toBe(false);
    expect(root.querySelector(".chat-remaining")?.textContent).toBe("0 characters left");
    await type(box, "  hello  ");
    await click(button(root, "Send"));
    expect(client.sent("send_message")).toEqual([{ kind: "send_message", playerId: "u2", text: "hello" }]);
    expect(texts(root)).toEqual(["m1", "hello"]);
    expect(Array.from(root.querySelectorAll(".chat-message")).at(-1)?.classList.contains("mine")).toBe(true);
    expect(box.value).toBe("");
  });

  it.each([
    ["outbox_full", "Wait for your other messages to send, then try again."],
    ["text_not_allowed", "That message can’t be sent. It’s back in the message box so you can change it."],
    ["rate_limited", "You’re doing that a lot. Wait a minute, then try again."],
  ])("a send refused with %s puts the text back and says %s", async (code, sentence) => {
    const client = scriptedClient({ thread: page([]), send_message: problem(code) });
    const { root } = await mount(
      <ConversationThread client={client} social={withSam()} peerId="u2" onOpenPlayer={() => {}} />,
    );
    await settle();
    const box = root.querySelector<HTMLTextAreaElement>("textarea")!;
    await type(box, "see you at eight");
    await click(button(root, "Send"));
    expect(box.value).toBe("see you at eight");
    expect(root.querySelector('.thread [role="alert"]')?.textContent).toBe(sentence);
  });

  it("a refused send does not overwrite what the player typed meanwhile; not_found makes it unavailable", async () => {
    const answer = deferred();
    const client = scriptedClient({ thread: page([]), send_message: () => answer.promise });
    const { root } = await mount(
      <ConversationThread client={client} social={withSam()} peerId="u2" onOpenPlayer={() => {}} />,
    );
    await settle();
    const box = root.querySelector<HTMLTextAreaElement>("textarea")!;
    await type(box, "first");
    await click(button(root, "Send"));
    await type(box, "second");
    answer.reject(problem("outbox_full"));
    await settle();
    expect(box.value).toBe("second");

    client.answers.send_message = problem("not_found");
    await click(button(root, "Send"));
    expect(root.querySelector(".empty h2")?.textContent).toBe("You can’t message Sam Reyes");
  });

  it("shows the outbox with its states; retry replaces the held message and delete discards", async () => {
    const outbox = [
      { id: "o1", peerId: "u2", text: "waiting", createdAt: "", failure: null },
      { id: "o2", peerId: "u2", text: "try me", createdAt: "", failure: "retryable" as const },
      { id: "o3", peerId: "u2", text: "gone", createdAt: "", failure: "recipient_unavailable" as const },
      { id: "o4", peerId: "u5", text: "elsewhere", createdAt: "", failure: "refused" as const },
    ];
    const client = scriptedClient({
      thread: page([1]),
      retry_message: { kind: "sent", message: { ...message(2, me.id, "try me"), id: "dm1" } },
    });
    const { root } = await mount(
      <ConversationThread client={client} social={withSam({ outbox })} peerId="u2" onOpenPlayer={() => {}} />,
    );
    await settle();
    const waiting = Array.from(root.querySelectorAll(".chat-message.waiting .chat-author"), (node) => node.textContent);
    expect(waiting).toEqual(["Sending…", "Couldn’t send.", "Not delivered. Messages are only between friends."]);
    expect(root.querySelectorAll('button[aria-label="Delete message"]')).toHaveLength(2);
    await click(button(root, "Try again"));
    expect(client.sent("retry_message")).toEqual([{ kind: "retry_message", id: "o2" }]);
    expect(texts(root)).toEqual(["try me", "waiting", "try me", "gone"]);
    await click(root.querySelectorAll<HTMLButtonElement>('button[aria-label="Delete message"]')[1]!);
    expect(client.sent("discard_message")).toEqual([{ kind: "discard_message", id: "o3" }]);
    expect(outboxStatus("refused")).toBe("Not sent.");
  });
});

describe("messages page", () => {
  const conversation = (unread: number, senderId = sam.id) => ({
    player: sam,
    lastMessage: message(3, senderId, "see you"),
    lastReadSequence: 0,
    unread,
  });

  it("labels conversations with their unread count and the player's own last message", async () => {
    const client = scriptedClient({ thread: page([]) });
    const peers: (string | null)[] = [];
    const { root, rerender } = await mount(
      <MessagesPage
        client={client}
        social={withSam({ conversations: [conversation(3)] })}
        peer={null}
        onPeer={(id) => peers.push(id)}
        onOpenPlayer={() => {}}
      />,
    );
    await click(button(root, "Conversation with Sam Reyes, 3 unread"));
    expect(peers).toEqual(["u2"]);
    await rerender(
      <MessagesPage
        client={client}
        social={withSam({ conversations: [conversation(0, me.id)] })}
        peer="u2"
        onPeer={() => {}}
        onOpenPlayer={() => {}}
      />,
    );
    const entry = button(root, "Conversation with Sam Reyes");
    expect(entry.getAttribute("aria-current")).toBe("true");
    expect(entry.textContent).toContain("You: see you");
  });

  it("closes the open conversation when its peer is blocked", async () => {
    const client = scriptedClient({ thread: page([1]) });
    const peers: (string | null)[] = [];
    const props = { client, peer: "u2", onPeer: (id: string | null) => peers.push(id), onOpenPlayer: () => {} };
    const { rerender } = await mount(<MessagesPage {...props} social={withSam()} />);
    await settle();
    expect(peers).toEqual([]);
    await rerender(<MessagesPage {...props} social={socialSnapshot({ blocked: [{ player: sam, blockedAt: "" }] })} />);
    expect(peers).toEqual([null]);
  });

  it("without friends disables New message; the picker opens a friend's conversation", async () => {
    const client = scriptedClient({ thread: page([]) });
    const none = await mount(
      <MessagesPage client={client} social={socialSnapshot()} peer={null} onPeer={() => {}} onOpenPlayer={() => {}} />,
    );
    expect(button(none.root, "New message").disabled).toBe(true);
    expect(none.root.textContent).toContain("Messages are between friends. Add a friend to start a conversation.");
    const peers: (string | null)[] = [];
    const { root } = await mount(
      <MessagesPage
        client={client}
        social={withSam()}
        peer={null}
        onPeer={(id) => peers.push(id)}
        onOpenPlayer={() => {}}
      />,
    );
    await click(button(root, "New message"));
    await click(button(root.querySelector(".invite-list")!, "Sam Reyes"));
    expect(peers).toEqual(["u2"]);
    expect(root.querySelector(".invite-list")).toBeNull();
  });
});
