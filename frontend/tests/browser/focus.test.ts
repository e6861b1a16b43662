// Focus as a keyboard player meets it: rings judged by their pixels (on art,
// in scrollers, on fields, beside a button's badge, on the always dark update
// screen) and the palette's chosen row by the same rule, dialogs that keep
// Tab among their controls, the header's menus by their keys; and two things
// the same player meets on the way: the queue page's Save and a library
// game's install progress.
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { lowContrast as checkContrast } from "./contrast";
import { decodePng, focusPictureFaults, markPictureFaults, tabTo } from "./focus-pixels";
import { pictureOfPng } from "./layout-check";
import { keptStackKey } from "../../src/features/shell/route";
import { pageRows } from "./page-rows";
import { startSession, type BrowserSession } from "./session";

let session: BrowserSession;
beforeAll(async () => {
  session = await startSession();
});
afterAll(async () => {
  await session?.close();
});

async function open(
  harness: string,
  started: string,
  { query = "", theme = "light", width = 1024, height = 800 } = {},
): Promise<Page> {
  const page = await session.newPage();
  // Reduced motion: the hero stays on its game between the two pictures.
  await page.emulateMedia({ reducedMotion: "reduce" });
  await page.setViewportSize({ width, height });
  await page.goto(`${session.origin}/tests/browser/${harness}.html${query}`);
  await page.waitForSelector(started);
  await page.evaluate((value) => {
    localStorage.setItem("vantor-desktop-presentation-v1", JSON.stringify({ theme: value, view: "grid" }));
  }, theme);
  await page.reload();
  await page.waitForSelector(started);
  await expect.poll(() => page.evaluate(() => document.documentElement.dataset.theme)).toBe(theme);
  return page;
}

/** The harness's fake hands the shell a deep link, as the desktop program would. */
const follow = (page: Page, global: string, link: unknown) =>
  page.evaluate(
    ([name, value]) => {
      const fake = (window as unknown as Record<string, { fake: import("../support/fake-native").FakeNative }>)[
        name as string
      ]!.fake;
      fake.reply("desktop_take_link", value);
      fake.emit("desktop-link", null);
    },
    [global, link] as const,
  );

/** Pictures are decoded and two frames drawn. */
const settled = (page: Page) =>
  page.evaluate(async () => {
    await document.fonts.ready;
    await Promise.all([...document.images].map((image) => image.decode().catch(() => undefined)));
    await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
  });

interface Control {
  name: string;
  harness: string;
  global: string;
  started: string;
  query?: string;
  reach(page: Page): Promise<void>;
  /** The control, or several reached the same way. */
  selector: string | readonly string[];
}

/** A required update shown as the program announces it. */
const requiredUpdate = {
  version: "9.0.0",
  phase: "downloading",
  received: 0,
  total: 100,
  required: true,
  highlights: ["Faster downloads"],
};

