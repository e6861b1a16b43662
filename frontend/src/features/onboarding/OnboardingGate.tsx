// The first-run steps of a signed-in player: the birthday, then the display
// name and handle. Until both are stored the window shows them instead of
// the application; a failed first check lets the player in and retries.

import type { ComponentChildren, JSX } from "preact";
import { useContext, useEffect, useRef, useState } from "preact/hooks";
import { ArrowRight, Info, LogOut, RotateCw } from "lucide-preact";
import type { WindowFrame } from "../../client/desktop-client";
import { restoreRetrying, restoringSignIn, type Snapshot } from "../../client/snapshot";
import { ReconnectContext } from "../../ui/disconnected";
import { Button } from "../../ui/primitives";
import { restoringText } from "../../ui/restore-wait";
import { failureCode } from "../game-page/types";
import { Wordmark } from "../shell/glyphs";
import { CaptionButtons, useWindowFrameState } from "../update/caption";
import {
  AccountCheckContext,
  birthdayError,
  birthdayText,
  completedPlayers,
  digitsOnly,
  handlePattern,
  isBirthdayComplete,
  isHandle,
  isOnboardingComplete,
  onboardingProblemText,
  retryDelay,
  type BirthdayEntry,
  type OnboardingAction,
  type OnboardingProfile,
  type OnboardingSnapshot,
} from "./onboarding";
import "./onboarding.css";

export interface OnboardingClient {
  readonly preview: boolean;
  /** The frameless window's own controls; none in previews. */
  readonly windowFrame?: WindowFrame;
  onboarding(playerId: string, action: Record<string, unknown>): Promise<unknown>;
  signOut(): Promise<void>;
  analytics(event: string, properties?: Record<string, unknown>): void;
}

type GateSnapshot = Pick<Snapshot, "connection" | "account">;

export function OnboardingGate({
  client,
  snapshot,
  children,
}: {
  client: OnboardingClient;
  snapshot: GateSnapshot;
  children?: ComponentChildren;
}) {
  const player = snapshot.account.player?.userId ?? "";
  const pending = !client.preview && player !== "" && !completedPlayers(client).has(player);
  const checking = pending && snapshot.connection === "connected" && snapshot.account.status === "signed_in";
  return (
    <OnboardingFlow
      key={player}
      client={client}
      player={player}
      checking={checking}
      away={pending && !checking ? awayOf(snapshot) : null}
    >
      {children}
    </OnboardingFlow>
  );
}

/** Why the signed-in player's first run cannot ask now, while the client keeps the player. */
export type OnboardingAway = "disconnected" | "connecting" | "restoring";

function awayOf(snapshot: GateSnapshot): OnboardingAway | null {
  if (restoringSignIn(snapshot) || restoreRetrying(snapshot)) return "restoring";
  if (snapshot.account.status !== "signed_in") return null;
  if (snapshot.connection === "disconnected") return "disconnected";
  return snapshot.connection === "connected" ? null : "connecting";
}

function AwayLine({ away }: { away: OnboardingAway }) {
  const reconnect = useContext(ReconnectContext);
  if (away === "restoring") {
    return (
      <p class="onboarding-away" role="status">
        {restoringText}
      </p>
    );
  }
  if (away === "connecting") {
    return (
      <p class="onboarding-away" role="status">
        Reconnecting to Vantor…
      </p>
    );
  }
  return (
    <div class="onboarding-away" role="status">
      <span>Vantor Games is disconnected. Reconnect to finish setting up your account.</span>
      {reconnect && (
        <Button disabled={reconnect.busy} onClick={reconnect.run}>
          Reconnect
        </Button>
      )}
    </div>
  );
}

const read: OnboardingAction = { kind: "read" };

function isWhole(answer: unknown): answer is OnboardingSnapshot {
  const profile = (answer as Partial<OnboardingSnapshot> | null)?.profile;
  return typeof profile === "object" && profile !== null;
}

