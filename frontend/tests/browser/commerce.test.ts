import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { distinctBytes, startSession, type BrowserSession } from "./session";

// Pictures of every commerce page and dialog in both themes, for a person to
// look at; the tests check that they are not blank and that every price,
// button and notice reads at 4.5:1 against what is behind it.
const outputFolder = fileURLToPath(new URL("../../test-output/commerce", import.meta.url));

let session: BrowserSession;
beforeAll(async () => {
  session = await startSession();
  mkdirSync(outputFolder, { recursive: true });
});
afterAll(async () => {
  await session?.close();
});

async function open(theme: "light" | "dark"): Promise<Page> {
  const page = await session.newPage();
  await page.emulateMedia({ colorScheme: theme });
  await page.setViewportSize({ width: 1280, height: 900 });
  await page.goto(`${session.origin}/tests/browser/commerce.html`);
  await page.waitForSelector(".sparks-button");
  return page;
}

const go = (page: Page, link: unknown) => page.evaluate((value) => window.commerce.go(value), link);

/** Texts below 4.5:1 against their computed background, among prices, buttons and notices. */
function lowContrast(page: Page, scope: string): Promise<string[]> {
  return page.evaluate((root) => {
    const parse = (text: string): number[] => {
      const m = text.match(/rgba?\(([^)]+)\)/);
      if (!m) return [0, 0, 0, 0];
      const parts = m[1]!
        .split(/[ ,/]+/)
        .filter(Boolean)
        .map(Number);
      return [parts[0]!, parts[1]!, parts[2]!, parts[3] ?? 1];
    };
    const blend = (top: number[], bottom: number[]) =>
      [0, 1, 2].map((i) => top[i]! * top[3]! + bottom[i]! * (1 - top[3]!)).concat(1);
    const background = (element: Element | null): number[] => {
      const layers: number[][] = [];
      for (let at = element; at; at = at.parentElement) {
        const color = parse(getComputedStyle(at).backgroundColor);
        if (color[3]! > 0) layers.push(color);
        if (color[3] === 1) break;
      }
      let result = [255, 255, 255, 1];
      for (const layer of layers.reverse()) result = blend(layer, result);
      return result;
    };
    const luminance = (rgb: number[]) => {
      const [r, g, b] = rgb.slice(0, 3).map((v) => {
        const c = v / 255;
        return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
      });
      return 0.2126 * r! + 0.7152 * g! + 0.0722 * b!;
    };
    const selectors = [
      "button:not([disabled])",
      ".price-final",
      ".price-chip",
      ".item-price",
      ".sparks-pack-price",
      ".purchase-total",
      ".buy-status",
      ".notice",
      ".sparks-eligibility",
      ".error-text",
      ".ends-in",
      ".save-chip",
    ];
    const failures: string[] = [];
    for (const element of document.querySelectorAll<HTMLElement>(selectors.map((s) => `${root} ${s}`).join(","))) {
      if (!element.offsetParent || !element.textContent?.trim()) continue;
      const style = getComputedStyle(element);
      const bg = background(element);
      const fg = blend(parse(style.color), bg);
      const [light, dark] = [luminance(fg), luminance(bg)].sort((a, b) => b - a);
      const ratio = (light! + 0.05) / (dark! + 0.05);
      if (ratio < 4.5)
        failures.push(
          `${element.className || element.tagName}: "${element.textContent.trim().slice(0, 30)}" ${ratio.toFixed(2)}`,
        );
    }
    return failures;
  }, scope);
}

async function picture(page: Page, name: string) {
  const png = await page.screenshot({ fullPage: false });
  writeFileSync(join(outputFolder, `${name}.png`), png);
  expect(distinctBytes(png)).toBeGreaterThan(20);
}