const controls: Control[] = [
  ...[
    ["the hero's View game", ".discovery-hero .hero-actions .button.primary"],
    ["the hero's Save", ".discovery-hero .hero-save"],
    ["a Mods rail card", "[aria-labelledby=home-mods-title] .carousel-track button"],
    ["the featured capsule", ".capsule-on .featured-capsule"],
  ].map(([name, selector]) => ({
    name: name!,
    harness: "store-home",
    global: "app",
    started: ".avatar-button",
    selector: selector!,
    reach: async (page: Page) => {
      await page.waitForSelector(selector!);
    },
  })),
  ...[
    ["a gallery picture", ".store-page .gallery-open"],
    ["a gallery thumbnail", ".store-page .gallery-thumbs .gallery-thumb"],
  ].map(([name, selector]) => ({
    name: name!,
    harness: "store",
    global: "store",
    started: ".avatar-button",
    selector: selector!,
    reach: async (page: Page) => {
      await follow(page, "store", { kind: "game", game: "game_alpha" });
      await page.waitForSelector(".store-page .gallery-thumbs .gallery-thumb img");
      // The trailers come first: the first picture shows on the stage once chosen.
      await page.locator(".store-page .gallery-thumb[aria-label^='Show image 1 ']").click();
      await page.waitForSelector(".store-page .gallery-open img");
      await page.mouse.move(1, 500);
    },
  })),
  {
    name: "a text field",
    harness: "store-home",
    query: "?signedout",
    global: "app",
    started: ".app-header",
    selector: "dialog.sign-in-dialog[open] #sign-in-email",
    reach: async (page: Page) => {
      await page.locator("button:not(dialog button)", { hasText: "Sign in" }).first().click();
      await page.waitForSelector("dialog.sign-in-dialog[open] #sign-in-email");
    },
  },
  {
    name: "the palette's field, typed into",
    harness: "store-home",
    global: "app",
    started: ".avatar-button",
    selector: "dialog.palette[open] input",
    reach: async (page: Page) => {
      await page.keyboard.press("Control+k");
      await page.waitForSelector("dialog.palette[open] input");
      await page.keyboard.type("li");
      await page.waitForSelector("dialog.palette[open] .palette-row");
    },
  },
  // A header button whose badge sits over its ring.
  ...[
    ["the header's downloads button with its percent", "app", ".downloads-button", ".downloads-progress-text"],
    ["the header's inbox bell with its count", "social", ".inbox-button", ".badge"],
  ].map(([name, harness, selector, badge]) => ({
    name: name!,
    harness: harness!,
    global: harness!,
    started: selector!,
    selector: selector!,
    reach: async (page: Page) => {
      await page.waitForSelector(`${selector} ${badge}`);
    },
  })),
  {
    // Always dark, in either theme.
    name: "the update screen",
    harness: "app",
    global: "app",
    started: ".avatar-button",
    selector: [
      "#update-blocker .update-actions .button",
      ...["Minimize", "Maximize", "Close"].map((label) => `#update-blocker .caption-button[aria-label=${label}]`),
    ],
    reach: async (page: Page) => {
      await page.evaluate((payload) => window.app.fake.emit("desktop-update", payload), requiredUpdate);
      await page.waitForSelector("#update-blocker[open] .update-actions .button");
      // The film's frame holds still between the two pictures.
      await page.waitForSelector("#update-blocker video.update-film[src]", { state: "attached" });
      await page.evaluate(() => document.querySelector<HTMLVideoElement>("#update-blocker video")!.pause());
    },
  },
  {
    name: "a select",
    harness: "pages",
    global: "pages",
    started: ".app-header",
    selector: "#account-language",
    reach: async (page: Page) => {
      await follow(page, "pages", { kind: "settings" });
      await page.waitForSelector("#account-language");
    },
  },
];

describe("focus rings judged by their pixels", () => {
  it("reads a picture's pixels as the engine does, in Node and inside the page", async () => {
    const page = await open("store-home", ".avatar-button");
    await page.waitForSelector(".discovery-hero .catalog-art img");
    await settled(page);
    const png = await page.screenshot({ clip: { x: 0, y: 0, width: 400, height: 300 } });
    const here = decodePng(png);
    const there = await page.evaluate(pictureOfPng, png.toString("base64"));
    expect({ width: here.width, height: here.height }).toEqual({ width: there.width, height: there.height });
    expect(new Set(Array.from(here.data)).size, "a picture of many colours").toBeGreaterThan(16);
    const differing = Array.from(here.data).filter((value, i) => value !== there.data[i]).length;
    expect(differing).toBe(0);
    await page.close();
  });

  for (const theme of ["light", "dark"] as const) {
    it(`draws a ring of contrast all round each control reached by Tab, in ${theme}`, async () => {
      const faults: string[] = [];
      for (const control of controls) {
        const page = await open(control.harness, control.started, { theme, query: control.query ?? "" });
        await control.reach(page);
        await settled(page);
        for (const selector of typeof control.selector === "string" ? [control.selector] : control.selector) {
          for (const fault of await focusPictureFaults(page, selector)) faults.push(`${control.name}: ${fault}`);
        }
        await page.close();
      }
      expect(faults).toEqual([]);
    }, 180_000);
  }
});

