import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { defaultRoute, keptStackKey } from "../../src/features/shell/route";
import { pageRows as rows } from "./page-rows";
import { startSession, type BrowserSession } from "./session";

// Every page of the shell's own table, signed in, while the helper goes away
// and after it is back: the pages harness answers as a signed-in player's
// helper does.

let session: BrowserSession;
beforeAll(async () => {
  session = await startSession();
});
afterAll(async () => {
  await session?.close();
});

const busy = "[aria-busy=true], .skeleton-grid, .skeleton-art, .skeleton-line";

/** What the page region shows: its page key, headings, whether it is busy, and its text. */
const region = (page: Page) =>
  page.evaluate((busySelector) => {
    const main = document.querySelector("#main-content");
    const shown = main?.querySelector("[data-page]");
    const headings = [...(main?.querySelectorAll("h1, h2") ?? [])]
      .map((heading) => heading.textContent?.trim() ?? "")
      .filter((text) => text !== "");
    const reconnect = [...(main?.querySelectorAll("button") ?? [])].some(
      (button) => button.textContent?.trim() === "Reconnect",
    );
    return {
      page: shown?.getAttribute("data-page") ?? null,
      headings,
      busy: main?.querySelector(busySelector) !== null,
      reconnect,
      signIn: document.body.innerText.includes("Sign in to"),
    };
  }, busy);

async function open(route: unknown): Promise<Page> {
  const page = await session.newPage();
  await page.setViewportSize({ width: 1280, height: 900 });
  // The shell takes a kept place as its first route, as after a reload.
  await page.addInitScript(
    ([key, value]) => {
      if (sessionStorage.getItem("away-test-placed") !== null) return;
      sessionStorage.setItem("away-test-placed", "1");
      sessionStorage.setItem(key!, value!);
    },
    [keptStackKey, JSON.stringify({ stack: [route], index: 0 })],
  );
  await page.goto(`${session.origin}/tests/browser/pages.html`);
  await page.waitForSelector(".avatar-button");
  return page;
}

const status = (page: Page, message: unknown) => page.evaluate((value) => window.pages.status(value), message);

async function walk(page: Page, name: string, route: { page: string }): Promise<void> {
  await expect.poll(async () => (await region(page)).headings.length).toBeGreaterThan(0);
  // Settled first where it settles: the loss is what is tested, not a slow first read.
  await page
    .waitForFunction((selector) => !document.querySelector(`#main-content :is(${selector})`), busy, {
      timeout: 5_000,
    })
    .catch(() => {});
  const before = await region(page);
  expect(before.page, name).not.toBeNull();
  // On the route asked for, not the first page a shell falls back to.
  if (route.page !== "home") expect(before.page, name).not.toBe("home");

  await status(page, { state: "disconnected" });
  await page.waitForSelector(".notice >> text=Vantor Games is disconnected.");
  await expect
    .poll(async () => {
      const now = await region(page);
      if (process.env.AWAY_DEBUG) console.log(name, JSON.stringify(before), JSON.stringify(now));
      return {
        page: now.page,
        busy: now.busy,
        signIn: now.signIn,
        shown: now.headings.length > 0,
        keptOrReconnect: now.reconnect || now.headings.join("\n") === before.headings.join("\n"),
      };
    })
    .toEqual({ page: before.page, busy: false, signIn: false, shown: true, keptOrReconnect: true });
  // Still the player's: the header keeps their account.
  expect(await page.locator(".avatar-button").count(), name).toBe(1);

  // An open dialog covers the banner: it has a Reconnect of its own.
  const covered = await page.locator("dialog[open]").count();
  await page
    .locator(covered > 0 ? "dialog[open] .button" : ".notice .button", { hasText: "Reconnect" })
    .first()
    .click();
  await page.waitForSelector(".notice >> text=Vantor Games is disconnected.", { state: "detached" });
  await expect
    .poll(async () => {
      const now = await region(page);
      return { page: now.page, signIn: now.signIn, shown: now.headings.length > 0, reconnect: now.reconnect };
    })
    .toEqual({ page: before.page, signIn: false, shown: true, reconnect: false });
}

