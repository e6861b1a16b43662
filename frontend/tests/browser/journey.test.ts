// A player's walk through the store against the fake desktop program, read
// back from the store events it sent; the hero's contrast and save button; a
// tag link; the offline download row; the catalogue warmed on connecting.
import { mkdirSync, writeFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { inflateSync } from "node:zlib";
import { allModItems } from "../../src/features/mods/catalogue";
import { startSession, type BrowserSession } from "./session";

const heroFolder = fileURLToPath(new URL("../../../build/debug/test-output/store-hero", import.meta.url));

let session: BrowserSession;
beforeAll(async () => {
  session = await startSession();
});
afterAll(async () => {
  await session?.close();
});

async function open(query = "", wait = ".avatar-button"): Promise<Page> {
  const page = await session.newPage();
  await page.setViewportSize({ width: 1280, height: 900 });
  await page.goto(`${session.origin}/tests/browser/journey.html${query}`);
  await page.waitForSelector(wait);
  return page;
}

const calls = (page: Page, command: string) =>
  page.evaluate((name) => window.journey.fake.callsOf(name as never).map((call) => call.args), command);

interface Sent {
  action: string;
  gameId: string;
  surface: string;
  list?: string;
  position?: number;
}

/** Flushes the tracker (the page hides) and reads every event sent but impressions. */
async function sentEvents(page: Page): Promise<Sent[]> {
  await page.evaluate(() => window.dispatchEvent(new Event("pagehide")));
  const sent = (await calls(page, "desktop_store_events")).flatMap((args) => args.events as Sent[]);
  return sent
    .filter((event) => event.action !== "impression")
    .map(({ action, gameId, surface, list, position }) => ({
      action,
      gameId,
      surface,
      ...(list === undefined ? {} : { list }),
      ...(position === undefined ? {} : { position }),
    }));
}

async function storePage(page: Page, title: string): Promise<void> {
  await expect.poll(() => page.locator(".store-page h1").textContent()).toBe(title);
}

async function nav(page: Page, label: string): Promise<void> {
  if (label === "Downloads") await page.locator(".downloads-button").click();
  else await page.locator(".app-nav > button", { hasText: label }).click();
}

describe("store events along a player's walk", () => {
  it("records an open for every entry and a view for every game page shown", async () => {
    const page = await open();
    const steps: [string, () => Promise<void>, Sent[]][] = [
      [
        "home card",
        async () => {
          await page.getByRole("button", { name: "Explore Alpha Garden" }).click();
          await storePage(page, "Alpha Garden");
        },
        [
          { action: "open", gameId: "game_alpha", surface: "front_page", position: 0 },
          { action: "view", gameId: "game_alpha", surface: "front_page", position: 0 },
        ],
      ],
      [
        "More like this",
        async () => {
          const rail = page.locator("section", { has: page.locator("#more-like-this") });
          await rail.locator(".catalog-card").first().click();
          await storePage(page, "Gamma Puzzles");
        },
        [
          { action: "open", gameId: "game_gamma", surface: "game_shelf", list: "more-like:game_alpha", position: 0 },
          { action: "view", gameId: "game_gamma", surface: "game_shelf", list: "more-like:game_alpha", position: 0 },
        ],
      ],
      [
        "More from",
        async () => {
          const rail = page.locator("section", { has: page.locator("#more-from") });
          await rail.locator(".catalog-card").first().click();
          await storePage(page, "Zeta Harbor");
        },
        [
          { action: "open", gameId: "game_zeta", surface: "game_shelf", list: "more-from:game_gamma", position: 0 },
          { action: "view", gameId: "game_zeta", surface: "game_shelf", list: "more-from:game_gamma", position: 0 },
        ],
      ],
      [
        "library tile",
        async () => {
          await nav(page, "Library");
          await page.locator(".library-item .catalog-card", { hasText: "Moonfall" }).click();
          await page.waitForSelector("[data-page=library-game]");
          // The catalogue record gives the page its genre and description.
          const library = page.locator("[data-page=library-game]");
          await expect.poll(() => library.locator(".store-tagline").textContent()).toBe("Adventure");
          expect(await library.locator(".store-section").textContent()).toBe("About this gameAbout Moonfall.");
          expect(await library.locator(".store-rail").textContent()).toContain("GenreAdventure");
        },
        [
          { action: "open", gameId: "game_moonfall", surface: "library", list: "all", position: 0 },
          { action: "view", gameId: "game_moonfall", surface: "library", list: "all", position: 0 },
        ],
      ],
      [
        "library tile's Play",
        async () => {
          await page.getByRole("button", { name: "Your library" }).click();
          await page.getByRole("button", { name: "Play Moonfall" }).click();
          await expect.poll(async () => (await calls(page, "desktop_download")).length).toBe(1);
        },
        [{ action: "play", gameId: "game_moonfall", surface: "library", list: "all", position: 0 }],
      ],
      [
        "downloads row",
        async () => {
          await nav(page, "Downloads");
          await page.getByRole("button", { name: "View Ember Relay" }).click();
          await storePage(page, "Ember Relay");
        },
        [
          { action: "open", gameId: "game_ember", surface: "library", list: "downloads" },
          { action: "view", gameId: "game_ember", surface: "library", list: "downloads" },
        ],
      ],
      [
        "In development",
        async () => {
          await page.evaluate(() => window.journey.link({ kind: "page", page: "upcoming" }));
          await page.locator("#upcoming-development ~ ul .catalog-card").first().click();
          await storePage(page, "Delta Drift");
        },
        [
          { action: "open", gameId: "game_delta", surface: "browse", list: "upcoming:development", position: 0 },
          { action: "view", gameId: "game_delta", surface: "browse", list: "upcoming:development", position: 0 },
        ],
      ],
      [
        "game link",
        async () => {
          // Alpha was opened from the home before: a link makes it direct again.
          await page.evaluate(() => window.journey.link({ kind: "game", game: "game_alpha" }));
          await storePage(page, "Alpha Garden");
        },
        [{ action: "view", gameId: "game_alpha", surface: "direct" }],
      ],
    ];
    const expected: Sent[] = [];
    for (const [name, step, events] of steps) {
      await step();
      expected.push(...events);
      // A page's view is recorded in an effect, just after it shows.
      await expect.poll(() => sentEvents(page), { message: name }).toEqual(expected);
    }
    await page.close();
  });
});

describe("tag links on a game page", () => {
  it("list the tag's games in All games under the tag's chip, from the rail and the breadcrumb", async () => {
    const page = await open();
    for (const place of [".rail-tags", ".breadcrumb"]) {
      await page.evaluate(() => window.journey.link({ kind: "game", game: "game_alpha" }));
      await storePage(page, "Alpha Garden");
      await page.locator(`${place} button`, { hasText: "Open world" }).click();
      await expect
        .poll(() => page.getByRole("button", { name: "Remove Open world filter" }).textContent())
        .toBe("Open world ×");
      // The tag's games, and the crossover mods that carry it.
      const mods = allModItems()
        .filter((mod) => mod.tags?.includes("Open world"))
        .map((mod) => `View ${mod.title}`);
      const cards = page.locator(".all-games .catalog-card");
      await expect
        .poll(() => cards.evaluateAll((all) => all.map((card) => card.getAttribute("aria-label")).sort()))
        .toEqual(["View Alpha Garden", "View Beta Rally", "View Gamma Puzzles", ...mods].sort());
      expect(await page.locator(".all-games").textContent()).toContain(`${3 + mods.length} games`);
    }
    await page.close();
  });
});

/** The pixels of a PNG screenshot (8-bit RGB or RGBA, not interlaced). */
function decodePng(png: Buffer): { width: number; height: number; pixel(x: number, y: number): number[] } {
  const width = png.readUInt32BE(16);
  const height = png.readUInt32BE(20);
  const channels = png[25] === 6 ? 4 : 3;
  const chunks: Buffer[] = [];
  for (let at = 8; at < png.length;) {
    const length = png.readUInt32BE(at);
    if (png.toString("latin1", at + 4, at + 8) === "IDAT") chunks.push(png.subarray(at + 8, at + 8 + length));
    at += length + 12;
  }
  const raw = inflateSync(Buffer.concat(chunks));
  const stride = width * channels;
  const out = Buffer.alloc(height * stride);
  for (let y = 0; y < height; y += 1) {
    const filter = raw[y * (stride + 1)]!;
    for (let x = 0; x < stride; x += 1) {
      const value = raw[y * (stride + 1) + 1 + x]!;
      const left = x >= channels ? out[y * stride + x - channels]! : 0;
      const up = y > 0 ? out[(y - 1) * stride + x]! : 0;
      const corner = y > 0 && x >= channels ? out[(y - 1) * stride + x - channels]! : 0;
      let predicted = 0;
      if (filter === 1) predicted = left;
      else if (filter === 2) predicted = up;
      else if (filter === 3) predicted = (left + up) >> 1;
      else if (filter === 4) {
        const p = left + up - corner;
        const [pa, pb, pc] = [Math.abs(p - left), Math.abs(p - up), Math.abs(p - corner)];
        predicted = pa <= pb && pa <= pc ? left : pb <= pc ? up : corner;
      }
      out[y * stride + x] = (value + predicted) & 0xff;
    }
  }
  return {
    width,
    height,
    pixel: (x, y) => [...out.subarray(y * stride + x * channels, y * stride + x * channels + 3)],
  };
}

function luminance([r, g, b]: number[]): number {
  const linear = (c: number) => {
    const v = c / 255;
    return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * linear(r!) + 0.7152 * linear(g!) + 0.0722 * linear(b!);
}

const contrast = (a: number, b: number) => (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);

describe("the store hero", () => {
  const parts = [".hero-eyebrow", ".hero-title", ".hero-description", ".hero-actions .price-final"];

  it("reads at 4.5:1 or more in light and dark, text against the pixels behind it", async () => {
    mkdirSync(heroFolder, { recursive: true });
    const page = await open();
    // Reduced motion: the hero stays on its first game.
    for (const scheme of ["light", "dark"] as const) {
      await page.emulateMedia({ colorScheme: scheme, reducedMotion: "reduce" });
      await expect.poll(() => page.evaluate(() => document.documentElement.dataset.theme)).toBe(scheme);
      await expect
        .poll(() =>
          page.evaluate(() => {
            const image = document.querySelector<HTMLImageElement>(".discovery-hero .catalog-art img");
            return image !== null && image.complete && image.naturalWidth > 0;
          }),
        )
        .toBe(true);
      await page.mouse.move(0, 0);
      // The theme's change settles first: the same boxes and colours twice,
      // a frame apart.
      const settled = () =>
        page.evaluate(
          (selectors) =>
            new Promise<string>((resolve) =>
              requestAnimationFrame(() =>
                requestAnimationFrame(() =>
                  resolve(
                    JSON.stringify(
                      selectors.map((selector) => {
                        const element = document.querySelector(selector);
                        return element ? [element.getBoundingClientRect(), getComputedStyle(element).color] : null;
                      }),
                    ),
                  ),
                ),
              ),
            ),
          parts,
        );
      let previous = "";
      await expect
        .poll(async () => {
          const now = await settled();
          const same = now === previous;
          previous = now;
          return same;
        })
        .toBe(true);
      writeFileSync(`${heroFolder}/hero-${scheme}.png`, await page.screenshot());
      const boxes = await page.evaluate(
        (selectors) =>
          selectors.map((selector) => {
            const element = document.querySelector(selector)!;
            const box = element.getBoundingClientRect();
            const color = getComputedStyle(element)
              .color.match(/\d+(\.\d+)?/g)!
              .map(Number);
            return { selector, box: { x: box.x, y: box.y, width: box.width, height: box.height }, color };
          }),
        parts,
      );
      // The same frame with the text gone: what is behind each text.
      const hide = await page.addStyleTag({ content: ".discovery-hero * { color: transparent !important; }" });
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
      const behind = decodePng(await page.screenshot());
      await hide.evaluate((style) => (style as HTMLStyleElement).remove());
      for (const { selector, box, color } of boxes) {
        expect(box.width, selector).toBeGreaterThan(0);
        let brightest = 0;
        let darkest = 1;
        for (let y = Math.ceil(box.y); y < Math.floor(box.y + box.height); y += 1) {
          for (let x = Math.ceil(box.x); x < Math.floor(box.x + box.width); x += 1) {
            const l = luminance(behind.pixel(x, y));
            brightest = Math.max(brightest, l);
            darkest = Math.min(darkest, l);
          }
        }
        expect(brightest, `${scheme} ${selector}: pixels behind`).toBeGreaterThanOrEqual(darkest);
        const text = luminance(color);
        const worst = Math.min(contrast(text, brightest), contrast(text, darkest));
        expect(worst, `${scheme} ${selector}`).toBeGreaterThanOrEqual(4.5);
      }
    }
    await page.close();
  });

  it("toggles the save through desktop_game_page signed in", async () => {
    const page = await open();
    const save = page.locator(".discovery-hero .hero-save");
    await expect.poll(() => save.getAttribute("aria-label")).toBe("Save Alpha Garden");
    await save.click();
    await expect.poll(() => save.getAttribute("aria-pressed")).toBe("true");
    expect(await save.getAttribute("aria-label")).toBe("Saved Alpha Garden");
    await save.click();
    await expect.poll(() => save.getAttribute("aria-pressed")).toBe("false");
    const saves = (await calls(page, "desktop_game_page"))
      .filter((args) => (args.action as { kind: string }).kind === "save")
      .map((args) => [args.playerId, args.gameId, args.action]);
    expect(saves).toEqual([
      ["u1", "game_alpha", { kind: "save", saved: true }],
      ["u1", "game_alpha", { kind: "save", saved: false }],
    ]);
    await page.close();
  });

  it("asks to sign in when signed out", async () => {
    const page = await open("?signedout", ".discovery-hero .hero-save");
    await page.locator(".discovery-hero .hero-save").click();
    await page.getByText("Sign in to save games").waitFor();
    expect(await page.locator("#sign-in-email").isVisible()).toBe(true);
    expect(await calls(page, "desktop_game_page")).toEqual([]);
    await page.close();
  });
});

describe("connecting", () => {
  const plainFirstPages = async (page: Page) =>
    (await calls(page, "desktop_catalog")).filter((args) => args.cursor == null && args.shelf == null).length;

  it("off the store warms the first catalogue page and its art, four pictures at a time", async () => {
    const page = await open("?hold", ".app-header");
    // The profile is shared by the file's pages: forget the games viewed before.
    await page.evaluate(() => localStorage.clear());
    await page.reload();
    await page.waitForSelector(".app-header");
    await nav(page, "Library");
    await page.waitForSelector("[data-page=library]");
    expect(await calls(page, "desktop_catalog")).toEqual([]);
    await page.evaluate(() => window.journey.connect());
    await page.waitForSelector(".avatar-button");
    // Every game's key art and artwork: twelve pictures.
    await expect.poll(async () => (await calls(page, "desktop_artwork")).length).toBe(12);
    expect(await calls(page, "desktop_catalog")).toEqual([{ cursor: null }]);
    expect(await page.evaluate(() => window.journey.artworkPeak)).toBe(4);
    await page.close();
  });

  it("on home leaves the catalogue to the store page", async () => {
    const page = await open("?hold", ".app-header");
    await page.evaluate(() => window.journey.connect());
    await page.waitForSelector(".discovery-hero");
    expect(await plainFirstPages(page)).toBe(1);
    await page.close();
  });
});