// The review of a purchase puts the focus on its heading (never on its
// confirm), by script: a player at the keyboard sees it there, a ring by the
// same rule as a control's; after a pointer's press it shows none until a
// key is pressed, as a control's focus. (WebKitGTK matches :focus-visible
// for such a focus as Chromium does.)
describe("a dialog's heading that holds the focus", () => {
  for (const theme of ["light", "dark"] as const) {
    it.each(["the keyboard", "the pointer"])(`shows the ring after Buy is pressed by %s, in ${theme}`, async (how) => {
      const page = await open("pages", ".app-header", { theme });
      const route = pageRows.find((row) => row.name === "shop: a game’s shop")!.route;
      await page.evaluate(
        ([key, value]) => sessionStorage.setItem(key!, value!),
        [keptStackKey, JSON.stringify({ stack: [route], index: 0 })],
      );
      await page.reload();
      await page.locator(".item-card:not(.bundle-card) .item-name").first().click();
      const buy = "dialog[open] .dialog-actions .button.primary";
      await page.locator(buy, { hasText: /^Buy$/ }).waitFor();
      if (how === "the keyboard") {
        await tabTo(page, buy);
        await page.keyboard.press("Enter");
      } else {
        await page.locator(buy).click();
      }
      await page.locator("dialog[open] [data-confirms]", { hasText: /^Buy for / }).waitFor();
      const heading = "dialog[open] h2";
      expect(await page.evaluate((target) => document.activeElement === document.querySelector(target), heading)).toBe(
        true,
      );
      await settled(page);
      const unfocus = async () => {
        await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur?.());
      };
      const faults = await markPictureFaults(page, heading, async () => {}, unfocus);
      if (how === "the keyboard") {
        expect(faults).toEqual([]);
      } else {
        expect(faults, "no ring after a pointer's press").toHaveLength(4);
        // A key pressed with the focus on it shows where it is.
        await page.locator(heading).focus();
        const atKey = await markPictureFaults(page, heading, () => page.keyboard.press("ArrowDown"), unfocus);
        expect(atKey).toEqual([]);
      }
      await page.close();
    });
  }
});

describe("the palette's chosen result", () => {
  for (const theme of ["light", "dark"] as const) {
    it(`marks the row that Up and Down choose, the one Enter opens, by the focus pixel rule, in ${theme}`, async () => {
      const page = await open("store-home", ".avatar-button", { theme });
      await page.keyboard.press("Control+k");
      await page.waitForSelector("dialog.palette[open] input");
      await page.keyboard.type("li");
      await page.waitForSelector("dialog.palette[open] #cmd-2");
      await settled(page);
      const chosen = () =>
        page.evaluate(() => document.querySelector("dialog.palette input")!.getAttribute("aria-activedescendant"));
      // The first row, chosen as the query is typed, then left for the third
      // (its neighbour unchosen on both pictures): focus stays in the field.
      const faults = await markPictureFaults(
        page,
        "#cmd-0",
        async () => {
          expect(await chosen()).toBe("cmd-0");
        },
        async () => {
          await page.keyboard.press("ArrowDown");
          await page.keyboard.press("ArrowDown");
          await expect.poll(chosen).toBe("cmd-2");
        },
      );
      expect(await page.evaluate(() => document.activeElement?.matches("dialog.palette input"))).toBe(true);
      expect(faults).toEqual([]);
      await page.close();
    });
  }
});

/** The dialog's Tab stops, and where focus is, as names the test can compare. */
const focusState = (page: Page, dialog: string) =>
  page.evaluate((selector) => {
    const box = document.querySelector(selector)!;
    const label = (element: Element | null) =>
      element === null
        ? "nothing"
        : element === box
          ? "the dialog's box"
          : !box.contains(element)
            ? `outside: ${element.tagName.toLowerCase()}`
            : `${element.tagName.toLowerCase()} ${element.getAttribute("aria-label") ?? element.id ?? ""} ${(element.textContent ?? "").trim().slice(0, 20)}`.trim();
    return { active: label(document.activeElement), box: label(box) };
  }, dialog);

interface DialogCase {
  name: string;
  harness: string;
  global: string;
  started: string;
  query?: string;
  dialog: string;
  open(page: Page): Promise<void>;
}