describe("every page of the shell while the helper is away", () => {
  for (const { name, route } of rows) {
    it(`${name} stays where it was, and is back after Reconnect`, async () => {
      const page = await open(route);
      try {
        await walk(page, name, route);
      } finally {
        await page.close();
      }
    });
  }

  it("keeps an open dialog and the command palette open across the loss", async () => {
    const page = await open({ ...defaultRoute, page: "account" });
    try {
      await page.waitForSelector("[data-page=account]");
      // The palette, with what was typed in it.
      await page.keyboard.press("Control+K");
      const palette = page.locator("dialog.palette");
      await palette.waitFor();
      await palette.locator("input").fill("moon");
      await status(page, { state: "disconnected" });
      await page.waitForSelector(".notice >> text=Vantor Games is disconnected.");
      await page.waitForSelector("[data-page=account]");
      expect(await palette.evaluate((element) => (element as HTMLDialogElement).open)).toBe(true);
      expect(await palette.locator("input").inputValue()).toBe("moon");
      // Its first Escape clears the search, the second closes it.
      await page.keyboard.press("Escape");
      await page.keyboard.press("Escape");
      await palette.waitFor({ state: "hidden" });

      // The quit dialog opened while away stays open across the reconnect.
      await page.keyboard.press("Control+Q");
      const dialog = page.locator("dialog", { hasText: "Quit Vantor Games?" });
      await dialog.waitFor();
      await page
        .locator(".notice .button", { hasText: "Reconnect" })
        .evaluate((button) => (button as HTMLElement).click());
      await page.waitForSelector(".notice >> text=Vantor Games is disconnected.", { state: "detached" });
      expect(await dialog.evaluate((element) => (element as HTMLDialogElement).open)).toBe(true);
      expect(await page.locator("[data-page=account]").count()).toBe(1);
    } finally {
      await page.close();
    }
  });
});

describe("a game's shop opened while the helper is away", () => {
  // Where the page read the game's name before the loss: the page it was on, then back to the game's shop.
  const cases = [
    { name: "the catalogue", from: { page: "discover" }, game: "game_dragon", shown: "Dragon Peak" },
    {
      name: "the game's page",
      from: { page: "home", game: "game_tidewater" },
      game: "game_tidewater",
      shown: "Tidewater",
    },
  ];
  for (const { name, from, game, shown } of cases) {
    it(`keeps its game's name read from ${name}`, async () => {
      const page = await session.newPage();
      try {
        await page.setViewportSize({ width: 1280, height: 900 });
        const stack = [
          { ...defaultRoute, page: "shop", game },
          { ...defaultRoute, ...from },
        ];
        await page.addInitScript(
          ([key, value]) => {
            if (sessionStorage.getItem("away-test-placed") !== null) return;
            sessionStorage.setItem("away-test-placed", "1");
            sessionStorage.setItem(key!, value!);
          },
          [keptStackKey, JSON.stringify({ stack, index: 1 })],
        );
        await page.goto(`${session.origin}/tests/browser/pages.html`);
        await page.waitForSelector(`#main-content >> text=${shown}`);
        await status(page, { state: "disconnected" });
        await page.waitForSelector(".notice >> text=Vantor Games is disconnected.");
        await page.locator("#main-content").focus();
        await page.keyboard.press("Alt+ArrowLeft");
        await page.waitForSelector("[data-page=shop] #game-shop-title");
        expect(await page.locator("[data-page=shop] .breadcrumb").innerText()).toBe(`All Games\n${shown}\nGame Store`);
        expect(await page.locator("[data-page=shop] #game-shop-title").textContent()).toBe(`${shown} shop`);
      } finally {
        await page.close();
      }
    });
  }
});
