import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { drawnContrast } from "./contrast";
import { drained, endCheck, type Held } from "./held-check";
import { settled, startSession, type BrowserSession } from "./session";
import { keepShot, shotsFolder } from "./shots";

// A confirmation pressed while another action runs (held here, as a daemon
// slow to answer holds "Check for updates"): it shows that it waits, its
// Keep open or Cancel takes it back, and the held action's end runs nothing
// that was taken back.

let session: BrowserSession;
beforeAll(async () => {
  session = await startSession();
});
afterAll(async () => {
  await session?.close();
});

const calls = (page: Page, command: string) =>
  page.evaluate((name) => window.app.fake.callsOf(name as never).map((call) => call.args), command);

/** The shell, signed in, with Moonfall running (or not) and "Check for updates" held while it runs. */
async function holding(gameRunning: boolean, width = 1280): Promise<Page> {
  const page = await session.newPage();
  await page.setViewportSize({ width, height: 800 });
  await page.goto(`${session.origin}/tests/browser/app.html`);
  await page.waitForSelector(".avatar-button");
  await page.evaluate((running) => {
    const held = window as unknown as Held;
    window.app.fake
      .reply("desktop_sign_out", null)
      .reply("desktop_download", null)
      .handle("desktop_manage_library", () => new Promise<void>((end) => (held.endChecks ??= []).push(end)));
    if (running) {
      const library = window.app.library!;
      const items = library.items.map((item) =>
        item.gameId === "game_moonfall" ? { ...item, launch: "running" as const } : item,
      );
      window.app.library = { ...library, revision: library.revision + 1, items };
      window.app.connect({ library: window.app.library });
    }
  }, gameRunning);
  await page.locator(".app-nav > button", { hasText: "Library" }).click();
  await page.locator(".button:not([disabled])", { hasText: "Check for updates" }).click();
  await expect.poll(() => calls(page, "desktop_manage_library").then((list) => list.length)).toBe(2);
  return page;
}

async function openSignOut(page: Page) {
  await page.locator(".avatar-button").click();
  await page.locator("[role=menuitem]", { hasText: "Sign out" }).click();
  const dialog = page.locator("dialog.confirm[open]");
  await dialog.waitFor();
  expect(await dialog.locator("h2").textContent()).toBe("Sign out of Vantor?");
  return dialog;
}

describe("a confirmation that waits for another action", () => {
  it.each<[string, boolean, (page: Page) => Promise<void>]>([
    ["Keep open", true, (page) => page.locator("dialog.confirm .button", { hasText: "Keep open" }).click()],
    ["Escape", true, (page) => page.keyboard.press("Escape")],
    [
      "Keep open with no game running",
      false,
      (page) => page.locator("dialog.confirm .button", { hasText: "Keep open" }).click(),
    ],
  ])("shows that the sign-out waits, and %s takes it back", async (_, gameRunning, takeBack) => {
    const page = await holding(gameRunning);
    const dialog = await openSignOut(page);
    const body = await dialog.locator("p").textContent();
    expect(body).toBe(
      (gameRunning
        ? "Moonfall will close. Unsaved progress may be lost."
        : "You can sign in again whenever you’re ready.") +
        " You’ll be signed out once the action in progress finishes.",
    );
    await dialog.locator(".button.primary[data-confirms=armed]").click();
    const confirm = dialog.locator(".button.primary");
    await expect.poll(() => confirm.textContent()).toBe("Waiting…");
    expect(await confirm.isDisabled()).toBe(true);
    expect(await confirm.getAttribute("aria-busy")).toBe("true");
    // The dialog stays, its way back enabled and the focus on it.
    const keepOpen = dialog.locator(".button", { hasText: "Keep open" });
    expect(await keepOpen.isEnabled()).toBe(true);
    expect(await keepOpen.evaluate((element) => element === document.activeElement)).toBe(true);
    expect(await calls(page, "desktop_sign_out")).toHaveLength(0);
    await takeBack(page);
    await dialog.waitFor({ state: "detached" });
    await endCheck(page);
    await drained(page);
    // Nothing of the sign-out ran after the held action: still signed in.
    expect(await calls(page, "desktop_sign_out")).toHaveLength(0);
    expect(await page.locator(".avatar-button").count()).toBe(1);
    await page.close();
  });

  it("runs a sign-out pressed twice once, after the held action", async () => {
    const page = await holding(true);
    const dialog = await openSignOut(page);
    const confirm = dialog.locator(".button.primary");
    // Pressed once its first moment has passed, as a player means it.
    await dialog.locator(".button.primary[data-confirms=armed]").waitFor();
    const box = (await confirm.boundingBox())!;
    // Two presses of the same double-click, the second on the waiting confirm.
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2, { clickCount: 2, delay: 0 });
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    await expect.poll(() => confirm.textContent()).toBe("Waiting…");
    expect(await calls(page, "desktop_sign_out")).toHaveLength(0);
    await endCheck(page);
    await dialog.waitFor({ state: "detached" });
    await drained(page);
    expect(await calls(page, "desktop_sign_out")).toHaveLength(1);
    await page.close();
  });

  // A page's press that waits is for that page and that player: a page
  // change or another player drops it; with neither, it runs after.
  it.each<[string, number, (page: Page) => Promise<void>]>([
    ["nothing else", 1, async () => {}],
    ["a page change", 0, (page) => page.locator(".app-nav > button", { hasText: "Library" }).click()],
    [
      "another player",
      0,
      (page) =>
        page.evaluate(() =>
          window.app.connect({
            account: {
              revision: 3,
              status: "signed_in",
              player: { userId: "u2", name: "Bea", handle: "bea" },
              problem: null,
            },
          }),
        ),
    ],
  ])("runs a page's waiting press after %s %i times", async (_, runs, change) => {
    const page = await holding(false);
    await page.locator(".avatar-button").click();
    await page.locator("[role=menuitem]", { hasText: "Settings" }).click();
    await page.locator("[data-page=settings] .button", { hasText: "Press" }).click();
    await page.locator("[data-page=press] .button", { hasText: "Email" }).click();
    await change(page);
    if (runs === 0) await page.waitForSelector(".avatar-button");
    await endCheck(page);
    // What runs has started before the header's Library drops what still waits.
    if (runs > 0) await expect.poll(() => calls(page, "desktop_open_website").then((list) => list.length)).toBe(runs);
    await drained(page);
    expect(await calls(page, "desktop_open_website")).toHaveLength(runs);
    await page.close();
  });

  it("takes back a not-enough-space retry that waits with Cancel, and cancels nothing", async () => {
    const page = await holding(false);
    await page.evaluate(() => {
      const library = window.app.library!;
      const items = library.items.map((item) =>
        item.gameId === "game_ember"
          ? {
              ...item,
              status: "failed" as const,
              problem: "not_enough_space",
              space: { neededBytes: 1024 ** 3, availableBytes: 0, disk: "D:" },
            }
          : item,
      );
      window.app.library = { ...library, revision: library.revision + 1, items };
      window.app.connect({ library: window.app.library });
    });
    const dialog = page.locator("dialog.confirm[open]");
    await dialog.waitFor();
    await dialog.locator(".button.primary[data-confirms=armed]", { hasText: "Try again" }).click();
    await expect.poll(() => dialog.locator(".button.primary").textContent()).toBe("Waiting…");
    await dialog.locator(".button", { hasText: "Cancel" }).click();
    await expect.poll(() => dialog.locator(".button.primary").textContent()).toBe("Try again");
    await endCheck(page);
    await drained(page);
    expect(await calls(page, "desktop_download")).toEqual([]);
    await page.close();
  });
});

