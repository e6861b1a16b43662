// The one-time offer to turn on desktop notifications, after onboarding.
// Once answered on this computer it is never offered again.

import type { ComponentChildren } from "preact";
import { useEffect, useState } from "preact/hooks";
import type { WindowFrame } from "../../client/desktop-client";
import type { Snapshot } from "../../client/snapshot";
import type { DesktopPreferences } from "../../native/types";
import { Button } from "../../ui/primitives";
import { ProductMark } from "../shell/glyphs";
import { OnboardingScreen } from "./OnboardingGate";
import { NotificationErrorContext, notificationsAsked, rememberNotificationsAsked } from "./onboarding";

export interface NotificationsClient {
  readonly preview: boolean;
  readonly windowFrame?: WindowFrame;
  desktopPreferences(changes?: Partial<DesktopPreferences> | null): Promise<DesktopPreferences>;
}

type OfferState = "reading" | "offered" | "turning_on" | "finished";

function failureText(failure: unknown): string {
  return failure instanceof Error ? failure.message : String(failure);
}

export function NotificationsOffer({
  client,
  snapshot,
  children,
}: {
  client: NotificationsClient;
  snapshot: Pick<Snapshot, "connection" | "account">;
  children?: ComponentChildren;
}) {
  const eligible =
    !client.preview &&
    snapshot.connection === "connected" &&
    snapshot.account.status === "signed_in" &&
    snapshot.account.player !== null &&
    snapshot.account.player !== undefined;
  const [state, setState] = useState<OfferState>(() => (notificationsAsked() ? "finished" : "reading"));
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    if (!eligible || state !== "reading") return;
    let live = true;
    client.desktopPreferences(null).then(
      (preferences) => live && setState(!notificationsAsked() && !preferences.notifications ? "offered" : "finished"),
      () => live && setState("finished"),
    );
    return () => void (live = false);
  }, [eligible, state, client]);

  if (eligible && state === "reading") return null;
  if (!eligible || state === "finished") {
    const notice = error === null ? null : { message: error, dismiss: () => setError(null) };
    return <NotificationErrorContext.Provider value={notice}>{children}</NotificationErrorContext.Provider>;
  }

  const turningOn = state === "turning_on";
  const turnOn = () => {
    if (state !== "offered") return;
    setState("turning_on");
    setError(null);
    rememberNotificationsAsked();
    client
      .desktopPreferences({ notifications: true })
      .catch((failure: unknown) => setError(`Couldn’t turn on notifications: ${failureText(failure)}`))
      .finally(() => setState("finished"));
  };
  const notNow = () => {
    if (state !== "offered") return;
    rememberNotificationsAsked();
    setState("finished");
  };
  return (
    <OnboardingScreen busy={turningOn} frame={client.windowFrame}>
      <section class="onboarding-card notifications-step" aria-labelledby="notifications-title">
        <span class="recommended-pill">Recommended</span>
        <h1 id="notifications-title">Get game invites from friends</h1>
        <div class="notification-preview" aria-hidden="true">
          <ProductMark />
          <div>
            <strong>Vantor Games</strong>
            <span class="notification-preview-text">Mara invited you to play Lantern Drift</span>
          </div>
          <span class="notification-preview-join">Join</span>
        </div>
        <p class="onboarding-help">Know when friends invite you to play, message you or add you.</p>
        <div class="onboarding-buttons">
          <Button tone="primary" disabled={turningOn} onClick={turnOn}>
            Turn on notifications
          </Button>
          <Button tone="quiet" disabled={turningOn} onClick={notNow}>
            Not now
          </Button>
        </div>
      </section>
    </OnboardingScreen>
  );
}
