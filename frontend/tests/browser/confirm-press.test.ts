import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { keepOnlyRoute, pageRows } from "./page-rows";
import { settled, startSession, type BrowserSession } from "./session";

// Every confirmation of the program takes only a press the player began
// after it appeared: a fresh click at about 450 ms does nothing and one at
// about 550 ms confirms; a chain of clicks begun before it appeared never
// confirms however late its clicks come; Return held from before it
// appeared never confirms by its repeats, and a fresh Return does. In its
// first moment the action is drawn as it is afterwards. Each confirmation
// is brought up by a press on the control that opens it, on the signed-in
// pages harness.

let session: BrowserSession;
let page: Page;
beforeAll(async () => {
  session = await startSession();
  page = await session.newPage();
  await page.setViewportSize({ width: 1280, height: 900 });
});
afterAll(async () => {
  await session?.close();
});

interface Confirmation {
  name: string;
  /** The page it is on, by its row's name. */
  row: string;
  /** Brings the page to the press that opens it. */
  before?: (page: Page) => Promise<void>;
  /** The control that opens it. */
  opener: string;
  /** Its confirming action's words. */
  action: RegExp;
  /** The program call its action makes. */
  call: string;
}

const confirmations: Confirmation[] = [
  {
    name: "Quit",
    row: "settings: Settings",
    opener: "#main-content button:text-is('Quit Vantor Games')",
    action: /^Quit Vantor Games$/,
    call: "desktop_quit",
  },
  {
    name: "Sign out everywhere",
    row: "settings: Settings",
    opener: "#main-content button:text-is('Sign out everywhere')",
    action: /^Sign out everywhere$/,
    call: "desktop_sign_out_everywhere",
  },
  {
    name: "Sign out while a game runs",
    row: "library: a library game",
    before: async (page) => {
      await page.evaluate(() =>
        window.pages.fake.invoke("desktop_download", { gameId: "game_moonfall", action: "play" }),
      );
      await page.click(".avatar-button");
    },
    opener: "[role=menu] [role=menuitem]:text-is('Sign out')",
    action: /^Sign out$/,
    call: "desktop_sign_out",
  },
  {
    name: "Uninstall",
    row: "library: a library game",
    opener: ".library-manage button:text-is('Uninstall')",
    action: /^Uninstall$/,
    call: "desktop_download:uninstall",
  },
  {
    name: "the Shop's review",
    row: "shop: a shop item",
    opener: "dialog[open] .dialog-actions button[aria-label^='Buy ']",
    action: /^Buy for \d+ Sparks$/,
    call: "desktop_item_purchase:accept",
  },
  {
    name: "Delete idea",
    row: "ideas: an idea",
    opener: "#main-content button:text-is('Delete')",
    action: /^Delete idea$/,
    call: "desktop_idea:delete",
  },
  {
    name: "Quillrock's Uninstall",
    row: "mods: a mod",
    before: async (page) => {
      await page.evaluate(() => {
        window.pages.fake.handle("desktop_mod", () => ({
          phase: "installed",
          message: "Quillrock is installed.",
          missing: [],
          removable: true,
        }));
      });
      await page.click("button[aria-label='Manage Quillrock']");
    },
    opener: "[role=menu] [role=menuitem]:text-is('Uninstall Quillrock')",
    action: /^Uninstall$/,
    call: "desktop_mod:remove",
  },
];

/** The page at a row of the shell's table, fresh, with a watch on presses and the confirmation's appearance. */
async function place(confirmation: Confirmation): Promise<void> {
  const route = pageRows.find((row) => row.name === confirmation.row)!.route;
  if (!page.url().startsWith(session.origin)) await page.goto(`${session.origin}/src/theme/theme.css`);
  await keepOnlyRoute(page, route);
  await page.goto(`${session.origin}/tests/browser/pages.html`);
  await page.waitForSelector(".avatar-button");
  await page.waitForSelector("#main-content [data-page]");
  await confirmation.before?.(page);
  await page.locator(confirmation.opener).first().waitFor();
  await page.evaluate((source) => {
    const watch = window as unknown as { appeared: number | null; downs: number[] };
    watch.appeared = null;
    watch.downs = [];
    addEventListener("mousedown", () => watch.downs.push(performance.now()), true);
    const action = new RegExp(source);
    const seen = () =>
      [...document.querySelectorAll("[data-confirms]")].some(
        (element) => action.test(element.textContent?.trim() ?? "") && element.getClientRects().length > 0,
      );
    // It appears to the player with the frame that first draws it.
    const observer = new MutationObserver(() => {
      if (seen()) {
        observer.disconnect();
        requestAnimationFrame(() => (watch.appeared = performance.now()));
      }
    });
    observer.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
  }, confirmation.action.source);
}

/** The confirmation's action, once shown. */
async function open(confirmation: Confirmation) {
  await page.locator(confirmation.opener).first().click();
  const action = page.locator("[data-confirms]", { hasText: confirmation.action }).first();
  await action.waitFor({ timeout: 10_000 });
  await page.waitForFunction(() => (window as unknown as { appeared: number | null }).appeared !== null, undefined, {
    timeout: 10_000,
  });
  return action;
}

/** How often its call has been made. */
function callsOf(call: string): Promise<number> {
  return page.evaluate(
    (wanted) =>
      window.pages.fake.calls.filter((entry) => {
        const action = entry.args.action as { kind?: string } | string | undefined;
        const kind = typeof action === "string" ? action : (action?.kind ?? "");
        return (kind ? `${entry.command}:${kind}` : entry.command) === wanted;
      }).length,
    call,
  );
}

