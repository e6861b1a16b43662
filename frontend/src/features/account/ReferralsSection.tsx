// "Invite friends": the referral link, invitations by e-mail and the way to
// the Referral stamp.

import type { JSX } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";
import { Hourglass, Lock, Stamp } from "lucide-preact";
import type { PlayerReply } from "../../native/types";
import { Button, ExternalLinkLabel } from "../../ui/primitives";
import { WebsiteButton } from "../../ui/website";
import { failureCode } from "../game-page/types";
import { PassportArtwork } from "../passport/PassportPage";
import { findPassportItem, type PassportClient, type PassportItem } from "../passport/passport";
import {
  invitationsHelp,
  referralProblemText,
  referralSegments,
  remainingNote,
  type ReferralsSnapshot,
  type StampState,
} from "./referrals-model";
import "./account-panel.css";
import { useResetEffect } from "../../ui/reset-effect";

export interface ReferralsClient extends PassportClient {
  referrals(playerId: string, action: Record<string, unknown>): Promise<PlayerReply>;
}

type LoadState = "loading" | "ready" | "error";

export function ReferralsSection({
  client,
  playerId,
  onPassport,
  onSetUpProfile,
}: {
  client: ReferralsClient;
  playerId: string;
  onPassport?: () => void;
  onSetUpProfile?: () => void;
}) {
  const [snapshot, setSnapshot] = useState<ReferralsSnapshot | null>(null);
  const [load, setLoad] = useState<LoadState>("loading");
  const [needsProfile, setNeedsProfile] = useState(false);
  const [draft, setDraft] = useState("");
  const [sending, setSending] = useState(false);
  const [message, setMessage] = useState<{ text: string; alert: boolean } | null>(null);
  const [ageRestricted, setAgeRestricted] = useState(false);
  const token = useRef(0);

  const read = () => {
    const mine = ++token.current;
    setLoad("loading");
    client.referrals(playerId, { kind: "read" }).then(
      (answer) => {
        if (token.current !== mine || answer.playerId !== playerId) return;
        const next = answer as unknown as ReferralsSnapshot;
        if (next.handle === null) setNeedsProfile(true);
        else setSnapshot(next);
        setLoad("ready");
      },
      (failure: unknown) => {
        if (token.current !== mine) return;
        if (failureCode(failure) === "profile_setup_required") {
          setNeedsProfile(true);
          setLoad("ready");
        } else {
          setLoad("error");
        }
      },
    );
  };

  useResetEffect(() => {
    setSnapshot(null);
    setNeedsProfile(false);
    setDraft("");
    setSending(false);
    setMessage(null);
    setAgeRestricted(false);
    read();
    return () => void (token.current += 1);
  }, [client, playerId]);

  const send = (event: Event) => {
    event.preventDefault();
    const email = draft.trim();
    if (email === "" || sending) return;
    const mine = token.current;
    setSending(true);
    setMessage(null);
    client
      .referrals(playerId, { kind: "invite", email })
      .then(
        (answer) => {
          if (token.current !== mine || answer.playerId !== playerId) return;
          const next = answer as unknown as ReferralsSnapshot;
          setSnapshot(next);
          setDraft("");
          const address = next.invitation?.email ?? email;
          setMessage({
            text: next.invitation?.alreadyInvited
              ? `You’ve already invited ${address}. We didn’t send another email.`
              : `Invitation sent to ${address}.`,
            alert: false,
          });
        },
        (failure: unknown) => {
          if (token.current !== mine) return;
          const code = failureCode(failure);
          if (code === "social_age_restricted") setAgeRestricted(true);
          else if (code === "profile_setup_required") setNeedsProfile(true);
          else {
            setMessage({ text: referralProblemText(code), alert: true });
            if (code === "invitation_limit") {
              setSnapshot((now) => now && { ...now, invitationsRemainingToday: 0 });
            }
          }
        },
      )
      .finally(() => token.current === mine && setSending(false));
  };

  let body: JSX.Element;
  if (needsProfile) {
    body = (
      <>
        <p class="referral-note">Finish setting up your profile to get your referral link.</p>
        {onSetUpProfile && (
          <WebsiteButton onPress={onSetUpProfile}>
            <ExternalLinkLabel>Set up your profile</ExternalLinkLabel>
          </WebsiteButton>
        )}
      </>
    );
  } else if (snapshot === null) {
    body =
      load === "error" ? (
        <div class="referral-note" role="alert">
          <span>Your referrals couldn’t load.</span> <Button onClick={read}>Try again</Button>
        </div>
      ) : (
        <p role="status">Loading your referrals…</p>
      );
  } else {
    const { referredCount, goal, stamp } = snapshot;
    const remaining = snapshot.invitationsRemainingToday;
    const note = stamp.state === "locked" ? remainingNote(referredCount, goal) : null;
    body = (
      <>
        <ReferralProgress count={referredCount} goal={goal} state={stamp.state} />
        {note && <p class="referral-stamp-note">{note}</p>}
        {stamp.state === "pending" && <p role="status">Your stamp is on its way.</p>}
        {stamp.state === "earned" && (
          <ReferralStampEarned client={client} playerId={playerId} itemId={stamp.itemId} onPassport={onPassport} />
        )}
        {snapshot.inviteUrl && <ReferralLinkBox url={snapshot.inviteUrl} />}
        {ageRestricted ? (
          <p class="referral-note" role="status">
            Email invitations aren’t available for your account’s age group.
          </p>
        ) : (
          <form class="onboarding-form referral-invite" onSubmit={send}>
            <label>
              <span>Invite by email</span>
              <input
                type="email"
                name="email"
                autoComplete="off"
                autoCapitalize="none"
                spellcheck={false}
                required
                maxLength={254}
                placeholder="friend@example.com"
                disabled={sending}
                value={draft}
                onInput={(event) => setDraft(event.currentTarget.value)}
              />
            </label>
            <Button type="submit" tone="primary" busy={sending} disabled={draft.trim() === "" || remaining <= 0}>
              {sending ? "Sending…" : "Send invite"}
            </Button>
            <p class="onboarding-help">{invitationsHelp(remaining)}</p>
          </form>
        )}
        {message && (
          <p class="referral-message" role={message.alert ? "alert" : "status"}>
            {message.text}
          </p>
        )}
        {snapshot.referrerHandle && (
          <p class="onboarding-help">You joined with @{snapshot.referrerHandle.replace(/^@+/, "")}’s link.</p>
        )}
      </>
    );
  }
  return (
    <section class="account-referrals" aria-labelledby="referrals-title">
      <h2 id="referrals-title">Invite friends</h2>
      <p class="referral-lead">
        When ten friends join Vantor with your link, you earn the Referral stamp for your Passport.
      </p>
      {body}
    </section>
  );
}

