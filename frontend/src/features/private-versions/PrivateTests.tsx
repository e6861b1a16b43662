// The library's "Private tests": an invitation to a creator's private version,
// opened from a link, and the private versions already joined.

import { reconnectSentence } from "../../errors/away";
import { useEffect, useRef, useState } from "preact/hooks";
import type { PrivateVersionEntry, Snapshot } from "../../client/snapshot";
import { downloadPercent } from "../../format/library-format";
import type { DownloadAction, PlayerReply } from "../../native/types";
import { Button } from "../../ui/primitives";
import { problemCode } from "../social/social";
import "./private-tests.css";

export interface PrivateClient {
  capabilities: { platform: string | null; play: boolean };
  privateJoin(requestId: number, playerId: string): Promise<PlayerReply>;
  privateInstall(requestId: number, playerId: string): Promise<void>;
  privateClose(requestId: number): Promise<void>;
  privateAction(playerId: string, gameId: string, releaseId: string, action: DownloadAction): Promise<void>;
}

interface PrivateVersion {
  gameId: string;
  releaseId: string;
  gameName: string;
  targets: { platform: string; version: string }[];
}

const joinSentences: Readonly<Record<string, string>> = Object.freeze({
  connection_required: reconnectSentence("join this private test"),
  sign_in_required: "Sign in to join this private test.",
  restricted: "This account cannot join this private test.",
  invalid_request: "This invitation has closed. Open the link again to continue.",
  invalid_response: "Vantor could not verify this private version. Please try again.",
  rate_limited: "Please wait a moment before trying again.",
  unavailable: "This private test is unavailable. The link may have expired or been revoked.",
});

export function privateJoinSentence(code: string): string {
  return Object.hasOwn(joinSentences, code)
    ? joinSentences[code]!
    : "Vantor could not open this private test. Please try again.";
}

function messageOf(failure: unknown, fallback: string): string {
  return failure instanceof Error && failure.message ? failure.message : fallback;
}

function playerOf(snapshot: Snapshot): string | null {
  const { account } = snapshot;
  return snapshot.connection === "connected" && account.status === "signed_in"
    ? (account.player?.userId ?? null)
    : null;
}

export function PrivateTests({
  client,
  snapshot,
  requestId,
  onCloseInvitation,
  onSignIn,
}: {
  client: PrivateClient;
  snapshot: Snapshot;
  requestId: number | null;
  onCloseInvitation: () => void;
  onSignIn: () => void;
}) {
  const player = playerOf(snapshot);
  const versions = snapshot.privateVersions ?? [];
  if (requestId === null && versions.length === 0) return null;
  const key = `${snapshot.account.revision}\n${player ?? ""}`;
  return (
    <section class="private-tests" aria-label="Private tests">
      <h2>Private tests</h2>
      {requestId !== null && (
        <PrivateTestInvitation
          key={`${requestId}\n${key}`}
          client={client}
          snapshot={snapshot}
          player={player}
          requestId={requestId}
          onClose={onCloseInvitation}
          onSignIn={onSignIn}
        />
      )}
      {versions.map((version) => (
        <PrivateVersionCard
          key={`${version.gameId}\n${version.releaseId}\n${key}`}
          client={client}
          version={version}
          player={player}
        />
      ))}
    </section>
  );
}

