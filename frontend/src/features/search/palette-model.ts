// The palette's sources and groups, rebuilt on every keystroke from the
// loaded catalogue, the pages, the actions and the recent searches.

import { tagLabel, type Game } from "../store/catalog";
import { rankMatches } from "./match";

export type PaletteIcon =
  | "ask"
  | "search"
  | "clock"
  | "spark"
  | "library"
  | "settings"
  | "shop"
  | "map"
  | "mod"
  | "idea"
  | "engine"
  | "theme"
  | "user"
  | "people"
  | "chat"
  | "bell";

export interface PalettePage {
  page: string;
  label: string;
  keywords: string;
  icon: PaletteIcon;
}

const page = (page: string, label: string, keywords: string, icon: PaletteIcon): PalettePage => ({
  page,
  label,
  keywords,
  icon,
});

export const PALETTE_PAGES: readonly PalettePage[] = [
  page(
    "upcoming",
    "Upcoming games and game jams",
    "upcoming coming soon in development jam jams game jam events",
    "clock",
  ),
  page("queue", "Explore your discovery queue", "discover discovery queue explore recommended new next", "map"),
  page("shop", "Shop", "store item shop items passes buy", "shop"),
  page("mods", "Mods", "mods crossover two games install claude codex", "mod"),
  page("ideas", "Idea Board", "ideas suggest request wish game make claim vote like", "idea"),
  page("sparks", "Sparks", "currency balance buy top up", "spark"),
  page("library", "Library", "my games saved recent installed", "library"),
  page("downloads", "Downloads", "install queue progress", "engine"),
  page("settings", "Settings", "account preferences appearance storage", "settings"),
  page("roadmap", "Roadmap", "plans upcoming features", "map"),
];

export const SOCIAL_PAGES: readonly PalettePage[] = [
  page("friends", "Friends", "friend requests add friend code handle online playing", "people"),
  page("party", "Party", "party invite play together group", "people"),
  page("messages", "Messages", "chat dm direct message conversation", "chat"),
  page("inbox", "Inbox", "notifications alerts activity", "bell"),
];

export interface PaletteAction {
  key: "a:theme" | "a:in" | "a:out" | "a:idea";
  icon: PaletteIcon;
  verb: string;
  keywords: string;
  label: string;
}

export function paletteActions(dark: boolean, signedIn: boolean): PaletteAction[] {
  return [
    {
      key: "a:theme",
      icon: "theme",
      verb: "Switch",
      keywords: "theme appearance dark light mode",
      label: dark ? "Switch to light mode" : "Switch to dark mode",
    },
    signedIn
      ? { key: "a:out", icon: "user", verb: "Sign out", keywords: "log out account", label: "Sign out" }
      : { key: "a:in", icon: "user", verb: "Sign in", keywords: "log in account", label: "Sign in" },
    {
      key: "a:idea",
      icon: "idea",
      verb: "Open",
      keywords: "post idea suggest request wish game",
      label: "Post an idea",
    },
  ];
}

export interface PaletteCategory {
  tag: string;
  label: string;
  count: number;
  art: string | null;
}

/** Every tag of the games, counted exactly as spelled, with the artwork of its first game. */
export function paletteCategories(games: readonly Game[]): PaletteCategory[] {
  const byTag = new Map<string, PaletteCategory>();
  for (const game of games) {
    for (const tag of game.tags ?? []) {
      const entry = byTag.get(tag);
      if (entry) entry.count += 1;
      else byTag.set(tag, { tag, label: tagLabel(tag), count: 1, art: game.artwork ?? null });
    }
  }
  return [...byTag.values()];
}

export type PaletteItem =
  | { kind: "game"; key: string; game: Game; indices: number[] }
  | { kind: "category"; key: string; category: PaletteCategory; indices: number[] }
  | { kind: "page"; key: string; page: PalettePage; indices: number[] }
  | { kind: "action"; key: string; action: PaletteAction; indices: number[] }
  | { kind: "recent"; key: string; text: string }
  | { kind: "search"; key: "s" }
  | { kind: "ask"; key: "ask" };

export interface PaletteGroup {
  title: string | null;
  items: PaletteItem[];
}

export interface PaletteSources {
  query: string;
  games: readonly Game[];
  categories: readonly PaletteCategory[];
  social: boolean;
  actions: readonly PaletteAction[];
  recents: readonly string[];
  /** An assistant is given and asking is allowed. */
  askable?: boolean;
  gamesLoaded?: boolean;
}

export function paletteGroups({
  query,
  games,
  categories,
  social,
  actions,
  recents,
  askable = false,
  gamesLoaded = false,
}: PaletteSources): PaletteGroup[] {
  const trimmed = query.trim();
  if (trimmed === "") {
    const groups: PaletteGroup[] = [
      { title: "Recent searches", items: recents.map((text) => ({ kind: "recent", key: `r:${text}`, text })) },
      {
        title: "Popular",
        items: games.slice(0, 5).map((game) => ({ kind: "game", key: `g:${game.id}`, game, indices: [] })),
      },
    ];
    return groups.filter((group) => group.items.length > 0);
  }
  const gameItems: PaletteItem[] = rankMatches(
    games,
    trimmed,
    (game) => game.title,
    (game) => [game.subtitle ?? "", ...(game.tags ?? [])].join(" "),
  )
    .slice(0, 6)
    .map(({ item, indices }) => ({ kind: "game", key: `g:${item.id}`, game: item, indices }));
  const categoryItems: PaletteItem[] = rankMatches(categories, trimmed, (category) => category.label)
    .slice(0, 4)
    .map(({ item, indices }) => ({ kind: "category", key: `c:${item.tag}`, category: item, indices }));
  const pages = social ? [...SOCIAL_PAGES, ...PALETTE_PAGES] : PALETTE_PAGES;
  const pageItems: PaletteItem[] = rankMatches(
    pages,
    trimmed,
    (entry) => entry.label,
    (entry) => entry.keywords,
  )
    .slice(0, 4)
    .map(({ item, indices }) => ({ kind: "page", key: `p:${item.page}`, page: item, indices }));
  const actionItems: PaletteItem[] = rankMatches(
    actions,
    trimmed,
    (action) => action.label,
    (action) => action.keywords,
  )
    .slice(0, 3)
    .map(({ item, indices }) => ({ kind: "action", key: item.key, action: item, indices }));
  const ask: PaletteItem[] = askable ? [{ kind: "ask", key: "ask" }] : [];
  // A question, or a catalogue with nothing by that name, goes to the assistant first.
  const askFirst =
    trimmed.split(/\s+/).length >= 4 || (gamesLoaded && gameItems.length === 0 && categoryItems.length === 0);
  return [
    { title: null, items: askFirst ? ask : [] },
    { title: "Games", items: gameItems },
    { title: "Categories", items: categoryItems },
    { title: "Pages", items: pageItems },
    { title: "Actions", items: actionItems },
    { title: null, items: [{ kind: "search", key: "s" }, ...(askFirst ? [] : ask)] },
  ].filter((group) => group.items.length > 0) as PaletteGroup[];
}

export function resultCountBucket(count: number): string {
  if (count === 0) return "0";
  if (count <= 5) return "1-5";
  if (count <= 20) return "6-20";
  return "21+";
}
