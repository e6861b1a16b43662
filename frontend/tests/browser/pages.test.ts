import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { expectClosedOnlyFromBackdrop } from "./backdrop";
import { lowContrast as checkContrast } from "./contrast";
import { distinctBytes, settled, startSession, type BrowserSession } from "./session";
import { keepShot, shotsFolder } from "./shots";

// Screenshots of every page, for a person to look at (none with
// VANTOR_SHOTS=none).
const shots = shotsFolder("/tmp/vantor-page-shots");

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
  await page.goto(`${session.origin}/tests/browser/pages.html${query}`);
  return page;
}

const calls = (page: Page, command: string) =>
  page.evaluate((name) => window.pages.fake.callsOf(name as never).map((call) => call.args), command);

/** Texts of the page whose contrast with their drawn background is below 4.5:1. */
const lowContrast = (page: Page) =>
  checkContrast(page, {
    selector: "main, .page, .onboarding-shell",
    missing: "body",
    skip: "[aria-hidden=true], .visually-hidden, dialog:not([open])",
  });

async function follow(page: Page, link: unknown): Promise<void> {
  await page.evaluate((value) => {
    window.pages.fake.reply("desktop_take_link", value);
    window.pages.fake.emit("desktop-link", null);
  }, link);
}

/** Reaches a view the way a player would: a link, then clicks. */
async function go(page: Page, name: string, item: string): Promise<void> {
  switch (name) {
    case "settings":
      return follow(page, { kind: "settings" });
    case "mods":
      return follow(page, item ? { kind: "mod", slug: item } : { kind: "page", page: "mods" });
    case "ideas":
      await follow(page, { kind: "page", page: "ideas" });
      if (item) await page.locator(`[aria-label='Open idea: A cozy co-op lighthouse game']`).click();
      return;
    case "ideas-post":
      await follow(page, { kind: "page", page: "ideas" });
      await page.locator(".ideas-page .page-title button", { hasText: "Post an idea" }).click();
      return;
    case "library-game":
      await follow(page, { kind: "page", page: "library" });
      await page.locator(`[data-page=library] [aria-label='View ${item}']`).click();
      return;
    case "mod-dialog":
      if (item === "quillrock") {
        await follow(page, { kind: "mod", slug: item });
      } else {
        await follow(page, { kind: "page", page: "mods" });
        await page.locator(`[data-page=mods] .catalog-card[aria-label*='${item}']`).first().click();
      }
      await page.locator("[data-page=mod] .button", { hasText: "Play" }).first().click();
      return;
    case "ideas-yours":
      await follow(page, { kind: "page", page: "account" });
      await page.locator(".account-links button", { hasText: "Your ideas" }).click();
      return;
    case "roadmap":
    case "press":
    case "brand":
      await follow(page, { kind: "settings", section: "about" });
      await page
        .locator("#settings-about .button", {
          hasText: name === "brand" ? "Brand kit" : name[0]!.toUpperCase() + name.slice(1),
        })
        .click();
      return;
    default:
      return follow(page, { kind: "page", page: name });
  }
}

async function setTheme(page: Page, theme: "light" | "dark") {
  await page.evaluate((value) => {
    localStorage.setItem("vantor-desktop-presentation-v1", JSON.stringify({ theme: value, view: "grid" }));
  }, theme);
}

