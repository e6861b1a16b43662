// The weekly game jams: a fixed list kept with the frontend, and the rules
// that place, date and count them down.

export interface GameJam {
  slug: string;
  title: string;
  theme: string;
  startsAt: string;
  closesAt: string;
  prize: string;
  cardUrl: string;
  artUrl: string;
  basics?: string[];
}

export type JamStatus = "upcoming" | "open" | "judging";

const jam = (fields: Omit<GameJam, "title">): GameJam => ({ ...fields, title: `Vantor Games Jam: ${fields.theme}` });

/** Newest first. */
export const GAME_JAMS: readonly GameJam[] = Object.freeze([
  jam({
    slug: "lighthouse-keepers",
    theme: "Lighthouse Keepers",
    startsAt: "2027-01-08T17:00:00Z",
    closesAt: "2027-01-15T17:00:00Z",
    prize: "The winning game gets a week on the store’s front page and a custom jam trophy for its creator.",
    cardUrl: "/og/jam-lighthouse-keepers.svg",
    artUrl: "/jams/lighthouse-keepers.svg",
  }),
  jam({
    slug: "one-button-heroes",
    theme: "One Button Heroes",
    startsAt: "2026-12-11T17:00:00Z",
    closesAt: "2026-12-18T17:00:00Z",
    prize: "The top three games share 30,000 Sparks and a spot in the winter showcase.",
    cardUrl: "/og/jam-one-button-heroes.svg",
    artUrl: "/jams/one-button-heroes.svg",
    basics: [
      "One submission per person.",
      "The whole game must be playable with a single button.",
      "Credit any assets, music or code you didn’t make.",
      "No hateful, harassing, NSFW or stolen work.",
      "Be kind in the comments. Give constructive feedback, and play others’ games!",
    ],
  }),
  jam({
    slug: "tiny-worlds",
    theme: "Tiny Worlds",
    startsAt: "2026-11-13T17:00:00Z",
    closesAt: "2026-11-20T17:00:00Z",
    prize: "The winner gets a featured spot on the Upcoming page and 10,000 Sparks.",
    cardUrl: "/og/jam-tiny-worlds.svg",
    artUrl: "/jams/tiny-worlds.svg",
  }),
  jam({
    slug: "after-dark",
    theme: "After Dark",
    startsAt: "2026-10-16T16:00:00Z",
    closesAt: "2026-10-23T16:00:00Z",
    prize: "The three favourite games of the players win a limited jam badge for their creators’ profiles.",
    cardUrl: "/og/jam-after-dark.svg",
    artUrl: "/jams/after-dark.svg",
  }),
]);

export const JAM_FORMAT_TEXT =
  "A weekly game jam: build a game in a week, upload it, and players play it on Vantor Games.";

export const DEFAULT_JAM_BASICS: readonly string[] = Object.freeze([
  "One submission per person.",
  "Make something new for this jam. Reusing your own code and assets is allowed!",
  "Credit any assets, music or code you didn’t make.",
  "No hateful, harassing, NSFW or stolen work.",
  "Be kind in the comments. Give constructive feedback, and play others’ games!",
]);

const at = (text: string) => Date.parse(text);

export function jamStatus(jam: GameJam, now: number): JamStatus {
  if (now < at(jam.startsAt)) return "upcoming";
  if (now < at(jam.closesAt)) return "open";
  return "judging";
}

export function jamsInDisplayOrder(now: number, jams: readonly GameJam[] = GAME_JAMS): GameJam[] {
  const order: JamStatus[] = ["open", "upcoming", "judging"];
  return order.flatMap((status) => jams.filter((entry) => jamStatus(entry, now) === status));
}

export function jamBySlug(slug: string, jams: readonly GameJam[] = GAME_JAMS): GameJam | null {
  return jams.find((entry) => entry.slug === slug) ?? null;
}

const whiteSpace = /\s/g;

export function jamDateRange(
  jam: GameJam,
  now: number = Date.now(),
  options: { locale?: string; timeZone?: string } = {},
): string {
  const closes = new Date(at(jam.closesAt));
  const zone = options.timeZone;
  const yearOf = (date: number) =>
    Number(new Intl.DateTimeFormat("en-US", { year: "numeric", timeZone: zone }).format(date));
  const withYear = yearOf(closes.getTime()) !== yearOf(now);
  const format = new Intl.DateTimeFormat(options.locale, {
    month: "short",
    day: "numeric",
    ...(withYear ? { year: "numeric" } : {}),
    timeZone: zone,
  });
  return format.formatRange(at(jam.startsAt), closes.getTime()).replace(whiteSpace, " ");
}

export function durationWords(ms: number): string {
  const hours = ms / 3_600_000;
  if (hours >= 36) return `${Math.round(hours / 24)} days`;
  if (hours >= 1.5) return `${Math.round(hours)} hours`;
  if (hours >= 1) return "1 hour";
  return "under an hour";
}

export function jamCountdown(jam: GameJam, status: JamStatus, now: number): string | null {
  if (status === "open") return `Ends in ${durationWords(Math.max(0, at(jam.closesAt) - now))}`;
  if (status === "upcoming") return `Starts in ${durationWords(Math.max(0, at(jam.startsAt) - now))}`;
  return null;
}

export function pacificTimeLabel(time: string, options: { locale?: string; timeZone?: string } = {}): string {
  const instant = at(time);
  const pacific = new Intl.DateTimeFormat("en-US", {
    weekday: "long",
    hour: "numeric",
    minute: "2-digit",
    timeZone: "America/Los_Angeles",
  }).formatToParts(instant);
  const part = (type: string) => pacific.find((entry) => entry.type === type)?.value ?? "";
  const minute = part("minute");
  const hour = `${part("hour")}${minute === "00" ? "" : `:${minute}`}`;
  const local = new Intl.DateTimeFormat(options.locale, {
    weekday: "long",
    hour: "numeric",
    minute: "2-digit",
    timeZone: options.timeZone,
  }).format(instant);
  return `${part("weekday")} ${hour}${part("dayPeriod").toLowerCase()} PT (${local} your time)`.replace(
    whiteSpace,
    " ",
  );
}

export function jamSummary(jam: GameJam, now: number = Date.now()): string {
  return [jamDateRange(jam, now), jamCountdown(jam, jamStatus(jam, now), now)]
    .filter((part): part is string => part !== null && part !== "")
    .join(" · ");
}