export function PrivateTestInvitation({
  client,
  snapshot,
  player,
  requestId,
  onClose,
  onSignIn,
}: {
  client: PrivateClient;
  snapshot: Snapshot;
  player: string | null;
  requestId: number;
  onClose: () => void;
  onSignIn: () => void;
}) {
  const [version, setVersion] = useState<PrivateVersion | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const live = useRef(true);
  useEffect(
    () => () => {
      live.current = false;
    },
    [],
  );

  const run = (work: () => Promise<void>) => {
    if (busy) return;
    setBusy(true);
    setError(null);
    work().finally(() => live.current && setBusy(false));
  };
  const join = () =>
    run(async () => {
      if (player === null) return;
      try {
        const reply = (await client.privateJoin(requestId, player)) as unknown as {
          playerId: string;
          version: PrivateVersion;
        };
        if (live.current && reply.playerId === player) setVersion(reply.version);
      } catch (failure) {
        if (live.current) setError(privateJoinSentence(problemCode(failure)));
      }
    });
  const install = () =>
    run(async () => {
      if (player === null) return;
      try {
        await client.privateInstall(requestId, player);
      } catch (failure) {
        if (live.current) setError(messageOf(failure, "The private version could not install. Please try again."));
      }
    });
  const close = () => {
    live.current = false;
    client.privateClose(requestId).catch(() => {});
    onClose();
  };

  const target = version?.targets.find((entry) => entry.platform === client.capabilities.platform) ?? null;
  const joined = version
    ? (snapshot.privateVersions ?? []).find(
        (entry) => entry.gameId === version.gameId && entry.releaseId === version.releaseId,
      )
    : undefined;
  let action;
  if (player === null) {
    action = (
      <Button tone="primary" onClick={onSignIn}>
        Sign in
      </Button>
    );
  } else if (!version) {
    action = (
      <Button tone="primary" busy={busy} onClick={join}>
        {busy ? "Joining…" : "Join private test"}
      </Button>
    );
  } else if (!target) {
    action = <p>This version is not available for this computer.</p>;
  } else if (joined) {
    action = <p>{joined.installed ? "Ready to play below." : "Download started below."}</p>;
  } else {
    action = (
      <Button tone="primary" busy={busy} onClick={install}>
        {busy ? "Starting download…" : "Install private version"}
      </Button>
    );
  }
  return (
    <article class="private-test-card">
      <h3>{version?.gameName ?? "Private test invitation"}</h3>
      <p>
        {version
          ? `Version ${target ? target.version : "for another device"}`
          : "Join the creator’s private version. Your public game stays installed."}
      </p>
      {error && (
        <p role="alert" class="error-text">
          {error}
        </p>
      )}
      <div class="private-test-actions">
        <Button onClick={close}>Close invitation</Button>
        {action}
      </div>
    </article>
  );
}

const downloadingStates = new Set(["queued", "downloading", "verifying"]);

export function PrivateVersionCard({
  client,
  version,
  player,
}: {
  client: PrivateClient;
  version: PrivateVersionEntry;
  player: string | null;
}) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const live = useRef(true);
  useEffect(
    () => () => {
      live.current = false;
    },
    [],
  );
  const act = (action: DownloadAction) => {
    if (busy || player === null) return;
    setBusy(true);
    setError(null);
    client
      .privateAction(player, version.gameId, version.releaseId, action)
      .catch(
        (failure: unknown) =>
          live.current &&
          setError(messageOf(failure, "This private version could not finish the action. Please try again.")),
      )
      .finally(() => live.current && setBusy(false));
  };
  const downloading = downloadingStates.has(version.state);
  const running = version.launch === "running";
  const starting = version.launch === "starting" || version.launch === "updating";
  const off = busy || player === null;
  const shownError = error ?? version.error ?? null;
  return (
    <article class="private-test-card">
      <h3>{version.title}</h3>
      <p class="private-test-version">{version.version}</p>
      {downloading && <p>Downloading {downloadPercent({ ...version, bytesPerSecond: 0 })}%</p>}
      {shownError && (
        <p role="alert" class="error-text">
          {shownError}
        </p>
      )}
      <div class="private-test-actions">
        {version.installed && (
          <Button
            tone="primary"
            disabled={off || starting || (!running && !client.capabilities.play)}
            busy={starting && !running}
            onClick={() => act(running ? "stop" : "play")}
          >
            {running ? "Stop" : starting ? "Starting…" : "Play private version"}
          </Button>
        )}
        {version.state === "paused" && (
          <Button disabled={off} onClick={() => act("resume")}>
            Resume download
          </Button>
        )}
        {version.state === "failed" && (
          <Button disabled={off} onClick={() => act("retry")}>
            Retry download
          </Button>
        )}
        {downloading && (
          <>
            <Button disabled={off} onClick={() => act("pause")}>
              Pause download
            </Button>
            <Button disabled={off} onClick={() => act("cancel")}>
              Cancel download
            </Button>
          </>
        )}
        {!running && !starting && !downloading && (
          <Button tone="quiet" disabled={off} onClick={() => act("uninstall")}>
            Remove private version
          </Button>
        )}
      </div>
    </article>
  );
}
