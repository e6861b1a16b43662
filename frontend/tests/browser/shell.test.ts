import type { Locator, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { distinctBytes, startSession, type BrowserSession } from "./session";

let session: BrowserSession;
beforeAll(async () => {
  session = await startSession();
});
afterAll(async () => {
  await session?.close();
});

async function open(query = "", width = 1280): Promise<Page> {
  const page = await session.newPage();
  await page.setViewportSize({ width, height: 800 });
  await page.goto(`${session.origin}/tests/browser/app.html${query}`);
  await page.waitForSelector(".app-header");
  if (query === "") await page.waitForSelector(".avatar-button");
  return page;
}

const calls = (page: Page, command: string) =>
  page.evaluate((name) => window.app.fake.callsOf(name as never).map((call) => call.args), command);

async function goTo(page: Page, label: string): Promise<void> {
  if (label === "Downloads") await page.locator(".downloads-button").click();
  else if (label === "Library") await page.locator(".app-nav > button", { hasText: "Library" }).click();
  else {
    await page.locator(".avatar-button").click();
    await page.locator("[role=menuitem]", { hasText: label }).click();
  }
}

// The open quit dialog kept open, then opened again by the program's own
// quit request and answered "Quit": told once that it shows, quit once.
async function keepOpenThenQuit(page: Page, dialog: Locator): Promise<void> {
  await dialog.locator(".button", { hasText: "Keep open" }).click();
  await dialog.waitFor({ state: "detached" });
  await page.evaluate(() => window.app.fake.emit("desktop-quit-requested", null));
  await dialog.waitFor();
  expect(await calls(page, "desktop_quit_shown")).toHaveLength(1);
  await dialog.locator(".button[data-confirms=armed]", { hasText: "Quit Vantor Games" }).click();
  await dialog.waitFor({ state: "detached" });
  expect(await calls(page, "desktop_quit")).toHaveLength(1);
}

describe("the application shell against the fake desktop program", () => {
  it("boots from connecting to the connected shell", async () => {
    const page = await open("?hold");
    await page.waitForSelector("[data-page=home]");
    expect(await page.locator(".header-actions .button", { hasText: "Sign in" }).count()).toBe(0);
    expect(await page.locator(".avatar-button").count()).toBe(0);
    await page.evaluate(() => window.app.connect());
    await page.waitForSelector(".avatar-button");
    expect(await page.locator(".avatar-button").getAttribute("aria-label")).toBe("Account menu for Ada");
    expect(await page.locator(".downloads-button").getAttribute("aria-label")).toBe("Downloads, 37% downloaded");
    expect(await calls(page, "desktop_manage_library")).toEqual([{ action: { kind: "check_updates" } }]);
    await page.close();
  });

  it("shows every page of its own in light and dark", async () => {
    const page = await open();
    const pages: [string, string][] = [
      ["Library", "[data-page=library]"],
      ["Downloads", "[data-page=downloads]"],
      ["Account", "[data-page=account]"],
      ["Settings", "[data-page=settings]"],
    ];
    for (const theme of ["Light", "Dark"]) {
      await goTo(page, "Settings");
      // The page's code comes when it is first opened.
      await page.waitForSelector("[data-page=settings]");
      expect(await page.locator(".settings-nav a").count()).toBe(8);
      await page.locator(".theme-choices label", { hasText: theme }).click();
      await expect.poll(() => page.evaluate(() => document.documentElement.dataset.theme)).toBe(theme.toLowerCase());
      for (const [label, selector] of pages) {
        await goTo(page, label);
        await page.waitForSelector(selector);
        expect(distinctBytes(await page.screenshot())).toBeGreaterThan(16);
      }
      await goTo(page, "Library");
      await page.locator(".library-item .catalog-card").first().click();
      await page.waitForSelector("[data-page=library-game]");
      expect(distinctBytes(await page.screenshot())).toBeGreaterThan(16);
      const background = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
      expect(background).toBe(theme === "Light" ? "rgb(255, 255, 255)" : "rgb(10, 10, 10)");
    }
    await page.close();
  });

  it("lays out its header by width", async () => {
    const page = await open();
    const rows = () =>
      page.evaluate(() => {
        const top = (selector: string) => document.querySelector(selector)!.getBoundingClientRect().top;
        return top(".app-nav") > top(".logo") + 20 ? 2 : 1;
      });
    const shown = (text: string) =>
      page.locator(".app-nav > button", { hasText: text }).evaluate((element) => getComputedStyle(element).display);
    const more = () => page.locator(".nav-more-button").evaluate((element) => getComputedStyle(element).display);
    const contentWidth = () =>
      page.locator(".app-header").evaluate((element) => {
        const style = getComputedStyle(element);
        return element.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
      });

    // "More" is drawn as the entries beside it, at every width.
    const look = (selector: string, text?: string) =>
      page.locator(selector, text ? { hasText: text } : {}).evaluate((element) => {
        const style = getComputedStyle(element);
        return [style.fontSize, style.color, style.fontWeight];
      });
    for (const width of [760, 1000]) {
      await page.setViewportSize({ width, height: 800 });
      expect(await look(".nav-more-button"), `at ${width} px`).toEqual(await look(".app-nav > button", "Library"));
    }

    await page.setViewportSize({ width: 600, height: 800 });
    expect(await rows()).toBe(2);
    await page.setViewportSize({ width: 601, height: 800 });
    expect(await rows()).toBe(1);

    // The entries move by the header's own width (its content box), which
    // is what the caption buttons' room leaves of the window: find the window
    // widths that give it 800 and 1,060 px.
    const windowFor = async (content: number) => {
      let low = 601;
      let high = 2000;
      while (low < high) {
        const middle = Math.floor((low + high) / 2);
        await page.setViewportSize({ width: middle, height: 800 });
        if ((await contentWidth()) >= content) high = middle;
        else low = middle + 1;
      }
      await page.setViewportSize({ width: low, height: 800 });
      return low;
    };
    const narrow = await windowFor(800);
    expect(await contentWidth()).toBe(800);
    expect(await shown("Upcoming")).not.toBe("none");
    expect(await shown("Shop")).toBe("none");
    await page.setViewportSize({ width: narrow - 1, height: 800 });
    expect(await contentWidth()).toBe(799);
    expect(await shown("Upcoming")).toBe("none");

    const wide = await windowFor(1060);
    expect(await contentWidth()).toBe(1060);
    expect(await more()).toBe("none");
    expect(await shown("Shop")).not.toBe("none");
    // Past the content column's width the padding grows by half a pixel a pixel.
    expect(await windowFor(1059)).toBeLessThan(wide);
    expect(await contentWidth()).toBe(1059);
    expect(await more()).not.toBe("none");
    await page.locator(".nav-more-button").click();
    const items = page.locator(".more-menu [role=menuitem]");
    expect(
      await items.evaluateAll((all) =>
        all.filter((e) => getComputedStyle(e).display !== "none").map((e) => e.textContent),
      ),
    ).toEqual(["Shop", "Mods", "Ideas"]);
    await page.keyboard.press("Escape");
    await page.close();
  });

  it("keeps the library's game page, with the download's progress, once its install starts", async () => {
    const page = await open("", 760);
    await goTo(page, "Library");
    await page.locator(".library-item .catalog-card[aria-label='View Moonfall']").click();
    await page.waitForSelector("[data-page=library-game]");
    // The game is taken off this computer, as a removal from another view does.
    await page.evaluate(() => {
      const library = window.app.library!;
      const items = library.items.map((item) =>
        item.gameId === "game_moonfall" ? { ...item, status: "not_installed" as const, installed: false } : item,
      );
      window.app.library = { ...library, revision: library.revision + 1, items };
      window.app.connect({ library: window.app.library });
    });
    const action = page.locator(".library-game-page .buy-box .button");
    await expect.poll(() => action.textContent()).toBe("Install game");
    await action.click();
    await expect.poll(() => calls(page, "desktop_install")).toHaveLength(1);
    await page.waitForSelector(".library-game-page .download-row");
    expect(await page.locator(".library-game-page h1").textContent()).toBe("Moonfall");
    expect(await page.locator("[data-page=library]").count()).toBe(0);
    await page.close();
  });

  it("gives the header's download percent a place of its own, shown at every width", async () => {
    const page = await open();
    const header = () =>
      page.evaluate(() => {
        const left = (selector: string) => document.querySelector(selector)!.getBoundingClientRect().left;
        const text = document.querySelector(".downloads-progress-text");
        const box = text?.getBoundingClientRect();
        return {
          search: left(".palette-button"),
          sparks: left(".sparks-button"),
          downloads: left(".downloads-button"),
          percent:
            text && box && getComputedStyle(text).display !== "none" && box.width > 0 && box.bottom <= innerHeight
              ? text.textContent
              : null,
        };
      });
    // Each status one library revision on: with the download, and with no game at all.
    const send = (downloading: boolean) =>
      page.evaluate((keep) => {
        const library = window.app.library!;
        window.app.library = { ...library, revision: library.revision + 1 };
        window.app.connect({ library: keep ? window.app.library : { ...window.app.library!, items: [] } });
      }, downloading);
    for (const width of [760, 1024, 1600]) {
      await page.setViewportSize({ width, height: 800 });
      await send(true);
      await expect.poll(async () => (await header()).percent, { message: `at ${width} px` }).toBe("37%");
      const downloading = await header();
      await send(false);
      await expect.poll(async () => (await header()).percent).toBeNull();
      expect({ ...(await header()), percent: "37%" }, `at ${width} px`).toEqual(downloading);
    }
    await page.close();
  });

  it("draws the header's wordmark from the page itself, with no request of its own", async () => {
    const page = await open("?hold");
    const sources = await page.$$eval(".app-header .vantor-logo img", (images) =>
      images.map((image) => (image as HTMLImageElement).src.slice(0, 19)),
    );
    expect(sources).toEqual(["data:image/svg+xml,", "data:image/svg+xml,"]);
    await page.close();
  });

  it("follows a dark system scheme and tells the program to follow the system", async () => {
    const page = await open();
    await goTo(page, "Settings");
    await page.locator(".theme-choices label", { hasText: "System" }).click();
    // A saved "dark" from an earlier page of this profile must be gone first.
    await expect.poll(() => page.evaluate(() => document.documentElement.dataset.theme)).toBe("light");
    await page.emulateMedia({ colorScheme: "dark" });
    await expect.poll(() => page.evaluate(() => document.documentElement.dataset.theme)).toBe("dark");
    expect((await calls(page, "desktop_set_theme")).at(-1)).toEqual({ theme: null, background: "#0a0a0a" });
    const logo = (name: string) => page.locator(`.app-header .${name}`).isVisible();
    expect([await logo("logo-light"), await logo("logo-dark")]).toEqual([false, true]);
    await page.emulateMedia({ colorScheme: "light" });
    await expect.poll(() => page.evaluate(() => document.documentElement.dataset.theme)).toBe("light");
    expect((await calls(page, "desktop_set_theme")).at(-1)).toEqual({ theme: null, background: "#fff" });
    expect([await logo("logo-light"), await logo("logo-dark")]).toEqual([true, false]);
    await page.close();
  });

  it("opens the quit dialog on Ctrl+Q and on the program's quit request", async () => {
    const page = await open();
    const dialog = page.locator("dialog.confirm");
    await page.keyboard.press("Control+q");
    await dialog.waitFor();
    expect(await dialog.locator("h2").textContent()).toBe("Quit Vantor Games?");
    expect(await dialog.locator("p").textContent()).toBe(
      "This closes the app and stops Vantor Games in the background. You can open it again whenever you’re ready.",
    );
    await keepOpenThenQuit(page, dialog);
    await page.close();
  });

  it("opens the quit dialog over the first-run questions, there and then", async () => {
    const page = await open("?hold");
    await page.evaluate(() => {
      window.app.fake.reply("desktop_onboarding", {
        userId: "u1",
        ageBand: null,
        profile: { handle: null, displayName: "Player", version: 1, needsProfileSetup: true },
      });
      window.app.connect();
    });
    await page.waitForSelector(".birthday-fields:not([disabled])");
    const dialog = page.locator("dialog.confirm[open]");
    await page.keyboard.press("Control+q");
    await dialog.waitFor();
    expect(await dialog.locator("h2").textContent()).toBe("Quit Vantor Games?");
    expect(await page.locator(".onboarding-card h1").textContent()).toBe("When were you born?");
    await keepOpenThenQuit(page, dialog);
    await page.close();
  });

  // The quit confirmed while another action runs (held here, as a connect to
  // a daemon that is slow to start holds "Reconnect"): the quit starts, at
  // once and once, and the dialog stays, busy, until it has ended.
  it.each<[string, string]>([
    ["Ctrl+Q", "Reconnect"],
    ["the program's quit request", "Reconnect"],
    ["Ctrl+Q", "Check for updates"],
    ["the program's quit request", "Check for updates"],
  ])("quits by %s while %s runs", async (asked, running) => {
    const page = await open();
    type Held = { endQuit?: () => void };
    const ask = () =>
      asked === "Ctrl+Q"
        ? page.keyboard.press("Control+q")
        : page.evaluate(() => window.app.fake.emit("desktop-quit-requested", null));
    await page.evaluate(() => {
      const held = window as unknown as Held;
      window.app.fake
        .handle("desktop_connect", () => new Promise(() => {}))
        .handle("desktop_manage_library", () => new Promise(() => {}))
        .handle("desktop_quit", () => new Promise<void>((end) => (held.endQuit = end)));
    });
    if (running === "Reconnect") {
      await page.evaluate(() => window.app.status({ state: "disconnected" }));
      await page.locator(".notice .button", { hasText: "Reconnect" }).click();
      await expect.poll(() => calls(page, "desktop_connect").then((list) => list.length)).toBe(2);
    } else {
      await goTo(page, "Library");
      await page.locator(".button:not([disabled])", { hasText: "Check for updates" }).click();
      await expect.poll(() => calls(page, "desktop_manage_library").then((list) => list.length)).toBe(2);
    }
    const dialog = page.locator("dialog.confirm[open]");
    await ask();
    await dialog.waitFor();
    await dialog.locator(".button[data-confirms=armed]", { hasText: "Quit Vantor Games" }).click();
    await expect.poll(() => calls(page, "desktop_quit").then((list) => list.length)).toBe(1);
    expect(await dialog.locator(".button.primary").textContent()).toBe("Please wait…");
    // Asked again while it runs: the same quit.
    await page.keyboard.press("Control+q");
    await page.evaluate(() => window.app.fake.emit("desktop-quit-requested", null));
    await page.keyboard.press("Enter");
    expect(await dialog.count()).toBe(1);
    expect(await calls(page, "desktop_quit")).toHaveLength(1);
    await page.evaluate(() => (window as unknown as Held).endQuit?.());
    await dialog.waitFor({ state: "detached" });
    expect(await calls(page, "desktop_quit")).toHaveLength(1);
    await page.close();
  });

  it("says that a page cannot load while the helper is away, and reconnects from it", async () => {
    const page = await open();
    const frame = (selector: string) => page.locator(`${selector} .state-frame`);
    const away = async (selector: string, title: string) => {
      await expect.poll(() => frame(selector).locator("h2").textContent()).toBe(title);
      expect(await frame(selector).locator(".button").allTextContents()).toEqual(["Reconnect"]);
    };
    const disconnect = () => page.evaluate(() => window.app.status({ state: "disconnected" }));
    // A library game's page stays its own, with its name, even when the
    // helper goes the moment the page is drawn, before its first paint.
    await goTo(page, "Library");
    await page.evaluate(() => {
      const drawn = new MutationObserver(() => {
        if (!document.querySelector("[data-page=library-game]")) return;
        drawn.disconnect();
        window.app.status({ state: "disconnected" });
      });
      drawn.observe(document.body, { childList: true, subtree: true });
    });
    await page.locator(".library-item", { hasText: "Moonfall" }).locator(".catalog-card").click();
    await page.waitForSelector(".notice >> text=Vantor Games is disconnected.");
    await away("[data-page=library-game]", "This game can’t load right now");
    expect(await page.locator("[data-page=library-game] h1").textContent()).toBe("Moonfall");
    expect(await page.locator("[data-page=library-game] [aria-current=page]").textContent()).toBe("Moonfall");
    // The Library and the downloads: they cannot load, not empty.
    await page.locator(".breadcrumb button", { hasText: "Your library" }).click();
    await away("[data-page=library]", "Your library can’t load right now");
    expect(await page.locator("[data-page=library]").textContent()).not.toContain("No games yet");
    await goTo(page, "Downloads");
    await away("[data-page=downloads]", "Downloads can’t load right now");
    expect(await page.locator("[data-page=downloads]").textContent()).not.toContain("Nothing downloading");
    // A store game's page opened now, by a link.
    await page.evaluate(() => {
      window.app.fake.reply("desktop_take_link", { kind: "game", game: "game_dragon" });
      window.app.fake.emit("desktop-link", null);
    });
    await away("[data-page=game]", "This game can’t load right now");
    expect(await page.locator("[data-page=game]").textContent()).not.toContain("isn’t available");
    // Its Reconnect connects again, and the page shows the game.
    await frame("[data-page=game]").locator(".button", { hasText: "Reconnect" }).click();
    await expect.poll(() => calls(page, "desktop_connect").then((list) => list.length)).toBe(2);
    await expect.poll(() => page.locator(".store-page h1").textContent()).toBe("Dragon Peak");
    // A store game's page open when the helper goes keeps the game it shows, and offers Reconnect, not install.
    expect(await page.locator(".game-acquisition .buy-action").textContent()).toBe("Install game");
    await disconnect();
    await expect
      .poll(() => page.locator(".game-acquisition .buy-status").textContent())
      .toBe("Reconnect to Vantor to play or get this game.");
    expect(await page.locator(".game-acquisition .button").allTextContents()).toEqual(["Reconnect"]);
    expect(await page.locator(".store-page h1").textContent()).toBe("Dragon Peak");
    expect(await page.locator("[data-page=game]").textContent()).not.toContain("Install game");
    await page.close();
  });

  it("goes back with Meta+[ but not with Alt+ArrowLeft in the search field", async () => {
    const page = await open();
    await goTo(page, "Library");
    const search = page.locator("input[aria-label='Search your games']");
    await search.focus();
    await page.keyboard.press("Alt+ArrowLeft");
    expect(await page.locator("[data-page=library]").count()).toBe(1);
    await page.keyboard.press("Meta+[");
    // The home may be empty here (no catalogue, no jam running today): it is
    // the page in place that counts.
    await page.waitForSelector("[data-page=home]", { state: "attached" });
    await page.keyboard.press("Alt+ArrowRight");
    await page.waitForSelector("[data-page=library]");
    await page.close();
  });

  it("draws caption buttons on the frameless window and drags it by the header", async () => {
    const page = await open();
    const state = () => page.evaluate(() => ({ ...window.app.fake.windowState }));
    await page.locator(".app-header .caption-button[aria-label=Maximize]").click();
    expect((await state()).maximized).toBe(true);
    await page.evaluate(() => window.app.fake.emit("window:resized", { width: 1280, height: 800 }));
    await page.waitForSelector(".app-header .caption-button[aria-label=Restore][title='Restore Down']");
    await page.locator(".app-header .caption-button[aria-label=Minimize]").click();
    await page.locator(".app-header .caption-close").click();
    expect(await state()).toMatchObject({ minimized: true, closed: true, dragging: 0 });
    const header = await page.locator(".app-header").boundingBox();
    const actions = await page.locator(".header-actions").boundingBox();
    await page.mouse.click(actions!.x - 8, header!.y + 8);
    expect((await state()).dragging).toBe(1);
    await page.close();
  });

  it("follows deep links", async () => {
    const page = await open();
    const follow = async (link: unknown) => {
      await page.evaluate((value) => {
        window.app.fake.reply("desktop_take_link", value);
        window.app.fake.emit("desktop-link", null);
      }, link);
    };
    await follow({ kind: "page", page: "games" });
    await page.waitForSelector("[data-page=discover]");
    await follow({ kind: "settings", section: "about" });
    await page.waitForSelector("[data-page=settings]");
    await expect.poll(() => page.evaluate(() => document.body.scrollTop)).toBeGreaterThan(0);
    // A section's heading stops below the header, which stays readable
    // without its blur.
    await follow({ kind: "settings", section: "downloads" });
    await expect
      .poll(() =>
        page.evaluate(() => {
          const header = document.querySelector(".app-header")!.getBoundingClientRect();
          const heading = document.querySelector("#settings-downloads h2")!.getBoundingClientRect();
          return Math.round(heading.top - header.bottom);
        }),
      )
      .toBeGreaterThanOrEqual(8);
    const alpha = await page.evaluate(() => {
      const colour = getComputedStyle(document.querySelector(".app-header")!).backgroundColor;
      const parts = colour.match(/[\d.]+/g)!.map(Number);
      return parts[3] ?? 1;
    });
    expect(alpha).toBeGreaterThanOrEqual(0.9);
    await follow({ kind: "page", page: "library" });
    await page.waitForSelector("[data-page=library]");
    expect(await page.evaluate(() => document.body.scrollTop)).toBe(0);
    await page.evaluate(() =>
      window.app.status({
        state: "account",
        account: { revision: 3, status: "signed_out", player: null, problem: null },
      }),
    );
    await page.waitForSelector(".header-actions .button >> text=Sign in");
    await follow({ kind: "page", page: "account" });
    await follow({ kind: "page", page: "downloads" });
    await page.waitForSelector("[data-page=downloads]");
    // The account link while signed out pushed nothing.
    await page.keyboard.press("Alt+ArrowLeft");
    await page.waitForSelector("[data-page=library]");
    await page.close();
  });

  it("says that a check for updates failed, not that the program is up to date", async () => {
    const page = await open();
    await goTo(page, "Settings");
    await page.locator("#settings-about button", { hasText: "Check for updates" }).click();
    await expect
      .poll(() => page.locator(".update-status").textContent())
      .toBe("Vantor Games couldn’t check for updates. Try again later.");
    expect(await calls(page, "desktop_update")).toContainEqual({ action: "retry" });
    expect(await page.locator("#settings-about button", { hasText: "Check for updates" }).isEnabled()).toBe(true);
    await page.close();
  });

  it("says that the system's package manager updates a program that it installed", async () => {
    const page = await open();
    await page.evaluate(() =>
      window.app.fake.handle("desktop_update", (args) =>
        args.action === "retry" ? Promise.reject("package_manager") : null,
      ),
    );
    await goTo(page, "Settings");
    const check = page.locator("#settings-about button", { hasText: "Check for updates" });
    await check.click();
    await expect
      .poll(() => page.locator(".update-status").textContent())
      .toBe("Vantor Games is updated by your system’s package manager.");
    expect(await calls(page, "desktop_update")).toContainEqual({ action: "retry" });
    expect(await check.isEnabled()).toBe(true);
    await page.close();
  });

  it("fetches the update film only for the update screen and revokes its object URLs", async () => {
    const page = await session.newPage();
    await page.addInitScript(() => {
      const made: string[] = [];
      const revoked: string[] = [];
      const create = URL.createObjectURL.bind(URL);
      const revoke = URL.revokeObjectURL.bind(URL);
      URL.createObjectURL = (blob: Blob | MediaSource) => {
        const url = create(blob);
        made.push(url);
        return url;
      };
      URL.revokeObjectURL = (url: string) => {
        revoked.push(url);
        revoke(url);
      };
      Object.assign(window, { objectUrls: { made, revoked } });
    });
    const requests: string[] = [];
    page.on("request", (request) => requests.push(request.url()));
    await page.goto(`${session.origin}/tests/browser/app.html`);
    await page.waitForSelector(".avatar-button");
    await page.waitForLoadState("networkidle");
    expect(requests.filter((url) => url.includes("update-film"))).toEqual([]);

    const update = { version: "9.0.0", phase: "downloading", received: 0, total: 100, required: true, highlights: [] };
    await page.evaluate((payload) => window.app.fake.emit("desktop-update", payload), update);
    await page.waitForSelector("#update-blocker");
    await page.waitForSelector("video.update-film[src^='blob:']");
    expect(requests.some((url) => url.includes("update-film"))).toBe(true);
    await page.keyboard.press("Escape");
    expect(await page.locator("#update-blocker").isVisible()).toBe(true);

    await page.evaluate((payload) => window.app.fake.emit("desktop-update", payload), { ...update, required: false });
    await page.waitForSelector("#update-blocker", { state: "detached" });
    const urls = await page.evaluate(
      () => (window as unknown as { objectUrls: { made: string[]; revoked: string[] } }).objectUrls,
    );
    expect(urls.made).toHaveLength(1);
    expect(urls.revoked).toEqual(urls.made);
    await page.close();
  });
});

const fontTable = {
  "cyrillic-ext": "U+460-52F, U+1C80-1C8A, U+20B4, U+2DE0-2DFF, U+A640-A69F, U+FE2E-FE2F",
  cyrillic: "U+301, U+400-45F, U+490-491, U+4B0-4B1, U+2116",
  vietnamese:
    "U+102-103, U+110-111, U+128-129, U+168-169, U+1A0-1A1, U+1AF-1B0, U+300-301, U+303-304, U+308-309, U+323, U+329, U+1EA0-1EF9, U+20AB",
  "latin-ext":
    "U+100-2BA, U+2BD-2C5, U+2C7-2CC, U+2CE-2D7, U+2DD-2FF, U+304, U+308, U+329, U+1D00-1DBF, U+1E00-1E9F, U+1EF2-1EFF, U+2020, U+20A0-20AB, U+20AD-20C0, U+2113, U+2C60-2C7F, U+A720-A7FF",
  latin:
    "U+0000-00FF, U+131, U+152-153, U+2BB-2BC, U+2C6, U+2DA, U+2DC, U+304, U+308, U+329, U+2000-206F, U+20AC, U+2122, U+2191, U+2193, U+2212, U+2215, U+FEFF, U+FFFD",
  symbols2: "U+2000-2001, U+2004-2008, U+200A, U+23B8-23BD, U+2500-259F",
};

/** A unicode-range as numeric pairs, so that spellings compare equal. */
function ranges(text: string): string {
  return text
    .split(",")
    .map((part) => {
      const [from, to] = part.trim().replace(/^U\+/i, "").split("-");
      return `${parseInt(from!, 16)}-${parseInt(to ?? from!, 16)}`;
    })
    .join(",");
}

describe("the theme's fonts", () => {
  it("declares the table's eleven faces", async () => {
    const page = await open();
    const faces = await page.evaluate(() => {
      const found: Record<string, string>[] = [];
      const walk = (rules: CSSRuleList) => {
        for (const rule of Array.from(rules)) {
          if (rule instanceof CSSFontFaceRule) {
            const style = rule.style;
            found.push({
              family: style.getPropertyValue("font-family").replace(/['"]/g, ""),
              range: style.getPropertyValue("unicode-range"),
              weight: style.getPropertyValue("font-weight"),
              style: style.getPropertyValue("font-style"),
              display: style.getPropertyValue("font-display"),
            });
          } else if ("cssRules" in rule) walk((rule as CSSGroupingRule).cssRules);
          else if (rule instanceof CSSImportRule && rule.styleSheet) walk(rule.styleSheet.cssRules);
        }
      };
      for (const sheet of Array.from(document.styleSheets)) walk(sheet.cssRules);
      return found;
    });
    const expected = Object.entries(fontTable).flatMap(([subset, range]) =>
      (subset === "symbols2" ? ["Geist Mono Variable"] : ["Geist Variable", "Geist Mono Variable"]).map(
        (family) => `${family}|${ranges(range)}|100 900|normal|swap`,
      ),
    );
    const actual = faces.map(
      (face) => `${face.family}|${ranges(face.range!)}|${face.weight}|${face.style}|${face.display}`,
    );
    expect(actual.sort()).toEqual(expected.sort());
    await page.close();
  });
});
