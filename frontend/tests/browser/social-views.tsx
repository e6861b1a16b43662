// The rival comparison page and the party's small dialogs on their own, with
// a fake social client: "?view=" names the view, "&theme=" its theme.
import { render } from "preact";
import "../../src/features/social/party/party.css";
import { BlockPlayerDialog } from "../../src/features/social/party/BlockPlayerDialog";
import { PartyInvitationDialog } from "../../src/features/social/party/PartyInvitationDialog";
import {
  EndRivalryDialog,
  RivalComparisonPage,
  RivalsSection,
  useRivalsModel,
} from "../../src/features/social/rivals/rivals";
import type { Comparison, Rival, SocialSnapshot } from "../../src/native/types";

const query = new URLSearchParams(location.search);
document.documentElement.dataset.theme = query.get("theme") ?? "light";
document.documentElement.style.colorScheme = query.get("theme") ?? "light";

const person = (id: string, displayName: string) => ({ id, displayName, handle: id });
const rae = person("rae", "Rae Lindqvist");
const rival = (player: Rival["player"], game: Rival["game"] = null): Rival => ({
  player,
  game,
  updatedAt: "2026-01-01T00:00:00Z",
});
const place = (position: number, players: number, rating: number) => ({ position, players, rating, games: 12 });
const comparison: Comparison = {
  rival: rival(rae, { id: "game_moonfall", title: "Moonfall" }),
  since: "2026-01-01T00:00:00Z",
  games: [
    {
      gameId: "game_moonfall",
      title: "Moonfall",
      slug: "moonfall",
      you: { playtimeSeconds: 26_000, lastPlayedAt: new Date(Date.now() - 86_400_000).toISOString() },
      rival: { playtimeSeconds: 41_000, lastPlayedAt: new Date().toISOString() },
      rankings: [
        { rankingId: "season_1", you: place(1204, 58_310, 1630), rival: place(88, 58_310, 2011) },
        { rankingId: "duo.ladder", you: null, rival: place(3, 900, 2400) },
      ],
    },
    {
      gameId: "game_tidewater",
      title: "Tidewater",
      slug: "tidewater",
      you: { playtimeSeconds: 600, lastPlayedAt: null },
      rival: { playtimeSeconds: 0, lastPlayedAt: null },
      rankings: [{ rankingId: "elo", you: place(12, 40, 990), rival: null }],
    },
  ],
  passportStamps: { you: 1, rival: 14 },
};
const client = {
  social: async (_player: string, action: Record<string, unknown>) => {
    if (action.kind === "compare_rival") return { kind: "comparison", comparison };
    if (action.kind === "rivals") {
      return {
        kind: "rivals",
        rivals: [rival(rae, { id: "game_moonfall", title: "Moonfall" })],
        incoming: [rival(person("ivy", "Ivy"))],
        outgoing: [rival(person("oz", "Oz"))],
      };
    }
    return { kind: "done" };
  },
};
const social = {
  playerId: "me",
  inboxRevision: 0,
  party: null,
  friends: [],
  incomingInvitations: [],
  outgoingInvitations: [],
} as unknown as SocialSnapshot;

function Rivals() {
  const model = useRivalsModel(client, "me", 0);
  return (
    <section class="page">
      <RivalsSection rivals={model} onOpenPlayer={() => {}} onCompare={() => {}} />
    </section>
  );
}

const views: Record<string, () => preact.JSX.Element> = {
  rival: () => (
    <RivalComparisonPage
      client={client}
      social={social}
      player={rae}
      onBack={() => {}}
      onGame={() => {}}
      onBrowse={() => {}}
    />
  ),
  rivals: () => <Rivals />,
  invitation: () => (
    <PartyInvitationDialog
      client={client}
      social={social}
      invitation={{
        id: "inv_1",
        version: 1,
        direction: "incoming",
        player: person("kai", "Kai"),
        partyId: "party_9",
        leaderId: "kai",
        memberCount: 3,
        memberLimit: 8,
        expiresAt: "2099-01-01T00:00:00Z",
        createdAt: "2026-01-01T00:00:00Z",
        game: { id: "game_tidewater", title: "Tidewater" },
      }}
      onClose={() => {}}
      onJoined={() => {}}
    />
  ),
  unavailable: () => (
    <PartyInvitationDialog
      client={client}
      social={social}
      invitation="unavailable"
      onClose={() => {}}
      onJoined={() => {}}
    />
  ),
  block: () => <BlockPlayerDialog client={client} playerId="me" player={rae} onClose={() => {}} />,
  end: () => <EndRivalryDialog player={rae} busy={false} onClose={() => {}} onEnd={() => {}} />,
};

const View = views[query.get("view") ?? "rival"]!;
render(
  <main class="main-content">
    <View />
  </main>,
  document.getElementById("root")!,
);
