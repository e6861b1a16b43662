import { readFileSync } from "node:fs";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { restoreRetryWait } from "../../src/client/restore-rule";
import { defaultRoute, keptStackKey } from "../../src/features/shell/route";
import { libraryItem } from "../support/fake-native";
import { layoutFaults } from "./layout";
import { settled, startSession, type BrowserSession } from "./session";
import { keepShot, shotsFolder } from "./shots";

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

async function open(
  harness: Harness,
  route: Record<string, unknown> | null = null,
  search = "",
  { clock = false } = {},
): Promise<Page> {
  const page = await session.newPage();
  // The page's own clock, which a test can move on by the restore's long waits.
  if (clock) await page.clock.install();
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

const known: string[] = JSON.parse(readFileSync(new URL("./known-layout-faults.json", import.meta.url), "utf8"));
const shots = shotsFolder("/tmp/vantor-page-shots/restore");
/** The layout check's faults but the known ones, at 760 px and full width, light and dark, with pictures. */
const looks = async (page: Page, name: string) => {
  const faults: string[] = [];
  for (const width of [760, 1440]) {
    await page.setViewportSize({ width, height: 800 });
    for (const theme of ["light", "dark"]) {
      await page.evaluate((value) => {
        document.documentElement.dataset.theme = value;
        document.documentElement.style.colorScheme = value;
      }, theme);
      await settled(page);
      const found = await layoutFaults(page);
      faults.push(...found.filter((fault) => !known.some((start) => fault.startsWith(start))));
      keepShot(shots, `${name}-${width}-${theme}`, await page.screenshot());
    }
  }
  await page.setViewportSize({ width: 1280, height: 900 });
  return faults;
};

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
      // What did not go out, in place of the sentence of a command that was no press.
      await page.waitForSelector(
        ".notice >> text=Your sign-in couldn’t be restored, so your Like wasn’t saved. Sign in, then try again.",
        { timeout: 5_000 },
      );
      expect(await page.locator(".notice.error-notice").count()).toBe(1);
      expect(await calls(page, "desktop_idea")).not.toContainEqual(
        expect.objectContaining({ action: { kind: "like", liked: true } }),
      );
    } finally {
      await page.close();
    }
  });
});