export function ReferralProgress({ count, goal, state }: { count: number; goal: number; state: StampState }) {
  const { shown, segments, filled, valueText } = referralSegments(count, goal, state);
  let icon = <Lock size={16} aria-hidden="true" />;
  if (state === "pending") icon = <Hourglass size={16} aria-hidden="true" />;
  else if (state === "earned") icon = <Stamp size={16} aria-hidden="true" />;
  return (
    <div class="referral-progress" data-state={state}>
      <div class="referral-bar">
        <div
          class="referral-segments"
          role="progressbar"
          aria-label="Friends who joined"
          aria-valuemin={0}
          aria-valuemax={goal}
          aria-valuenow={shown}
          aria-valuetext={valueText}
        >
          {Array.from({ length: segments }, (_, index) => (
            <span
              key={index}
              class="referral-segment"
              style={{ "--segment": index } as JSX.CSSProperties}
              data-filled={index < filled ? "" : undefined}
            />
          ))}
        </div>
        {icon}
      </div>
      <p class="referral-count">{valueText}</p>
    </div>
  );
}

export function ReferralStampEarned({
  client,
  playerId,
  itemId,
  onPassport,
}: {
  client: PassportClient;
  playerId: string;
  itemId: string | null;
  onPassport?: () => void;
}) {
  const [item, setItem] = useState<PassportItem | null>(null);
  useResetEffect(() => {
    setItem(null);
    if (!itemId) return;
    let live = true;
    findPassportItem(client, playerId, itemId).then(
      (found) => live && setItem(found),
      () => {},
    );
    return () => void (live = false);
  }, [client, playerId, itemId]);
  return (
    <div class="referral-earned" role="status">
      <div class="referral-stamp">
        <span class="referral-burst" aria-hidden="true">
          {Array.from({ length: 8 }, (_, index) => (
            <span key={index} style={{ "--ray": index } as JSX.CSSProperties} />
          ))}
        </span>
        <PassportArtwork
          client={client}
          artwork={item && !item.removed ? item.artwork : null}
          name={item?.name ?? "Referral stamp"}
        />
      </div>
      <p>
        <strong>You earned the {item?.name ?? "Referral stamp"}!</strong>
      </p>
      <p>Ten friends joined Vantor with your link. It’s in your Passport.</p>
      {onPassport && (
        <Button tone="quiet" onClick={onPassport}>
          View your Passport
        </Button>
      )}
    </div>
  );
}

export function ReferralLinkBox({ url }: { url: string }) {
  const [copy, setCopy] = useState<"idle" | "copied" | "failed">("idle");
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const live = useRef(true);
  useEffect(
    () => () => {
      live.current = false;
      if (timer.current !== null) clearTimeout(timer.current);
    },
    [],
  );
  const settle = (state: "copied" | "failed") => {
    if (!live.current) return;
    setCopy(state);
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = setTimeout(() => {
      timer.current = null;
      setCopy("idle");
    }, 2000);
  };
  const copyLink = () => {
    const written = navigator.clipboard?.writeText(url) ?? Promise.reject(new Error("no clipboard"));
    written.then(
      () => settle("copied"),
      () => settle("failed"),
    );
  };
  return (
    <div class="referral-link">
      <label>
        <span>Your referral link</span>
        <input type="text" readOnly spellcheck={false} value={url} onFocus={(event) => event.currentTarget.select()} />
      </label>
      <Button onClick={copyLink}>{copy === "copied" ? "Copied" : "Copy link"}</Button>
      {copy === "failed" && <p role="alert">Couldn’t copy. Select the link and copy it.</p>}
    </div>
  );
}
