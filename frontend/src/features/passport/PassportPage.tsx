// The passport: the stamps that the player earned, page by page.

import { useEffect, useRef, useState } from "preact/hooks";
import { DisconnectedFrame } from "../../ui/disconnected";
import { Stamp } from "lucide-preact";
import { Button } from "../../ui/primitives";
import {
  formatObtainedDate,
  passportCursor,
  passportItems,
  type PassportArtworkRef,
  type PassportClient,
  type PassportItem,
} from "./passport";
import "../purchases/purchases.css";
import "./passport.css";
import { useResetEffect } from "../../ui/reset-effect";

export function PassportArtwork({
  client,
  artwork,
  name,
}: {
  client: Pick<PassportClient, "passportArtwork">;
  artwork: PassportArtworkRef | null;
  name: string;
}) {
  const [source, setSource] = useState<string | null>(null);
  const url = artwork?.url ?? null;
  const digest = artwork?.digest ?? null;
  useResetEffect(() => {
    setSource(null);
    if (url === null || digest === null) return;
    let live = true;
    client.passportArtwork({ url, digest }).then(
      (found) => live && setSource(found),
      () => {},
    );
    return () => void (live = false);
  }, [client, url, digest]);
  return (
    <div class="passport-art">
      {source !== null ? (
        <img src={source} alt={name} />
      ) : (
        <Stamp class="passport-art-icon" strokeWidth={1.5} role="img" aria-label={name} />
      )}
    </div>
  );
}

interface Listing {
  items: PassportItem[] | null;
  nextCursor: string | null;
  loading: boolean;
  failed: boolean;
}

const fresh: Listing = { items: null, nextCursor: null, loading: true, failed: false };

export function PassportPage({
  client,
  playerId,
  connected = true,
  onBack,
}: {
  client: PassportClient;
  playerId: string;
  /** False while the helper is away: the stamps shown stay, nothing is asked. */
  connected?: boolean;
  onBack: () => void;
}) {
  const [listing, setListing] = useState<Listing>(fresh);
  const token = useRef(0);

  const load = (cursor: string | null) => {
    const mine = ++token.current;
    setListing((now) => ({ ...now, loading: true, failed: false }));
    client
      .passport(playerId, cursor)
      .then(
        (page) => {
          if (token.current !== mine) return;
          const more = passportItems(page);
          setListing((now) => ({
            ...now,
            items: cursor !== null && now.items ? [...now.items, ...more] : more,
            nextCursor: passportCursor(page),
          }));
        },
        () => token.current === mine && setListing((now) => ({ ...now, failed: true })),
      )
      .finally(() => token.current === mine && setListing((now) => ({ ...now, loading: false })));
  };

  useEffect(() => setListing(fresh), [client, playerId]);
  // Asked again when the helper is back; what it had stays until then.
  useEffect(() => {
    if (!connected) return;
    load(null);
    return () => void (token.current += 1);
  }, [client, playerId, connected]);

  const { items, nextCursor } = listing;
  // A read cut off by the helper's going never answers: nothing loads while it is away.
  const loading = connected && listing.loading;
  const failed = connected && listing.failed;
  return (
    <section class="page passport-page" data-page="passport" aria-labelledby="passport-title">
      <div class="settings-kicker">
        <button type="button" class="text-button" onClick={onBack}>
          Account
        </button>
      </div>
      <h1 id="passport-title">Passport</h1>
      <p class="passport-lead">Stamps you’ve earned across Vantor stay with your account.</p>
      {items === null && !connected && <DisconnectedFrame page="passport" />}
      {items === null && loading && (
        <p role="status" class="onboarding-help">
          Loading your Passport…
        </p>
      )}
      {items !== null && items.length === 0 && !failed && (
        <div class="passport-empty">
          <Stamp size={28} strokeWidth={1.5} aria-hidden="true" />
          <strong>No stamps yet</strong>
          <span>Invite friends to Vantor to earn the Referral stamp.</span>
        </div>
      )}
      {items !== null && items.length > 0 && (
        <ul class="passport-grid" aria-label="Your stamps">
          {items.map((item) => {
            const date = formatObtainedDate(item.obtainedAt);
            return (
              <li key={item.ownedItemId} class="passport-card">
                <PassportArtwork client={client} artwork={item.removed ? null : item.artwork} name={item.name} />
                <strong>{item.name}</strong>
                {date !== null && <span class="passport-obtained">Obtained {date}</span>}
              </li>
            );
          })}
        </ul>
      )}
      {failed && (
        <div class="passport-error" role="alert">
          <span>Your Passport couldn’t load. Check your connection and try again.</span>
          <Button disabled={loading} onClick={() => load(nextCursor)}>
            Try again
          </Button>
        </div>
      )}
      {connected && !failed && nextCursor !== null && items !== null && items.length > 0 && (
        <Button busy={loading} onClick={() => load(nextCursor)}>
          {loading ? "Loading…" : "Show more"}
        </Button>
      )}
    </section>
  );
}
