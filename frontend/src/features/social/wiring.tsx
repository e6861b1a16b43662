// The party and rival pieces as the friends, messages and inbox views get
// them in the app: the join flow, the rivals model and their views.

import { usePartyJoin } from "./invitations/invitations";
import type { SocialParts } from "./parts";
import { PartyInvitationDialog } from "./party/PartyInvitationDialog";
import { PartyPage } from "./party/PartyPage";
import { RivalComparisonPage, RivalsSection, useRivalsModel, type RivalsModel } from "./rivals/rivals";

export const socialParts: SocialParts = {
  usePartyJoin: (client, social, onJoined) => usePartyJoin(client, social, onJoined),
  useRivals: useRivalsModel,
  // The rivals these views hold are the model's own: the one useRivals made.
  RivalsSection: ({ rivals, onOpenPlayer, onCompare }) => (
    <RivalsSection rivals={rivals as RivalsModel} onOpenPlayer={onOpenPlayer} onCompare={onCompare} />
  ),
  RivalComparisonPage: ({ client, social, player, onBack, onGame, onBrowse }) => (
    <RivalComparisonPage
      client={client}
      social={social}
      player={player}
      onBack={onBack}
      onGame={onGame}
      onBrowse={onBrowse}
    />
  ),
  PartyInvitationDialog,
  PartyPage,
};
