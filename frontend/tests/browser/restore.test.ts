import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { defaultRoute, keptStackKey } from "../../src/features/shell/route";
import { startSession, type BrowserSession } from "./session";

// What the player had open across the helper's loss and the reconnect, and a
// command pressed while the new helper restores the saved sign-in: the pages
// and social harnesses, whose helper answers as a signed-in player's does.

let session: BrowserSession;
beforeAll(async () => {
  session = await startSession();
});
afterAll(async () => {
  await session?.close();
});

type Harness = "pages" | "social";

async function open(harness: Harness, route: Record<string, unknown> | null = null, search = ""): Promise<Page> {
  const page = await session.newPage();
  await page.setViewportSize({ width: 1280, height: 900 });
  if (route) {
    // The shell takes a kept place as its first route, as after a reload.
    await page.addInitScript(
      ([key, value]) => {
        if (sessionStorage.getItem("restore-test-placed") !== null) return;
        sessionStorage.setItem("restore-test-placed", "1");
        sessionStorage.setItem(key!, value!);
      },
      [keptStackKey, JSON.stringify({ stack: [{ ...defaultRoute, ...route }], index: 0 })],
    );
  }
  await page.goto(`${session.origin}/tests/browser/${harness}.html${search}`);
  return page;
}

/** Sends a status on the channel of the newest connect. */
const send = (page: Page, message: unknown) =>
  page.evaluate((value) => {
    // Either harness's fake desktop program.
    const fake = (window.pages ?? window.social).fake;
    const call = fake.callsOf("desktop_connect").at(-1)!;
    const id = (call.args.onStatus as { $channel: number }).$channel;
    fake.channels.find((channel) => channel.callbackId === id)!.send(value);
  }, message);

const calls = (page: Page, command: string) =>
  page.evaluate(
    (name) => (window.pages ?? window.social).fake.callsOf(name as never).map((call) => call.args),
    command,
  );

const library = {
  revision: 9,
  preferences: null,
  playerId: "u1",
  target: "windows-amd64",
  items: [],
  updates: [],
  checkingUpdates: false,
  storage: null,
  movingStorage: false,
  managementProblem: null,
};
const player = { userId: "u1", name: "Ada", handle: "ada" };
const signedIn = (revision: number) => ({ revision, status: "signed_in", player, problem: null });
const signedOut = (revision: number) => ({ revision, status: "signed_out", player: null, problem: null });

/** The next connect finds a new helper that is still restoring the saved sign-in. */
const restoreOnConnect = (page: Page) =>
  page.evaluate((snapshot) => {
    (window.pages ?? window.social).fake.handle("desktop_connect", (args) => {
      const channel = args.onStatus as { send(message: unknown): void };
      channel.send({
        state: "connected",
        account: { revision: 3, status: "restoring", player: null, problem: null },
        library: snapshot,
      });
      return null;
    });
  }, library);

const banner = ".notice >> text=Vantor Games is disconnected.";

async function loseAndReconnect(page: Page, reconnect: () => Promise<void>): Promise<void> {
  await send(page, { state: "disconnected" });
  await page.waitForSelector(banner);
  await reconnect();
}

/** Lost, then back through the banner's Reconnect into a restore of the saved sign-in. */
async function intoRestore(page: Page): Promise<void> {
  await restoreOnConnect(page);
  await loseAndReconnect(page, () => page.locator(".notice .button", { hasText: "Reconnect" }).click());
  await page.waitForSelector(banner, { state: "detached" });
}