describe("the account, library, ideas, mods and information pages", () => {
  it("shows the first run's three steps in light and dark with readable text", async () => {
    for (const theme of ["light", "dark"] as const) {
      const page = await open("?fresh");
      await setTheme(page, theme);
      await page.reload();
      await page.waitForSelector(".birthday-fields:not([disabled])");
      await expect.poll(() => page.evaluate(() => document.documentElement.dataset.theme)).toBe(theme);
      const step = async (name: string) => {
        keepShot(shots, `${name}-${theme}`, await page.screenshot());
        expect(await lowContrast(page), `${name} in ${theme}`).toEqual([]);
        // Nothing of the card's reaches past its edge.
        const outside = await page.evaluate(() => {
          const card = document.querySelector(".onboarding-card")!.getBoundingClientRect();
          return [...document.querySelectorAll(".onboarding-card *")]
            .filter((element) => element.getBoundingClientRect().right > card.right + 0.5)
            .map((element) => element.tagName);
        });
        expect(outside, `${name} in ${theme}`).toEqual([]);
      };
      await step("onboarding-birthday");
      await page.locator("input[name=day]").fill("4");
      await page.locator("input[name=month]").fill("7");
      await page.locator("input[name=year]").fill("1990");
      await page.locator(".onboarding-form button[type=submit]").click();
      await page.waitForSelector("#onboarding-handle");
      await step("onboarding-profile");
      await page.locator("input[name=displayName]").fill("Ada");
      await page.locator("#onboarding-handle").fill("ada_l");
      await page.locator(".onboarding-form button[type=submit]").click();
      await page.waitForSelector("#notifications-title");
      await step("notifications-offer");
      await page.close();
    }
  });

  it("takes a fresh account through birthday, handle and the notifications offer", async () => {
    const page = await open("?fresh");
    await page.waitForSelector(".onboarding-card");
    expect(await page.locator("#onboarding-title").textContent()).toBe("When were you born?");
    keepShot(shots, "onboarding-birthday", await page.screenshot());
    expect(await lowContrast(page)).toEqual([]);
    await page.locator("input[name=day]").fill("4");
    await page.locator("input[name=month]").fill("7");
    await page.locator("input[name=year]").fill("1990");
    await page.locator(".onboarding-form button[type=submit]").click();
    await page.waitForSelector("#onboarding-handle");
    keepShot(shots, "onboarding-profile", await page.screenshot());
    expect(await lowContrast(page)).toEqual([]);
    await page.locator("input[name=displayName]").fill("Ada");
    await page.locator("#onboarding-handle").fill("ada_l");
    await page.locator(".onboarding-form button[type=submit]").click();
    await page.waitForSelector("#notifications-title");
    keepShot(shots, "notifications-offer", await page.screenshot());
    expect(await lowContrast(page)).toEqual([]);
    await page.locator("button", { hasText: "Turn on notifications" }).click();
    await page.waitForSelector(".app-header");
    const onboarding = (await calls(page, "desktop_onboarding")).map((args) => (args.action as { kind: string }).kind);
    expect(onboarding).toEqual(["read", "save_birthday", "setup_profile"]);
    expect(await calls(page, "desktop_onboarding")).toContainEqual({
      playerId: "u1",
      action: { kind: "setup_profile", displayName: "Ada", handle: "ada_l", expectedVersion: 1 },
    });
    expect((await calls(page, "desktop_preferences")).at(-1)).toEqual({ changes: { notifications: true } });
    expect(await page.evaluate(() => localStorage.getItem("vantor-desktop-notifications-asked-v1"))).toBe("1");
    await page.close();
  });

  // Every page in both themes: beside busy loops it took up to 59 s of the default 60 s.
  it("shows every page and panel in light and dark with readable text", async () => {
    const views: [string, string, string][] = [
      ["account", "", "[data-page=account] .account-referrals .referral-progress"],
      ["passport", "", "[data-page=passport] .passport-card img"],
      ["settings", "", "[data-page=settings] #settings-computer #open-at-login:not([disabled])"],
      ["library", "", "[data-page=library] .library-item"],
      ["library-game", "Tidewater", "[data-page=library-game] .game-collections"],
      ["ideas", "", "[data-page=ideas] .idea-tile"],
      ["ideas", "idea_1", "[data-page=idea] .idea-claims .claim-row"],
      ["ideas-post", "", "[data-page=idea-post] form"],
      ["ideas-yours", "", "[data-page=your-ideas] .idea-tile"],
      ["mods", "", "[data-page=mods] .mod-grid .catalog-card"],
      ["mods", "quillrock", "[data-page=mod] .mod-facts"],
      [
        "mod-dialog",
        "quillrock",
        "dialog.quillrock-setup[open] [role=alert], dialog.quillrock-setup[open] .error-text",
      ],
      ["mod-dialog", "Copperleaf", "dialog.mod-play[open] .mod-steps"],
      ["roadmap", "", "[data-page=roadmap] .roadmap-number"],
      ["press", "", "[data-page=press] .press-facts"],
      ["brand", "", "[data-page=brand] .brand-color"],
    ];
    for (const theme of ["light", "dark"] as const) {
      const page = await open();
      await setTheme(page, theme);
      await page.reload();
      await page.waitForSelector(".app-header");
      await expect.poll(() => page.evaluate(() => document.documentElement.dataset.theme)).toBe(theme);
      // Native controls (a report's radios among them) follow the theme.
      expect(await page.evaluate(() => getComputedStyle(document.documentElement).colorScheme)).toBe(theme);
      for (const [name, item, ready] of views) {
        await go(page, name, item);
        await page.waitForSelector(ready);
        await settled(page);
        const png = await page.screenshot({ fullPage: true });
        keepShot(shots, `${name}${item ? `-${item}` : ""}-${theme}`, png);
        expect(distinctBytes(png)).toBeGreaterThan(16);
        expect(await lowContrast(page), `${name} ${item} in ${theme}`).toEqual([]);
        if (name === "press") {
          // The featured picture keeps its own shape at the page's width.
          const [drawn, own] = await page.locator(".press-featured").evaluate((image: HTMLImageElement) => {
            const box = image.getBoundingClientRect();
            return [box.width / box.height, image.naturalWidth / image.naturalHeight];
          });
          expect(Math.abs(drawn / own - 1)).toBeLessThan(0.02);
        }
        if (name === "mod-dialog") await page.keyboard.press("Escape");
      }
      await page.close();
    }
  }, 240_000);

  it("keeps the mods' dialogs open on a press on their own edge, and closes them outside", async () => {
    const page = await open();
    await page.waitForSelector(".app-header");
    for (const [item, selector] of [
      ["quillrock", "dialog.quillrock-setup[open]"],
      ["Copperleaf", "dialog.mod-play[open]:not(.quillrock-setup)"],
    ] as const) {
      await go(page, "mod-dialog", item);
      await page.locator(selector).waitFor();
      await expectClosedOnlyFromBackdrop(page, selector, item);
    }
    await page.close();
  });

  it("draws the settings' controls in the page's theme, and Upcoming's switch on one line at 760 px", async () => {
    const page = await open();
    await setTheme(page, "dark");
    await page.reload();
    await page.waitForSelector(".app-header");
    await go(page, "settings", "");
    await page.waitForSelector("[data-page=settings] select.select");
    const controls = await page.evaluate(() => {
      const select = document.querySelector("[data-page=settings] select.select")!;
      const radio = document.querySelector<HTMLInputElement>("[data-page=settings] input[type=radio]:not(:checked)")!;
      return {
        arrow: getComputedStyle(select).backgroundImage,
        radio: getComputedStyle(radio).backgroundColor,
        page: getComputedStyle(document.body).backgroundColor,
      };
    });
    // The language choice keeps its arrow; an unchecked radio is no white dot on the dark page.
    expect(controls.arrow).not.toBe("none");
    expect(controls.radio).toBe(controls.page);
    await page.setViewportSize({ width: 760, height: 900 });
    await follow(page, { kind: "page", page: "upcoming" });
    await page.waitForSelector("[data-page=upcoming] .segment button");
    const lines = await page.locator("[data-page=upcoming] .segment button").evaluateAll((buttons) =>
      buttons.map((button) => {
        const range = document.createRange();
        range.selectNodeContents(button);
        return new Set([...range.getClientRects()].map((rect) => Math.round(rect.top))).size;
      }),
    );
    expect(lines).toEqual([1, 1]);
    await page.close();
  });

  it("draws a page's store sections as cards when no game's store page was opened before it", async () => {
    const views: [string, string, string][] = [
      ["mods", "", "[data-page=mods] .store-section"],
      ["mods", "quillrock", "[data-page=mod] .store-section"],
      ["ideas", "idea_1", "[data-page=idea] .store-section"],
      ["library-game", "Tidewater", "[data-page=library-game] .store-section"],
    ];
    for (const [name, item, section] of views) {
      const page = await open();
      await page.waitForSelector(".app-header");
      await go(page, name, item);
      await page.waitForSelector(section);
      const drawn = await page.evaluate((selector) => {
        const style = getComputedStyle(document.querySelector(selector)!);
        return { border: style.borderTopWidth, padding: style.paddingTop };
      }, section);
      expect(drawn, `${name} ${item}`).toEqual({ border: "1px", padding: "20px" });
      await page.close();
    }
  });

  it("changes the download limit, the hours and start at login from the settings", async () => {
    const page = await open();
    await page.waitForSelector(".app-header");
    await go(page, "settings", "");
    await page.waitForSelector("#open-at-login:not([disabled])");
    await page.locator("[aria-label='Download bandwidth limit']").selectOption("5242880");
    await expect
      .poll(async () => (await calls(page, "desktop_manage_library")).at(-1))
      .toMatchObject({
        action: { kind: "preferences", preferences: { bytesPerSecond: 5242880 } },
      });
    await page.locator("#download-start").selectOption("1320");
    await expect.poll(() => page.locator("#download-start").inputValue()).toBe("1320");
    expect(await page.locator("#settings-downloads").textContent()).not.toContain("Any time");
    await page.locator("#open-at-login").click();
    await expect
      .poll(async () => (await calls(page, "desktop_preferences")).at(-1))
      .toEqual({ changes: { openAtLogin: true } });
    expect(await page.locator("#settings-computer").textContent()).toContain("system tray");
    await page.close();
  });

  it("opens the brand page at the top or at the banners", async () => {
    const page = await open();
    await page.waitForSelector(".app-header");
    await go(page, "press", "");
    await page.locator("button", { hasText: "See all images" }).click();
    await page.waitForSelector("[data-page=brand]");
    await expect
      .poll(() => page.locator("#brand-images").evaluate((element) => Math.round(element.getBoundingClientRect().top)))
      .toBeLessThan(200);
    await go(page, "press", "");
    await page.locator("button", { hasText: "See the brand kit" }).click();
    await page.waitForSelector("[data-page=brand]");
    await expect.poll(() => page.evaluate(() => document.body.scrollTop + window.scrollY)).toBe(0);
    await page.close();
  });

  it("asks no Steam game of Quillrock's uninstall, and says when Vantor did not install it", async () => {
    const page = await open();
    await page.waitForSelector(".app-header");
    // The installer as the daemon answers on a PC without the Steam games:
    // the opening check ends at them, whatever is installed.
    const answerAs = (removable: boolean) =>
      page.evaluate((removable) => {
        let phase = "ready";
        let message = "Play checks your Quillrock setup.";
        const missing = ["tf2", "source_sdk"];
        let settled = { phase: "needs_prerequisites", message: "Install the missing free Steam games, then continue." };
        window.pages.fake.handle("desktop_mod", (args) => {
          const kind = (args.action as { kind: string }).kind;
          if (kind === "check" || kind === "remove") {
            [phase, message] = [kind === "check" ? "checking" : "removing", "Preparing Quillrock…"];
            if (kind === "remove") {
              settled = {
                phase: "ready",
                message: "Quillrock was uninstalled. Your worlds and Minecraft sign-in were kept.",
              };
              removable = false;
            }
          } else if (phase === "checking" || phase === "removing") {
            ({ phase, message } = settled);
            const counted = window as unknown as { modSettled?: number };
            counted.modSettled = (counted.modSettled ?? 0) + 1;
          }
          return { phase, message, missing, removable, version: "1.0.10-vantor.2", folder: null };
        });
      }, removable);
    const dialog = page.locator("dialog.quillrock-setup[open]");
    const uninstall = async () => {
      await page.locator("[data-page=mod] button[aria-label='Manage Quillrock']").click();
      await page.locator("[role=menu] [role=menuitem]", { hasText: "Uninstall Quillrock" }).click();
      await dialog.waitFor();
    };
    // The answers that ended a check or a removal.
    const settled = () => page.evaluate(() => (window as unknown as { modSettled?: number }).modSettled ?? 0);
    await follow(page, { kind: "mod", slug: "quillrock" });

    // Not installed by Vantor: said so, with only Close.
    await answerAs(false);
    await uninstall();
    await expect.poll(settled).toBe(1);
    await expect
      .poll(() => dialog.locator("[role=status]").textContent())
      .toBe("Quillrock is not installed by Vantor.");
    await expect
      .poll(() => dialog.locator(".dialog-actions button").allTextContents(), { timeout: 3000 })
      .toEqual(["Close"]);
    expect(await dialog.textContent()).not.toContain("Steam");
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });

    // Installed by Vantor: the uninstall is offered and runs, with no word of the Steam games.
    await answerAs(true);
    await uninstall();
    await expect.poll(settled).toBe(2);
    const remove = dialog.locator(".dialog-actions button.primary[data-confirms=armed]", { hasText: "Uninstall" });
    await remove.waitFor();
    await expect.poll(() => dialog.locator("[role=status]").textContent()).toBe("");
    expect(await dialog.textContent()).not.toContain("Steam");
    await remove.click();
    await expect
      .poll(() =>
        page.evaluate(() =>
          window.pages.fake.callsOf("desktop_mod").map((call) => (call.args.action as { kind: string }).kind),
        ),
      )
      .toContain("remove");
    await expect.poll(settled).toBe(3);
    await expect
      .poll(() => dialog.locator("[role=status]").textContent())
      .toBe("Quillrock is not installed by Vantor.");
    expect(await dialog.locator(".dialog-actions button").allTextContents()).toEqual(["Close"]);
    await page.close();
  });

  it("opens the post page from the palette's Post an idea, and a mod's page from its entry", async () => {
    const page = await open();
    await page.waitForSelector(".app-header");
    await page.keyboard.press("Control+k");
    await page.locator(".palette input").fill("post an idea");
    await page
      .locator(".palette-row", { hasText: /Post an idea/ })
      .first()
      .click();
    await page.waitForSelector("[data-page=idea-post] form");
    await page.keyboard.press("Control+k");
    await page.locator(".palette input").fill("stormhaven");
    await page
      .locator(".palette-row", { hasText: /Stormhaven/ })
      .first()
      .click();
    await page.waitForSelector("[data-page=mod]");
    expect(await page.locator("[data-page=mod] h1").textContent()).toBe("Stormhaven");
    await page.close();
  });
});
