// Runs in Chromium: the party chat's merge of 500 held and 50 new messages
// beside a plain concatenate-and-sort of the same messages, and the chat
// showing 500 messages beside a plain list of the same texts, in one page.

import { render } from "preact";
import { mergeMessages, PartyChat } from "../src/features/social/party/PartyChat";
import type { ChannelMessage } from "../src/native/types";

declare global {
  interface Window {
    benchResults?: Record<string, { subject: number; anchor: number; ratio: number }>;
  }
}

const message = (sequence: number): ChannelMessage => ({
  id: `msg_${sequence}`,
  conversationId: "conv_bench",
  sequence,
  playerId: sequence % 3 === 0 ? "me" : "m2",
  text: `Message number ${sequence}: see you in the lobby after this round.`,
  createdAt: new Date(Date.now() - (600 - sequence) * 60_000).toISOString(),
  expiresAt: new Date(Date.now() + 86_400_000).toISOString(),
});
// The new ones overlap the newest held ten, as a catch-up after a reconnect does.
const held = Array.from({ length: 500 }, (_, i) => message(i + 1));
const fresh = Array.from({ length: 50 }, (_, i) => message(491 + i));
const shown = Array.from({ length: 500 }, (_, i) => message(i + 1));

const median = (values: number[]) => values.sort((a, b) => a - b)[values.length >> 1]!;

function timeMerges(merge: () => unknown, repeat: number): number {
  const start = performance.now();
  for (let i = 0; i < repeat; i += 1) merge();
  return performance.now() - start;
}

const plainMerge = () => [...held, ...fresh].sort((a, b) => a.sequence - b.sequence);
const chatMerge = () => mergeMessages(held, fresh);

const root = document.getElementById("root")!;
const party = {
  id: "party_bench",
  members: [
    { player: { id: "me", displayName: "Me", handle: "me" }, joinedOrder: 0, inActivityGame: false },
    { player: { id: "m2", displayName: "Mira", handle: "mira" }, joinedOrder: 1, inActivityGame: false },
  ],
};
const client = {
  social: async () => ({ kind: "party_chat", messages: shown, conversationId: "conv_bench" }),
  analytics() {},
  gameAction: async () => {},
};

async function laidOut(selector: string): Promise<void> {
  while (root.querySelectorAll(selector).length < shown.length) await new Promise((resolve) => setTimeout(resolve, 0));
  void root.offsetHeight;
}

async function chat(): Promise<number> {
  const start = performance.now();
  render(
    <PartyChat client={client} social={{ playerId: "me", live: true, partyChatRevision: 0 }} party={party} />,
    root,
  );
  await laidOut(".chat-message");
  const took = performance.now() - start;
  render(null, root);
  return took;
}

async function plainList(): Promise<number> {
  const start = performance.now();
  const reply = await client.social();
  render(
    <ol>
      {reply.messages.map((entry) => (
        <li key={entry.id} class="plain-message">
          {entry.text}
        </li>
      ))}
    </ol>,
    root,
  );
  await laidOut(".plain-message");
  const took = performance.now() - start;
  render(null, root);
  return took;
}

const merges = { subject: [] as number[], anchor: [] as number[] };
const renders = { subject: [] as number[], anchor: [] as number[] };
timeMerges(chatMerge, 200);
timeMerges(plainMerge, 200);
await chat();
await plainList();
for (let round = 0; round < 15; round += 1) {
  merges.subject.push(timeMerges(chatMerge, 200));
  merges.anchor.push(timeMerges(plainMerge, 200));
  renders.subject.push(await chat());
  renders.anchor.push(await plainList());
}
const figure = (values: { subject: number[]; anchor: number[] }) => {
  const subject = median(values.subject);
  const anchor = median(values.anchor);
  return { subject, anchor, ratio: subject / anchor };
};
window.benchResults = { merge: figure(merges), render: figure(renders) };
