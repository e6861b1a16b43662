// The friends, messages and inbox pages, the player panel and the friends and
// privacy section against the fake desktop program, with one friend who is
// playing, a conversation, an outbox entry, a request and a few notices.
import { AppShell } from "../../src/features/shell/AppShell";
import { installBridge } from "../../src/native/bridge";
import type { LibrarySnapshot, SocialSnapshot } from "../../src/native/types";
import { startFrontend } from "../../src/start";
import { answerShellReads, type FakeNative } from "../support/fake-native";
import { signedInFake } from "./signed-in";

declare global {
  interface Window {
    social: { fake: FakeNative; send(fields: Partial<SocialSnapshot>): void };
  }
}

localStorage.setItem("vantor-desktop-notifications-asked-v1", "1");

const library: LibrarySnapshot = {
  revision: 1,
  preferences: null,
  playerId: "u1",
  target: "windows-amd64",
  items: [],
  updates: [],
  checkingUpdates: false,
  storage: null,
  movingStorage: false,
  managementProblem: null,
};
const account = {
  revision: 2,
  status: "signed_in",
  player: { userId: "u1", name: "Ada", handle: "ada" },
  problem: null,
};
const minutesAgo = (minutes: number) => new Date(Date.now() - minutes * 60_000).toISOString();

const sam = { id: "u2", displayName: "Sam Reyes", handle: "sam" };
const kit = { id: "u3", displayName: "Kit Moreau", handle: null };
const jo = { id: "u4", displayName: "Jo Park", handle: "jo" };
const message = (sequence: number, senderId: string, text: string) => ({
  id: `dm${sequence}`,
  sequence,
  senderId,
  text,
  createdAt: minutesAgo(30 - sequence),
});
const thread = [
  message(1, "u2", "Are you up for a round of Rally tonight?"),
  message(2, "u1", "Yes! After dinner, around eight."),
  message(3, "u2", "Great, I’ll start a party and invite you."),
];

let social: SocialSnapshot = {
  revision: 1,
  availability: "available",
  playerId: "u1",
  problem: null,
  live: true,
  friends: [
    { player: sam, presence: { state: "playing", gameId: "game_rally", gameTitle: "Rally" }, since: minutesAgo(9000) },
    { player: jo, presence: { state: "online", gameId: null, gameTitle: null }, since: minutesAgo(9000) },
  ],
  incomingRequests: [{ player: kit, direction: "incoming", updatedAt: minutesAgo(5) }],
  outgoingRequests: [
    { player: { id: "u5", displayName: "Mara Ito", handle: "mara" }, direction: "outgoing", updatedAt: minutesAgo(60) },
  ],
  blocked: [{ player: { id: "u6", displayName: "Pat Vale", handle: "pat" }, blockedAt: minutesAgo(90000) }],
  presenceSettings: { revision: 3, shareActivity: true },
  party: null,
  incomingInvitations: [],
  outgoingInvitations: [],
  conversations: [
    { player: sam, lastMessage: thread[2]!, lastReadSequence: 2, unread: 1 },
    { player: jo, lastMessage: message(7, "u1", "See you Saturday."), lastReadSequence: 7, unread: 0 },
  ],
  outbox: [{ id: "o1", peerId: "u2", text: "Bring snacks?", createdAt: minutesAgo(1), failure: "retryable" }],
  messagesUnread: 1,
  inboxUnread: 2,
  messagesRevision: 1,
  partyChatRevision: 1,
  inboxRevision: 1,
  presentation: null,
  consent: null,
  navigation: null,
};

const notices = [
  {
    id: "n1",
    subject: { kind: "friend_request", playerId: "u3" },
    createdAt: minutesAgo(5),
    read: false,
    player: kit,
    game: null,
  },
  {
    id: "n2",
    subject: { kind: "direct_message", playerId: "u2" },
    createdAt: minutesAgo(12),
    read: false,
    player: sam,
    game: null,
  },
  {
    id: "n3",
    subject: { kind: "rival_accepted", playerId: "u4" },
    createdAt: minutesAgo(3000),
    read: true,
    player: jo,
    game: null,
  },
];

const { fake, sendSocial } = signedInFake(account, library, () => social, { notifications: true, profileVersion: 3 });
fake
  .reply("desktop_open_website", null)
  .reply("desktop_analytics_preference", { eligible: false, share: false })
  .handle("desktop_settings", (args) => {
    const action = args.action as { kind: string };
    return action.kind === "idea_email"
      ? { playerId: "u1", kind: "idea_email", enabled: true }
      : { playerId: "u1", kind: "preferences", language: "en", contentRegion: "", version: 1 };
  })
  .refuse("desktop_referrals", "unavailable")
  .handle("desktop_social", (args) => {
    const action = args.action as { kind: string; playerId?: string; handle?: string };
    switch (action.kind) {
      case "thread":
        return {
          kind: "thread",
          messages: action.playerId === "u2" ? [...thread].reverse() : [],
          complete: true,
          cursor: null,
        };
      case "notifications":
        return { kind: "notifications", items: notices, cursor: null };
      case "friend_code":
        return { kind: "friend_code", code: { revision: 2, code: "ABCD-EFGH-JKMN-PQRS" } };
      // Rae is a rival in Moonfall; Noor asks to be one. Neither is a friend,
      // so each player's row has a name of its own.
      case "rivals":
        return {
          kind: "rivals",
          rivals: [
            {
              player: { id: "u8", displayName: "Rae Lindqvist", handle: "rae" },
              game: { id: "game_moonfall", title: "Moonfall" },
              updatedAt: minutesAgo(300),
            },
          ],
          incoming: [
            { player: { id: "u9", displayName: "Noor Haddad", handle: "noor" }, game: null, updatedAt: minutesAgo(30) },
          ],
          outgoing: [],
        };
      case "lookup_handle":
        return {
          kind: "player",
          player: action.handle === "sam" ? sam : { id: "u7", displayName: "Rin Sato", handle: "rin" },
        };
      default:
        return { kind: "done" };
    }
  });
installBridge(answerShellReads(fake));
startFrontend(document.getElementById("root"), (client) => <AppShell client={client} />);

window.social = {
  fake,
  send(fields) {
    social = { ...social, ...fields, revision: social.revision + 1 };
    sendSocial();
  },
};
