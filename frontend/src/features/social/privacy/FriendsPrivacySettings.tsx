// The account page's friends and privacy section: activity sharing and the
// blocked players.

import { useState } from "preact/hooks";
import { currentSocial, type Snapshot } from "../../../client/snapshot";
import type { SocialPlayer, SocialSnapshot } from "../../../native/types";
import { Button } from "../../../ui/primitives";
import { handleText, useSocialAction, type SocialClient } from "../social";
import { Avatar, SocialDialog } from "../SocialDialog";
import "../rows.css";
import "../pages.css";
import "../../settings/settings-panels.css";

export function FriendsPrivacySettings({ client, snapshot }: { client: SocialClient; snapshot: Snapshot }) {
  const social = currentSocial(snapshot);
  if (!social || social.availability !== "available") return null;
  return <FriendsPrivacyPanel client={client} social={social} />;
}

export function FriendsPrivacyPanel({ client, social }: { client: SocialClient; social: SocialSnapshot }) {
  const runner = useSocialAction(client, social.playerId ?? "");
  const [unblockTarget, setUnblockTarget] = useState<SocialPlayer | null>(null);
  const busy = runner.pending !== null;
  const settings = social.presenceSettings;

  const unblock = async (player: SocialPlayer) => {
    await runner.act("unblock", { kind: "unblock", playerId: player.id });
    setUnblockTarget(null);
  };

  return (
    <section class="settings-section friends-privacy" aria-labelledby="friends-privacy-title">
      <h2 id="friends-privacy-title">Friends and privacy</h2>
      <div class="settings-list">
        {settings && (
          <div class="settings-row">
            <div class="settings-row-text">
              <h3>Show friends what you’re playing</h3>
              <p>Friends see when you’re online and which game you’re playing. Turn this off to appear offline.</p>
            </div>
            <div class="settings-row-actions">
              <input
                type="checkbox"
                role="switch"
                class="switch"
                aria-label="Show friends what you’re playing"
                checked={settings.shareActivity}
                disabled={busy}
                onClick={(event) => {
                  // The switch follows the snapshot, not the click.
                  event.preventDefault();
                  void runner.act("presence", {
                    kind: "set_share_activity",
                    shareActivity: !settings.shareActivity,
                    expectedRevision: settings.revision,
                  });
                }}
              />
            </div>
          </div>
        )}
        <div class="settings-row blocked-players">
          <div class="settings-row-text">
            <h3>Blocked players</h3>
            <p>Blocked players can’t send you friend requests or messages. Unblocking doesn’t restore a friendship.</p>
            {social.blocked.length === 0 ? (
              <p class="subtle">No blocked players. Players you block appear here.</p>
            ) : (
              <ul class="social-list">
                {social.blocked.map(({ player }) => (
                  <li key={player.id} class="social-row">
                    <div class="social-row-main">
                      <Avatar player={player} />
                      <span>
                        <strong>{player.displayName}</strong>
                        {player.handle && <small>{handleText(player)}</small>}
                      </span>
                    </div>
                    <Button
                      disabled={busy}
                      aria-label={`Unblock ${player.displayName}`}
                      onClick={() => setUnblockTarget(player)}
                    >
                      Unblock
                    </Button>
                  </li>
                ))}
              </ul>
            )}
          </div>
        </div>
      </div>
      {runner.error && (
        <p role="alert" class="error-text">
          {runner.error}
        </p>
      )}
      {unblockTarget && (
        <SocialDialog
          title={`Unblock ${unblockTarget.displayName}?`}
          busy={busy}
          onClose={() => setUnblockTarget(null)}
        >
          <p>Unblocking doesn’t restore your friendship.</p>
          <div class="dialog-actions">
            <Button disabled={busy} onClick={() => setUnblockTarget(null)}>
              Cancel
            </Button>
            <Button tone="primary" disabled={busy} onClick={() => void unblock(unblockTarget)}>
              Unblock
            </Button>
          </div>
        </SocialDialog>
      )}
    </section>
  );
}
