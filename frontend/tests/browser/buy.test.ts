import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { distinctBytes, startSession, type BrowserSession } from "./session";

// Pictures of the panel for a person to look at; the tests only check that
// they are not blank.
const outputFolder = fileURLToPath(new URL("../../test-output", import.meta.url));

let session: BrowserSession;
beforeAll(async () => {
  session = await startSession();
});
afterAll(async () => {
  await session?.close();
});

const mib = 1024 * 1024;

/** The shell with a game's store page open; signed in or not. */
async function openGame(game: string, signedIn: boolean): Promise<Page> {
  const page = await session.newPage();
  await page.setViewportSize({ width: 1280, height: 900 });
  await page.goto(`${session.origin}/tests/browser/buy.html${signedIn ? "?signed-in" : ""}`);
  await page.waitForSelector(signedIn ? ".avatar-button" : ".header-actions .button");
  await page.evaluate((id) => window.buy.openGame(id), game);
  await page.waitForSelector(".store-page h1");
  return page;
}

const panel = (page: Page) => page.locator(".buy-box .game-acquisition");
const action = (page: Page) => panel(page).locator(".buy-action");

const calls = (page: Page, command: string) =>
  page.evaluate((name) => window.buy.fake.callsOf(name as never).map((call) => call.args), command);

