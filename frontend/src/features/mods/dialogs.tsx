// Playing a mod: Quillrock's setup dialog, which drives the app's own
// installer, and for every other mod the agent steps with its prompt.

import type { JSX } from "preact";
import { useContext, useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";
import { Check, ClipboardCopy, Gamepad2, MoreHorizontal, Terminal } from "lucide-preact";
import { useMenu } from "../../ui/menu";
import { pressedBackdrop } from "../../ui/backdrop";
import { Button, useModalDialog } from "../../ui/primitives";
import { ReconnectContext } from "../../ui/disconnected";
import { restoringText } from "../../ui/restore-wait";
import type { Snapshot } from "../../client/snapshot";
import { useSignInRequest } from "../account/sign-in";
import { signedInPlayer } from "../shell/route";
import { modInstallPrompt, type CrossoverMod } from "./catalogue";
import "../game-page/store-page.css";
import "./mods.css";
import { useResetEffect } from "../../ui/reset-effect";

export interface ModClient {
  modAction?: (action: Record<string, unknown>) => Promise<unknown>;
  readonly capabilities: { platform: string | null };
  /** Waits while the saved sign-in is being restored; gives what it ended in. */
  whenRestored?: () => Promise<Pick<Snapshot, "connection" | "account">>;
}

export interface ModStatus {
  phase: string;
  message: string;
  missing: string[];
  removable: boolean;
}

export const busyPhases = new Set(["checking", "downloading", "installing", "launching", "running", "removing"]);

export function prerequisiteName(game: string): string {
  return game === "tf2" ? "Team Fortress 2" : "Source SDK Base 2013 Multiplayer";
}

function statusOf(reply: unknown): ModStatus {
  const record = (reply ?? {}) as Partial<ModStatus>;
  return {
    phase: typeof record.phase === "string" ? record.phase : "",
    message: typeof record.message === "string" ? record.message : "",
    missing: Array.isArray(record.missing) ? record.missing.filter((game) => typeof game === "string") : [],
    removable: record.removable === true,
  };
}

export function modFailureText(failure: unknown): string {
  if (typeof failure === "string") return failure;
  if (failure instanceof Error) return failure.message;
  return "Quillrock could not be reached. Try again.";
}

export type QuillrockPurpose = "play" | "uninstall";

export const modsUnavailable = "Mods aren't available in this version of Vantor Games.";

/** The primary action's label, or null when it has none. */
export function quillrockAction(
  purpose: QuillrockPurpose,
  status: ModStatus | null,
  error: string | null,
  requesting: boolean,
): string | null {
  const busy = requesting || (status !== null && busyPhases.has(status.phase));
  if (busy) return null;
  if (purpose === "uninstall") return status?.removable ? "Uninstall" : null;
  const phase = status?.phase ?? "";
  if (phase === "installed" && error === null) return "Play again";
  if (phase === "ready" && error === null) return "Install and play";
  if (error !== null || phase === "failed" || phase === "needs_prerequisites") return "Continue";
  return null;
}

/**
 * The uninstall's status line. The opening check is the play path's: its
 * missing Steam games end it before it looks further, but an uninstall
 * needs none of them, so they neither say what is installed nor ask for
 * anything here.
 */
export function uninstallStatusText(status: ModStatus | null): string {
  const checked = status?.phase === "ready" || status?.phase === "needs_prerequisites";
  if (checked && !status!.removable) return "Quillrock is not installed by Vantor.";
  if (status?.phase === "needs_prerequisites") return "";
  return status?.message || "Checking your installation…";
}

export function QuillrockSetupDialog({
  client,
  purpose,
  onClose,
}: {
  client: ModClient;
  purpose: QuillrockPurpose;
  onClose: () => void;
}) {
  const windows = client.capabilities.platform === "windows";
  const [status, setStatus] = useState<ModStatus | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [requesting, setRequesting] = useState(windows);
  const attempt = useRef(0);
  const started = useRef(false);
  const poll = useRef<ReturnType<typeof setTimeout> | null>(null);
  const dialog = useModalDialog(onClose);

  const stopPolling = () => {
    if (poll.current !== null) clearTimeout(poll.current);
    poll.current = null;
  };

  const send = async (action: Record<string, unknown>): Promise<ModStatus | null> => {
    const mine = ++attempt.current;
    stopPolling();
    setRequesting(true);
    try {
      if (!client.modAction) throw "Install the current Vantor Games desktop app to set up Quillrock.";
      const next = statusOf(await client.modAction(action));
      if (mine !== attempt.current) return null;
      setError(null);
      setStatus(next);
      return next;
    } catch (failure) {
      if (mine === attempt.current) setError(modFailureText(failure));
      return null;
    } finally {
      if (mine === attempt.current) setRequesting(false);
    }
  };

  useEffect(() => {
    if (!windows) return;
    void (async () => {
      const first = await send({ kind: "status" });
      // A build without mods has nothing to check.
      if (first && first.phase !== "unavailable" && !busyPhases.has(first.phase)) await send({ kind: "check" });
    })();
    return () => {
      attempt.current += 1;
      stopPolling();
    };
  }, []);

  // A busy phase is followed by a status read each second while nothing else runs.
  useEffect(() => {
    if (!windows || requesting || status === null || !busyPhases.has(status.phase)) return;
    const schedule = (delay: number) => {
      poll.current = setTimeout(() => {
        const mine = ++attempt.current;
        const read = client.modAction ? client.modAction({ kind: "status" }) : Promise.reject(new Error(""));
        read.then(
          (reply) => {
            if (mine !== attempt.current) return;
            setError(null);
            setStatus(statusOf(reply));
          },
          () => {
            if (mine !== attempt.current) return;
            setError("Reconnecting to the installer…");
            schedule(2000);
          },
        );
      }, delay);
    };
    schedule(1000);
    return stopPolling;
  }, [status, requesting]);

  useEffect(() => {
    if (status?.phase === "running" || status?.phase === "launching") started.current = true;
    if (purpose === "play" && status?.phase === "installed" && error === null && !requesting && !started.current) {
      started.current = true;
      void send({ kind: "play" });
    }
  }, [status, error, requesting]);

  const label = windows ? quillrockAction(purpose, status, error, requesting) : null;
  const busy = requesting || (status !== null && busyPhases.has(status.phase));
  const primary = () => {
    if (purpose === "uninstall") void send({ kind: "remove" });
    else if (label === "Install and play") {
      started.current = false;
      void send({ kind: "install" });
    } else {
      started.current = false;
      void send({ kind: "check" });
    }
  };

  let body: JSX.Element;
  if (windows && status?.phase === "unavailable") {
    body = <p role="status">{modsUnavailable}</p>;
  } else if (!windows) {
    body = (
      <p>
        Quillrock is available for Windows PCs. You need Minecraft: Java Edition, Team Fortress 2 and Source SDK Base
        2013 Multiplayer.
      </p>
    );
  } else if (purpose === "uninstall") {
    body = (
      <>
        <p>Vantor will remove Quillrock. Your Minecraft worlds and sign-in will stay on this PC.</p>
        <p role="status">{uninstallStatusText(status)}</p>
        {error && <p role="alert">{error}</p>}
      </>
    );
  } else {
    const showNeeds = !busy && status?.phase !== "installed";
    body = (
      <>
        <p role="status">{status?.message || "Checking your installation…"}</p>
        {error && <p role="alert">{error}</p>}
        {showNeeds && (
          <>
            {(status?.missing.length ?? 0) > 0 && (
              <ul aria-label="Missing games" class="mod-missing">
                {status!.missing.map((game) => (
                  <li key={game}>
                    <span>{prerequisiteName(game)}</span>
                    <Button
                      aria-label={`Install ${prerequisiteName(game)}`}
                      disabled={requesting}
                      onClick={() => void send({ kind: "install_prerequisite", game })}
                    >
                      Install
                    </Button>
                  </li>
                ))}
              </ul>
            )}
            <p class="subtle">
              Requires Minecraft: Java Edition and the free Steam games Team Fortress 2 and Source SDK Base 2013
              Multiplayer.
            </p>
            <p class="subtle">
              Vantor sets up a separate Minecraft profile. Sign in with your Microsoft account in its launcher on first
              play.
            </p>
          </>
        )}
      </>
    );
  }
  return (
    <dialog
      ref={dialog}
      class="confirm mod-play quillrock-setup"
      aria-labelledby="quillrock-title"
      onClick={(event) => {
        if (pressedBackdrop(event)) onClose();
      }}
    >
      <h2 id="quillrock-title">{purpose === "uninstall" ? "Uninstall Quillrock?" : "Play Quillrock"}</h2>
      {body}
      <div class="dialog-actions">
        <Button onClick={onClose}>Close</Button>
        {label && (
          <Button tone="primary" confirms={purpose === "uninstall"} disabled={requesting} onClick={primary}>
            {label}
          </Button>
        )}
      </div>
    </dialog>
  );
}

export function CopyPromptButton({
  prompt,
  label = "Copy prompt",
  tone = "secondary",
}: {
  prompt: string;
  label?: string;
  tone?: "primary" | "secondary";
}) {
  const [copied, setCopied] = useState(false);
  const copy = () => {
    navigator.clipboard?.writeText(prompt).then(
      () => setCopied(true),
      () => {},
    );
  };
  return (
    <Button tone={tone} onClick={copy}>
      <span aria-live="polite">
        {copied ? (
          <>
            <Check size={16} aria-hidden="true" /> Copied
          </>
        ) : (
          label
        )}
      </span>
    </Button>
  );
}

export const agentSteps: [string, typeof ClipboardCopy][] = [
  ["Copy the prompt", ClipboardCopy],
  ["Paste it into Claude Code or Codex", Terminal],
  ["Your agent sets it up. Play.", Gamepad2],
];

export function AgentSteps({ steps }: { steps: [string, typeof ClipboardCopy][] }) {
  return (
    <ol class="mod-steps">
      {steps.map(([text, Icon], index) => (
        <li key={text}>
          <Icon size={18} aria-hidden="true" />
          <span class="visually-hidden">Step {index + 1}: </span>
          {text}
        </li>
      ))}
    </ol>
  );
}

export function ModPlayDialog({ mod, onClose }: { mod: CrossoverMod; onClose: () => void }) {
  const dialog = useModalDialog(onClose);
  const prompt = modInstallPrompt(mod);
  return (
    <dialog
      ref={dialog}
      class="confirm mod-play"
      aria-labelledby="mod-play-title"
      onClick={(event) => {
        if (pressedBackdrop(event)) onClose();
      }}
    >
      <h2 id="mod-play-title">Play {mod.title}</h2>
      <AgentSteps steps={agentSteps} />
      <p>Free. You need your own {mod.games.join(" and ")} on a Windows PC.</p>
      <div class="dialog-actions">
        <Button onClick={onClose}>Close</Button>
        <CopyPromptButton prompt={prompt} tone="primary" />
      </div>
      <details class="mod-prompt">
        <summary>See what the prompt does</summary>
        <pre>{prompt}</pre>
      </details>
    </dialog>
  );
}

interface ModDialog {
  open: ModDialogState;
  /** Asked for while the saved sign-in is being restored: it carries on once the restore ends. */
  waiting: boolean;
  /** Asked for while Vantor is away, when it needs the connection. */
  away: ModDialogState;
  show: (state: NonNullable<ModDialogState>, signInTitle: string) => void;
  close: () => void;
  closeAway: (reconnecting: boolean) => void;
}

/**
 * Opens a mod's dialog, asking for sign-in first when nobody is signed in.
 * While Vantor is away, Quillrock's installer and a sign-in can't be
 * reached: the player is told so, and a reconnect asked for there carries on
 * once connected.
 */
export function useModDialog(client: ModClient, signedIn: boolean, connected: boolean, restoring = false): ModDialog {
  const signIn = useSignInRequest();
  const [open, setOpen] = useState<ModDialogState>(null);
  const [away, setAway] = useState<ModDialogState>(null);
  const [waiting, setWaiting] = useState(false);
  const resume = useRef<{ state: NonNullable<ModDialogState>; signInTitle: string } | null>(null);
  const show = (state: NonNullable<ModDialogState>, signInTitle: string) => {
    if (restoring && client.whenRestored) {
      // Whether the player is still signed in is not known until the restore
      // ends. A restore that ends signed out makes the pages anew: the
      // sign-in is asked for all the same. One still meeting its problem when
      // the wait gave up has not brought the player back: not signed in.
      setWaiting(true);
      void client.whenRestored().then((ended) => {
        setWaiting(false);
        if (ended.connection !== "connected") {
          resume.current = { state, signInTitle };
          setAway(state);
        } else if (ended.account.status === "signed_in" && signedInPlayer(ended) !== null) setOpen(state);
        else signIn({ title: signInTitle, then: () => setOpen(state) });
      });
    } else if (!connected && (state.mod.slug === "quillrock" || !signedIn)) {
      resume.current = { state, signInTitle };
      setAway(state);
    } else if (signedIn) setOpen(state);
    else signIn({ title: signInTitle, then: () => setOpen(state) });
  };
  const latest = useRef(show);
  latest.current = show;
  const reconnecting = useRef(false);
  useResetEffect(() => {
    if (!connected) {
      // An open installer can't be reached either: it gives way to the notice.
      if (open?.mod.slug === "quillrock") {
        resume.current = {
          state: open,
          signInTitle: open.purpose === "play" ? "Sign in to play Quillrock" : "Sign in to manage Quillrock",
        };
        setOpen(null);
        setAway(open);
      }
      return;
    }
    setAway(null);
    const pending = reconnecting.current ? resume.current : null;
    reconnecting.current = false;
    resume.current = null;
    if (pending) latest.current(pending.state, pending.signInTitle);
  }, [connected]);
  return {
    open,
    waiting,
    away,
    show,
    close: () => setOpen(null),
    closeAway: (reconnect) => {
      reconnecting.current = reconnect;
      if (!reconnect) resume.current = null;
      setAway(null);
    },
  };
}

/** What a mod's play or manage needs while Vantor is away, with the way back. */
export function ModAwayDialog({ state, onClose }: { state: ModDialogState; onClose: (reconnecting: boolean) => void }) {
  const dialog = useModalDialog(() => onClose(false));
  const reconnect = useContext(ReconnectContext);
  if (state === null) return null;
  const quillrock = state.mod.slug === "quillrock";
  const [title, text] =
    quillrock && state.purpose === "uninstall"
      ? ["Manage Quillrock", "Reconnect to Vantor to manage Quillrock."]
      : quillrock
        ? ["Play Quillrock", "Reconnect to Vantor to set up and play Quillrock."]
        : [`Play ${state.mod.title}`, `Reconnect to Vantor to play ${state.mod.title}.`];
  return (
    <dialog
      ref={dialog}
      class="confirm mod-play mod-away"
      aria-labelledby="mod-away-title"
      onClick={(event) => {
        if (pressedBackdrop(event)) onClose(false);
      }}
    >
      <h2 id="mod-away-title">{title}</h2>
      <p>{text}</p>
      <div class="dialog-actions">
        <Button onClick={() => onClose(false)}>Close</Button>
        {reconnect && (
          <Button
            tone="primary"
            disabled={reconnect.busy}
            onClick={() => {
              onClose(true);
              reconnect.run();
            }}
          >
            Reconnect
          </Button>
        )}
      </div>
    </dialog>
  );
}

export type ModDialogState = { mod: CrossoverMod; purpose: QuillrockPurpose } | null;

export function ModDialogView({
  client,
  state,
  onClose,
}: {
  client: ModClient;
  state: ModDialogState;
  onClose: () => void;
}) {
  if (state === null) return null;
  return state.mod.slug === "quillrock" ? (
    <QuillrockSetupDialog client={client} purpose={state.purpose} onClose={onClose} />
  ) : (
    <ModPlayDialog mod={state.mod} onClose={onClose} />
  );
}

export function ModPlayButton({
  client,
  mod,
  signedIn,
  className = "",
  label = "Play",
  connected = true,
  restoring = false,
}: {
  client: ModClient;
  mod: CrossoverMod;
  signedIn: boolean;
  className?: string;
  label?: string;
  connected?: boolean;
  restoring?: boolean;
}) {
  const dialog = useModDialog(client, signedIn, connected, restoring);
  return (
    <>
      <Button
        tone="primary"
        className={className}
        disabled={dialog.waiting}
        aria-busy={dialog.waiting ? "true" : undefined}
        onClick={() => dialog.show({ mod, purpose: "play" }, `Sign in to play ${mod.title}`)}
      >
        {dialog.waiting ? restoringText : label}
      </Button>
      <ModDialogView client={client} state={dialog.open} onClose={dialog.close} />
      {dialog.away && <ModAwayDialog state={dialog.away} onClose={dialog.closeAway} />}
    </>
  );
}

export function QuillrockManageMenu({ onUninstall }: { onUninstall: () => void }) {
  const { open, setOpen, root, button: trigger } = useMenu();
  const item = useRef<HTMLButtonElement>(null);
  // Opened, focus goes to its item.
  useLayoutEffect(() => {
    if (open) item.current?.focus();
  }, [open]);
  return (
    <div class="quillrock-manage" ref={root}>
      <button
        ref={trigger}
        type="button"
        class="title-pill title-icon"
        aria-label="Manage Quillrock"
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
      >
        <MoreHorizontal size={16} aria-hidden="true" />
      </button>
      {open && (
        <div role="menu" aria-label="Manage Quillrock" class="menu">
          <button
            ref={item}
            type="button"
            role="menuitem"
            onClick={() => {
              setOpen(false);
              onUninstall();
            }}
          >
            Uninstall Quillrock
          </button>
        </div>
      )}
    </div>
  );
}

export function QuillrockButton({
  client,
  signedIn,
  purpose,
  className = "",
  label = "Play",
  connected = true,
  restoring = false,
}: {
  client: ModClient;
  signedIn: boolean;
  purpose: QuillrockPurpose;
  className?: string;
  label?: string;
  connected?: boolean;
  restoring?: boolean;
}) {
  const dialog = useModDialog(client, signedIn, connected, restoring);
  const quillrock = { slug: "quillrock" } as CrossoverMod;
  if (purpose === "uninstall" && client.capabilities.platform !== "windows") return null;
  const openDialog = () =>
    dialog.show(
      { mod: quillrock, purpose },
      purpose === "play" ? "Sign in to play Quillrock" : "Sign in to manage Quillrock",
    );
  return (
    <>
      {purpose === "uninstall" ? (
        <QuillrockManageMenu onUninstall={openDialog} />
      ) : (
        <Button
          tone="primary"
          className={className}
          disabled={dialog.waiting}
          aria-busy={dialog.waiting ? "true" : undefined}
          onClick={openDialog}
        >
          {dialog.waiting ? restoringText : label}
        </Button>
      )}
      <ModDialogView client={client} state={dialog.open} onClose={dialog.close} />
      {dialog.away && <ModAwayDialog state={dialog.away} onClose={dialog.closeAway} />}
    </>
  );
}