describe("the report dialog", () => {
  it("keeps its actions in sight at the window's sizes and hands the keyboard to its first reason", async () => {
    const page = await open("light");
    // The smallest window, the narrowest at the program's height, and the program's own size.
    for (const [width, height] of [
      [760, 560],
      [760, 800],
      [1180, 800],
    ] as const) {
      await page.setViewportSize({ width, height });
      await go(page, { kind: "game", game: "game_rally" });
      await page.waitForSelector(".buy-box .buy-status");
      await page.locator("button[aria-label='More options']").click();
      await page.locator("[role=menuitem]").click();
      const dialog = page.locator("dialog.report-dialog");
      await dialog.waitFor();
      const size = `at ${width}×${height}`;
      expect(await page.evaluate(() => (document.activeElement as HTMLInputElement | null)?.name ?? null), size).toBe(
        "report-reason",
      );
      expect(await page.evaluate(() => (document.activeElement as HTMLInputElement).value), size).toBe(
        "inappropriateContent",
      );
      const inSight = () =>
        page.evaluate(() => {
          const box = document.querySelector("dialog.report-dialog")!.getBoundingClientRect();
          return [...document.querySelectorAll("dialog.report-dialog .dialog-actions .button")].map((button) => {
            const rect = button.getBoundingClientRect();
            const shown = rect.top >= box.top && rect.bottom <= box.bottom && rect.bottom <= innerHeight;
            return `${button.textContent}: ${shown ? "in sight" : `at ${rect.top}–${rect.bottom} of ${box.bottom}`}`;
          });
        });
      expect(await inSight(), size).toEqual(["Cancel: in sight", "Send report: in sight"]);
      // The last reason, chosen by keyboard, scrolls the reasons, not the actions.
      await page.keyboard.press("ArrowUp");
      expect(await page.evaluate(() => (document.activeElement as HTMLInputElement).value), size).toBe("other");
      expect(await inSight(), size).toEqual(["Cancel: in sight", "Send report: in sight"]);
      await dialog.locator(".dialog-actions .button", { hasText: "Cancel" }).click();
      await dialog.waitFor({ state: "detached" });
    }
    await page.close();
  });
});