const dialogs: DialogCase[] = [
  {
    name: "report",
    harness: "store",
    global: "store",
    started: ".avatar-button",
    dialog: "dialog.report-dialog[open]",
    open: async (page) => {
      await follow(page, "store", { kind: "game", game: "game_alpha" });
      await page.locator(".store-page .rail-link-row[aria-label^='Report ']").click();
      await page.waitForSelector("dialog.report-dialog[open] textarea");
    },
  },
  {
    name: "Add friend",
    harness: "social",
    global: "social",
    started: ".inbox-button",
    dialog: "dialog.add-friend[open]",
    open: async (page) => {
      await follow(page, "social", { kind: "page", page: "friends" });
      await page.locator("[data-page=friends] .page-title .button", { hasText: "Add friend" }).click();
      await page.waitForSelector("dialog.add-friend[open] input");
      // Its friend code comes after it opens, with the code's own controls: until then they are not there to count.
      await page.waitForSelector("dialog.add-friend[open] .friend-code :is(.friend-code-value, [role=status])");
    },
  },
  {
    name: "mod",
    harness: "pages",
    global: "pages",
    started: ".app-header",
    dialog: "dialog.mod-play[open]",
    open: async (page) => {
      await follow(page, "pages", { kind: "page", page: "mods" });
      await page.locator(".mods-hero .row .button", { hasText: "Play" }).click();
      await page.waitForSelector("dialog.mod-play[open]");
      // Its action comes with the installation's status (here an error): until then only Close is there.
      await page.waitForSelector("dialog.mod-play[open] .dialog-actions .button.primary:not(:disabled)");
    },
  },
  {
    name: "sign-in",
    harness: "store-home",
    query: "?signedout",
    global: "app",
    started: ".app-header",
    dialog: "dialog.sign-in-dialog[open]",
    open: async (page) => {
      await page.locator("button:not(dialog button)", { hasText: "Sign in" }).first().click();
      await page.waitForSelector("dialog.sign-in-dialog[open] #sign-in-email");
    },
  },
];

describe("dialogs keep Tab among their controls", () => {
  for (const dialog of dialogs) {
    it(`goes round the ${dialog.name} dialog's controls by Tab and Shift+Tab, never onto its box, and Escape still closes it`, async () => {
      const page = await open(dialog.harness, dialog.started, { query: dialog.query ?? "" });
      await dialog.open(page);
      // The controls in document order, as Tab should meet them.
      const stops = await page.evaluate((selector) => {
        const box = document.querySelector(selector)!;
        const marked = [
          ...box.querySelectorAll<HTMLElement>(
            "a[href], button, input:not([type=hidden]), select, textarea, [tabindex]:not([tabindex='-1'])",
          ),
        ].filter(
          (element) =>
            element.tabIndex >= 0 &&
            !element.matches(":disabled") &&
            element.getClientRects().length > 0 &&
            // One stop per radio group: its checked radio, else its first.
            !(
              element instanceof HTMLInputElement &&
              element.type === "radio" &&
              !element.checked &&
              [...box.querySelectorAll<HTMLInputElement>(`input[type=radio][name="${element.name}"]`)].some(
                (radio, i) => radio.checked || (i === 0 && radio !== element),
              )
            ),
        );
        marked.forEach((element, i) => element.setAttribute("data-stop", String(i)));
        return marked.length;
      }, dialog.dialog);
      expect(stops, "the dialog has controls").toBeGreaterThan(1);
      const at = () =>
        page.evaluate((selector) => {
          const active = document.activeElement;
          const box = document.querySelector(selector)!;
          if (active === box) return "the box";
          if (!active || !box.contains(active)) return "outside";
          return active.getAttribute("data-stop") ?? "no stop";
        }, dialog.dialog);

      // Forwards from the first: every stop once, then the first again.
      await page.locator(`${dialog.dialog} [data-stop='0']`).focus();
      const forwards = [await at()];
      for (let press = 0; press < stops; press += 1) {
        await page.keyboard.press("Tab");
        forwards.push(await at());
      }
      expect(forwards, JSON.stringify(await focusState(page, dialog.dialog))).toEqual([
        ...Array.from({ length: stops }, (_, i) => String(i)),
        "0",
      ]);
      // Backwards from the first: the last, and on down.
      await page.keyboard.press("Shift+Tab");
      expect(await at()).toBe(String(stops - 1));
      await page.keyboard.press("Shift+Tab");
      expect(await at()).toBe(String(stops - 2));
      // Shift+Tab as WebKitGTK names it (X's ISO_Left_Tab): an unidentified key on the Tab key.
      await page.locator(`${dialog.dialog} [data-stop='0']`).focus();
      await page.evaluate(() =>
        document.activeElement!.dispatchEvent(
          new KeyboardEvent("keydown", {
            key: "Unidentified",
            code: "Tab",
            shiftKey: true,
            bubbles: true,
            cancelable: true,
          }),
        ),
      );
      expect(await at()).toBe(String(stops - 1));

      await page.keyboard.press("Escape");
      await page.waitForSelector(dialog.dialog, { state: "detached" });
      await page.close();
    }, 60_000);
  }
});

