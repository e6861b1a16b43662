// The app update screens: the ready banner, the required-update screen with
// its progress theater, the unsupported-version screen, and their backdrop.

import type { ComponentChildren } from "preact";
import { useEffect, useLayoutEffect, useReducer, useRef, useState } from "preact/hooks";
import type { DesktopClient, WindowFrame } from "../../client/desktop-client";
import { updateFailureText } from "../../format/library-format";
import { failureText } from "../../errors/sentences";
import type { AppUpdate } from "../../native/types";
import { Button, tabRound } from "../../ui/primitives";
import poster from "../../assets/update/vantor-update-flowers.webp";
import { CaptionButtons } from "./caption";
import {
  UNSUPPORTED_TEXTS,
  UPDATE_TEXTS,
  asciiFrame,
  downloadPercentOf,
  initialUpdateScreen,
  manualForced,
  requiredReleaseNotes,
  sceneFor,
  shownPercent,
  stallLimit,
  stepLabel,
  stepNumber,
  stepText,
  theaterTick,
  timePercent,
  updateMessage,
  updateScreenStep,
  updateTitle,
  type ReleaseNotes,
} from "./progress";

type UpdateClient = Pick<
  DesktopClient,
  "restartToUpdate" | "retryUpdate" | "checkForAppUpdate" | "reconnect" | "openWebsite" | "preview"
>;

const isOnline = () => (typeof navigator === "undefined" ? true : navigator.onLine !== false);

export function AsciiField({
  digit = 1,
  scene,
  active,
  speed = 1,
  opacity = 0.42,
}: {
  digit?: number;
  scene?: string;
  active: boolean;
  speed?: number;
  opacity?: number;
}) {
  const block = useRef<HTMLPreElement>(null);
  useEffect(() => {
    if (!active) return;
    const shown = sceneFor(digit, scene);
    let first: number | null = null;
    let frame = 0;
    const draw = (now: number) => {
      first ??= now;
      if (block.current) block.current.textContent = asciiFrame(shown, ((now - first) / 1000) * speed, digit);
      frame = requestAnimationFrame(draw);
    };
    frame = requestAnimationFrame(draw);
    return () => cancelAnimationFrame(frame);
  }, [active, digit, scene, speed]);
  return <pre ref={block} class="ascii-field" style={{ opacity }} aria-hidden="true" />;
}

export function UpdateBackdrop({
  asciiDigit = 1,
  asciiScene = "mesh",
  asciiSpeed = 0.45,
  asciiOpacity = 0.16,
  showAscii = false,
}: {
  asciiDigit?: number;
  asciiScene?: string;
  asciiSpeed?: number;
  asciiOpacity?: number;
  showAscii?: boolean;
}) {
  const [film, setFilm] = useState<string | null>(null);
  const video = useRef<HTMLVideoElement>(null);
  useEffect(() => {
    let shown = true;
    let url: string | null = null;
    import("./film/update-film")
      .then(({ updateFilm }) => {
        if (!shown) return;
        url = updateFilm();
        setFilm(url);
      })
      .catch(() => {});
    return () => {
      shown = false;
      if (url) URL.revokeObjectURL(url);
    };
  }, []);
  const slow = () => {
    try {
      if (video.current) video.current.playbackRate = 0.75;
    } catch {
      // A rate the video refuses leaves it at its own.
    }
  };
  useEffect(slow, [film]);
  return (
    <div class="update-backdrop" aria-hidden="true">
      <video
        ref={video}
        class="update-film"
        src={film ?? undefined}
        poster={poster}
        muted
        loop
        autoplay
        playsInline
        preload="auto"
        onLoadedMetadata={slow}
        onCanPlay={slow}
      />
      <div class="update-fade" />
      <div class="update-glow" />
      <div class="update-wash" />
      {showAscii && (
        <AsciiField digit={asciiDigit} scene={asciiScene} active speed={asciiSpeed} opacity={asciiOpacity} />
      )}
      <div class="update-vignette" />
    </div>
  );
}