/** Resolves when the page's clock is `ms` past the confirmation's appearance. */
function pastAppearance(ms: number): Promise<void> {
  return page.evaluate(
    (span) =>
      new Promise<void>((done) => {
        const watch = window as unknown as { appeared: number };
        const tick = () => (performance.now() >= watch.appeared + span ? done() : setTimeout(tick, 1));
        tick();
      }),
    ms,
  );
}

/** The pointer over the action's centre. */
async function pointAt(action: ReturnType<Page["locator"]>): Promise<void> {
  const box = (await action.boundingBox({ timeout: 5_000 }))!;
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
}

/** A click at the action's centre with the engine's count `count`; when its button went down, after the appearance. */
async function clickAt(action: ReturnType<Page["locator"]>, count: number): Promise<number> {
  await pointAt(action);
  return pressHere(count);
}

/** A click where the pointer is; when its button went down, after the appearance. */
async function pressHere(count: number): Promise<number> {
  await page.mouse.down({ clickCount: count });
  await page.mouse.up({ clickCount: count });
  return page.evaluate(() => {
    const watch = window as unknown as { appeared: number; downs: number[] };
    return watch.downs.at(-1)! - watch.appeared;
  });
}

const focused = (action: ReturnType<Page["locator"]>) =>
  action.evaluate((element) => document.activeElement === element);

/** What the action looks like: everything a faded, disabled look changes. */
function look(action: ReturnType<Page["locator"]>) {
  return action.evaluate((element) => {
    const style = getComputedStyle(element);
    return {
      disabled: (element as HTMLButtonElement).disabled,
      tabStop: (element as HTMLElement).tabIndex >= 0,
      color: style.color,
      background: style.backgroundColor,
      border: style.borderColor,
      opacity: style.opacity,
      filter: style.filter,
      cursor: style.cursor,
    };
  });
}

/** A round of the page for what a press set going: a frame, then a task. */
const quiet = () => page.evaluate(() => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 50))));

describe("a confirmation takes only a press begun after it appeared", () => {
  for (const confirmation of confirmations) {
    it(`${confirmation.name}: a fresh click in its first moment does nothing, one after it confirms; it looks the same throughout`, async () => {
      // The early click must reach the page inside the first moment; a loaded
      // machine may need another try, aimed earlier in that moment.
      const aims = [430, 350, 250, 150];
      for (let attempt = 1; ; attempt += 1) {
        const aim = aims[Math.min(attempt, aims.length) - 1]!;
        await place(confirmation);
        const action = await open(confirmation);
        // Looked at away from the pointer, its entrance drawn.
        await page.mouse.move(2, 2);
        await settled(page);
        const arming = await look(action);
        const looked = await page.evaluate(
          () => performance.now() - (window as unknown as { appeared: number }).appeared,
        );
        // Its button goes down where the pointer already is: the least a loaded machine can delay.
        const early = looked < aim ? (await pointAt(action), await pastAppearance(aim), await pressHere(1)) : Infinity;
        await quiet();
        if (looked >= 500 || early >= 500) {
          const late = `looked at ${Math.round(looked)} ms, clicked at ${Math.round(early)} ms`;
          expect(attempt, `too late to judge the first moment: ${late}`).toBeLessThan(aims.length + 1);
          continue;
        }
        expect(await callsOf(confirmation.call), `a click ${Math.round(early)} ms after it appeared`).toBe(0);
        // A press it does not take does not focus it either.
        expect(await focused(action)).toBe(false);
        await page.locator("[data-confirms=armed]", { hasText: confirmation.action }).first().waitFor();
        await page.mouse.move(2, 2);
        await settled(page);
        // Drawn as itself in its first moment: not faded, not disabled, in the Tab order.
        expect(arming).toEqual(await look(action));
        expect(arming.disabled).toBe(false);
        expect(arming.tabStop).toBe(true);
        await pastAppearance(550);
        const late = await clickAt(action, 1);
        expect(late).toBeGreaterThanOrEqual(500);
        await expect.poll(() => callsOf(confirmation.call), { timeout: 5_000 }).toBe(1);
        return;
      }
    });

    it(`${confirmation.name}: a chain of clicks begun before it appeared never confirms`, async () => {
      await place(confirmation);
      const action = await open(confirmation);
      // The chain's first click opened it; its second and third come well past the first moment.
      await pastAppearance(600);
      await clickAt(action, 2);
      await pastAppearance(900);
      await clickAt(action, 3);
      await quiet();
      expect(await callsOf(confirmation.call)).toBe(0);
      expect(await focused(action)).toBe(false);
      expect(await action.isVisible()).toBe(true);
    });

    it(`${confirmation.name}: Return held from before it appeared never confirms; a fresh Return does`, async () => {
      await place(confirmation);
      await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
      await page.keyboard.down("Enter");
      const action = await open(confirmation);
      await pastAppearance(600);
      await action.focus();
      // A second of the held key's repeats, on the action.
      const until = Date.now() + 1_000;
      while (Date.now() < until) {
        await page.keyboard.down("Enter");
        await page.waitForTimeout(33);
      }
      await page.keyboard.up("Enter");
      await quiet();
      expect(await callsOf(confirmation.call)).toBe(0);
      expect(await action.isVisible()).toBe(true);
      await action.focus();
      await page.keyboard.press("Enter");
      await expect.poll(() => callsOf(confirmation.call), { timeout: 5_000 }).toBe(1);
    });
  }
});