interface MenuKeysCase {
  name: string;
  width: number;
  button: string;
  list: string;
  /** The items shown, in order. */
  items: string[];
  /** The page that the second item opens. */
  second: string;
}

const menuKeys: MenuKeysCase[] = [
  {
    // At 760 px every entry that moves is in the menu.
    name: "the header's More",
    width: 760,
    button: ".nav-more-button",
    list: "#nav-more-menu",
    items: ["Upcoming", "Shop", "Mods", "Ideas"],
    second: ".shop-page, [data-page=shop]",
  },
  {
    name: "the account",
    width: 1024,
    button: ".avatar-button",
    list: "#account-menu",
    items: ["Account", "Library", "Purchases", "Settings", "Ask Vantor", "Sign out"],
    second: "[data-page=library]",
  },
];

describe("the window's menu buttons by their keys", () => {
  for (const menu of menuKeys) {
    it(`opens ${menu.name} menu from its button to its first item, moves by the arrow keys, Home and End, and Escape returns to the button`, async () => {
      const page = await open("store-home", ".avatar-button", { width: menu.width });
      const active = () =>
        page.evaluate(
          ([button, list]) => {
            const element = document.activeElement;
            if (element?.matches(button!)) return "the button";
            return element?.matches(`${list} [role=menuitem]`) ? element.textContent : `elsewhere`;
          },
          [menu.button, menu.list],
        );
      await tabTo(page, menu.button);
      await page.keyboard.press("Enter");
      await page.waitForSelector(menu.list);
      const shown = await page.$$eval(`${menu.list} [role=menuitem]`, (items) =>
        items.filter((item) => item.getClientRects().length > 0).map((item) => item.textContent),
      );
      expect(shown).toEqual(menu.items);
      const last = menu.items.length - 1;
      const moves: [string, number][] = [
        ["", 0],
        ["ArrowDown", 1],
        ["ArrowDown", 2],
        ["End", last],
        ["ArrowDown", 0],
        ["ArrowUp", last],
        ["Home", 0],
        ["ArrowUp", last],
      ];
      const seen: string[] = [];
      for (const [key] of moves) {
        if (key) await page.keyboard.press(key);
        seen.push((await active()) ?? "nothing");
      }
      expect(seen).toEqual(moves.map(([, item]) => menu.items[item]));
      await page.keyboard.press("Escape");
      await page.waitForSelector(menu.list, { state: "detached" });
      expect(await active()).toBe("the button");

      // Space opens it to its first item, ArrowUp on the closed button to its last.
      await page.keyboard.press("Space");
      await page.waitForSelector(menu.list);
      expect(await active()).toBe(menu.items[0]);
      await page.keyboard.press("Escape");
      await page.waitForSelector(menu.list, { state: "detached" });
      await page.keyboard.press("ArrowUp");
      await page.waitForSelector(menu.list);
      expect(await active()).toBe(menu.items[last]);
      await page.keyboard.press("Escape");
      await page.waitForSelector(menu.list, { state: "detached" });

      // ArrowDown on the closed button opens it too; Enter on an item goes there.
      await page.keyboard.press("ArrowDown");
      await page.waitForSelector(menu.list);
      // Focus is in the menu as soon as it is drawn: the next key goes there.
      expect(await active()).toBe(menu.items[0]);
      await page.keyboard.press("ArrowDown");
      await page.keyboard.press("Enter");
      await page.waitForSelector(menu.list, { state: "detached" });
      await page.waitForSelector(menu.second);
      await page.close();
    });
  }
});

interface MenuCase {
  name: string;
  harness: string;
  started: string;
  width: number;
  reach?(page: Page): Promise<void>;
  /** The menu's button, and the element that holds it and its list. */
  button: string;
  root: string;
}

const menus: MenuCase[] = [
  {
    name: "the game page's More options",
    harness: "store",
    started: ".avatar-button",
    width: 1024,
    reach: async (page) => {
      await follow(page, "store", { kind: "game", game: "game_alpha" });
      await page.waitForSelector(".store-page [aria-label='More options']");
    },
    button: ".store-page [aria-label='More options']",
    root: ".store-page .more-options",
  },
  {
    name: "the account",
    harness: "store-home",
    started: ".avatar-button",
    width: 1024,
    button: ".avatar-button",
    root: ".account-menu",
  },
  {
    name: "the header's More",
    harness: "store-home",
    started: ".avatar-button",
    width: 760,
    button: ".nav-more-button",
    root: ".nav-more",
  },
];