export function OnboardingFlow({
  client,
  player,
  checking,
  away = null,
  children,
}: {
  client: OnboardingClient;
  player: string;
  checking: boolean;
  /** Vantor away, or restoring the sign-in: a step on screen stays, with what was typed, until it is back. */
  away?: OnboardingAway | null;
  children?: ComponentChildren;
}) {
  const [snapshot, setSnapshot] = useState<OnboardingSnapshot | null>(null);
  const [busy, setBusy] = useState(true);
  // Counts finished actions: a read that fails at once must still arm the next retry.
  const [settled, setSettled] = useState(0);
  const [error, setError] = useState<string | null>(null);
  const [readFailed, setReadFailed] = useState(false);
  const generation = useRef(0);
  const inFlight = useRef(false);
  const retries = useRef(0);

  const run = async (action: OnboardingAction): Promise<void> => {
    if (inFlight.current) return;
    inFlight.current = true;
    const mine = generation.current;
    setBusy(true);
    setError(null);
    const take = (answer: unknown) => {
      const next = answer as OnboardingSnapshot | null;
      if (generation.current === mine && next?.userId === player) setSnapshot(next);
    };
    try {
      const answer = await client.onboarding(player, action);
      // An answer without its profile is no answer: it counts as a failed check.
      if (!isWhole(answer)) throw "invalid_response";
      take(answer);
      if (action.kind !== "read" && isOnboardingComplete(answer as OnboardingSnapshot)) {
        client.analytics("onboarding_completed");
      }
    } catch (failure) {
      if (generation.current !== mine) return;
      if (action.kind === "read") setReadFailed(true);
      setError(onboardingProblemText(failureCode(failure)));
      if (action.kind !== "read") {
        // A locked birthday or handle moves on with the stored values.
        await client.onboarding(player, read).then(
          (answer) => isWhole(answer) && take(answer),
          () => {},
        );
      }
    } finally {
      if (generation.current === mine) {
        inFlight.current = false;
        setBusy(false);
        setSettled((count) => count + 1);
      }
    }
  };

  useEffect(() => {
    if (!checking) return;
    inFlight.current = false;
    void run(read);
    return () => {
      // Late answers are dropped; an action cut off by a loss leaves nothing busy.
      generation.current++;
      inFlight.current = false;
      setBusy(false);
    };
  }, [checking, client, player]);

  useEffect(() => {
    if (!checking || snapshot !== null || !readFailed || inFlight.current) return;
    const timer = setTimeout(() => {
      retries.current += 1;
      void run(read);
    }, retryDelay(retries.current));
    return () => clearTimeout(timer);
  }, [checking, snapshot, readFailed, settled]);

  const complete = isOnboardingComplete(snapshot);
  useEffect(() => {
    if (complete && player !== "") completedPlayers(client).add(player);
  }, [complete]);

  // A step that was on screen keeps the window while Vantor is away: the
  // store behind it is not the player's until the first run is done.
  const held = away !== null && snapshot !== null && !complete;
  if ((!checking && !held) || complete || (snapshot === null && readFailed)) {
    const notice = checking && !complete ? { busy, retry: () => void run(read) } : null;
    return <AccountCheckContext.Provider value={notice}>{children}</AccountCheckContext.Provider>;
  }

  const signOut = () => {
    client.signOut().catch(() => setError("Sign-out could not finish. Please try again."));
  };
  let heading = "One moment…";
  if (snapshot) heading = snapshot.ageBand === null ? "When were you born?" : "What should we call you?";
  let body;
  if (snapshot === null) {
    body = busy ? (
      <p role="status" class="onboarding-help">
        Checking your account…
      </p>
    ) : (
      <Button tone="primary" onClick={() => void run(read)}>
        Try again
      </Button>
    );
  } else if (snapshot.ageBand === null) {
    body = <BirthdayForm busy={busy} held={held} save={run} />;
  } else {
    body = (
      <ProfileSetupForm key={snapshot.profile.version} profile={snapshot.profile} busy={busy} held={held} save={run} />
    );
  }
  return (
    <OnboardingScreen
      busy={busy}
      frame={client.windowFrame}
      actions={
        <div class="onboarding-actions">
          <button
            type="button"
            class="icon-button"
            aria-label="Refresh account"
            title="Refresh account"
            disabled={busy || held}
            onClick={() => void run(read)}
          >
            <RotateCw size={18} aria-hidden="true" />
          </button>
          <button
            type="button"
            class="icon-button"
            aria-label="Sign out"
            title="Sign out"
            disabled={busy || held}
            onClick={signOut}
          >
            <LogOut size={18} aria-hidden="true" />
          </button>
        </div>
      }
    >
      <section class="onboarding-card" aria-labelledby="onboarding-title">
        <h1 id="onboarding-title">{heading}</h1>
        {held && away && <AwayLine away={away} />}
        {error && (
          <p class="onboarding-error" role="alert">
            {error}
          </p>
        )}
        {body}
      </section>
    </OnboardingScreen>
  );
}

/**
 * The full-window frame of a first-run step: the logo, its actions, then its
 * card. It covers the whole frameless window, so its header is the window's
 * drag region and holds the caption buttons, as the app's own header does.
 */
export function OnboardingScreen({
  busy,
  frame,
  actions,
  children,
}: {
  busy: boolean;
  frame?: WindowFrame;
  actions?: ComponentChildren;
  children?: ComponentChildren;
}) {
  return (
    <main class="onboarding-shell" aria-busy={busy ? "true" : undefined}>
      <header class="onboarding-header" data-frame={frame?.platform} data-drag-region="deep">
        <Wordmark />
        {actions}
        {frame?.platform === "windows" && <OnboardingCaption frame={frame} />}
      </header>
      {children}
    </main>
  );
}

function OnboardingCaption({ frame }: { frame: WindowFrame }) {
  const { maximized } = useWindowFrameState(frame);
  return <CaptionButtons frame={frame} maximized={maximized} />;
}

function ContinueLabel({ busy }: { busy: boolean }) {
  return busy ? (
    <>Saving…</>
  ) : (
    <>
      Continue <ArrowRight size={17} aria-hidden="true" />
    </>
  );
}

const birthdayFields = [
  ["day", "Day", 2, "DD"],
  ["month", "Month", 2, "MM"],
  ["year", "Year", 4, "YYYY"],
] as const;

