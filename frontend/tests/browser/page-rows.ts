// The shell's table of pages as routes of the pages harness.
import { pageRoutes, type PageRoute } from "../../src/features/shell/pages";
import { defaultRoute, type Route } from "../../src/features/shell/route";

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