export function UpdateScreenFrame({
  frame,
  maximized,
  scene,
  shader,
  children,
}: {
  frame: WindowFrame;
  maximized: boolean;
  scene: string;
  shader?: { digit: number; speed: number; opacity: number } | null;
  children?: ComponentChildren;
}) {
  const dialog = useRef<HTMLDialogElement>(null);
  useLayoutEffect(() => {
    const element = dialog.current;
    if (!element) return;
    if (!element.open) element.showModal?.();
    element.querySelector<HTMLElement>(".update-panel")?.focus();
    const refuse = (event: Event) => event.preventDefault();
    const round = tabRound(element);
    element.addEventListener("cancel", refuse);
    element.addEventListener("keydown", round);
    return () => {
      element.removeEventListener("cancel", refuse);
      element.removeEventListener("keydown", round);
      if (element.open) element.close?.();
    };
  }, []);
  return (
    <dialog
      ref={dialog}
      id="update-blocker"
      class="update-blocker"
      role="alertdialog"
      aria-modal="true"
      aria-labelledby="update-blocker-title"
      aria-describedby="update-blocker-body"
    >
      <UpdateBackdrop
        asciiScene={scene}
        showAscii={!!shader}
        asciiDigit={shader?.digit ?? 1}
        asciiSpeed={shader?.speed ?? 0.45}
        asciiOpacity={shader?.opacity ?? 0.16}
      />
      <div class="update-topbar" data-drag-region="deep">
        {frame.platform === "windows" && <CaptionButtons frame={frame} maximized={maximized} />}
      </div>
      <div class="update-panel" tabIndex={-1}>
        {children}
      </div>
    </dialog>
  );
}

export function UpdateInvite({
  notes,
  title,
  message,
  warning,
  manual,
  busy = false,
  updateLabel = UPDATE_TEXTS.updateNow,
  retryLabel,
  downloadLabel = UPDATE_TEXTS.downloadLatest,
  onUpdate,
  onDownload,
}: {
  notes: ReleaseNotes | null;
  title: string;
  message: string;
  warning: boolean;
  manual: boolean;
  busy?: boolean;
  updateLabel?: string;
  retryLabel?: string;
  downloadLabel?: string;
  onUpdate: () => void;
  onDownload: () => void;
}) {
  const download = (
    <Button tone="primary" disabled={busy} onClick={onDownload}>
      {downloadLabel}
    </Button>
  );
  const update = (
    <Button tone="primary" disabled={busy} onClick={onUpdate}>
      {retryLabel ?? updateLabel}
    </Button>
  );
  if (warning || !notes) {
    return (
      <div class="update-invite warning">
        <h2 id="update-blocker-title">{title}</h2>
        <p id="update-blocker-body">{message}</p>
        <div class="update-actions">
          {manual ? (
            download
          ) : (
            <>
              {update}
              <button type="button" class="text-link" disabled={busy} onClick={onDownload}>
                {downloadLabel}
              </button>
            </>
          )}
        </div>
      </div>
    );
  }
  return (
    <div class="update-invite">
      <p class="update-kicker">{notes.required ? "Required update" : title}</p>
      <h2 id="update-blocker-title">{notes.headline}</h2>
      <ul class="update-highlights">
        {notes.highlights.map((line) => (
          <li key={line}>{line}</li>
        ))}
      </ul>
      <p id="update-blocker-body">{notes.footer}</p>
      <p class="update-version mono">Version {notes.version}</p>
      <div class="update-actions">{manual ? download : update}</div>
    </div>
  );
}

