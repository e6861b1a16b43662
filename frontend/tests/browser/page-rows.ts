// The shell's table of pages as routes of the pages harness.
import { pageRoutes, type PageRoute } from "../../src/features/shell/pages";
import type { Page } from "playwright-core";
import { defaultRoute, keptStackKey, type Route } from "../../src/features/shell/route";

/** The harness's ids for the kinds of id that the table's routes hold. */
const ids: Record<string, string> = {
  "<game>": "game_dragon",
  "<library-game>": "game_moonfall",
  "<idea>": "idea_1",
  "<jam>": "lighthouse-keepers",
  "<mod>": "quillrock",
  "<item>": "item_lamp",
};

export const pageRows: { name: string; route: Route }[] = Object.entries(pageRoutes).flatMap(([page, routes]) =>
  (routes as readonly PageRoute[]).map((entry) => {
    const fields = Object.fromEntries(
      Object.entries(entry.route ?? {}).map(([field, value]) => [field, ids[value as string] ?? value]),
    );
    return { name: `${page}: ${entry.name}`, route: { ...defaultRoute, ...fields, page } };
  }),
);

/** Calls that pages make by themselves on any change: they say nothing of what a press did. */
export const backgroundCalls = new Set([
  "desktop_analytics",
  "desktop_report_error",
  "desktop_store_events",
  "desktop_artwork",
]);

/** The roles that make an element a control a player can press. */
export const controlRoles = [
  ...["button", "link", "menuitem", "menuitemradio", "menuitemcheckbox", "tab", "switch", "checkbox", "radio"].map(
    (role) => `[role=${role}]`,
  ),
  "[role=option]",
];

/** The page's origin forgets what the last test kept, and its next document opens at `route` alone. */
export async function keepOnlyRoute(page: Page, route: Route): Promise<void> {
  await page.evaluate(
    ([key, value]) => {
      localStorage.clear();
      sessionStorage.clear();
      sessionStorage.setItem(key!, value!);
    },
    [keptStackKey, JSON.stringify({ stack: [route], index: 0 })],
  );
}
