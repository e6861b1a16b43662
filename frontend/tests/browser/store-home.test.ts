import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { distinctBytes, startSession, type BrowserSession } from "./session";

let session: BrowserSession;
beforeAll(async () => {
  session = await startSession();
});
afterAll(async () => {
  await session?.close();
});

async function open(query = ""): Promise<Page> {
  const page = await session.newPage();
  await page.setViewportSize({ width: 1280, height: 900 });
  await page.goto(`${session.origin}/tests/browser/store-home.html${query}`);
  await page.waitForSelector(".avatar-button");
  return page;
}

const calls = (page: Page, command: string) =>
  page.evaluate((name) => window.app.fake.callsOf(name as never).map((call) => call.args), command);

describe("the store home", () => {
  it("lays out the modules of a 60-game catalogue and a front page in order, with three capsules drawn", async () => {
    const page = await open();
    await page.waitForSelector(".featured-carousel");
    const order = await page.evaluate(() =>
      [
        ...document.querySelectorAll(
          ".store-home .discovery-hero, .store-home [id$='-title'], .store-home [id^='tag-block-']",
        ),
      ].map((element) => (element.classList.contains("discovery-hero") ? "hero" : element.id)),
    );
    // The jam band shows only while a jam is open: on the clock's date, not the fake's.
    const jam = order.indexOf("jam-title");
    if (jam >= 0) {
      expect(order[jam - 1]).toBe("featured-title");
      order.splice(jam, 1);
    }
    expect(order.slice(0, 6)).toEqual([
      "hero",
      "featured-title",
      "deals-title",
      "queue-title",
      "tag-block-0",
      "tag-block-1",
    ]);
    expect(order.indexOf("lists-title")).toBe(6);
    const shelves = order.filter((id) => /^category-.*-title$/.test(id));
    expect(shelves.length).toBeGreaterThan(0);
    expect(shelves.length).toBeLessThanOrEqual(4);
    expect(order.slice(-3)).toEqual(["categories-title", "under-ten-title", "platforms-title"]);
    expect(order.indexOf(shelves[0]!)).toBe(7);

    expect(await page.locator(".capsule").count()).toBe(3);
    expect(await page.locator(".capsule-on").count()).toBe(1);
    const first = await page.locator(".capsule-on .featured-capsule").getAttribute("aria-label");
    await page.locator("[aria-label='Next featured game']").click();
    expect(await page.locator(".capsule").count()).toBe(3);
    expect(await page.locator(".capsule-on .featured-capsule").getAttribute("aria-label")).not.toBe(first);

    // The hero shows featured games that play on Windows.
    expect(await page.locator(".hero-pagination button").count()).toBe(4);
    expect(await page.locator(".discovery-hero .hero-title").textContent()).toBe("Amber Harbor 0");
    await page.waitForSelector(".discovery-hero .catalog-art img");
    expect(distinctBytes(await page.screenshot())).toBeGreaterThan(16);

    // Opening a capsule shows the game and is a front-page open.
    await page.locator(".capsule-on .featured-capsule").click();
    await page.waitForSelector("article.store-page h1");
    await page.close();
  });

  it("falls back to the catalogue-only home when the front page fails", async () => {
    const page = await open("?nofront");
    await page.waitForSelector(".store-home [id='lists-title'], .store-home #featured-title");
    expect(await calls(page, "desktop_front_page")).toEqual([{ playerId: "u1" }]);
    expect(await page.locator(".capsule").count()).toBe(3);
    expect(await page.locator("text=The games couldn’t load.").count()).toBe(0);
    await page.close();
  });
});

describe("the All games index", () => {
  it("pages through every page while searching", async () => {
    const page = await open();
    await page.locator(".app-nav > button", { hasText: "Games" }).click();
    await page.waitForSelector(".all-games .catalog-card");
    expect(await page.locator(".all-games .count").textContent()).toBe("20 games loaded");
    await page.locator(".all-games input[type=search]").fill("lantern");
    await expect.poll(() => page.locator(".all-games .count").textContent()).toBe("12 games");
    expect((await calls(page, "desktop_catalog")).filter((args) => !("shelf" in args)).map((a) => a.cursor)).toEqual([
      null,
      "p1",
      "p2",
    ]);
    await page.locator(".all-games input[type=search]").fill("");
    await page.locator(".index-chips[aria-label=Sort] button", { hasText: "A to Z" }).click();
    const titles = await page.locator(".all-games .catalog-title").allTextContents();
    expect(titles).toEqual([...titles].sort((a, b) => a.localeCompare(b)));
    expect(distinctBytes(await page.screenshot())).toBeGreaterThan(16);
    await page.close();
  });

  it("stops paging at a repeated cursor with its message and keeps the games shown", async () => {
    const page = await open("?repeat");
    await page.locator(".app-nav > button", { hasText: "Games" }).click();
    await page.waitForSelector(".all-games .catalog-card");
    await page.locator(".all-games input[type=search]").fill("a");
    await page.waitForSelector("text=The catalog could not load the next page. Refresh to try again.");
    expect(await page.locator(".all-games .catalog-card").count()).toBeGreaterThan(20);
    await page.close();
  });
});

