import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { expectClosedOnlyFromBackdrop } from "./backdrop";
import { distinctBytes, pageTimePassed, startSession, type BrowserSession } from "./session";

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
  await page.waitForSelector(query.includes("signedout") ? ".store-home" : ".avatar-button");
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

  it("shades the hero dark under its copy and fades the shade gently at the window's minimum width and a wide one", async () => {
    const page = await open();
    for (const width of [760, 1440]) {
      await page.setViewportSize({ width, height: 900 });
      await page.waitForSelector(".discovery-hero .hero-copy");
      // The shade's stops resolved against its own width: [x in px, alpha].
      const { stops, copyRight } = await page.evaluate(() => {
        const shade = document.querySelector(".discovery-hero .hero-shade")!;
        const box = shade.getBoundingClientRect();
        const probe = document.createElement("div");
        probe.style.position = "absolute";
        shade.append(probe);
        const gradient = getComputedStyle(shade).backgroundImage;
        const found = [...gradient.matchAll(/rgba?\(([^)]*)\)\s+((?:[^,()]|\([^()]*\))+)/g)].map(([, color, at]) => {
          probe.style.width = at!.trim();
          const parts = color!.split(/[\s,/]+/).filter((part) => part !== "");
          return [probe.getBoundingClientRect().width, parts.length > 3 ? Number(parts[3]) : 1] as [number, number];
        });
        probe.remove();
        const copy = document.querySelector(".discovery-hero .hero-copy")!.getBoundingClientRect();
        return { stops: found, copyRight: copy.right - box.left };
      });
      expect(stops.length, `stops at ${width}px`).toBeGreaterThanOrEqual(3);
      const alphaAt = (x: number) => {
        for (let i = 1; i < stops.length; i += 1) {
          const [x0, a0] = stops[i - 1]!;
          const [x1, a1] = stops[i]!;
          if (x <= x1) return x1 === x0 ? a1 : a0 + ((a1 - a0) * (x - x0)) / (x1 - x0);
        }
        return stops[stops.length - 1]![1];
      };
      // White text stays on a dark shade across the copy.
      expect(alphaAt(copyRight), `shade at the copy's edge at ${width}px`).toBeGreaterThanOrEqual(0.6);
      // No step a person sees as an edge across the picture: the shade loses
      // at most 0.64 over 12rem (192 px).
      for (let i = 1; i < stops.length; i += 1) {
        const [x0, a0] = stops[i - 1]!;
        const [x1, a1] = stops[i]!;
        if (a1 < a0) expect((a0 - a1) / Math.max(x1 - x0, 0.001), `fade at ${width}px`).toBeLessThanOrEqual(0.64 / 192);
      }
    }
    await page.close();
  });

  it("says the next good find is on its way when the front page fails and no game has art", async () => {
    const page = await open("?nofront&noart");
    const frame = page.locator(".store-home .state-frame");
    await frame.locator("h2", { hasText: "The next good find is on its way." }).waitFor();
    expect(await frame.locator("p").allTextContents()).toContain("Check back for new games from the Vantor community.");
    expect(await page.locator(".store-home :is(.discovery-hero, #featured-title, #new-title)").count()).toBe(0);
    for (const theme of ["light", "dark"]) {
      await page.evaluate((value) => (document.documentElement.dataset.theme = value), theme);
      expect(distinctBytes(await frame.screenshot())).toBeGreaterThan(16);
    }
    await frame.locator("button", { hasText: "Browse the catalog" }).click();
    await page.waitForSelector(".all-games .catalog-card");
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
    // The first page's 20 games and the 12 crossover mods after them.
    await expect.poll(() => page.locator(".all-games .title-count").textContent()).toBe("32 games loaded");
    await page.locator(".all-games input[type=search]").fill("lantern");
    // 12 of the 60 games, and the mod Lanternvale.
    await expect.poll(() => page.locator(".all-games .title-count").textContent()).toBe("13 games");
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

  it("shows its count as text, as a page title's other counts are, not as the unread badge, light and dark", async () => {
    const page = await open();
    await page.locator(".app-nav > button", { hasText: "Games" }).click();
    await page.waitForSelector(".all-games .catalog-card");
    const looks: Record<string, unknown> = {};
    for (const theme of ["light", "dark"]) {
      await page.evaluate((value) => (document.documentElement.dataset.theme = value), theme);
      looks[theme] = await page.evaluate(() => {
        const drawn = (element: Element) => {
          const style = getComputedStyle(element);
          return {
            background: style.backgroundColor,
            radius: style.borderTopLeftRadius,
            color: style.color,
            size: style.fontSize,
            weight: style.fontWeight,
          };
        };
        // The Downloads page's count and an unread badge, drawn beside it.
        const probe = document.createElement("div");
        probe.innerHTML = `<div class="page-title"><span class="quiet-pill">2 in queue</span></div><span class="count">2</span>`;
        document.querySelector(".all-games")!.append(probe);
        const [other, badge] = [probe.querySelector(".quiet-pill")!, probe.querySelector(".count")!].map(drawn);
        probe.remove();
        const count = drawn(document.querySelector(".all-games .page-title .title-count")!);
        return { count, asOther: { ...count, radius: other!.radius }, other, badge };
      });
    }
    for (const theme of ["light", "dark"]) {
      const { count, asOther, other, badge } = looks[theme] as Record<string, Record<string, string>>;
      expect(count!.background, theme).toBe("rgba(0, 0, 0, 0)");
      expect(count!.radius, theme).toBe("0px");
      expect(asOther, theme).toEqual(other);
      expect(count!.color, theme).not.toBe(badge!.color);
    }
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

describe("crossover mods in the store", () => {
  const hero = async (page: Page) => ({
    eyebrow: await page.locator(".discovery-hero .hero-eyebrow").textContent(),
    title: await page.locator(".discovery-hero .hero-title").textContent(),
    actions: await page.locator(".discovery-hero .hero-actions button").allTextContents(),
  });

  it("lists the mods in All games, where its search finds one that opens its page", async () => {
    const page = await open();
    await page.locator(".app-nav > button", { hasText: "Games" }).click();
    await page.waitForSelector(".all-games .catalog-card");
    await page.locator(".all-games input[type=search]").fill("copperleaf");
    await expect.poll(() => page.locator(".all-games .catalog-title").allTextContents()).toEqual(["Copperleaf"]);
    // a search reads the catalogue's further pages; "loaded" goes with the last of them
    await expect.poll(() => page.locator(".all-games .title-count").textContent()).toBe("1 game");
    await page.locator(".all-games .catalog-card").click();
    await page.locator(".mod-page h1", { hasText: "Copperleaf" }).waitFor();
    await page.close();
  });

  it("a front-page mod hero offers Play and Details, and its dialog holds the hero until it closes", async () => {
    const page = await open("?modhero");
    await page.locator(".discovery-hero .hero-eyebrow", { hasText: "Mod" }).waitFor();
    expect(await hero(page)).toEqual({ eyebrow: "Mod", title: "Copperleaf", actions: ["Play", "Details"] });
    for (const theme of ["light", "dark"]) {
      await page.evaluate((value) => (document.documentElement.dataset.theme = value), theme);
      expect(distinctBytes(await page.locator(".discovery-hero").screenshot())).toBeGreaterThan(16);
    }
    await page.locator(".discovery-hero button", { hasText: "Play" }).click();
    const dialog = page.locator("dialog.mod-play");
    await dialog.waitFor();
    expect(await dialog.evaluate((element) => (element as HTMLDialogElement).matches(":modal"))).toBe(true);
    expect(await dialog.locator("h2").textContent()).toBe("Play Copperleaf");

    // The fill is held 10 ms before its end, with the pointer and focus away from the hero.
    const fill = (at?: number) =>
      page.evaluate((time) => {
        const animation = document.querySelector(".hero-fill")!.getAnimations()[0]!;
        if (time !== undefined) animation.currentTime = time;
        return animation.playState;
      }, at);
    await page.mouse.move(5, 895);
    expect(await fill(6990)).toBe("paused");
    // Far past the fill's last 10 ms on the page's own clock, and it has not moved.
    await pageTimePassed(page, 300);
    expect(await fill()).toBe("paused");
    expect(await page.evaluate(() => document.querySelector(".hero-fill")!.getAnimations()[0]!.currentTime)).toBe(6990);
    expect((await hero(page)).title).toBe("Copperleaf");
    await page.locator(".discovery-hero .hero-bar").nth(1).dispatchEvent("click");
    expect((await hero(page)).title).toBe("Copperleaf");

    await dialog.locator("button", { hasText: "Close" }).click();
    await dialog.waitFor({ state: "detached" });
    await page.mouse.move(5, 895);
    await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    await expect.poll(async () => (await hero(page)).title).toBe("Amber Harbor 0");
    expect(await hero(page)).toEqual({ eyebrow: "Featured", title: "Amber Harbor 0", actions: ["View game", "Save"] });

    await page.locator(".discovery-hero .hero-bar").first().click();
    await page.locator(".discovery-hero button", { hasText: "Details" }).click();
    await page.locator(".mod-page h1", { hasText: "Copperleaf" }).waitFor();
    await page.close();
  });

  it("signed out, a mod hero's Play asks to sign in to play it", async () => {
    const page = await open("?modhero&signedout");
    await page.locator(".discovery-hero .hero-eyebrow", { hasText: "Mod" }).waitFor();
    await page.locator(".discovery-hero button", { hasText: "Play" }).click();
    const dialog = page.locator("dialog.sign-in-dialog");
    await dialog.waitFor();
    expect(await dialog.locator(".sign-in-title").textContent()).toBe("Sign in to play Copperleaf");
    expect(await page.locator("dialog.mod-play").count()).toBe(0);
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

  it("shows no heading when none of them can be read", async () => {
    const page = await open();
    await page.evaluate(() => {
      localStorage.setItem(
        "vantor-desktop-recent-v1",
        JSON.stringify([{ gameId: "game_gone", title: "Gone", at: Date.now() }]),
      );
      window.dispatchEvent(new Event("vantor-desktop-recent"));
    });
    await page.locator(".app-nav > button", { hasText: "Library" }).click();
    await page.waitForSelector("[data-page=library]");
    await expect.poll(async () => (await calls(page, "desktop_game_detail")).length).toBeGreaterThan(0);
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 300)));
    expect(await page.locator("#recently-viewed-title").count()).toBe(0);
    await page.close();
  });
});

describe("the command palette", () => {
  it("stays open on a press on its own border and closes on one outside", async () => {
    const page = await open();
    await page.keyboard.press("Control+k");
    await page.waitForSelector("dialog.palette[open] .palette-row");
    await expectClosedOnlyFromBackdrop(page, "dialog.palette[open]");
    await page.close();
  });

  it("keeps its field's focus on a press on its own ground: a heading, the hints, the field's key", async () => {
    const page = await open();
    const field = page.locator("dialog.palette input");
    for (const target of [".palette-heading", ".palette-footer", ".palette-field kbd"]) {
      await page.keyboard.press("Control+k");
      await page.waitForSelector("dialog.palette[open] .palette-row");
      const box = (await page.locator(`dialog.palette[open] ${target}`).first().boundingBox())!;
      await page.mouse.click(box.x + box.width - 2, box.y + box.height / 2);
      expect(await page.evaluate(() => document.activeElement?.matches("dialog.palette input")), target).toBe(true);
      await page.keyboard.type("ember");
      expect(await field.inputValue(), target).toBe("ember");
      await page.keyboard.press("Escape");
      await page.keyboard.press("Escape");
      await expect.poll(() => page.locator("dialog.palette[open]").count()).toBe(0);
    }
    await page.close();
  });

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