export function RequiredUpdateScreen({
  client,
  update,
  frame,
  maximized,
}: {
  client: UpdateClient;
  update: AppUpdate;
  frame: WindowFrame;
  maximized: boolean;
}) {
  const [state, dispatch] = useReducer(updateScreenStep, { ...initialUpdateScreen, online: isOnline() });
  const [percent, setPercent] = useState(1);
  const [elapsed, setElapsed] = useState(0);
  const started = useRef<number | null>(null);
  const live = useRef(true);
  useEffect(() => () => void (live.current = false), []);
  const running = state.view === "updating" || state.view === "progress";

  const fail = (message: string, counted = true) => dispatch({ kind: "fail", message, counted, online: isOnline() });

  const applyUpdate = () => {
    dispatch({ kind: "apply" });
    client.restartToUpdate().catch((failure: unknown) => {
      const code = failureText(failure);
      if (code !== "game_running") client.reconnect().catch(() => {});
      if (live.current) fail(updateFailureText(code), code !== "game_running");
    });
  };

  const startUpdate = () => {
    started.current = Date.now();
    setElapsed(0);
    setPercent(1);
    const retrying = update.phase === "failed";
    dispatch({ kind: "start", retrying });
    if (retrying) {
      client
        .retryUpdate()
        .catch(() => {})
        .finally(() => {
          if (live.current) dispatch({ kind: "retry_settled" });
        });
    }
  };

  useEffect(() => {
    const changed = () => dispatch({ kind: "online", online: isOnline() });
    window.addEventListener("online", changed);
    window.addEventListener("offline", changed);
    return () => {
      window.removeEventListener("online", changed);
      window.removeEventListener("offline", changed);
    };
  }, []);

  // Follows the native update while the screen runs, until it installs.
  useEffect(() => {
    if (!running || state.sub === "applying") return;
    if (update.phase !== "failed" && state.retrying) dispatch({ kind: "left_failed" });
    if (update.phase === "failed") {
      if (!state.retrying) fail("");
      return;
    }
    if (update.phase === "ready") {
      applyUpdate();
      return;
    }
    if (update.received > 0 && state.sub !== "downloading") dispatch({ kind: "received" });
  }, [update.phase, update.received, state.sub, running, state.retrying]);

  // The theater: steps and percent follow the time since the start.
  useEffect(() => {
    if (!running) return;
    started.current ??= Date.now();
    const tick = () => {
      const ms = Date.now() - (started.current ?? Date.now());
      setElapsed(ms);
      setPercent(shownPercent(timePercent(ms), downloadPercentOf(update)));
    };
    tick();
    const timer = setInterval(tick, theaterTick);
    return () => clearInterval(timer);
  }, [running, update]);

  // The stall watch restarts whenever anything moves.
  useEffect(() => {
    if (!running) return;
    const timer = setTimeout(
      () => dispatch({ kind: "stalled", online: isOnline() }),
      stallLimit(frame.platform, state.sub === "applying"),
    );
    return () => clearTimeout(timer);
  }, [running, frame.platform, update.received, state.sub]);

  // Back online after an offline failure: start again shortly.
  useEffect(() => {
    if (state.view !== "failed" || !state.offlineFailure || !state.online) return;
    const timer = setTimeout(startUpdate, 750);
    return () => clearTimeout(timer);
  }, [state.view, state.offlineFailure, state.online]);

  const [downloadMessage, setDownloadMessage] = useState("");
  const download = () => {
    client.openWebsite("download").catch(() => {
      if (live.current) setDownloadMessage(UNSUPPORTED_TEXTS.browserFailure);
    });
  };

  const failed = state.view === "failed" || state.view === "timed_out";
  const manual = manualForced(state);
  const shader = running ? { digit: stepNumber(elapsed), speed: 1, opacity: 0.14 } : null;
  return (
    <UpdateScreenFrame frame={frame} maximized={maximized} scene={failed ? "dither" : "mesh"} shader={shader}>
      {running ? (
        <div class="update-theater">
          <p class="update-kicker">{UPDATE_TEXTS.updateTitleUpdating}</p>
          <p class="update-step mono">{stepText(elapsed)}</p>
          <h2 id="update-blocker-title">
            {state.sub === "applying" ? UPDATE_TEXTS.updateMessageApplying : stepLabel(elapsed)}
          </h2>
          <p id="update-blocker-body">
            {state.sub === "applying"
              ? UPDATE_TEXTS.updateMessageApplying
              : `${UPDATE_TEXTS.updateMessageDownloadingPrefix} — ${Math.max(1, Math.round(percent))}% complete`}
          </p>
          <div class="update-progress">
            <progress aria-label="Update progress" max={100} value={percent} />
            <span class="mono">{Math.round(percent)}%</span>
          </div>
        </div>
      ) : (
        <UpdateInvite
          notes={requiredReleaseNotes(update)}
          title={updateTitle(state)}
          message={downloadMessage || updateMessage(state)}
          warning={failed}
          manual={manual}
          {...(failed ? { retryLabel: UPDATE_TEXTS.retryUpdate } : {})}
          onUpdate={startUpdate}
          onDownload={download}
        />
      )}
    </UpdateScreenFrame>
  );
}