describe("the library's recently viewed games", () => {
  it("shows the stored games as store cards in recency order, from any catalogue page", async () => {
    const page = await open();
    await page.evaluate(() => {
      const at = Date.now();
      localStorage.setItem(
        "vantor-desktop-recent-v1",
        JSON.stringify([
          { gameId: "game_45", title: "Late", at },
          { gameId: "game_03", title: "Early", at: at - 1000 },
        ]),
      );
      window.dispatchEvent(new Event("vantor-desktop-recent"));
    });
    await page.locator(".app-nav > button", { hasText: "Library" }).click();
    await expect
      .poll(() => page.locator("[aria-labelledby=recently-viewed-title] .catalog-title").allTextContents())
      .toEqual(["Drift Harbor 45", "Drift Vault 3"]);
    expect(await page.locator("text=Recently viewed stays on this computer.").count()).toBe(1);
    await page.locator("[aria-labelledby=recently-viewed-title] .text-link", { hasText: "Clear" }).click();
    await expect.poll(() => page.locator("#recently-viewed-title").count()).toBe(0);
    await page.close();
  });
});

describe("the command palette", () => {
  it("opens, moves, chooses and closes by keyboard", async () => {
    const page = await open();
    await page.keyboard.press("Control+k");
    await page.waitForSelector("dialog.palette[open]");
    await expect.poll(() => page.locator(".palette-row").count()).toBeGreaterThan(0);
    expect(await page.locator(".palette-heading", { hasText: "Popular" }).count()).toBe(1);

    await page.keyboard.type("ember lant");
    await expect.poll(() => page.locator(".palette-row").first().textContent()).toContain("Ember Lantern");
    expect(await page.locator(".palette-row").first().getAttribute("aria-selected")).toBe("true");
    const rows = await page.locator(".palette-row").count();
    await page.keyboard.press("ArrowUp");
    expect(await page.locator(`#cmd-${rows - 1}`).getAttribute("aria-selected")).toBe("true");
    // Games matched: the question to the assistant follows the catalogue search.
    expect(await page.locator("#cmd-" + (rows - 1)).textContent()).toContain("Ask Vantor: “ember lant”");
    expect(await page.locator("#cmd-" + (rows - 2)).textContent()).toContain("Search all games for “ember lant”");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Control+n");
    expect(await page.locator("#cmd-1").getAttribute("aria-selected")).toBe("true");
    await page.keyboard.press("Control+p");
    expect(
      await page
        .locator("input[aria-label='Search games, categories and pages']")
        .getAttribute("aria-activedescendant"),
    ).toBe("cmd-0");
    expect(distinctBytes(await page.screenshot())).toBeGreaterThan(16);

    await page.keyboard.press("Escape");
    expect(await page.locator("input[aria-label='Search games, categories and pages']").inputValue()).toBe("");
    expect(await page.locator("dialog.palette[open]").count()).toBe(1);
    await page.keyboard.press("Escape");
    await expect.poll(() => page.locator("dialog.palette[open]").count()).toBe(0);

    await page.keyboard.press("/");
    await page.waitForSelector("dialog.palette[open]");
    await page.keyboard.type("ember lantern 4");
    await page.keyboard.press("Enter");
    await expect.poll(() => page.locator("dialog.palette[open]").count()).toBe(0);
    await page.waitForSelector("article.store-page h1");
    expect(await page.evaluate(() => localStorage.getItem("vg-palette-searches:u1"))).toBe('["ember lantern 4"]');

    // Reopening keeps the last text, selected: typing replaces it.
    await page.keyboard.press("Control+k");
    await page.waitForSelector("dialog.palette[open]");
    await page.keyboard.press("Backspace");
    await page.waitForSelector(".palette-heading >> text=Recent searches");
    await page.keyboard.press("Enter");
    expect(await page.locator("input[aria-label='Search games, categories and pages']").inputValue()).toBe(
      "ember lantern 4",
    );
    await page.close();
  });
});