describe.each(["light", "dark"] as const)("the commerce pages in the %s theme", (theme) => {
  it("game page buy panel, content block and report dialog", async () => {
    const page = await open(theme);
    await go(page, { kind: "game", game: "game_rally" });
    await page.waitForSelector(".buy-box .buy-status");
    expect(await page.locator(".buy-box .buy-status").textContent()).toBe(
      "Your purchase is saved. We’ll confirm here when your game is ready.",
    );
    expect(await page.locator(".buy-box .buy-action").textContent()).toBe("Continue payment");
    await page.waitForSelector(".game-content .item-card");
    expect(await lowContrast(page, ".store-page")).toEqual([]);
    await picture(page, `game-page-${theme}`);

    await page.locator("button[aria-label='More options']").click();
    await page.locator("[role=menuitem]").click();
    const dialog = page.locator("dialog.report-dialog");
    await dialog.waitFor();
    await dialog.locator("input[value=malwareOrHarmfulBehavior]").check();
    expect(await lowContrast(page, "dialog.report-dialog")).toEqual([]);
    await picture(page, `report-dialog-${theme}`);
    await dialog.locator("button[type=submit]").click();
    await dialog.locator("[role=status]").waitFor();
    expect(await dialog.locator("[role=status]").textContent()).toBe(
      "Thanks. Vantor moderators will review your report.",
    );
    await page.close();
  });

  it("Sparks page with the header balance and the order in progress", async () => {
    const page = await open(theme);
    await expect
      .poll(() => page.locator(".sparks-button").getAttribute("aria-label"))
      .toMatch(/^Sparks balance: 1,?250 Sparks$/);
    await page.locator(".sparks-button").click();
    await page.waitForSelector(".sparks-purchase");
    expect(await page.locator(".sparks-purchase h2").textContent()).toBe("Finish your payment");
    expect(await page.locator(".sparks-pack").count()).toBe(2);
    expect(await lowContrast(page, ".sparks-page")).toEqual([]);
    await picture(page, `sparks-${theme}`);
    await page.close();
  });

  it("shop, game shop and the item dialog", async () => {
    const page = await open(theme);
    await go(page, { kind: "page", page: "shop" });
    await page.waitForSelector(".shop-page .item-card");
    expect(await lowContrast(page, ".shop-page")).toEqual([]);
    await picture(page, `shop-${theme}`);

    await page.locator(".shop-game .text-link").click();
    await page.waitForSelector(".bundle-card");
    // Named by its game, whose title its own items do not carry.
    await page.locator("#game-shop-title", { hasText: "Rally Days shop" }).waitFor({ timeout: 5000 });
    expect(await page.locator(".shop-page .breadcrumb > :is(button, span)").allTextContents()).toEqual([
      "All Games",
      "Rally Days",
      "Game Store",
    ]);
    expect(await page.locator(".bundle-card .bundle-count").textContent()).toContain("You own 1 of 2");
    expect(await lowContrast(page, ".shop-page")).toEqual([]);
    await picture(page, `game-shop-${theme}`);

    await page.locator(".item-card .item-name", { hasText: "Turbo Boost" }).click();
    const dialog = page.locator("dialog.item-detail");
    await dialog.waitFor();
    await dialog.locator(".rail-facts").waitFor();
    expect(await dialog.locator(".dialog-actions .primary").textContent()).toBe("Buy for 300 Sparks");
    expect(await lowContrast(page, "dialog.item-detail")).toEqual([]);
    await picture(page, `item-dialog-${theme}`);
    await page.close();
  });

  it("purchase history", async () => {
    const page = await open(theme);
    await go(page, { kind: "page", page: "account" });
    await page.locator(".account-page").getByText("Purchases", { exact: true }).first().click();
    await page.waitForSelector(".purchase-row");
    await page.locator(".purchase-row").nth(1).locator(".purchase-side button").click();
    await page.waitForSelector(".purchase-refund");
    expect(await lowContrast(page, ".purchases-page")).toEqual([]);
    await picture(page, `purchases-${theme}`);
    await page.close();
  });

  it("the purchase window's page, fed only purchase-state events", async () => {
    const page = await session.newPage();
    await page.emulateMedia({ colorScheme: theme });
    await page.setViewportSize({ width: 446, height: 600 });
    await page.goto(`${session.origin}/tests/browser/checkout-window.html`);
    await expect
      .poll(
        () =>
          page.evaluate(() =>
            (window as never as { checkoutFake: { listenerCount(e: string): number } }).checkoutFake.listenerCount(
              "purchase-state",
            ),
          ),
        // The page's first load compiles its modules.
        { timeout: 30_000 },
      )
      .toBe(1);
    await page.evaluate(() => {
      const fake = (window as never as { checkoutFake: { emit(e: string, p: unknown): void } }).checkoutFake;
      fake.emit("purchase-state", {
        kind: "snapshot",
        epoch: 1,
        spending: "allowed",
        checkout: {
          revision: 1,
          prompt: {
            id: "pr_1",
            playerId: "u1",
            gameId: "g1",
            gameName: "Rally Days",
            requestId: "req_1",
            version: 1,
            state: "awaiting_approval",
            expiresAt: "2030-01-01T00:00:00Z",
            lines: [
              { name: "Turbo Boost", quantity: 2, unitSparks: 300, lineSparks: 600 },
              { name: "Chrome Paint", quantity: 1, unitSparks: 150, lineSparks: 150 },
            ],
            totalSparks: 750,
            problem: null,
            balance: 1250,
            gamePid: null,
            errorCode: null,
            decided: false,
          },
        },
      });
    });
    await page.waitForSelector(".checkout-overlay .item-detail");
    const sent = await page.evaluate(() =>
      (
        window as never as {
          checkoutFake: { callsOf(c: string): { args: { message: { kind: string; height?: number } } }[] };
        }
      ).checkoutFake
        .callsOf("desktop_purchase_message")
        .map((call) => call.args.message),
    );
    expect(sent[0]).toEqual({ kind: "ready" });
    expect(sent.some((message) => message.kind === "resize")).toBe(true);
    // The window follows the dialog as its layout settles (fonts, a loaded
    // machine): the last height it was sent is the dialog's.
    const heights = () =>
      page.evaluate(() => {
        const fake = (
          window as never as {
            checkoutFake: { callsOf(c: string): { args: { message: { kind: string; height?: number } } }[] };
          }
        ).checkoutFake;
        const resized = fake
          .callsOf("desktop_purchase_message")
          .map((call) => call.args.message)
          .filter((message) => message.kind === "resize");
        const dialog = document.querySelector<HTMLElement>(".item-detail");
        return [resized.at(-1)?.height, dialog ? Math.ceil(dialog.scrollHeight + 40) : null];
      });
    await expect
      .poll(async () => {
        const [sentHeight, height] = await heights();
        return sentHeight === height;
      })
      .toBe(true);
    expect(await lowContrast(page, ".checkout-overlay")).toEqual([]);
    await picture(page, `purchase-window-${theme}`);
    await page.close();
  });
});
