// Every page family and the dialogs among them, in light and dark, at the
// window's minimum width (760 px), 900 px, 1,060 px and a wide screen,
// scrolled through a window at a time: the layout check of ./layout.ts finds
// nothing but known faults, every control draws a change when focused by
// keyboard (at 1,060 px), and the viewport pictures are kept for a person
// to look at (VANTOR_SHOTS=none: no pictures, as on a machine that only
// checks). Each view is also opened first in a fresh page and laid out as
// in its family's order. The families are toured in two files side by side
// (layout.test.ts, layout-pages.test.ts), a half of them each.
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { FakeNative } from "../support/fake-native";
import { headerFaults, layoutFaults, scrollThrough } from "./layout";
import { focusFaultsOfPage, lookDifferences, lookOfPage } from "./layout-check";
import { startSession, type BrowserSession } from "./session";

const shotsRoot = process.env.VANTOR_SHOTS ?? "/tmp/vantor-page-shots";
const shots = shotsRoot === "none" ? null : `${shotsRoot}/layout`;
// Faults of today's pages that are being fixed, by the start of their
// sentence; the desktop program's layout tour reads the same list. Empty it
// as they go.
const known: string[] = JSON.parse(readFileSync(new URL("./known-layout-faults.json", import.meta.url), "utf8"));
const unknown = (fault: string) => !known.some((start) => fault.startsWith(start));
const widths = [760, 900, 1060, 1440];
const height = 800;
// Focus draws the same at every width: checked at one.
const focusWidth = 1060;

let session: BrowserSession;

interface View {
  name: string;
  reach(page: Page): Promise<void>;
  /** Shown once the view has what it shows. */
  ready: string;
}

interface Family {
  harness: string;
  /** The harness page's options ("signedout"). */
  query?: string;
  /** The global of the harness page that holds its fake. */
  global: string;
  /** Shown once the shell has connected. */
  started: string;
  views: View[];
}

/** The harness's fake hands the shell a deep link, as the desktop program would. */
const follow = (page: Page, global: string, link: unknown) =>
  page.evaluate(
    ([name, value]) => {
      const fake = (window as unknown as Record<string, { fake: FakeNative }>)[name as string]!.fake;
      fake.reply("desktop_take_link", value);
      fake.emit("desktop-link", null);
    },
    [global, link] as const,
  );

const linked = (global: string, name: string, link: unknown, ready: string, then?: (page: Page) => Promise<void>) => ({
  name,
  ready,
  async reach(page: Page) {
    await follow(page, global, link);
    await then?.(page);
  },
});
const pageLink = (page: string) => ({ kind: "page", page });

const palette = (query: string): View => ({
  name: `palette-${query}`,
  ready: "dialog.palette[open] .palette-row",
  async reach(page) {
    await follow(page, "app", pageLink("home"));
    await page.waitForSelector("[data-page=home]");
    // The view before may have left the palette open, and the shortcut
    // toggles it: pressed only while it is closed, until it stays open.
    const shown = page.locator("dialog.palette[open]");
    await expect
      .poll(
        async () => {
          if ((await shown.count()) === 0) await page.keyboard.press("Control+k");
          return shown.count();
        },
        { interval: 500, timeout: 10_000 },
      )
      .toBe(1);
    await page.locator(".palette input").fill(query);
  },
});