describe("a Like or a Save pressed while the restore meets a problem", () => {
  const retrying = (revision: number) => ({ revision, status: "restoring", player: null, problem: "unavailable" });
  const refused = (revision: number) => ({ revision, status: "error", player: null, problem: "session_expired" });
  // Each press: where, the control, the command and action it sends, the reply once sent,
  // and what the control reads once done and never before the platform has it.
  const presses = [
    {
      name: "an idea's Like",
      route: { page: "ideas", game: "idea_1" },
      ready: "[data-page=idea] .idea-actions .button",
      control: "[data-page=idea] .idea-actions .button:first-child",
      command: "desktop_idea",
      action: { kind: "like", liked: true },
      done: /^\s*Liked 13$/,
      // The idea's own count says what its Like says.
      count: { at: "[data-page=idea] .idea-meta", reads: "13 likes" },
      notDone: "your Like wasn’t saved",
    },
    {
      name: "a game's Save",
      route: { page: "home", game: "game_dragon" },
      ready: ".store-page .title-pill",
      control: ".store-page .title-pill[aria-pressed]:not([aria-label])",
      command: "desktop_game_page",
      action: { kind: "save", saved: true },
      done: /^Saved to Library$/,
      notDone: "the game wasn’t saved to your Library",
    },
    {
      name: "a game's Like",
      route: { page: "home", game: "game_dragon" },
      ready: ".store-page .title-pill",
      control: ".store-page .title-pill[aria-label^=Like]",
      command: "desktop_game_page",
      action: { kind: "like", liked: true },
      done: /^Liked5$/,
      notDone: "your Like wasn’t saved",
    },
  ];

  /**
   * The helper's answers to the press's command, counted; and every text the
   * control shows from now on, each with how many of them the helper had had.
   */
  const watch = (page: Page, control: string, command: string, kind: string) =>
    page.evaluate(
      ([selector, name, action]) => {
        const fake = window.pages.fake;
        const seen: { text: string; sent: number }[] = [];
        let sent = 0;
        const reply = (args: Record<string, unknown>, done: boolean) =>
          name === "desktop_idea"
            ? { playerId: "u1", ideaId: args.ideaId, liked: done, likes: done ? 13 : 12 }
            : {
                playerId: "u1",
                gameId: args.gameId,
                saved: done && action === "save",
                liked: done && action === "like",
                likes: done ? 5 : 4,
              };
        fake.handle(name as never, (args: Record<string, unknown>) => {
          const kind = (args.action as { kind: string }).kind;
          if (kind === action) sent += 1;
          return reply(args, kind === action);
        });
        const look = () => {
          const text = document.querySelector(selector!)?.textContent ?? "";
          if (seen.at(-1)?.text !== text) seen.push({ text, sent });
        };
        new MutationObserver(look).observe(document.body, { subtree: true, childList: true, characterData: true });
        look();
        (window as unknown as { restoreSeen: () => unknown }).restoreSeen = () => ({ seen, sent });
      },
      [control, command, kind],
    );
  const seen = (page: Page) =>
    page.evaluate(() =>
      (
        window as unknown as { restoreSeen: () => { seen: { text: string; sent: number }[]; sent: number } }
      ).restoreSeen(),
    );
  const sends = async (page: Page, command: string, kind: string) =>
    (await calls(page, command)).filter((args) => (args.action as { kind: string }).kind === kind);

  /** The page read with the helper's answers of the watch, then lost and back into a restore. */
  const ready = async (page: Page, press: (typeof presses)[number]) => {
    await page.waitForSelector(press.ready);
    await watch(page, press.control, press.command, press.action.kind);
    await loseAndReconnect(page, () => page.locator(".notice .button", { hasText: "Reconnect" }).click());
    await page.waitForSelector(banner, { state: "detached" });
    await expect.poll(() => page.locator(`${press.control}:not([disabled])`).count()).toBe(1);
    await intoRestore(page);
  };

  for (const press of presses) {
    it(`${press.name}: waits and then says it was not saved in a layout that lies right`, async () => {
      const page = await open("pages", press.route);
      try {
        await ready(page, press);
        await page.locator(press.control).click();
        await expect.poll(() => page.locator(press.control).textContent()).toContain("Waiting…");
        await send(page, { state: "account", account: retrying(4) });
        const slug = press.name.replace(/\W+/g, "-");
        const faults = await looks(page, `${slug}-waiting`);
        await send(page, { state: "account", account: refused(5) });
        await page.waitForSelector(".notice.error-notice", { timeout: 5_000 });
        faults.push(...(await looks(page, `${slug}-not-saved`)));
        expect(faults).toEqual([]);
      } finally {
        await page.close();
      }
    });

    it(`${press.name}: reaches the platform once the retry brings the player back, and shows no change before`, async () => {
      const page = await open("pages", press.route);
      try {
        await ready(page, press);
        await page.locator(press.control).click();
        await page.waitForSelector(".notice >> text=Restoring your sign-in…");
        await expect.poll(() => page.locator(press.control).textContent()).toContain("Waiting…");
        // The platform can't be reached: the helper will try again; the player is still who they were.
        await send(page, { state: "account", account: retrying(4) });
        await page.waitForTimeout(300);
        expect(await sends(page, press.command, press.action.kind)).toEqual([]);
        expect(await page.locator(press.control).textContent()).toContain("Waiting…");
        expect(await page.locator(".notice >> text=Restoring your sign-in…").count()).toBe(1);
        expect(await page.locator(".app-header .button", { hasText: "Sign in" }).count()).toBe(0);
        // The next try brings them back: the press goes out, once.
        await send(page, { state: "account", account: signedIn(5) });
        await expect.poll(() => sends(page, press.command, press.action.kind)).toHaveLength(1);
        expect((await sends(page, press.command, press.action.kind))[0]).toMatchObject({
          playerId: "u1",
          action: press.action,
        });
        await expect.poll(async () => (await page.locator(press.control).textContent())?.trim()).toMatch(press.done);
        await page.waitForSelector(".notice >> text=Restoring your sign-in…", { state: "detached" });
        const count = "count" in press ? press.count : undefined;
        if (count) expect(await page.locator(count.at).textContent()).toContain(count.reads);
        const { seen: texts } = await seen(page);
        expect(texts.filter((entry) => entry.sent === 0 && press.done.test(entry.text.trim()))).toEqual([]);
        expect(await page.locator(".notice.error-notice").count()).toBe(0);
        await page.waitForTimeout(300);
        expect(await sends(page, press.command, press.action.kind)).toHaveLength(1);
      } finally {
        await page.close();
      }
    });

    it(`${press.name}: says in the notices that it was not saved when the restore is refused`, async () => {
      const page = await open("pages", press.route);
      try {
        await ready(page, press);
        await page.locator(press.control).click();
        await expect.poll(() => page.locator(press.control).textContent()).toContain("Waiting…");
        await send(page, { state: "account", account: retrying(4) });
        await send(page, { state: "account", account: refused(5) });
        const notice = page.locator(".notice.error-notice", {
          hasText: `Your sign-in couldn’t be restored, so ${press.notDone}. Sign in, then try again.`,
        });
        await notice.waitFor({ timeout: 5_000 });
        expect(await page.locator(".notice.error-notice").count()).toBe(1);
        expect(await sends(page, press.command, press.action.kind)).toEqual([]);
        const { seen: texts } = await seen(page);
        expect(texts.filter((entry) => press.done.test(entry.text.trim()))).toEqual([]);
        // The notice stays until the player dismisses it.
        await page.waitForTimeout(300);
        expect(await notice.count()).toBe(1);
        await notice.locator("button[aria-label='Dismiss restore notice']").click();
        await notice.waitFor({ state: "detached" });
      } finally {
        await page.close();
      }
    });
  }
});