describe("the buy panel against the fake desktop program", () => {
  it("asks a signed-out player to sign in, then installs the game once signed in", async () => {
    const page = await openGame("game_sample", false);
    expect(await panel(page).locator(".buy-price").textContent()).toBe("Free to play");
    expect(await action(page).textContent()).toBe("Install game");
    await action(page).click();

    const dialog = page.locator("dialog.sign-in-dialog");
    await dialog.waitFor();
    expect(await dialog.locator(".sign-in-title").textContent()).toBe("Sign in to play");
    expect(await calls(page, "desktop_install")).toEqual([]);

    await dialog.locator("#sign-in-email").fill("ada@vantor.test");
    await dialog.locator("#sign-in-password").fill("long enough now");
    await dialog.locator(".sign-in-primary").click();

    // The continuation resumes the install for the new player.
    await expect
      .poll(() => calls(page, "desktop_install"))
      .toEqual([{ gameId: "game_sample", title: "Sample Quest", artwork: null }]);
    await expect.poll(() => page.locator("dialog.sign-in-dialog").count()).toBe(0);
    await panel(page).locator(".download-row").waitFor();
    expect(await panel(page).locator(".download-state").textContent()).toBe("Queued");
    await page.close();
  });

  it("installs, shows the download's progress, and plays once installed", async () => {
    const page = await openGame("game_sample", true);
    expect(await action(page).textContent()).toBe("Install game");
    await action(page).click();
    await expect.poll(() => calls(page, "desktop_install")).toHaveLength(1);

    const row = panel(page).locator(".download-row");
    await row.waitFor();
    const bar = row.locator("progress");
    expect(await bar.getAttribute("aria-label")).toBe("Sample Quest download progress");

    for (const [received, percent] of [
      [16 * mib, 25],
      [48 * mib, 75],
    ] as const) {
      await page.evaluate((bytes) => window.buy.progress("game_sample", bytes), received);
      await expect.poll(() => bar.evaluate((element) => (element as HTMLProgressElement).value)).toBe(percent);
      expect(await row.locator(".download-state").textContent()).toBe("Downloading");
      expect(await row.locator(".row-between.subtle").textContent()).toContain(`${percent}%`);
      // The header's downloads button follows the same download.
      expect(await page.locator(".downloads-button").getAttribute("aria-label")).toBe(
        `Downloads, ${percent}% downloaded`,
      );
    }

    // Pausing goes to the download command with the download's id.
    await row.getByRole("button", { name: "Pause Sample Quest" }).click();
    await expect.poll(() => calls(page, "desktop_download")).toEqual([{ gameId: "game_sample", action: "pause" }]);
    await expect.poll(() => row.locator(".download-state").textContent()).toBe("Paused");

    await page.evaluate(() => window.buy.complete("game_sample"));
    await expect.poll(() => action(page).textContent()).toBe("Play");
    expect(await panel(page).locator(".download-row").count()).toBe(0);
    expect(await panel(page).locator(".buy-price").count()).toBe(0);

    await action(page).click();
    await expect
      .poll(() => calls(page, "desktop_download"))
      .toEqual([
        { gameId: "game_sample", action: "pause" },
        { gameId: "game_sample", action: "play" },
      ]);
    // Starting counts as running: the button stops the game.
    await expect.poll(() => action(page).textContent()).toBe("Stop");
    await page.evaluate(() => window.buy.launch("game_sample", "running"));
    await action(page).click();
    await expect
      .poll(async () => (await calls(page, "desktop_download")).at(-1))
      .toEqual({
        gameId: "game_sample",
        action: "stop",
      });
    await expect.poll(() => action(page).textContent()).toBe("Play");
    await page.close();
  });

  it("follows the install on the downloads page and in the library, which plays it", async () => {
    const page = await openGame("game_sample", true);
    await action(page).click();
    await panel(page).locator(".download-row").waitFor();
    await page.evaluate((bytes) => window.buy.progress("game_sample", bytes), 32 * mib);

    await page.locator(".downloads-button").click();
    const row = page.locator(".download-list .download-row");
    await expect.poll(() => row.locator(".download-title").textContent()).toBe("Sample Quest");
    expect(await row.locator(".download-state").textContent()).toBe("Downloading");
    expect(await row.locator("progress").evaluate((element) => (element as HTMLProgressElement).value)).toBe(50);

    await page.evaluate(() => window.buy.complete("game_sample"));
    await expect.poll(() => row.locator(".download-state").textContent()).toBe("Complete");
    expect(await row.getByRole("button", { name: "Play Sample Quest" }).isEnabled()).toBe(true);

    await page.locator(".app-nav button", { hasText: "Library" }).click();
    const tile = page.locator(".library-item", { hasText: "Sample Quest" });
    await tile.locator(".library-play").click();
    await expect.poll(() => calls(page, "desktop_download")).toEqual([{ gameId: "game_sample", action: "play" }]);
    await expect.poll(() => tile.locator(".library-play").textContent()).toBe("Cancel launch");
    await page.close();
  });

  it("offers Play on the installed game while a start restores the saved sign-in, and plays once Ada is back", async () => {
    const page = await session.newPage();
    await page.setViewportSize({ width: 1280, height: 900 });
    await page.goto(`${session.origin}/tests/browser/buy.html?restoring`);
    await page.waitForSelector(".app-header");
    // Each place the installed game is offered: its page, opened by a link, and its library tile.
    const places: [string, () => Promise<void>, string][] = [
      [
        "the game's page",
        async () => {
          await page.evaluate(() => window.buy.openGame("game_sample"));
          await page.waitForSelector(".store-page h1");
        },
        ".buy-box .game-acquisition .buy-action",
      ],
      [
        "the library's tile",
        () => page.locator(".app-nav button", { hasText: "Library" }).click(),
        ".library-item .library-play",
      ],
    ];
    for (const [place, open, selector] of places) {
      const since = Date.now();
      await open();
      const button = page.locator(selector);
      await expect.poll(() => button.textContent(), { message: place }).toBe("Play");
      expect(Date.now() - since, place).toBeLessThan(2_000);
      expect(await button.isEnabled(), place).toBe(true);
    }
    // Nobody is signed in meanwhile: the header offers no player.
    expect(await page.locator(".avatar-button").count()).toBe(0);

    const tile = page.locator(".library-item .library-play");
    await tile.click();
    await expect.poll(() => tile.textContent()).toBe("Waiting…");
    expect(await calls(page, "desktop_download")).toEqual([]);
    await page.evaluate(() => window.buy.restored());
    await expect.poll(() => calls(page, "desktop_download")).toEqual([{ gameId: "game_sample", action: "play" }]);
    await expect.poll(() => tile.textContent()).toBe("Cancel launch");
    expect(await page.locator(".notice.error-notice").count()).toBe(0);
    await page.close();
  });

  it("shows a failed install's sentence under the button", async () => {
    const page = await openGame("game_sample", true);
    await page.evaluate(() => window.buy.fake.refuse("desktop_install", "release_unavailable"));
    await action(page).click();
    await expect
      .poll(() => panel(page).locator(".buy-message").textContent())
      .toBe(
        "This game isn’t playable yet: its creator hasn’t released a build for this computer. Retry once they have.",
      );
    expect(await action(page).textContent()).toBe("Install game");
    expect(await action(page).isEnabled()).toBe(true);
    await page.close();
  });

  it("says a game without a build for this computer is not available, and offers Save", async () => {
    const page = await openGame("game_pocket", true);
    const box = page.locator(".buy-box");
    expect(await box.locator(".catalog-availability").textContent()).toBe("Not available on this device.");
    expect(await box.locator(".buy-price").textContent()).toBe("Free to play");
    expect(await box.locator(".game-acquisition").count()).toBe(0);
    expect(await box.locator(".buy-fallback button").textContent()).toBe("Save");
    await page.close();
  });

  it("draws the panel in light and dark", async () => {
    mkdirSync(outputFolder, { recursive: true });
    for (const scheme of ["light", "dark"] as const) {
      const page = await openGame("game_sample", true);
      await page.emulateMedia({ colorScheme: scheme });
      await expect.poll(() => page.evaluate(() => document.documentElement.dataset.theme)).toBe(scheme);
      await action(page).click();
      await panel(page).locator(".download-row").waitFor();
      await page.evaluate(() => window.buy.progress("game_sample", 40 * 1024 * 1024));
      const box = page.locator(".buy-box");
      await expect.poll(() => box.locator(".download-state").textContent()).toBe("Downloading");
      const shot = await box.screenshot();
      writeFileSync(join(outputFolder, `buy-panel-${scheme}.png`), shot);
      expect(distinctBytes(shot)).toBeGreaterThan(16);
      await page.close();
    }
  });
});