describe("the window's menus", () => {
  for (const menu of menus) {
    it(`closes ${menu.name} menu when Tab, Shift+Tab or a click leaves it, after which Escape leaves focus where it is`, async () => {
      const page = await open(menu.harness, menu.started, { width: menu.width });
      await menu.reach?.(page);
      const list = `${menu.root} [role=menu]`;
      /** Where focus is: in the menu's root, or the element outside it, marked. */
      const focus = () =>
        page.evaluate((root) => {
          const active = document.activeElement;
          if (active && document.querySelector(root)?.contains(active)) return "inside";
          active?.setAttribute("data-left-to", "");
          return active === document.body ? "the page" : "outside";
        }, menu.root);
      const seen: Record<string, unknown> = {};
      for (const way of ["Tab", "Shift+Tab", "click"] as const) {
        // Opened from the keyboard, as a keyboard player opens it.
        await tabTo(page, menu.button);
        await page.keyboard.press("Enter");
        await page.waitForSelector(list);
        let where = await focus();
        if (way === "click") {
          // On the page's own margin, where nothing takes a click.
          await page.locator(".content").click({ position: { x: 4, y: 4 } });
          where = await focus();
        }
        for (let press = 0; where === "inside" && press < 20; press += 1) {
          await page.keyboard.press(way);
          where = await focus();
        }
        await expect.poll(() => page.locator(list).count(), { timeout: 5_000, message: `${way} out` }).toBe(0);
        // A later Escape is the page's: focus stays where it went.
        await page.keyboard.press("Escape");
        seen[way] = {
          left: where !== "inside",
          closed: (await page.locator(list).count()) === 0,
          stays: await page.evaluate(
            () => document.activeElement === (document.querySelector("[data-left-to]") ?? document.body),
          ),
        };
        await page.evaluate(() => document.querySelector("[data-left-to]")?.removeAttribute("data-left-to"));
      }
      const expected = { left: true, closed: true, stays: true };
      expect(seen).toEqual({ Tab: expected, "Shift+Tab": expected, click: expected });
      await page.close();
    }, 60_000);
  }
});

describe("the discovery queue page", () => {
  it("draws its Save as a button beside the others and keeps its heading a page title's step above the counter", async () => {
    const page = await open("store-home", ".avatar-button");
    await page.locator(".queue-band button", { hasText: "Start your queue" }).click();
    await page.waitForSelector("[data-page=queue] .queue-actions .hero-save");
    const look = await page.evaluate(() => {
      const drawn = (element: Element) => {
        const style = getComputedStyle(element);
        return {
          border: style.borderTopWidth,
          radius: style.borderTopLeftRadius,
          minHeight: style.minHeight,
          padded: parseFloat(style.paddingLeft) > 8,
          height: Math.round(element.getBoundingClientRect().height),
        };
      };
      const save = document.querySelector("[data-page=queue] .queue-actions .hero-save")!;
      const back = document.querySelector("[data-page=queue] .queue-actions [aria-label='Back to the previous game']")!;
      const heading = document.querySelector("[data-page=queue] h1")!.getBoundingClientRect();
      const counter = document.querySelector("[data-page=queue] .queue-counter")!.getBoundingClientRect();
      return { save: drawn(save), back: drawn(back), gap: counter.top - heading.bottom };
    });
    expect(look.save).toEqual(look.back);
    expect(look.save.border).not.toBe("0px");
    // A page title's lead sits .8rem below its title.
    expect(look.gap).toBeGreaterThanOrEqual(12);
    await page.close();
  });
});

