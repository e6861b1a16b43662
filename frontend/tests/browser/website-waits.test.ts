import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { drained, endCheck, type Held } from "./held-check";
import { startSession, type BrowserSession } from "./session";

// Presses that go through the shell's one action at a time while another
// action is held (as a daemon slow to answer holds "Check for updates"): a
// website link that waits says so on the control pressed and can be taken
// back; the account page's Sign out goes the header's way.

let session: BrowserSession;
beforeAll(async () => {
  session = await startSession();
});
afterAll(async () => {
  await session?.close();
});

const calls = (page: Page, command: string) =>
  page.evaluate((name) => window.app.fake.callsOf(name as never).map((call) => call.args), command);

/** The shell, signed in, with "Check for updates" held while it runs (or nothing held). */
async function shell(hold: boolean): Promise<Page> {
  const page = await session.newPage();
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.goto(`${session.origin}/tests/browser/app.html`);
  await page.waitForSelector(".avatar-button");
  await page.evaluate(() => {
    const held = window as unknown as Held;
    window.app.fake
      .reply("desktop_sign_out", null)
      .reply("desktop_open_website", null)
      .handle("desktop_manage_library", () => new Promise<void>((end) => (held.endChecks ??= []).push(end)));
  });
  if (hold) {
    await page.locator(".app-nav > button", { hasText: "Library" }).click();
    await page.locator(".button:not([disabled])", { hasText: "Check for updates" }).click();
    await expect.poll(() => calls(page, "desktop_manage_library").then((list) => list.length)).toBe(2);
  }
  return page;
}

async function menu(page: Page, item: string) {
  await page.locator(".avatar-button").click();
  await page.locator("[role=menuitem]", { hasText: item }).click();
}

/** The held check has ended, what waited has run, and `opened` is every website opened. */
async function afterHeld(page: Page, opened: unknown[] = []) {
  await endCheck(page);
  // What runs has started before drained() leaves the page, which would drop what still waits.
  if (opened.length > 0) await expect.poll(() => calls(page, "desktop_open_website")).toEqual(opened);
  await drained(page);
  expect(await calls(page, "desktop_open_website")).toEqual(opened);
}

const waits = async (control: ReturnType<Page["locator"]>) => ({
  text: await control.textContent(),
  disabled: await control.isDisabled(),
  busy: await control.getAttribute("aria-busy"),
});

describe("a website link pressed while another action runs", () => {
  it.each<[string, (page: Page) => Promise<void>, unknown[]]>([
    ["nothing else", async () => {}, [{ destination: "press_email" }]],
    [
      "another website link, which takes its place",
      async (page) => {
        // Held by the element: its words change.
        const other = (await page
          .locator("[data-page=press] .text-link", { hasText: "Download brand kit" })
          .elementHandle())!;
        await other.click();
        await expect.poll(() => other.textContent()).toBe("Waiting…");
        expect(await other.getAttribute("aria-busy")).toBe("true");
        // The first one no longer waits: it reads as it did.
        const email = page.locator("[data-page=press] .button.primary");
        expect(await waits(email)).toEqual({ text: "Email press@vantor.example.com", disabled: false, busy: null });
      },
      [{ destination: "brand_kit" }],
    ],
    [
      "a page change",
      (page) => page.locator("[data-page=press] .text-link", { hasText: "See the brand kit" }).click(),
      [],
    ],
  ])("shows Waiting… on it, and after %s opens what was pressed last", async (_, then, opened) => {
    const page = await shell(true);
    await menu(page, "Settings");
    await page.locator("[data-page=settings] .button", { hasText: "Press" }).click();
    const email = page.locator("[data-page=press] .button.primary");
    expect(await email.textContent()).toBe("Email press@vantor.example.com");
    await email.click();
    await expect.poll(() => waits(email)).toEqual({ text: "Waiting…", disabled: true, busy: "true" });
    // Only the control pressed shows it.
    expect(await page.locator("[data-page=press] [aria-busy=true]").count()).toBe(1);
    // Pressed again, it takes no press: one opening waits.
    await email.click({ force: true });
    expect(await calls(page, "desktop_open_website")).toEqual([]);
    await then(page);
    await afterHeld(page, opened);
    await page.close();
  });
});