const shots = shotsFolder("/tmp/vantor-page-shots/waiting-press");

describe("a control that waits or works", () => {
  // Its words are what the player reads of it: drawn at 4.5:1 or more in
  // either theme, not faded as a disabled control is, and taking no press.
  it.each(["light", "dark"])("reads at 4.5:1 and takes no press, in %s", async (theme) => {
    const page = await holding(true);
    await page.evaluate((value) => {
      document.documentElement.dataset.theme = value;
      document.documentElement.style.colorScheme = value;
    }, theme);
    const dialog = await openSignOut(page);
    const confirm = "dialog.confirm[open] .button.primary";
    const keepOpen = "dialog.confirm[open] .button:not(.primary)";
    await dialog.locator(".button.primary[data-confirms=armed]").click();
    await expect.poll(() => page.locator(confirm).textContent()).toBe("Waiting…");
    const measured: Record<string, number | null> = {};
    await settled(page);
    measured.waiting = await drawnContrast(page, confirm);
    keepShot(shots, `waiting-${theme}`, await dialog.screenshot());
    // The held action ends and the sign-out runs, held in its turn: "Please wait…".
    await page.evaluate(() => {
      const held = window as unknown as Held;
      window.app.fake.handle("desktop_sign_out", () => new Promise<void>((end) => (held.endChecks ??= []).push(end)));
    });
    await endCheck(page);
    await expect.poll(() => page.locator(confirm).textContent()).toBe("Please wait…");
    await settled(page);
    measured.working = await drawnContrast(page, confirm);
    keepShot(shots, `working-${theme}`, await dialog.screenshot());
    const look = (selector: string) =>
      page.evaluate((target) => {
        const element = document.querySelector<HTMLButtonElement>(target)!;
        const style = getComputedStyle(element);
        return { disabled: element.disabled, opacity: style.opacity, cursor: style.cursor };
      }, selector);
    expect(measured.waiting, `${theme}: “Waiting…”`).toBeGreaterThanOrEqual(4.5);
    expect(measured.working, `${theme}: “Please wait…”`).toBeGreaterThanOrEqual(4.5);
    expect(await look(confirm)).toEqual({ disabled: true, opacity: "1", cursor: "progress" });
    // A control only disabled keeps the faded look: Keep open while the sign-out runs.
    expect(await look(keepOpen)).toEqual({ disabled: true, opacity: "0.45", cursor: "not-allowed" });
    await page.close();
  });

  it.each(["light", "dark"])("“Checking updates…” reads at 4.5:1 while the library checks, in %s", async (theme) => {
    const page = await holding(false);
    await page.evaluate((value) => {
      document.documentElement.dataset.theme = value;
      document.documentElement.style.colorScheme = value;
      const library = window.app.library!;
      window.app.library = { ...library, revision: library.revision + 1, checkingUpdates: true };
      window.app.connect({ library: window.app.library });
    }, theme);
    const checking = 'button[aria-busy="true"]';
    await expect.poll(() => page.locator(checking).allTextContents()).toEqual(["Checking updates…"]);
    await settled(page);
    keepShot(shots, `checking-${theme}`, await page.screenshot());
    expect(await drawnContrast(page, checking), `${theme}: “Checking updates…”`).toBeGreaterThanOrEqual(4.5);
    expect(await page.locator(checking).isDisabled()).toBe(true);
    await endCheck(page);
    await page.close();
  });
});