describe("what the player had open across the loss and the reconnect", () => {
  it("keeps the palette open with what was typed, and its own Reconnect brings Vantor back", async () => {
    const page = await open("pages", { page: "account" });
    try {
      await page.waitForSelector("[data-page=account]");
      await page.keyboard.press("Control+K");
      const palette = page.locator("dialog.palette");
      await palette.waitFor();
      await palette.locator("input").fill("drag");
      await palette.locator(".palette-row", { hasText: "Dragon Peak" }).waitFor();
      await send(page, { state: "disconnected" });
      await page.waitForSelector(banner);
      // Modal, the palette covers the banner: it has its own way back.
      const away = palette.locator(".palette-away");
      await away.waitFor();
      expect(await away.textContent()).toContain("Reconnect to Vantor to search its games.");
      await away.locator("button", { hasText: "Reconnect" }).click();
      await page.waitForSelector(banner, { state: "detached" });
      expect(await calls(page, "desktop_connect")).toHaveLength(2);
      await away.waitFor({ state: "detached" });
      expect(await palette.evaluate((element) => (element as HTMLDialogElement).open)).toBe(true);
      expect(await palette.locator("input").inputValue()).toBe("drag");
      // The games load again for the open palette.
      await palette.locator(".palette-row", { hasText: "Dragon Peak" }).waitFor({ timeout: 5_000 });
    } finally {
      await page.close();
    }
  });

  it("brings the Add friend dialog back after Reconnect with what was typed in it", async () => {
    const page = await open("social", { page: "friends" });
    try {
      await page.locator("[data-page=friends] .page-title .button", { hasText: "Add friend" }).click();
      const dialog = page.locator("dialog.add-friend");
      await dialog.locator(".games-segments button", { hasText: "Friend code" }).click();
      await dialog.locator("input").fill("ABCD-EF");
      await loseAndReconnect(page, async () => {
        // The friends page gives way to its away block, and the banner's Reconnect is there to press.
        await page.waitForSelector("[data-page=friends] >> text=Friends can’t load right now");
        await page.locator(".notice .button", { hasText: "Reconnect" }).click();
      });
      await page.waitForSelector(banner, { state: "detached" });
      await dialog.waitFor({ timeout: 5_000 });
      expect(await dialog.evaluate((element) => (element as HTMLDialogElement).open)).toBe(true);
      expect(
        await dialog.locator(".games-segments button", { hasText: "Friend code" }).getAttribute("aria-pressed"),
      ).toBe("true");
      expect(await dialog.locator("input").inputValue()).toBe("ABCD-EF");
    } finally {
      await page.close();
    }
  });

  // Each first-run question, half answered, across a loss and a reconnect into a restore.
  const questions: [string, (page: Page) => Promise<void>, string, [string, string][]][] = [
    [
      "When were you born?",
      async () => {},
      ".birthday-fields:not([disabled])",
      [
        ["input[name=day]", "4"],
        ["input[name=month]", "7"],
        ["input[name=year]", "19"],
      ],
    ],
    [
      "What should we call you?",
      async (page) => {
        await page.waitForSelector(".birthday-fields:not([disabled])");
        await page.locator("input[name=day]").fill("4");
        await page.locator("input[name=month]").fill("7");
        await page.locator("input[name=year]").fill("1990");
        await page.locator(".onboarding-form button[type=submit]").click();
      },
      "#onboarding-handle:not([disabled])",
      [
        ["input[name=displayName]", "Ad"],
        ["#onboarding-handle", "ada_"],
      ],
    ],
  ];
  for (const [question, reach, ready, typed] of questions) {
    it(`keeps “${question}” with what was typed, in place of the store, across the loss and the reconnect`, async () => {
      const page = await open("pages", null, "?fresh");
      try {
        await reach(page);
        await page.waitForSelector(ready);
        expect(await page.locator("#onboarding-title").textContent()).toBe(question);
        for (const [field, text] of typed) await page.locator(field).fill(text);
        const kept = async (moment: string) => {
          expect(await page.locator("#onboarding-title").textContent(), moment).toBe(question);
          // The store is not behind it, nor its header.
          expect(await page.locator(".app-header, [data-page]").count(), moment).toBe(0);
          for (const [field, text] of typed) expect(await page.locator(field).inputValue(), moment).toBe(text);
        };

        await restoreOnConnect(page);
        await send(page, { state: "disconnected" });
        // Covering the window, the step has its own way back.
        const away = page.locator(".onboarding-away");
        await away.waitFor();
        expect(await away.textContent()).toContain("Reconnect");
        await kept("while away");
        expect(await page.locator(".onboarding-form button[type=submit]").isDisabled()).toBe(true);
        await away.locator("button", { hasText: "Reconnect" }).click();
        await page.waitForSelector(".onboarding-away >> text=Restoring your sign-in…");
        await kept("while the sign-in is restored");
        await send(page, { state: "account", account: signedIn(4) });
        await away.waitFor({ state: "detached" });
        await page.waitForSelector(ready);
        await kept("after the reconnect");
      } finally {
        await page.close();
      }
    });
  }
});

