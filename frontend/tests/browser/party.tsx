// The party page, the invite dialog and the invitation toast in the real
// shell against the fake desktop program, signed in with a party of two.
import { AppShell } from "../../src/features/shell/AppShell";
import { installBridge } from "../../src/native/bridge";
import type { ChannelMessage, Invitation, LibrarySnapshot, SocialSnapshot } from "../../src/native/types";
import { startFrontend } from "../../src/start";
import { type FakeNative, libraryItem as item, answerShellReads } from "../support/fake-native";
import { signedInFake } from "./signed-in";

declare global {
  interface Window {
    party: { fake: FakeNative; invite(id: string, name: string): void; status(message: unknown): void };
  }
}

localStorage.setItem("vantor-desktop-notifications-asked-v1", "1");

const library: LibrarySnapshot = {
  revision: 1,
  preferences: {},
  playerId: "u1",
  target: "windows-amd64",
  items: [item("game_moonfall", "Moonfall", {}), item("game_tidewater", "Tidewater", {})],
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
const person = (id: string, displayName: string) => ({ id, displayName, handle: id });
const ada = person("u1", "Ada");
const mira = person("u2", "Mira Okafor");
const friends = [
  {
    player: mira,
    presence: { state: "playing", gameId: "game_moonfall", gameTitle: "Moonfall" },
    since: "2026-01-01T00:00:00Z",
  },
  {
    player: person("u3", "Theo"),
    presence: { state: "online", gameId: null, gameTitle: null },
    since: "2026-01-01T00:00:00Z",
  },
  {
    player: person("u4", "Sana"),
    presence: { state: "offline", gameId: null, gameTitle: null },
    since: "2026-01-01T00:00:00Z",
  },
] as SocialSnapshot["friends"];

const invitation = (id: string, from: { id: string; displayName: string; handle: string }): Invitation => ({
  id,
  version: 1,
  direction: "incoming",
  player: from,
  partyId: `party_${id}`,
  leaderId: from.id,
  memberCount: 2,
  memberLimit: 8,
  expiresAt: "2099-01-01T00:00:00Z",
  createdAt: new Date().toISOString(),
  game: { id: "game_tidewater", title: "Tidewater" },
});

let social: SocialSnapshot = {
  revision: 1,
  availability: "available",
  playerId: "u1",
  problem: null,
  live: true,
  friends,
  incomingRequests: [],
  outgoingRequests: [],
  blocked: [],
  presenceSettings: null,
  party: {
    id: "party_1",
    leaderId: "u1",
    memberLimit: 8,
    version: 4,
    members: [
      { player: ada, joinedOrder: 0, inActivityGame: false },
      { player: mira, joinedOrder: 1, inActivityGame: true },
    ],
    activity: { gameId: "game_moonfall", gameTitle: "Moonfall", setBy: "u1" },
    locked: false,
  },
  incomingInvitations: [invitation("inv_1", person("u5", "Rui"))],
  outgoingInvitations: [],
  conversations: [],
  outbox: [],
  messagesUnread: 0,
  inboxUnread: 0,
  messagesRevision: 0,
  partyChatRevision: 0,
  inboxRevision: 0,
  presentation: null,
  consent: null,
  navigation: null,
};

const minute = 60_000;
const message = (sequence: number, playerId: string, text: string): ChannelMessage => ({
  id: `msg_${sequence}`,
  conversationId: "conv_1",
  sequence,
  playerId,
  text,
  createdAt: new Date(Date.now() - (10 - sequence) * minute).toISOString(),
  expiresAt: null,
});
const messages = [
  message(1, "u2", "Ready when you are."),
  message(2, "u1", "Two minutes.\nGrabbing tea."),
  message(3, "u9", "I left, bye!"),
];

const { fake, sendSocial, sendStatus } = signedInFake(account, library, () => social, {
  notifications: false,
  profileVersion: 1,
});
fake.handle("desktop_social", (args) => {
  const action = args.action as { kind: string; playerIds?: string[] };
  switch (action.kind) {
    case "party_chat":
      return { kind: "party_chat", messages, conversationId: "conv_1" };
    case "invite_to_party":
      return { kind: "invited", failures: [] };
    default:
      return { kind: "done" };
  }
});
installBridge(answerShellReads(fake));
startFrontend(document.getElementById("root"), (client) => <AppShell client={client} />);

window.party = {
  fake,
  status: sendStatus,
  invite(id, name) {
    social = {
      ...social,
      revision: social.revision + 1,
      incomingInvitations: [...social.incomingInvitations, invitation(id, person(`p_${id}`, name))],
    };
    sendSocial();
  },
};