describe("a library game's install", () => {
  it("keeps the download's progress in the window at its smallest size once the install starts", async () => {
    const page = await open("pages", ".app-header", { width: 760, height: 560 });
    await follow(page, "pages", { kind: "page", page: "library" });
    await page.locator("[data-page=library] [aria-label='View Moonfall']").first().click();
    await page.waitForSelector("[data-page=library-game] .buy-box");
    await page.evaluate(() => {
      const gib = 1024 ** 3;
      window.pages.status({
        state: "library",
        library: {
          revision: 50,
          preferences: {
            bytesPerSecond: 0,
            scheduleStart: 0,
            scheduleEnd: 0,
            pauseUpdates: false,
            pauseWhilePlaying: true,
          },
          playerId: "u1",
          target: "windows-amd64",
          items: [
            {
              gameId: "game_moonfall",
              title: "Moonfall",
              artwork: null,
              status: "downloading",
              received: gib,
              total: 4 * gib,
              bytesPerSecond: 8 * 1024 ** 2,
              installed: false,
              installedSize: 0,
              playSeconds: 0,
              lastPlayed: null,
            },
          ],
          updates: [],
          checkingUpdates: false,
          storage: { usedBytes: 0, availableBytes: 200 * gib, reclaimableBytes: 0, location: "C:\\Games" },
          movingStorage: false,
          managementProblem: null,
        },
      });
    });
    const progress = page.locator("[data-page=library-game] progress[aria-label='Moonfall download progress']");
    await progress.waitFor();
    await expect
      .poll(() =>
        progress.evaluate((element) => {
          const box = element.getBoundingClientRect();
          const header = document.querySelector(".app-header")!.getBoundingClientRect();
          return box.top >= header.bottom && box.bottom <= innerHeight;
        }),
      )
      .toBe(true);
    await page.close();
  });
});

describe("the palette and the update screen", () => {
  /** Where focus is after each of `keys`: inside the dialog, on its box, or outside it. */
  const walk = async (page: Page, dialog: string, keys: string[]) => {
    const seen: string[] = [];
    for (const key of keys) {
      await page.keyboard.press(key);
      seen.push(
        await page.evaluate((selector) => {
          const box = document.querySelector(selector);
          const active = document.activeElement;
          if (!box || !active) return "nothing";
          if (active === box) return "the box";
          return box.contains(active) ? "inside" : "outside";
        }, dialog),
      );
    }
    return seen;
  };
  const keys = ["Tab", "Tab", "Tab", "Shift+Tab", "Shift+Tab", "Shift+Tab"];

  it("keeps Tab and Shift+Tab among the palette's controls", async () => {
    const page = await open("store-home", ".avatar-button");
    await page.keyboard.press("/");
    await page.waitForSelector("dialog.palette[open]");
    expect(await walk(page, "dialog.palette", keys)).toEqual(keys.map(() => "inside"));
    await page.close();
  });

  it("keeps Tab and Shift+Tab inside the update screen, which takes no stop of its own", async () => {
    const page = await open("app", ".avatar-button");
    const update = { version: "9.0.0", phase: "downloading", received: 0, total: 100, required: true, highlights: [] };
    await page.evaluate((payload) => window.app.fake.emit("desktop-update", payload), update);
    await page.waitForSelector("#update-blocker[open]");
    expect(await walk(page, "#update-blocker", keys)).toEqual(keys.map(() => "inside"));
    await page.close();
  });

  it("draws the update screen's controls, hovered or not, the same in both themes, their labels legible", async () => {
    const controls = [
      "#update-blocker .update-actions .button",
      ...["Minimize", "Maximize", "Close"].map((label) => `#update-blocker .caption-button[aria-label=${label}]`),
    ];
    const drawn: Record<string, string[]> = {};
    for (const theme of ["light", "dark"]) {
      const page = await open("app", ".avatar-button", { theme });
      await page.evaluate((payload) => window.app.fake.emit("desktop-update", payload), requiredUpdate);
      await page.waitForSelector("#update-blocker[open] .update-actions .button");
      const seen: string[] = [];
      for (const selector of controls) {
        for (const hovered of [false, true]) {
          if (hovered) await page.hover(selector);
          else await page.mouse.move(1, 1);
          // Fills change over a transition: read them once it has ended.
          await page.evaluate(() =>
            Promise.all(
              document
                .getAnimations()
                .filter((motion) => motion instanceof CSSTransition)
                .map((motion) => motion.finished),
            ),
          );
          const style = await page.$eval(selector, (element) => {
            const { color, backgroundColor } = getComputedStyle(element);
            return `${color} on ${backgroundColor}`;
          });
          seen.push(`${selector}${hovered ? " hovered" : ""}: ${style}`);
          if (hovered && selector.endsWith(".button")) {
            const low = await checkContrast(page, {
              selector: "#update-blocker .update-actions",
              missing: "report",
              skip: "[aria-hidden=true]",
            });
            expect(low, `the hovered Update's label in ${theme}`).toEqual([]);
          }
        }
      }
      drawn[theme] = seen;
      await page.close();
    }
    expect(drawn.light).toEqual(drawn.dark);
  });
});
