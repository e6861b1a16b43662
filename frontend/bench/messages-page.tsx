// Runs in Chromium: a conversation's thread of 500 messages from its first
// render to its bubbles laid out, beside a plain list of the same texts; and
// the merge of 50 new messages into 500 held ones, beside a plain
// concatenate-and-sort of the same messages.

import { render } from "preact";
import { ConversationThread } from "../src/features/social/messages/ConversationThread";
import { mergeMessages } from "../src/features/social/messages/thread";
import type { DirectMessage, SocialSnapshot } from "../src/native/types";

declare global {
  interface Window {
    benchResults?: Record<string, { subject: number; anchor: number; ratio: number }>;
  }
}

const count = 500;
const message = (sequence: number): DirectMessage => ({
  id: `dm${sequence}`,
  sequence,
  senderId: sequence % 3 === 0 ? "u1" : "u2",
  text: `Message ${sequence}: are you up for another round of Rally after dinner?`,
  createdAt: new Date(Date.now() - (count - sequence) * 60_000).toISOString(),
});
const held = Array.from({ length: count }, (_, i) => message(i + 1));
// Ten of the new ones are already held, as a catch-up that overlaps gives them.
const incoming = Array.from({ length: 50 }, (_, i) => message(count - 9 + i)).reverse();
const page = { kind: "thread", messages: [...held].reverse(), complete: true, cursor: null };

const sam = { id: "u2", displayName: "Sam Reyes", handle: "sam" };
const social = {
  playerId: "u1",
  friends: [{ player: sam, presence: null, since: "" }],
  blocked: [],
  conversations: [],
  outbox: [],
  messagesRevision: 1,
} as unknown as SocialSnapshot;
const client = {
  social: async (_player: string, action: Record<string, unknown>) => (action.kind === "thread" ? page : null),
  analytics: () => {},
  openWebsite: async () => {},
  gameAction: async () => {},
};

const root = document.getElementById("root")!;

async function shown(selector: string): Promise<void> {
  while (root.querySelectorAll(selector).length < count) await new Promise((resolve) => setTimeout(resolve, 0));
  void root.offsetHeight;
}

async function thread(): Promise<number> {
  const start = performance.now();
  render(<ConversationThread client={client} social={social} peerId="u2" onOpenPlayer={() => {}} />, root);
  await shown(".chat-message");
  const took = performance.now() - start;
  render(null, root);
  return took;
}

async function plain(): Promise<number> {
  const start = performance.now();
  // The same first wait as the thread's read of its page.
  const answer = (await client.social("u1", { kind: "thread" })) as typeof page;
  render(
    <ol>
      {[...answer.messages].reverse().map((entry) => (
        <li key={entry.id} class="plain-message">
          {entry.text}
        </li>
      ))}
    </ol>,
    root,
  );
  await shown(".plain-message");
  const took = performance.now() - start;
  render(null, root);
  return took;
}

function timed(work: () => unknown, rounds: number): number {
  const start = performance.now();
  for (let i = 0; i < rounds; i += 1) work();
  return performance.now() - start;
}

const median = (values: number[]) => values.sort((a, b) => a - b)[values.length >> 1]!;
const figure = (subjects: number[], anchors: number[]) => {
  const subject = median(subjects);
  const anchor = median(anchors);
  return { subject, anchor, ratio: subject / anchor };
};

const threadTimes: number[] = [];
const plainTimes: number[] = [];
await thread();
await plain();
for (let round = 0; round < 15; round += 1) {
  threadTimes.push(await thread());
  plainTimes.push(await plain());
}

let sink = 0;
const merge = () => (sink += mergeMessages(held, incoming).length);
const concatenate = () => (sink += [...held, ...incoming].sort((a, b) => a.sequence - b.sequence).length);
const mergeTimes: number[] = [];
const concatTimes: number[] = [];
timed(merge, 2000);
timed(concatenate, 2000);
for (let round = 0; round < 15; round += 1) {
  mergeTimes.push(timed(merge, 2000));
  concatTimes.push(timed(concatenate, 2000));
}
if (sink === 0) throw new Error("nothing merged");

window.benchResults = {
  thread: figure(threadTimes, plainTimes),
  merge: figure(mergeTimes, concatTimes),
};