const families: Family[] = [
  {
    harness: "store-home",
    global: "app",
    started: ".avatar-button",
    views: [
      linked("app", "home", pageLink("home"), ".store-home .featured-carousel"),
      linked("app", "all-games", pageLink("games"), ".all-games .catalog-card"),
      palette("harbor"),
      palette("li"),
    ],
  },
  {
    harness: "store-home",
    query: "signedout",
    global: "app",
    started: ".app-header",
    views: [
      linked("app", "sign-in", pageLink("home"), "dialog.sign-in-dialog[open] #sign-in-email", (page) =>
        page.locator("button:not(dialog button)", { hasText: "Sign in" }).first().click(),
      ),
    ],
  },
  {
    harness: "store",
    global: "store",
    started: ".avatar-button",
    views: [
      linked("store", "game", { kind: "game", game: "game_alpha" }, ".store-page .gallery-thumbs"),
      linked("store", "game-no-media", { kind: "game", game: "game_echo" }, ".store-page .gallery .art"),
      linked("store", "upcoming", pageLink("upcoming"), "[data-page=upcoming]"),
      linked("store", "report", { kind: "game", game: "game_alpha" }, "dialog.report-dialog[open] textarea", (page) =>
        page.locator(".store-page .rail-link-row[aria-label^='Report ']").click(),
      ),
    ],
  },
  {
    harness: "commerce",
    global: "commerce",
    started: ".sparks-button",
    views: [
      linked("commerce", "paid-game", { kind: "game", game: "game_rally" }, ".game-content .item-card"),
      linked("commerce", "shop", pageLink("shop"), ".shop-page .item-card"),
      linked("commerce", "sparks", pageLink("sparks"), "[data-page=sparks] .sparks-pack, .sparks-page .sparks-pack"),
      linked("commerce", "purchases", pageLink("account"), ".purchase-row", async (page) => {
        await page.locator(".account-page").getByText("Purchases", { exact: true }).first().click();
      }),
    ],
  },
  {
    harness: "pages",
    global: "pages",
    started: ".app-header",
    views: [
      linked("pages", "account", pageLink("account"), "[data-page=account] .account-referrals .referral-progress"),
      linked("pages", "passport", pageLink("passport"), "[data-page=passport] .passport-card img"),
      linked("pages", "settings", { kind: "settings" }, "#settings-computer #open-at-login:not([disabled])"),
      linked("pages", "library", pageLink("library"), "[data-page=library] #recently-viewed-title", (page) =>
        // A game viewed on this computer: the section below the library's own games.
        page.evaluate(() => {
          const viewed = [{ gameId: "game_tidewater", title: "Tidewater", at: Date.now() }];
          localStorage.setItem("vantor-desktop-recent-v1", JSON.stringify(viewed));
          dispatchEvent(new Event("vantor-desktop-recent"));
        }),
      ),
      linked("pages", "library-game", pageLink("library"), "[data-page=library-game] .game-collections", (page) =>
        page.locator("[data-page=library] [aria-label='View Tidewater']").first().click(),
      ),
      linked("pages", "downloads", pageLink("downloads"), "[data-page=downloads]"),
      linked("pages", "ideas", pageLink("ideas"), "[data-page=ideas] .idea-tile"),
      linked("pages", "idea", pageLink("ideas"), "[data-page=idea] .idea-claims .claim-row", (page) =>
        page.locator("[aria-label='Open idea: A cozy co-op lighthouse game']").click(),
      ),
      linked("pages", "idea-post", pageLink("ideas"), "[data-page=idea-post] form", (page) =>
        page.locator(".ideas-page .page-title button", { hasText: "Post an idea" }).click(),
      ),
      linked("pages", "your-ideas", pageLink("account"), "[data-page=your-ideas] .idea-tile", (page) =>
        page.locator(".account-links button", { hasText: "Your ideas" }).click(),
      ),
      linked("pages", "mods", pageLink("mods"), "[data-page=mods] .mod-grid .catalog-card"),
      linked("pages", "mod", { kind: "mod", slug: "quillrock" }, "[data-page=mod] .mod-facts"),
      ...(["roadmap", "press", "brand"] as const).map((name) =>
        linked("pages", name, { kind: "settings", section: "about" }, `[data-page=${name}] h1`, (page) =>
          page
            .locator("#settings-about .button", {
              hasText: name === "brand" ? "Brand kit" : name[0]!.toUpperCase() + name.slice(1),
            })
            .click(),
        ),
      ),
      linked("pages", "mod-dialog", pageLink("mods"), "dialog.mod-play[open]", (page) =>
        page.locator(".mods-hero .row .button", { hasText: "Play" }).click(),
      ),
    ],
  },
  {
    harness: "social",
    global: "social",
    started: ".inbox-button",
    views: [
      linked("social", "friends", pageLink("friends"), "[data-page=friends] .rivals-section .social-row"),
      linked("social", "messages", { kind: "conversation", playerId: "u2" }, "[data-page=messages] .chat-message.mine"),
      linked("social", "inbox", pageLink("inbox"), "[data-page=inbox] .notice-card"),
      linked("social", "add-friend", pageLink("friends"), "dialog.add-friend[open]", (page) =>
        page.locator("[data-page=friends] .page-title .button", { hasText: "Add friend" }).click(),
      ),
    ],
  },
  {
    harness: "party",
    global: "party",
    started: ".app-header",
    views: [linked("party", "party", pageLink("party"), ".party-layout .chat-message")],
  },
];

async function openFresh(family: Family, width: number): Promise<Page> {
  const page = await session.newPage();
  await page.setViewportSize({ width, height });
  await page.goto(`${session.origin}/tests/browser/${family.harness}.html${family.query ? `?${family.query}` : ""}`);
  await page.waitForSelector(family.started);
  return page;
}

/** The fonts are in and the pictures near the window are decoded (or failed), then a frame is drawn. */
async function settled(page: Page) {
  await page.evaluate(async () => {
    await document.fonts.ready;
    // A lazy picture loads once it nears the window; one far below may never.
    const near = (image: HTMLImageElement) => image.getBoundingClientRect().top < innerHeight * 2;
    const loading = [...document.images].filter((image) => image.loading !== "lazy" || near(image));
    const decoded = Promise.all(loading.map((image) => image.decode().catch(() => undefined)));
    await Promise.race([decoded, new Promise((done) => setTimeout(done, 3000))]);
    await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
  });
}

async function setTheme(page: Page, theme: "light" | "dark") {
  await page.evaluate((value) => {
    localStorage.setItem("vantor-desktop-presentation-v1", JSON.stringify({ theme: value, view: "grid" }));
  }, theme);
  await page.reload();
  await expect.poll(() => page.evaluate(() => document.documentElement.dataset.theme)).toBe(theme);
}

// Each view's look in its family's order at the narrowest width, light, for
// its opening first below; that test walks the order itself when run alone.
const tourLooks = new Map<string, Record<string, string>>();

