// The jams' pieces: the pill, the schedule, the cover and a jam's own page.

import { useEffect } from "preact/hooks";
import { Button, ExternalLinkLabel, StateFrame } from "../../ui/primitives";
import { jamPicture } from "./jam-art";
import { DEFAULT_JAM_BASICS, JAM_FORMAT_TEXT, jamBySlug, jamStatus, pacificTimeLabel, type GameJam } from "./jams";
import { WebsiteButton } from "../../ui/website";
import "./upcoming.css";

export function JamPill({ jam, now = Date.now() }: { jam: GameJam; now?: number }) {
  const status = jamStatus(jam, now);
  if (status === "open") return <span class="jam-pill jam-pill-live">Join the live jam</span>;
  return <span class="jam-pill">{status === "upcoming" ? "Starting soon" : "Jam completed"}</span>;
}

export function JamSchedule({ jam, now = Date.now() }: { jam: GameJam; now?: number }) {
  const status = jamStatus(jam, now);
  let text = `Ended ${pacificTimeLabel(jam.closesAt)}. Judging now.`;
  if (status === "open") text = `Entries close ${pacificTimeLabel(jam.closesAt)}`;
  if (status === "upcoming") text = `Starts ${pacificTimeLabel(jam.startsAt)}`;
  return <p class="jam-schedule">{text}</p>;
}

export function JamCover({ jam }: { jam: GameJam }) {
  const src = jamPicture(jam.cardUrl);
  return <div class="jam-cover">{src && <img src={src} alt={`Theme: ${jam.theme}`} />}</div>;
}

export function JamPage({
  slug,
  onAll,
  onWebsite,
  now = Date.now(),
}: {
  slug: string;
  onAll: () => void;
  onWebsite: (destination: string | Record<string, unknown>) => void;
  now?: number;
}) {
  useEffect(() => {
    document.body.scrollTop = 0;
    window.scrollTo?.(0, 0);
  }, [slug]);
  const jam = jamBySlug(slug);
  if (!jam) {
    return (
      <section class="page jam-page" data-page="jam">
        <StateFrame title="This jam isn’t listed." body="Other game jams are still on Upcoming.">
          <Button onClick={onAll}>Game jams</Button>
        </StateFrame>
      </section>
    );
  }
  const open = jamStatus(jam, now) === "open";
  return (
    <article class="page jam-page" data-page="jam">
      <nav class="breadcrumb" aria-label="Breadcrumb">
        <button type="button" class="text-link" onClick={onAll}>
          Game jams
        </button>
      </nav>
      <JamCover jam={jam} />
      <JamPill jam={jam} now={now} />
      <h1>{jam.title}</h1>
      <p class="jam-theme">Theme: {jam.theme}</p>
      <JamSchedule jam={jam} now={now} />
      <p class="jam-prize">{jam.prize}</p>
      <p>{JAM_FORMAT_TEXT}</p>
      <h2>The basics</h2>
      <ul class="jam-basics">
        {(jam.basics ?? DEFAULT_JAM_BASICS).map((rule) => (
          <li key={rule}>{rule}</li>
        ))}
      </ul>
      <div class="jam-actions">
        <WebsiteButton tone="primary" onPress={() => onWebsite({ jam: { slug: jam.slug } })}>
          <ExternalLinkLabel>{open ? "Play entries and submit" : "Play the entries"}</ExternalLinkLabel>
        </WebsiteButton>
        <WebsiteButton plain className="text-link" onPress={() => onWebsite("jam_rules")}>
          <ExternalLinkLabel>Game jam rules</ExternalLinkLabel>
        </WebsiteButton>
      </div>
    </article>
  );
}