describe("the assistant's website links pressed while another action runs", () => {
  it("shows Waiting… on its answer's link, then on its own link that takes its place", async () => {
    const page = await shell(true);
    await menu(page, "Ask Vantor");
    await page.waitForSelector("[data-ask-dock]");
    await page.locator(".ask-composer textarea").fill("where are my items");
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => window.app.turn !== null && window.app.turn !== undefined);
    const send = (event: unknown) => page.evaluate((message) => window.app.turn!.channel.send(message), event as never);
    await send({ type: "start", threadId: "sth_" + "A".repeat(26), turnId: "sat_" + "B".repeat(26) });
    await send({
      type: "done",
      turn: {
        threadId: "sth_" + "A".repeat(26),
        turnId: "sat_" + "B".repeat(26),
        reply: {
          text: "Your items are in your inventory.",
          actions: [{ type: "navigate", label: "Open inventory", href: "/inventory", route: "inventory", params: {} }],
        },
      },
    });
    await page.evaluate(() => window.app.turn!.finish());
    const chip = page.locator(".ask-chip");
    await chip.waitFor();
    expect(await chip.textContent()).toBe("Open inventory");
    await chip.click();
    await expect.poll(() => waits(chip)).toEqual({ text: "Waiting…", disabled: true, busy: "true" });
    const notice = page.locator(".ask-footnote");
    await notice.click();
    await expect.poll(() => waits(notice)).toEqual({ text: "Waiting…", disabled: true, busy: "true" });
    expect(await waits(chip)).toEqual({ text: "Open inventory", disabled: false, busy: null });
    expect(await calls(page, "desktop_open_website")).toEqual([]);
    await afterHeld(page, [{ destination: "ai_notice" }]);
    await page.close();
  });
});

describe("the account page's Sign out", () => {
  it("while another action runs, asks as the header's does, and Keep open takes it back", async () => {
    const page = await shell(true);
    await menu(page, "Account");
    await page.locator(".account-sign-out", { hasText: "Sign out" }).click();
    const dialog = page.locator("dialog.confirm[open]");
    await dialog.waitFor();
    expect(await dialog.locator("h2").textContent()).toBe("Sign out of Vantor?");
    expect(await dialog.locator("p").textContent()).toContain(
      "You’ll be signed out once the action in progress finishes.",
    );
    expect(await calls(page, "desktop_sign_out")).toHaveLength(0);
    await dialog.locator(".button", { hasText: "Keep open" }).click();
    await dialog.waitFor({ state: "detached" });
    await afterHeld(page);
    expect(await calls(page, "desktop_sign_out")).toHaveLength(0);
    expect(await page.locator(".avatar-button").count()).toBe(1);
    await page.close();
  });

  it("with nothing running, signs out at once, reading Please wait… meanwhile", async () => {
    const page = await shell(false);
    await page.evaluate(() => {
      const held = window as unknown as { endSignOut?: () => void };
      window.app.fake.handle("desktop_sign_out", () => new Promise<null>((end) => (held.endSignOut = () => end(null))));
    });
    await menu(page, "Account");
    const signOut = page.locator(".account-sign-out");
    await signOut.click();
    await expect.poll(() => calls(page, "desktop_sign_out").then((list) => list.length)).toBe(1);
    expect(await page.locator("dialog.confirm[open]").count()).toBe(0);
    await expect.poll(() => signOut.textContent()).toBe("Please wait…");
    expect(await signOut.isDisabled()).toBe(true);
    await page.evaluate(() => (window as unknown as { endSignOut: () => void }).endSignOut());
    await expect.poll(() => signOut.textContent()).toBe("Sign out");
    expect(await calls(page, "desktop_sign_out")).toHaveLength(1);
    await page.close();
  });

  it("with nothing running, a refused sign-out is said once, beside its button", async () => {
    const page = await shell(false);
    await page.evaluate(() => window.app.fake.refuse("desktop_sign_out", "internal"));
    await menu(page, "Account");
    await page.locator(".account-sign-out").click();
    const sentence = "The account change could not finish. Please try again.";
    await expect.poll(() => page.locator(".account-alert").textContent()).toBe(sentence);
    await expect.poll(() => page.locator(".account-sign-out").isDisabled()).toBe(false);
    // The shell's notices say nothing of it: the page already does.
    expect(await page.getByText(/could not finish/).allTextContents()).toEqual([sentence]);
    await page.close();
  });
});
