// The share button: the game's website link, copied to the clipboard (the
// web view has no system share sheet).

import { useEffect, useRef, useState } from "preact/hooks";
import { Share2 } from "lucide-preact";
import "./store-page.css";

type Feedback = "idle" | "copied" | "failed";

const labels: Record<Feedback, string> = { idle: "Share", copied: "Link copied", failed: "Couldn’t copy link" };

export async function copyText(text: string): Promise<boolean> {
  try {
    if (!navigator.clipboard?.writeText) return false;
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    return false;
  }
}

export function ShareLinkButton({
  title,
  game,
  link,
}: {
  title: string;
  game: string;
  link: (game: string) => Promise<string>;
}) {
  const [shown, setShown] = useState<{ game: string; url: string } | null>(null);
  const [feedback, setFeedback] = useState<Feedback>("idle");
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => {
    let current = true;
    link(game).then(
      (url) => current && typeof url === "string" && url !== "" && setShown({ game, url }),
      () => current && setShown(null),
    );
    return () => {
      current = false;
    };
  }, [game]);
  useEffect(() => () => void (timer.current && clearTimeout(timer.current)), []);
  if (!shown || shown.game !== game) return null;
  const press = async () => {
    const copied = await copyText(shown.url);
    setFeedback(copied ? "copied" : "failed");
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => setFeedback("idle"), 2000);
  };
  return (
    <button
      type="button"
      class="title-pill"
      title="Share"
      aria-label={feedback === "idle" ? `Share ${title}` : labels[feedback]}
      onClick={() => void press()}
    >
      <Share2 size={16} aria-hidden="true" />
      <span aria-live="polite">{labels[feedback]}</span>
    </button>
  );
}