export function UnsupportedVersionScreen({
  client,
  onFoundUpdate,
  frame,
  maximized,
}: {
  client: UpdateClient;
  onFoundUpdate: (update: AppUpdate) => void;
  frame: WindowFrame;
  maximized: boolean;
}) {
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState<string>(UNSUPPORTED_TEXTS.body);
  const press = async () => {
    if (busy) return;
    setBusy(true);
    if (!client.preview) {
      const found = await client.checkForAppUpdate().catch(() => null);
      if (found) {
        onFoundUpdate(found);
        return;
      }
    }
    await client.openWebsite("download").catch(() => setMessage(UNSUPPORTED_TEXTS.browserFailure));
    setBusy(false);
  };
  return (
    <UpdateScreenFrame frame={frame} maximized={maximized} scene="dither">
      <UpdateInvite
        notes={null}
        title={UNSUPPORTED_TEXTS.title}
        message={message}
        warning
        manual
        busy={busy}
        updateLabel={UNSUPPORTED_TEXTS.button}
        downloadLabel={UNSUPPORTED_TEXTS.button}
        onUpdate={() => void press()}
        onDownload={() => void press()}
      />
    </UpdateScreenFrame>
  );
}

export function AppUpdateGate({
  client,
  update,
  playing,
  unsupported,
  onFoundUpdate,
  frame,
  maximized,
}: {
  client: UpdateClient;
  update: AppUpdate | null;
  playing: boolean;
  unsupported: boolean;
  onFoundUpdate: (update: AppUpdate) => void;
  frame: WindowFrame;
  maximized: boolean;
}) {
  if (playing) return null;
  if (update && !client.preview && (update.required || unsupported)) {
    return <RequiredUpdateScreen client={client} update={update} frame={frame} maximized={maximized} />;
  }
  if (unsupported) {
    return (
      <UnsupportedVersionScreen client={client} onFoundUpdate={onFoundUpdate} frame={frame} maximized={maximized} />
    );
  }
  return null;
}

export function UpdateReadyBanner({
  client,
  busy,
  onLater,
}: {
  client: UpdateClient;
  busy: boolean;
  onLater: () => void;
}) {
  const [failure, setFailure] = useState<string | null>(null);
  const restart = () => {
    client.restartToUpdate().catch((thrown: unknown) => {
      const code = failureText(thrown);
      if (code !== "game_running") client.reconnect().catch(() => {});
      setFailure(updateFailureText(code));
    });
  };
  return (
    <div class="notice update-ready" role="status">
      <span>{failure ?? "Update ready"}</span>
      <span class="notice-actions">
        <Button tone="quiet" onClick={onLater}>
          Later
        </Button>
        <Button tone="primary" disabled={busy} onClick={restart}>
          Restart to update
        </Button>
      </span>
    </div>
  );
}
