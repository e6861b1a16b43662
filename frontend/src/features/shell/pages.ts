// The shell's pages: each page key with the routes that it draws. The page
// switch draws exactly these keys (anything else gets a bare title), and the
// tests walk the same list, so a page added here is a page they cover.

import type { Route } from "./route";

/**
 * One route a page draws, by what the player would call it. A field given as
 * "<kind>" holds an id of that kind ("game", "library-game", "idea", "jam",
 * "mod", "item"), which whoever walks the list fills in.
 */
export interface PageRoute {
  name: string;
  route?: Partial<Omit<Route, "page">>;
}

const storeGame: PageRoute = { name: "a game’s store page", route: { game: "<game>" } };

export const pageRoutes = {
  home: [{ name: "Home" }, storeGame],
  discover: [{ name: "Games" }, { name: "a search", route: { query: "dragon" } }, storeGame],
  upcoming: [{ name: "Upcoming" }, { name: "Upcoming: In development", route: { filter: "development" } }, storeGame],
  jam: [{ name: "a jam", route: { filter: "<jam>" } }],
  queue: [{ name: "the discovery queue" }, storeGame],
  library: [{ name: "Library" }, { name: "a library game", route: { game: "<library-game>" } }],
  downloads: [{ name: "Downloads" }],
  friends: [{ name: "Friends" }],
  party: [{ name: "Party" }],
  messages: [{ name: "Messages" }],
  inbox: [{ name: "Inbox" }],
  account: [{ name: "Account" }],
  settings: [{ name: "Settings" }],
  shop: [
    { name: "Shop" },
    { name: "a game’s shop", route: { game: "<game>" } },
    { name: "a shop item", route: { game: "<game>", filter: "<item>" } },
  ],
  sparks: [{ name: "Sparks" }],
  ideas: [
    { name: "Idea Board" },
    { name: "an idea", route: { game: "<idea>" } },
    { name: "Post an idea", route: { filter: "post" } },
    { name: "Your ideas", route: { filter: "yours" } },
  ],
  mods: [{ name: "Mods" }, { name: "a mod", route: { game: "<mod>" } }],
  roadmap: [{ name: "Roadmap" }],
  press: [{ name: "Press" }],
  brand: [{ name: "Brand kit" }],
  passport: [{ name: "Passport" }],
  purchases: [{ name: "Purchases" }],
} satisfies Record<string, readonly PageRoute[]>;

export type PageKey = keyof typeof pageRoutes;

export function isPageKey(page: string): page is PageKey {
  return Object.hasOwn(pageRoutes, page);
}
