// What the store home shows of the upcoming pages: the discovery queue's
// invitation and the live jam's band. Kept apart so that the pages
// themselves load only when opened.

import type { JSX } from "preact";
import { Button } from "../../ui/primitives";
import { jamPicture } from "./jam-art";
import { jamStatus, jamsInDisplayOrder, pacificTimeLabel } from "./jams";
import "./bands.css";

export function QueueInvite({ signedIn, onOpen }: { signedIn: boolean; onOpen: () => void }) {
  return (
    <section class="queue-band" aria-labelledby="queue-title">
      <h2 id="queue-title">Explore your discovery queue</h2>
      <p>
        {signedIn
          ? "New and recommended games picked for you, one at a time. Save the ones you like."
          : "Sign in to get new and recommended games picked for you."}
      </p>
      <Button tone="primary" onClick={onOpen}>
        {signedIn ? "Start your queue" : "Sign in"}
      </Button>
    </section>
  );
}

export function LiveJamBand({ onJam, now = Date.now() }: { onJam: (slug: string) => void; now?: number }) {
  const jam = jamsInDisplayOrder(now).find((entry) => jamStatus(entry, now) === "open");
  if (!jam) return null;
  const art = jamPicture(jam.artUrl);
  const style = art ? ({ "--jam-art": `url("${art}")` } as JSX.CSSProperties) : undefined;
  return (
    <section class="jam-band" aria-labelledby="jam-title" style={style}>
      <h2 id="jam-title">{jam.title}</h2>
      <p>
        Theme: {jam.theme}. Play the entries, or build a game and enter it before {pacificTimeLabel(jam.closesAt)}.
      </p>
      <Button tone="primary" onClick={() => onJam(jam.slug)}>
        See the jam
      </Button>
    </section>
  );
}