describe("a restore that tries again after a problem", () => {
  /** The next connect finds a new helper whose restore met the problem and will try again; it knows nobody's games. */
  const retryOnConnect = (page: Page, problem: string) =>
    page.evaluate(
      ([snapshot, met]) => {
        (window.pages ?? window.social).fake.handle("desktop_connect", (args) => {
          const channel = args.onStatus as { send(message: unknown): void };
          channel.send({
            state: "connected",
            account: { revision: 3, status: "restoring", player: null, problem: met },
            library: { ...(snapshot as object), revision: 0, playerId: null, items: [] },
          });
          return null;
        });
      },
      [library, problem] as const,
    );
  const intoRetry = async (page: Page, problem: string) => {
    await retryOnConnect(page, problem);
    await loseAndReconnect(page, () => page.locator(".notice .button", { hasText: "Reconnect" }).click());
    await page.waitForSelector(banner, { state: "detached" });
  };
  const action = ".game-acquisition .buy-action";

  it("draws a game's page at once, offers Play for the game installed, and plays once the player is back", async () => {
    const page = await open("pages", { page: "home", game: "game_moonfall" });
    try {
      await page.locator(action, { hasText: "Play" }).waitFor();
      const read = (await calls(page, "desktop_game_detail")).length;
      await intoRetry(page, "unavailable");
      // The page reads at once, for nobody, and draws what it has.
      await expect
        .poll(async () => (await calls(page, "desktop_game_detail")).slice(read), { timeout: 2_000 })
        .toContainEqual({ game: "game_moonfall", playerId: null });
      await page.locator(".store-page h1", { hasText: "Moonfall" }).waitFor({ timeout: 2_000 });
      const play = page.locator(action);
      expect(await play.textContent()).toBe("Play");
      // Nothing was pressed: nothing waits, and nothing failed.
      expect(await page.locator(".notice >> text=Restoring your sign-in…").count()).toBe(0);
      expect(await page.locator(".notice.error-notice").count()).toBe(0);

      // Pressed, it says that it waits; pressed again, it is taken back.
      await play.click();
      await expect.poll(() => play.textContent()).toBe("Waiting…");
      expect(await play.getAttribute("aria-label")).toBe("Play Moonfall, waiting for your sign-in");
      await page.waitForSelector(".notice >> text=Restoring your sign-in…");
      // By key: a second click here would be the first one's double-click.
      await play.press("Enter");
      await expect.poll(() => play.textContent()).toBe("Play");
      await page.waitForSelector(".notice >> text=Restoring your sign-in…", { state: "detached" });

      // Pressed once more: it goes out, once, when the next try brings the player back.
      await play.press("Enter");
      await expect.poll(() => play.textContent()).toBe("Waiting…");
      expect(await calls(page, "desktop_download")).toEqual([]);
      await send(page, { state: "account", account: signedIn(4) });
      await expect.poll(() => calls(page, "desktop_download")).toEqual([{ gameId: "game_moonfall", action: "play" }]);
      // The helper, now following the player, says that their game runs.
      const running = libraryItem("game_moonfall", "Moonfall", { launch: "running" });
      await send(page, { state: "library", library: { ...library, revision: 5, items: [running] } });
      await expect.poll(() => page.locator(action).textContent()).toContain("Stop");
      expect(await page.locator(".game-acquisition .buy-message").count()).toBe(0);
      expect(await page.locator(".notice.error-notice").count()).toBe(0);
    } finally {
      await page.close();
    }
  });

  it("a library tile's Play waits, is taken back by a second press, and plays once the player is back", async () => {
    const page = await open("pages", { page: "library" });
    try {
      const play = page.locator(".library-play[aria-label='Play Moonfall']");
      await play.waitFor();
      await intoRetry(page, "unavailable");
      const tile = page
        .locator(".library-item", { has: page.locator(".library-play") })
        .filter({ hasText: "Moonfall" });
      const control = tile.locator(".library-play");
      await expect.poll(() => control.textContent(), { timeout: 5_000 }).toBe("Play");
      expect(await control.isEnabled()).toBe(true);

      await control.click();
      await expect.poll(() => control.textContent()).toBe("Waiting…");
      expect(await control.getAttribute("aria-label")).toBe("Play Moonfall, waiting for your sign-in");
      expect(await control.isEnabled()).toBe(true);
      await page.waitForSelector(".notice >> text=Restoring your sign-in…");
      // By key: a second click here would be the first one's double-click.
      await control.press("Enter");
      await expect.poll(() => control.textContent()).toBe("Play");
      expect(await control.getAttribute("aria-label")).toBe("Play Moonfall");
      await page.waitForSelector(".notice >> text=Restoring your sign-in…", { state: "detached" });
      expect(await page.locator(".notice.error-notice").count()).toBe(0);

      await control.press("Enter");
      await expect.poll(() => control.textContent()).toBe("Waiting…");
      expect(await calls(page, "desktop_download")).toEqual([]);
      await send(page, { state: "account", account: signedIn(4) });
      await expect.poll(() => calls(page, "desktop_download")).toEqual([{ gameId: "game_moonfall", action: "play" }]);
      const running = libraryItem("game_moonfall", "Moonfall", { launch: "running" });
      await send(page, { state: "library", library: { ...library, revision: 5, items: [running] } });
      await expect.poll(() => control.textContent()).toBe("Stop");
      expect(await page.locator(".notice.error-notice").count()).toBe(0);
    } finally {
      await page.close();
    }
  });

  // A press the retries never carry: where, the control, its idle text, the problem, what the notices say,
  // and the command that must not go out.
  const givenUp = [
    {
      name: "an idea's Like, the keychain locked",
      route: { page: "ideas", game: "idea_1" },
      control: "[data-page=idea] .idea-actions .button:first-child",
      idle: /^\s*Like 12$/,
      problem: "keychain_locked",
      notice: "Your keychain is locked, so your Like wasn’t saved. Unlock it to stay signed in, then try again.",
      command: "desktop_idea",
      region: "[data-page=idea]",
    },
    {
      name: "a game's Play, the platform unreachable",
      route: { page: "home", game: "game_moonfall" },
      control: action,
      idle: /^Play$/,
      problem: "unavailable",
      notice: "Vantor couldn’t reach its servers, so the game didn’t start. Try again.",
      command: "desktop_download",
      region: ".game-acquisition",
    },
  ];
  for (const press of givenUp) {
    it(`${press.name}: gives up after its while in the problem's own words, said once`, async () => {
      const page = await open("pages", press.route, "", { clock: true });
      try {
        await expect.poll(() => page.locator(`${press.control}:not([disabled])`).count(), { timeout: 10_000 }).toBe(1);
        const before = (await calls(page, press.command)).length;
        await intoRetry(page, press.problem);
        const control = page.locator(press.control);
        await expect.poll(async () => (await control.textContent())?.trim(), { timeout: 5_000 }).toMatch(press.idle);
        await control.click();
        await expect.poll(() => control.textContent()).toContain("Waiting…");
        // The restore's long wait, on the page's own clock.
        await page.clock.fastForward(restoreRetryWait + 500);
        await page.locator(".notice.error-notice", { hasText: press.notice }).waitFor({ timeout: 5_000 });
        await expect.poll(async () => (await control.textContent())?.trim()).toMatch(press.idle);
        expect(await page.locator(".notice.error-notice").count()).toBe(1);
        // Not said again beside the control.
        const region = (await page.locator(press.region).innerText()).replace(/\s+/g, " ");
        expect(region.match(/[^.]*(try again|didn’t save|couldn’t|keychain|sign in to)[^.]*/gi) ?? []).toEqual([]);
        expect((await calls(page, press.command)).slice(before)).toEqual([]);
      } finally {
        await page.close();
      }
    });
  }

  // The library's changes of this computer, pressed while the restore tries
  // again: where, the library they start from, how each is pressed, how it is
  // taken back, what it reads idle and what it sends.
  const paused = { bytesPerSecond: 0, scheduleStart: 0, scheduleEnd: 0, pauseUpdates: true, pauseWhilePlaying: true };
  const spaceLeft = { neededBytes: 4 * 1024 ** 3, availableBytes: 1024 ** 3, disk: "D:" };
  const changes: {
    name: string;
    route: Record<string, unknown>;
    items?: ReturnType<typeof libraryItem>[];
    /** Unused downloads the library has, in bytes. */
    reclaimable?: number;
    /** What shows once the page can be pressed: the control, or what opens it. */
    ready?: string;
    /** The control whose press waits. */
    control: string;
    /** Where its "Waiting…" shows: the control itself, or the row beside it. */
    shows?: string;
    /** Opens the dialog that holds the control, when it is not open. */
    open?: (page: Page) => Promise<void>;
    press: (page: Page) => Promise<void>;
    takeBack: (page: Page) => Promise<void>;
    idle: string;
    /** What a setting shows, and shows again once its change is taken back. */
    setting?: { of: (page: Page) => Promise<string | boolean>; was: string | boolean };
    command: string;
    sent: Record<string, unknown>;
  }[] = [
    {
      name: "the switch to pause downloads while playing",
      route: { page: "settings" },
      control: "#pause-playing",
      shows: "#settings-downloads .settings-row:has(#pause-playing)",
      // The switch by key: a second click would be the first one's double-click.
      press: (page) => page.locator("#pause-playing").press("Space"),
      takeBack: (page) => page.locator("#pause-playing").press("Space"),
      idle: "Pause downloads while playing",
      setting: { of: (page) => page.locator("#pause-playing").isChecked(), was: true },
      command: "desktop_manage_library",
      sent: { action: { kind: "preferences", preferences: expect.objectContaining({ pauseWhilePlaying: false }) } },
    },
    {
      name: "the bandwidth limit",
      route: { page: "settings" },
      control: "#settings-downloads select[aria-label^='Download bandwidth limit']",
      shows: "#settings-downloads .settings-row:has(select[aria-label^='Download bandwidth limit'])",
      press: (page) =>
        page
          .locator("#settings-downloads select")
          .first()
          .selectOption("5242880")
          .then(() => {}),
      // Chosen back, the limit it had.
      takeBack: (page) =>
        page
          .locator("#settings-downloads select")
          .first()
          .selectOption("0")
          .then(() => {}),
      idle: "Download bandwidth limit",
      setting: { of: (page) => page.locator("#settings-downloads select").first().inputValue(), was: "0" },
      command: "desktop_manage_library",
      sent: { action: { kind: "preferences", preferences: expect.objectContaining({ bytesPerSecond: 5242880 }) } },
    },
    {
      name: "the storage's Refresh",
      route: { page: "settings" },
      control: "#settings-storage .row .button:nth-child(3)",
      press: (page) => page.locator("#settings-storage .row .button:nth-child(3)").click(),
      takeBack: (page) => page.locator("#settings-storage .row .button:nth-child(3)").press("Enter"),
      idle: "Refresh",
      command: "desktop_manage_library",
      sent: { action: { kind: "refresh_storage" } },
    },
    {
      name: "the storage's Clear unused downloads",
      route: { page: "settings" },
      reclaimable: 512 * 1024 ** 2,
      control: "#settings-storage .row .button:nth-child(2)",
      press: (page) => page.locator("#settings-storage .row .button:nth-child(2)").click(),
      takeBack: (page) => page.locator("#settings-storage .row .button:nth-child(2)").press("Enter"),
      idle: "Clear unused downloads",
      command: "desktop_manage_library",
      sent: { action: { kind: "clear_cache" } },
    },
    {
      name: "the move of the library",
      route: { page: "settings" },
      ready: "#settings-storage .row .button:first-child",
      control: "dialog.confirm[open] .button.primary",
      open: (page) => page.locator("#settings-storage .button", { hasText: "Move library…" }).click(),
      press: (page) => page.locator("dialog.confirm[open] .button.primary[data-confirms=armed]").click(),
      // Its dialog's Cancel, as a confirmation that waits is taken back.
      takeBack: (page) => page.locator("dialog.confirm[open] .button", { hasText: "Cancel" }).click(),
      idle: "Choose location…",
      command: "desktop_move_library",
      sent: {},
    },
    {
      name: "the Resume of paused updates",
      route: { page: "downloads" },
      control: "[data-page=downloads] .notice .button",
      press: (page) => page.locator("[data-page=downloads] .notice .button").click(),
      takeBack: (page) => page.locator("[data-page=downloads] .notice .button").press("Enter"),
      idle: "Resume",
      command: "desktop_manage_library",
      sent: { action: { kind: "preferences", preferences: expect.objectContaining({ pauseUpdates: false }) } },
    },
    {
      name: "a library game's update mode",
      route: { page: "library", game: "game_moonfall" },
      control: "#game-updates",
      shows: ".game-updates",
      press: (page) =>
        page
          .locator("#game-updates")
          .selectOption("on_play")
          .then(() => {}),
      takeBack: (page) =>
        page
          .locator("#game-updates")
          .selectOption("automatic")
          .then(() => {}),
      idle: "Updates",
      setting: { of: (page) => page.locator("#game-updates").inputValue(), was: "automatic" },
      command: "desktop_manage_library",
      sent: { action: { kind: "set_update_mode", game_id: "game_moonfall", mode: "on_play" } },
    },
    {
      name: "the not-enough-space dialog's Try again",
      route: { page: "library" },
      items: [
        libraryItem("game_moonfall", "Moonfall", {}),
        libraryItem("game_ember", "Ember", { status: "failed", problem: "not_enough_space", space: spaceLeft }),
      ],
      control: "dialog.confirm[open] .button.primary",
      press: (page) => page.locator("dialog.confirm[open] .button.primary[data-confirms=armed]").click(),
      // Its Cancel takes the retry back and cancels nothing.
      takeBack: (page) => page.locator("dialog.confirm[open] .button", { hasText: "Cancel" }).click(),
      idle: "Try again",
      command: "desktop_download",
      sent: { gameId: "game_ember", action: "resume" },
    },
  ];
  for (const change of changes) {
    it(`${change.name}: waits saying so, is taken back by a second press, and goes once when the player is back`, async () => {
      const page = await open("pages", change.route);
      try {
        await page.waitForSelector("[data-page]");
        await page.evaluate(() => window.pages.fake.reply("desktop_move_library", null));
        // The player's library before the helper was lost: what the restore keeps showing.
        const items = change.items ?? [libraryItem("game_moonfall", "Moonfall", {})];
        const storage = {
          usedBytes: 1024 ** 3,
          availableBytes: 8 * 1024 ** 3,
          reclaimableBytes: change.reclaimable ?? 0,
        };
        await send(page, {
          state: "library",
          library: { ...library, revision: 10, preferences: paused, storage, items },
        });
        // The page has read what it reads before the helper is lost.
        const ready = page.locator(`${change.ready ?? change.control}:not([disabled])`).first();
        await ready.waitFor({ timeout: 5_000 });
        await intoRetry(page, "unavailable");
        await ready.waitFor({ timeout: 5_000 });
        // What the press sends, apart from the shell's own update checks.
        const before = (await calls(page, change.command)).length;
        const sent = async () =>
          (await calls(page, change.command))
            .slice(before)
            .filter((args) => (args.action as { kind?: string } | undefined)?.kind !== "check_updates");
        const control = page.locator(change.control);
        const shows = page.locator(change.shows ?? change.control);
        const waiting = async () => (await shows.count()) > 0 && /Waiting…/.test((await shows.textContent()) ?? "");

        const opened = async () => {
          if (change.open && (await control.count()) === 0) await change.open(page);
        };
        // Pressed, it says that it waits, and sends nothing.
        await opened();
        await change.press(page);
        await expect.poll(waiting).toBe(true);
        const waitingName = await control.getAttribute("aria-label");
        if (waitingName !== null) expect(waitingName).toBe(`${change.idle}, waiting for your sign-in`);
        else expect((await control.textContent())?.trim()).toBe("Waiting…");
        await page.waitForSelector(".notice >> text=Restoring your sign-in…");
        expect(await sent()).toEqual([]);
        // Said where it lies right, at 760 px and full width, light and dark.
        await control.scrollIntoViewIfNeeded();
        expect(await looks(page, `${change.name.replace(/\W+/g, "-")}-waiting`)).toEqual([]);

        // Pressed again, it is taken back.
        await change.takeBack(page);
        await expect.poll(waiting).toBe(false);
        if (change.setting) await expect.poll(() => change.setting!.of(page)).toBe(change.setting.was);
        // Its own words again, in its dialog opened again: its name, or a button's text.
        await opened();
        const label = await control.getAttribute("aria-label");
        if (label !== null) expect(label).toBe(change.idle);
        else if (await control.evaluate((element) => element.tagName === "BUTTON"))
          expect((await control.textContent())?.trim()).toBe(change.idle);
        expect(await page.locator(".notice.error-notice").count()).toBe(0);

        // Pressed once more: it goes out, once, when the next try brings the player back.
        await change.press(page);
        await expect.poll(waiting).toBe(true);
        expect(await sent()).toEqual([]);
        await send(page, { state: "account", account: signedIn(4) });
        await expect.poll(sent).toEqual([change.sent]);
        // Once it has run, it no longer waits: nothing taken back goes after it.
        await expect.poll(waiting).toBe(false);
        expect(await sent()).toEqual([change.sent]);
        expect(await page.locator(".notice.error-notice").count()).toBe(0);
      } finally {
        await page.close();
      }
    });
  }
});