const titleOf = (family: Family) => (family.query ? `${family.harness} (${family.query})` : family.harness);

/** The two halves of the tour, by family; each family in one. */
const halves = {
  store: ["store-home", "store-home (signedout)", "store", "party"],
  pages: ["pages", "commerce", "social"],
};
const toured = Object.values(halves).flat();
for (const family of families) {
  if (toured.filter((title) => title === titleOf(family)).length !== 1)
    throw new Error(`the layout tour's family ${titleOf(family)} is not in exactly one half`);
}
if (toured.length !== families.length) throw new Error("the layout tour's halves name a family it does not have");

/** Tours the families of one half of the tour, in a session of their own. */
export function layoutTour(half: keyof typeof halves): void {
  const picked = families.filter((family) => halves[half].includes(titleOf(family)));
  beforeAll(async () => {
    session = await startSession();
    if (shots) mkdirSync(shots, { recursive: true });
  });
  afterAll(async () => {
    await session?.close();
  });
  tourEveryWidth(picked);
  tourOpenedFirst(picked);
}

function tourEveryWidth(picked: Family[]): void {
  describe("the layout of every page", () => {
    for (const family of picked) {
      const title = titleOf(family);
      it(`lays out the ${title} pages inside their cards and the window at every width, light and dark`, async () => {
        const faults: string[] = [];
        const unanswered = new Set<string>();
        for (const theme of ["light", "dark"] as const) {
          for (const width of widths) {
            const page = await session.newPage();
            await page.setViewportSize({ width, height });
            await page.goto(
              `${session.origin}/tests/browser/${family.harness}.html${family.query ? `?${family.query}` : ""}`,
            );
            await page.waitForSelector(family.started);
            await setTheme(page, theme);
            await page.waitForSelector(family.started);
            for (const view of family.views) {
              const where = `${view.name} in ${theme} at ${width}px`;
              await view.reach(page);
              const ready = await page.waitForSelector(view.ready, { timeout: 10_000 }).catch(() => null);
              if (ready === null) faults.push(`${where}: ${view.ready} is not shown`);
              await settled(page);
              if (theme === "light" && width === widths[0])
                tourLooks.set(`${title}: ${view.name}`, await page.evaluate(lookOfPage));
              for (const fault of (await layoutFaults(page)).filter(unknown)) faults.push(`${where}: ${fault}`);
              if (width === focusWidth) {
                // The last input a key press, as a keyboard player's is.
                await page.keyboard.press("Shift");
                for (const fault of await page.evaluate(focusFaultsOfPage)) faults.push(`${where}, focus: ${fault}`);
              }
              await scrollThrough(page, async (index) => {
                if (shots)
                  writeFileSync(`${shots}/${view.name}-${theme}-${width}-${index}.png`, await page.screenshot());
                if (index > 0)
                  for (const fault of await headerFaults(page)) faults.push(`${where}, scrolled: ${fault}`);
              });
              if (view.name.startsWith("palette")) await page.keyboard.press("Escape");
              if (view.name.startsWith("palette")) await page.keyboard.press("Escape");
            }
            const missing = await page.evaluate(
              (name) => (window as unknown as Record<string, { fake: FakeNative }>)[name]!.fake.unanswered,
              family.global,
            );
            for (const command of missing) unanswered.add(command);
            await page.close();
          }
        }
        // The fake answers every read, so each picture shows what its page is for.
        expect({ faults, unanswered: [...unanswered] }).toEqual({ faults: [], unanswered: [] });
      }, 600_000);
    }
  });
}

// Each view's sheets come with its own code: opened first in a fresh page,
// it is laid out as it is after the views before it in its tour, which
// brought their sheets along. At the narrowest width, in the light theme.
function tourOpenedFirst(picked: Family[]): void {
  describe("each view opened first", () => {
    for (const family of picked) {
      const title = titleOf(family);
      it(`lays out each of the ${title} views opened first in a fresh page as in its tour order`, async () => {
        const width = widths[0]!;
        const faults: string[] = [];
        const looks = new Map(family.views.map((view) => [view.name, tourLooks.get(`${title}: ${view.name}`)]));
        const reach = async (page: Page, view: View) => {
          await view.reach(page);
          await page.waitForSelector(view.ready, { timeout: 10_000 });
          await settled(page);
        };
        if ([...looks.values()].some((look) => look === undefined)) {
          const tour = await openFresh(family, width);
          for (const view of family.views) {
            await reach(tour, view);
            looks.set(view.name, await tour.evaluate(lookOfPage));
            if (view.name.startsWith("palette")) await tour.keyboard.press("Escape");
          }
          await tour.close();
        }
        for (const view of family.views) {
          const page = await openFresh(family, width);
          await reach(page, view);
          for (const fault of (await layoutFaults(page)).filter(unknown))
            faults.push(`${view.name} opened first: ${fault}`);
          for (const difference of lookDifferences(await page.evaluate(lookOfPage), looks.get(view.name)!))
            faults.push(`${view.name}: ${difference}`);
          await page.close();
        }
        expect(faults).toEqual([]);
      }, 300_000);
    }
  });
}
