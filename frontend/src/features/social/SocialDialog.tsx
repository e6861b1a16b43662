// The frame of every social dialog, the initials avatar, and what a friends
// view shows when friends cannot be listed.

import type { ComponentChildren, JSX } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";
import { RefreshCw, Users, X } from "lucide-preact";
import type { SocialSnapshot } from "../../native/types";
import { Button, EmptyState, useModalDialog } from "../../ui/primitives";
import { useSignInRequest } from "../account/sign-in";
import "./social.css";
import { initials, socialProblemSentence, type PresenceState, type SocialClient, type SocialPlayer } from "./social";

export function SocialDialog({
  title,
  onClose,
  children,
  className = "",
  busy = false,
  embedded = false,
  brand,
}: {
  title: string;
  onClose?: () => void;
  children?: ComponentChildren;
  className?: string;
  busy?: boolean;
  embedded?: boolean;
  brand?: ComponentChildren;
}) {
  const [headingId] = useState(() => `social-dialog-${Math.random().toString(36).slice(2, 10)}`);
  const latest = useRef({ onClose, busy });
  latest.current = { onClose, busy };
  const cancel = () => {
    if (!latest.current.busy) latest.current.onClose?.();
  };
  const classes = ["confirm social-dialog", className].filter((part) => part !== "").join(" ");
  const content = (
    <>
      {brand}
      <div class="social-dialog-header">
        <h2 id={headingId}>{title}</h2>
        {onClose && (
          <button type="button" class="icon-button" aria-label="Close" disabled={busy} onClick={onClose}>
            <X size={16} aria-hidden="true" />
          </button>
        )}
      </div>
      {children}
    </>
  );
  if (embedded) {
    const onKeyDown = (event: JSX.TargetedKeyboardEvent<HTMLElement>) => {
      if (event.key !== "Escape") return;
      event.preventDefault();
      cancel();
    };
    return (
      <section role="dialog" aria-modal="true" class={classes} aria-labelledby={headingId} onKeyDown={onKeyDown}>
        {content}
      </section>
    );
  }
  return (
    <ModalFrame classes={classes} headingId={headingId} onCancel={cancel}>
      {content}
    </ModalFrame>
  );
}

function ModalFrame({
  classes,
  headingId,
  onCancel,
  children,
}: {
  classes: string;
  headingId: string;
  onCancel: () => void;
  children: ComponentChildren;
}) {
  const dialog = useModalDialog(onCancel);
  return (
    <dialog ref={dialog} class={classes} aria-labelledby={headingId}>
      {children}
    </dialog>
  );
}

export function Avatar({
  player,
  presence,
  large = false,
}: {
  player: Pick<SocialPlayer, "displayName" | "handle">;
  presence?: PresenceState | null;
  large?: boolean;
}) {
  return (
    <span class={large ? "social-avatar large" : "social-avatar"} aria-hidden="true">
      {initials(player)}
      {presence && presence !== "offline" && <span class={`presence-dot ${presence}`} />}
    </span>
  );
}

export function FriendsUnavailable({
  social,
  client,
  playerId,
}: {
  social: SocialSnapshot | null;
  client: SocialClient;
  playerId: string | null;
}) {
  const signIn = useSignInRequest();
  const [running, setRunning] = useState(false);
  const shown = useRef(true);
  useEffect(
    () => () => {
      shown.current = false;
    },
    [],
  );
  // Signed in, and the helper's first social snapshot still on its way.
  if (!social && playerId !== null) {
    return (
      <EmptyState icon={<RefreshCw size={27} />} title="Getting your friends">
        One moment while Vantor loads your friends.
      </EmptyState>
    );
  }
  if (!social || playerId === null || social.availability === "signed_out") {
    return (
      <EmptyState
        icon={<Users size={30} />}
        title="Play with friends"
        action={
          playerId === null && (
            <Button tone="primary" onClick={() => signIn({ title: "Sign in to play with friends" })}>
              Sign in
            </Button>
          )
        }
      >
        Sign in to add friends and see who’s online and what they’re playing.
      </EmptyState>
    );
  }
  if (social.availability === "loading") {
    return (
      <EmptyState icon={<RefreshCw size={27} />} title="Getting your friends">
        One moment while Vantor loads your friends.
      </EmptyState>
    );
  }
  let title = "Friends couldn’t load";
  let text = socialProblemSentence(social.problem ?? "unavailable");
  if (social.availability === "age_restricted") {
    title = "Friends aren’t available for this account";
    text = "Friends, parties and messages are for players 13 and older.";
  } else if (social.availability === "social_restricted") {
    title = "Your social features are restricted";
    text = "Friends, parties and messages are paused for this account. You can still report players.";
  }
  const refresh = () => {
    setRunning(true);
    client
      .social(playerId, { kind: "refresh" })
      .catch(() => {})
      .finally(() => shown.current && setRunning(false));
  };
  return (
    <EmptyState
      icon={<Users size={30} />}
      title={title}
      action={
        <Button disabled={running} onClick={refresh}>
          <RefreshCw size={15} aria-hidden="true" /> Try again
        </Button>
      }
    >
      {text}
    </EmptyState>
  );
}