export function BirthdayForm({
  busy,
  held = false,
  save,
  now = () => new Date(),
}: {
  busy: boolean;
  /** Nothing can be saved now: the entry stays open to edit, and is saved once Vantor is back. */
  held?: boolean;
  save: (action: OnboardingAction) => Promise<void>;
  now?: () => Date;
}) {
  const empty: BirthdayEntry = { day: "", month: "", year: "" };
  const [entry, setEntry] = useState<BirthdayEntry>(empty);
  const [infoOpen, setInfoOpen] = useState(false);
  const live = useRef(true);
  useEffect(() => () => void (live.current = false), []);
  const error = birthdayError(entry, now());
  const complete = isBirthdayComplete(entry);

  const edit = (field: keyof BirthdayEntry) => (event: JSX.TargetedEvent<HTMLInputElement>) => {
    const input = event.currentTarget;
    if (!digitsOnly.test(input.value)) {
      input.value = entry[field];
      return;
    }
    setEntry({ ...entry, [field]: input.value });
  };

  const submit = (event: Event) => {
    event.preventDefault();
    if (!complete || error !== null || busy || held) return;
    void save({ kind: "save_birthday", birthday: birthdayText(entry) }).finally(() => {
      if (live.current) setEntry(empty);
    });
  };

  return (
    <form class="onboarding-form" onSubmit={submit} noValidate>
      <fieldset class="birthday-fields" aria-label="Birthday" disabled={busy}>
        {birthdayFields.map(([field, label, length, placeholder]) => (
          <label key={field}>
            <span>{label}</span>
            <input
              type="text"
              name={field}
              inputMode="numeric"
              required
              autoComplete={`bday-${field}`}
              maxLength={length}
              placeholder={placeholder}
              value={entry[field]}
              autoFocus={field === "day"}
              aria-invalid={error !== null ? "true" : undefined}
              aria-describedby={error !== null ? "birthday-error" : undefined}
              onInput={edit(field)}
            />
          </label>
        ))}
      </fieldset>
      {error !== null && (
        <p id="birthday-error" class="onboarding-error" role="alert">
          {error}
        </p>
      )}
      <div class="birthday-info">
        <button
          type="button"
          class="icon-button"
          aria-label="About your birthday"
          aria-expanded={infoOpen ? "true" : "false"}
          aria-controls="birthday-info"
          onClick={() => setInfoOpen(!infoOpen)}
        >
          <Info size={17} aria-hidden="true" />
        </button>
        {infoOpen && (
          <p id="birthday-info" class="onboarding-help">
            Your birthday is private and helps set age-appropriate content. Contact support if you need to correct it
            after saving.
          </p>
        )}
      </div>
      <Button type="submit" tone="primary" busy={busy} disabled={held || !complete || error !== null}>
        <ContinueLabel busy={busy} />
      </Button>
    </form>
  );
}

export function ProfileSetupForm({
  profile,
  busy,
  held = false,
  save,
}: {
  profile: OnboardingProfile;
  busy: boolean;
  /** As the birthday's: editable, not saved until Vantor is back. */
  held?: boolean;
  save: (action: OnboardingAction) => Promise<void>;
}) {
  const [name, setName] = useState(profile.displayName === "Player" ? "" : (profile.displayName ?? ""));
  const [handle, setHandle] = useState("");
  const handleInput = useRef<HTMLInputElement>(null);
  const trimmedName = name.trim();
  const trimmedHandle = handle.trim();

  const submit = (event: Event) => {
    event.preventDefault();
    if (busy || held || trimmedName === "" || trimmedHandle === "") return;
    if (!isHandle(trimmedHandle)) {
      handleInput.current?.reportValidity?.();
      return;
    }
    void save({
      kind: "setup_profile",
      displayName: trimmedName,
      handle: trimmedHandle,
      expectedVersion: profile.version,
    });
  };

  return (
    <form class="onboarding-form" onSubmit={submit}>
      <label>
        <span>Display name</span>
        <input
          type="text"
          name="displayName"
          autoFocus
          autoComplete="nickname"
          required
          maxLength={64}
          placeholder="Your name in Vantor"
          value={name}
          disabled={busy}
          onInput={(event) => setName(event.currentTarget.value)}
        />
      </label>
      <label for="onboarding-handle">Unique handle</label>
      <div class="onboarding-handle">
        <span aria-hidden="true">@</span>
        <input
          ref={handleInput}
          id="onboarding-handle"
          type="text"
          name="handle"
          required
          minLength={3}
          maxLength={24}
          pattern={handlePattern}
          autoCapitalize="none"
          spellcheck={false}
          placeholder="your_handle"
          aria-describedby="handle-help"
          value={handle}
          disabled={busy}
          onInput={(event) => setHandle(event.currentTarget.value)}
        />
      </div>
      <p id="handle-help" class="onboarding-help">
        3–24 letters, numbers or underscores. Your handle is permanent.
      </p>
      <Button type="submit" tone="primary" busy={busy} disabled={held || trimmedName === "" || trimmedHandle === ""}>
        <ContinueLabel busy={busy} />
      </Button>
    </form>
  );
}