describe("a command pressed while the new helper restores the saved sign-in", () => {
  it("opens Quillrock's setup from its Play once the restore ends signed in", async () => {
    const page = await open("pages", { page: "mods", game: "quillrock" });
    try {
      await page.waitForSelector("[data-page=mod]");
      await intoRestore(page);
      const play = page.locator("[data-page=mod] .mod-title-row ~ .button.primary");
      await play.click();
      await expect.poll(() => play.textContent()).toBe("Restoring your sign-in…");
      expect(await page.locator("dialog[open]").count()).toBe(0);
      await send(page, { state: "account", account: signedIn(4) });
      const setup = page.locator("dialog.quillrock-setup");
      await setup.waitFor({ timeout: 5_000 });
      expect(await setup.locator("h2").textContent()).toBe("Play Quillrock");
      expect(await play.textContent()).toBe("Play");
    } finally {
      await page.close();
    }
  });

  it("asks for the sign-in when the restore ends signed out", async () => {
    const page = await open("pages", { page: "mods", game: "quillrock" });
    try {
      await page.waitForSelector("[data-page=mod]");
      await intoRestore(page);
      const play = page.locator("[data-page=mod] .mod-title-row ~ .button.primary");
      await play.click();
      await expect.poll(() => play.textContent()).toBe("Restoring your sign-in…");
      await send(page, { state: "account", account: signedOut(4) });
      await page.waitForSelector("dialog[open] >> text=Sign in to play Quillrock", { timeout: 5_000 });
      expect(await page.locator("dialog.quillrock-setup").count()).toBe(0);
    } finally {
      await page.close();
    }
  });

  it("saves an idea's Like once the restore ends, saying meanwhile that it waits", async () => {
    const page = await open("pages", { page: "ideas", game: "idea_1" });
    try {
      await page.waitForSelector("[data-page=idea] .idea-actions");
      await intoRestore(page);
      const likes = async () =>
        (await calls(page, "desktop_idea")).filter((args) => (args.action as { kind: string }).kind === "like");
      await page.locator("[data-page=idea] .idea-actions .button", { hasText: "Like" }).first().click();
      await page.waitForSelector(".notice >> text=Restoring your sign-in…");
      expect(await likes()).toEqual([]);
      await send(page, { state: "account", account: signedIn(4) });
      await expect.poll(likes).toEqual([{ playerId: "u1", ideaId: "idea_1", action: { kind: "like", liked: true } }]);
      await page.waitForSelector(".notice >> text=Restoring your sign-in…", { state: "detached" });
      expect(await page.locator("[data-page=idea] >> text=Sign in").count()).toBe(0);
    } finally {
      await page.close();
    }
  });

  it("says that the sign-in was not restored when a Like waited for a restore that ends signed out", async () => {
    const page = await open("pages", { page: "ideas", game: "idea_1" });
    try {
      await page.waitForSelector("[data-page=idea] .idea-actions");
      await intoRestore(page);
      await page.locator("[data-page=idea] .idea-actions .button", { hasText: "Like" }).first().click();
      await page.waitForSelector(".notice >> text=Restoring your sign-in…");
      await send(page, { state: "account", account: signedOut(4) });
      await page.waitForSelector(".notice >> text=Your sign-in couldn’t be restored. Sign in to carry on.", {
        timeout: 5_000,
      });
      expect(await calls(page, "desktop_idea")).not.toContainEqual(
        expect.objectContaining({ action: { kind: "like", liked: true } }),
      );
    } finally {
      await page.close();
    }
  });
});
