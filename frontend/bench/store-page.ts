// Runs in Chromium: the store's per-keystroke and per-load work beside a
// plain anchor over the same data, in the same page.

import type { FrontPage, Game } from "../src/features/store/catalog";
import { buildHomeModel } from "../src/features/store/home-model";
import { paletteActions, paletteCategories, paletteGroups } from "../src/features/search/palette-model";
import { quickMatches } from "../src/features/assistant/services";

declare global {
  interface Window {
    benchResults?: Record<string, { subject: number; anchor: number; ratio: number }>;
  }
}

const words = ["Amber", "Brook", "Cinder", "Drift", "Ember", "Fable", "Glass", "Harbor", "Lantern", "Moss"];
const tags = ["Puzzle", "Horror", "Racing", "Adventure", "Strategy", "Co-op", "Sci-fi & cyberpunk", "Roguelike"];
const platforms = [["windows"], ["windows", "macos"], ["web"], ["ios", "android"]];

const games: Game[] = Array.from({ length: 1000 }, (_, i) => ({
  id: `game_${i}`,
  title: `${words[i % 10]} ${words[(i * 7) % 10]} ${words[(i * 3 + 1) % 10]} ${i}`,
  subtitle: `A ${tags[i % tags.length]} game`,
  tags: [tags[i % tags.length]!, tags[(i * 5 + 2) % tags.length]!, `Theme ${i % 40}`],
  platforms: platforms[i % platforms.length],
  accessModel: i % 5 === 0 ? "free" : "paid",
  price:
    i % 5 === 0
      ? null
      : { currency: "USD", baseMinor: 1999, finalMinor: i % 3 ? 1999 : 499, discountPercent: i % 3 ? 0 : 75 },
  artwork: `/art/${i}.png`,
  publishedAt: new Date(Date.UTC(2026, 0, 1) + i * 3_600_000).toISOString(),
}));

const kinds = ["featured", "continue_playing", "popular", "new", "top_rated", "rising", "tag", "tag", "tag", "catalog"];
const page: FrontPage = {
  servedId: "fps_bench",
  platform: "windows",
  rows: Array.from({ length: 20 }, (_, r) => ({
    key: `row_${r}`,
    kind: kinds[r % kinds.length]!,
    title: `Row ${r}`,
    tag: tags[r % tags.length],
    items: games.slice(r * 37, r * 37 + 12),
  })),
};

/**
 * Milliseconds per call of a subject and its anchor: rounds of the two
 * alternate, so that a busy machine slows both alike; the medians are kept.
 */
function time(subject: () => unknown, anchor: () => unknown, calls: number): [number, number] {
  const run = (body: () => unknown) => {
    const start = performance.now();
    for (let i = 0; i < calls; i += 1) body();
    return (performance.now() - start) / calls;
  };
  run(subject);
  run(anchor);
  const subjects: number[] = [];
  const anchors: number[] = [];
  for (let round = 0; round < 15; round += 1) {
    subjects.push(run(subject));
    anchors.push(run(anchor));
  }
  const median = (values: number[]) => values.sort((a, b) => a - b)[values.length >> 1]!;
  return [median(subjects), median(anchors)];
}

let sink = 0;
const results: NonNullable<Window["benchResults"]> = {};

const now = Date.UTC(2026, 6, 1);
const [home, sorted] = time(
  () => {
    sink += buildHomeModel({
      page,
      catalog: games,
      deals: games.slice(0, 40),
      underTen: games.slice(40, 80),
      platform: "windows",
      now,
    }).all.length;
  },
  () => {
    sink += [...games].sort((a, b) => a.title.localeCompare(b.title)).length;
  },
  40,
);
results.homeModel = { subject: home, anchor: sorted, ratio: home / sorted };

// The palette holds 20 pages of 50 games; a keystroke regroups them.
const categories = paletteCategories(games);
const actions = paletteActions(false, true);
const queries = ["e", "em", "emb", "ember", "ember l", "ember la", "lantern 4", "zq", "h m", "puzzle"];
const titles = games.map((game) => game.title);
const [keystrokes, substrings] = time(
  () => {
    for (const query of queries) {
      sink += paletteGroups({ query, games, categories, social: true, actions, recents: [] }).length;
    }
  },
  () => {
    for (const query of queries) {
      const q = query.toLowerCase();
      sink += titles.filter((title) => title.toLowerCase().includes(q)).length;
    }
  },
  20,
);
const keystroke = keystrokes / queries.length;
const substring = substrings / queries.length;
results.paletteKeystroke = { subject: keystroke, anchor: substring, ratio: keystroke / substring };

// The assistant's quick matches: 1,000 games and the crossover mods, one question each.
const indexed: Game[] = [
  ...games,
  ...Array.from({ length: 8 }, (_, i) => ({ id: `mod:mod_${i}`, title: `${words[i]} crossover`, tags: ["Mod"] })),
];
const questions = [
  "a cozy puzzle game with amber light",
  "something like ember racing",
  "horror in a harbor",
  "co-op roguelike for two",
  "find me some games",
  "sci-fi strategy with glass cities",
];
const haystacks = indexed.map((game) =>
  `${game.title} ${game.subtitle ?? ""} ${(game.tags ?? []).join(" ")}`.toLowerCase(),
);
const [quick, filtered] = time(
  () => {
    for (const question of questions) sink += quickMatches(indexed, question).length;
  },
  () => {
    for (const question of questions) {
      const q = question.toLowerCase();
      sink += haystacks.filter((hay) => hay.includes(q)).length;
    }
  },
  20,
);
results.quickMatch = {
  subject: quick / questions.length,
  anchor: filtered / questions.length,
  ratio: quick / filtered,
};

console.log(sink);
window.benchResults = results;
