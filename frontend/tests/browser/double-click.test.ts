import { mkdirSync, readFileSync } from "node:fs";
import type { Page, Request } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { keptStackKey, placeKey, type Route } from "../../src/features/shell/route";
import { backgroundCalls, controlRoles, pageRows } from "./page-rows";
import { layoutFaults } from "./layout";
import { settled, startSession, type BrowserSession } from "./session";

// Every control of every page of the shell's table, double-clicked by a
// signed-in player as a desktop's player does by habit: two clicks 80 ms
// apart, at the control's centre and low on it. What follows is what one
// click does: no program call made twice where one click makes it once,
// nothing confirmed, nothing started and stopped. A confirmation's action
// takes no press in its first moment, and a step inside a dialog leaves the
// focus inside it, never on its confirming action. Controls are found by the
// DOM, so one added later is double-clicked too.

let session: BrowserSession;
/**
 * Pages run side by side: each row takes a free one. Each has an origin of
 * its own (the same server by two names), so that one's clearing of its
 * stored state leaves the other's alone.
 */
const pool: Page[] = [];
const waiting: ((page: Page) => void)[] = [];
const origins = new Map<Page, string>();
/** Each page's requests under way: a chunk or picture a press asked for and the page still waits on. */
const loading = new Map<Page, Set<Request>>();
beforeAll(async () => {
  session = await startSession();
  for (const origin of [session.origin, session.origin.replace("127.0.0.1", "localhost")]) {
    const page = await session.newPage();
    await page.setViewportSize({ width: 1280, height: 900 });
    origins.set(page, origin);
    const requests = new Set<Request>();
    loading.set(page, requests);
    page.on("request", (request) => requests.add(request));
    page.on("requestfinished", (request) => requests.delete(request));
    page.on("requestfailed", (request) => requests.delete(request));
    pool.push(page);
  }
});
afterAll(async () => {
  await session?.close();
});

async function withPage<T>(run: (page: Page) => Promise<T>): Promise<T> {
  const page = pool.pop() ?? (await new Promise<Page>((done) => waiting.push(done)));
  try {
    return await run(page);
  } finally {
    const next = waiting.shift();
    if (next) next(page);
    else pool.push(page);
  }
}

/** What a confirmation's action asks of the program: reached only by a press on that action. */
const confirming = [
  "desktop_item_purchase:accept",
  "desktop_sign_out",
  "desktop_sign_out_everywhere",
  "desktop_quit",
  "desktop_download:uninstall",
  "desktop_idea:delete",
  ...["leave_party", "disband_party", "kick_party_member", "block", "remove_friend"].map(
    (kind) => `desktop_social:${kind}`,
  ),
];

/** A confirmation's action by its words (a page without the marks of one). */
const confirmLabel =
  /^(Buy for |Sign out|Quit Vantor|Uninstall|Delete idea|Leave party|Disband|Remove from|Remove friend|Block|Clear$)/;

const controlSelector = [
  "button",
  "a[href]",
  "input[type=checkbox]",
  "input[type=radio]",
  "summary",
  ...controlRoles,
].join(", ");

interface Control {
  id: number;
  signature: string;
  /** A confirmation's action. */
  confirms: boolean;
}

/** Marks the enabled controls a player can reach now: an open modal dialog's when there is one, else the page's (with `shell`, the header's too). */
function controlsOf(page: Page, shell: boolean): Promise<Control[]> {
  return page.evaluate(
    ([selector, withShell]) => {
      const modal = [...document.querySelectorAll("dialog[open]")].at(-1);
      const roots = modal
        ? [modal]
        : [document.querySelector("#main-content"), ...(withShell ? [document.querySelector(".app-header")] : [])];
      for (const marked of document.querySelectorAll("[data-press]")) marked.removeAttribute("data-press");
      const found: Control[] = [];
      const seen = new Set<Element>();
      for (const root of roots) {
        for (const element of root?.querySelectorAll<HTMLElement>(selector) ?? []) {
          if (seen.has(element)) continue;
          seen.add(element);
          if (
            (element as HTMLButtonElement).disabled ||
            element.closest("[aria-disabled=true], [inert], fieldset:disabled")
          )
            continue;
          if (element.closest("[aria-hidden=true]")) continue;
          if (element.getClientRects().length === 0 || getComputedStyle(element).visibility !== "visible") continue;
          // Links out of the program open the player's browser: the program's own, pressed alike.
          const name = (element.getAttribute("aria-label") ?? element.textContent ?? "").replace(/\s+/g, " ").trim();
          const id = found.length;
          element.setAttribute("data-press", String(id));
          const tag = element.tagName.toLowerCase();
          found.push({
            id,
            confirms: element.hasAttribute("data-confirms"),
            signature:
              `${tag}[${element.getAttribute("role") ?? element.getAttribute("type") ?? ""}] ${name.slice(0, 80)} ${element.getAttribute("href") ?? ""}`.trim(),
          });
        }
      }
      return found;
    },
    [controlSelector, shell] as const,
  );
}

/** What the window shows, for telling whether anything changed since the page was put there. */
function stateOf(page: Page) {
  return page.evaluate((key) => {
    const text = document.body.innerText;
    const states = [...document.querySelectorAll("[aria-expanded], [aria-pressed], [aria-checked], details[open]")]
      .map(
        (element) =>
          `${element.getAttribute("aria-expanded")}${element.getAttribute("aria-pressed")}${element.getAttribute("aria-checked")}`,
      )
      .join(";");
    const shown = `${text}\u0001${states}`;
    let hash = 0;
    for (let at = 0; at < shown.length; at += 1) hash = (hash * 31 + shown.charCodeAt(at)) | 0;
    return {
      screen: `${hash}:${document.querySelectorAll("dialog[open]").length}:${Math.round(window.scrollY)}`,
      place: sessionStorage.getItem(key) ?? "",
      calls: window.pages.fake.calls.length,
      dialogs: document.querySelectorAll("dialog[open]").length,
    };
  }, placeKey);
}

async function place(page: Page, route: Route): Promise<void> {
  const origin = origins.get(page)!;
  if (!page.url().startsWith(origin)) await page.goto(`${origin}/src/theme/theme.css`);
  await page.evaluate(
    ([key, value]) => {
      localStorage.clear();
      sessionStorage.clear();
      sessionStorage.setItem(key!, value!);
    },
    [keptStackKey, JSON.stringify({ stack: [route], index: 0 })],
  );
  await page.goto(`${origin}/tests/browser/pages.html`);
  await page.waitForSelector(".avatar-button");
  await page.waitForSelector("#main-content [data-page]");
  await page
    .waitForFunction(
      () => !document.querySelector("#main-content [aria-busy=true], #main-content .skeleton-grid"),
      null,
      {
        timeout: 3_000,
      },
    )
    .catch(() => {});
  await page.evaluate(() => {
    // What reached a confirming action: a click that no guard took, on one that took presses.
    const seen = window as unknown as { confirmed: string[]; focusFaults: string[] };
    seen.confirmed = [];
    seen.focusFaults = [];
    document.addEventListener("click", (event) => {
      const action = (event.target as Element | null)?.closest?.("[data-confirms]");
      if (action) seen.confirmed.push(action.textContent?.trim() ?? "");
    });
    // After every step inside a dialog: the focus is inside it, and not on its confirming action.
    const check = () => {
      const open = [...document.querySelectorAll("dialog[open]")].at(-1);
      if (!open) return;
      const active = document.activeElement;
      const heading = open.querySelector("h2")?.textContent ?? "";
      if (!active || !open.contains(active)) seen.focusFaults.push(`${heading}: the focus left the dialog`);
      else if (active.matches("[data-confirms]")) seen.focusFaults.push(`${heading}: the focus is on its confirm`);
    };
    new MutationObserver(() => setTimeout(check, 0)).observe(document.body, { subtree: true, childList: true });
  });
  await frames(page);
}

const frames = (page: Page) =>
  page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));

/**
 * Two clicks 80 ms apart, counted 1 and 2 as a desktop counts them, at (x, y);
 * what the second click meets: the control under the pointer then.
 */
async function doubleClick(page: Page, x: number, y: number): Promise<string | null> {
  await page.mouse.move(x, y);
  const started = Date.now();
  await page.mouse.down({ clickCount: 1 });
  await page.mouse.up({ clickCount: 1 });
  await page.waitForTimeout(50);
  const met = await underPointer(page, x, y);
  await page.waitForTimeout(Math.max(0, 80 - (Date.now() - started)));
  await page.mouse.down({ clickCount: 2 });
  await page.mouse.up({ clickCount: 2 });
  return met;
}

/** The program calls made since `from`, each with its count; the pages' own background calls left out. */
async function callsSince(page: Page, from: number): Promise<Map<string, number>> {
  const calls = await page.evaluate(
    (start) =>
      window.pages.fake.calls.slice(start).map((call) => {
        const action = (call.args.action ?? call.args.query) as { kind?: string } | string | undefined;
        const kind = typeof action === "string" ? action : (action?.kind ?? "");
        return `${call.command}${kind ? `:${kind}` : ""}`;
      }),
    from,
  );
  const counted = new Map<string, number>();
  for (const call of calls) {
    if (backgroundCalls.has(call.split(":")[0]!) || /^(app|event|window):/.test(call)) continue;
    counted.set(call, (counted.get(call) ?? 0) + 1);
  }
  return counted;
}

/**
 * Resolves once what the presses before it set going has happened: no
 * request of the page is under way (a view's chunk it loads), and a round
 * of the page (a frame, then a task, the turn in which effects run) has
 * passed with no change to its document's content and no new program call.
 * Bounded by seconds, for a page that changes by itself.
 */
async function settle(page: Page): Promise<void> {
  const requests = loading.get(page)!;
  for (const deadline = Date.now() + 10_000; Date.now() < deadline;) {
    await quietRound(page);
    if (requests.size === 0) return;
    if (process.env.DOUBLE_CLICK_DEBUG)
      console.log(
        "loading",
        [...requests].map((request) => request.url()),
      );
    // Each ending request is a turn to look again; one that never ends is left at the bound.
    await Promise.race([
      page.waitForEvent("requestfinished", { timeout: 5_000 }),
      page.waitForEvent("requestfailed", { timeout: 5_000 }),
    ]).catch(() => {});
  }
}

async function quietRound(page: Page): Promise<void> {
  await page.evaluate(
    () =>
      new Promise<void>((done) => {
        const fake = window.pages.fake;
        let changed = true;
        let calls = fake.calls.length;
        const observer = new MutationObserver(() => (changed = true));
        observer.observe(document, {
          subtree: true,
          childList: true,
          characterData: true,
          attributes: true,
          attributeFilter: ["open", "disabled", "hidden", "inert", "aria-expanded", "aria-pressed", "aria-checked"],
        });
        const deadline = performance.now() + 5_000;
        const round = () => requestAnimationFrame(() => setTimeout(check, 0));
        const check = () => {
          if (fake.calls.length !== calls) changed = true;
          calls = fake.calls.length;
          if (!changed || performance.now() > deadline) {
            observer.disconnect();
            done();
            return;
          }
          changed = false;
          round();
        };
        round();
      }),
  );
}

async function box(page: Page, control: Control) {
  const target = page.locator(`[data-press="${control.id}"]`);
  await target.scrollIntoViewIfNeeded({ timeout: 1_000 }).catch(() => {});
  const found = await target.boundingBox();
  if (!found || found.width < 2 || found.height < 6) return null;
  return found;
}

/** What one click at (x, y) calls. */
async function oneClick(page: Page, x: number, y: number) {
  const before = await stateOf(page);
  await page.mouse.click(x, y);
  await settle(page);
  return callsSince(page, before.calls);
}

/** The control under (x, y) and what it does now, as one token; null where there is none. */
function underPointer(page: Page, x: number, y: number): Promise<string | null> {
  return page.evaluate(
    ([px, py, selector]) => {
      const control = document.elementFromPoint(px!, py!)?.closest<HTMLElement>(selector as string);
      if (!control) return null;
      control.dataset.probe ??= String(Math.random());
      const states = ["aria-label", "aria-pressed", "aria-checked", "aria-expanded", "aria-selected"].map((name) =>
        control.getAttribute(name),
      );
      const checked = control instanceof HTMLInputElement ? control.checked : null;
      return JSON.stringify([control.dataset.probe, control.textContent, states, checked]);
    },
    [x, y, controlSelector] as const,
  );
}

describe.concurrent("every control of every page double-clicked", () => {
  const pressed = new Set<string>();
  for (const { name, route } of pageRows) {
    it(`${name}: a double-click does what one click does`, async () => {
      await withPage(async (page) => {
        const shell = route.page === "roadmap";
        await place(page, route);
        const region = await page.evaluate(() =>
          document.querySelector("#main-content [data-page]")?.getAttribute("data-page"),
        );
        const baseline = await controlsOf(page, shell);
        const base = await stateOf(page);
        const faults: string[] = [];
        const queue: string[][] = baseline.map((control) => [control.signature]);
        let fresh = true;
        for (let next = queue.shift(); next !== undefined; next = queue.shift()) {
          const path = next;
          const signature = path.join(" › ");
          // A link leads to the same place from any page: double-clicked once.
          const key = path.length === 1 && signature.startsWith("a[") ? signature : `${region}|${signature}`;
          if (pressed.has(key)) continue;
          pressed.add(key);
          for (const low of [false, true]) {
            // Put back what the last press changed, then walk the path to this control.
            const put = async () => {
              if (!fresh) {
                const now = await stateOf(page);
                if (now.screen !== base.screen || now.place !== base.place) await place(page, route);
              }
              fresh = false;
              let control: Control | undefined;
              for (const [step, wanted] of path.entries()) {
                // A step's dialog may still be opening, its confirm in its first moment.
                for (const deadline = Date.now() + 3_000; ; await page.waitForTimeout(100)) {
                  control = (await controlsOf(page, shell)).find((entry) => entry.signature === wanted);
                  if (control || step === 0 || Date.now() > deadline) break;
                }
                if (!control || step === path.length - 1) break;
                const target = page.locator(`[data-press="${control.id}"]`);
                await target
                  .click({ timeout: 2_000 })
                  .catch(() => target.evaluate((element) => (element as HTMLElement).click()));
                await page.waitForSelector("dialog[open]", { timeout: 2_000 }).catch(() => {});
                await settle(page);
                // Its confirming action, if any, takes presses once its first moment has passed.
                await page
                  .waitForFunction(() => !document.querySelector("[data-confirms=arming]"), null, { timeout: 2_000 })
                  .catch(() => {});
              }
              return control;
            };
            const control = await put();
            if (!control) {
              if (process.env.DOUBLE_CLICK_DEBUG)
                console.log(
                  signature,
                  await page.evaluate(() => document.querySelector("dialog[open]")?.outerHTML.slice(0, 2000)),
                );
              if (!low) faults.push(`${signature}: not there again after the page was put back`);
              break;
            }
            const found = await box(page, control);
            if (!found) break;
            const x = found.x + found.width / 2;
            const y = low ? found.y + found.height - 3 : found.y + found.height / 2;
            const before = await stateOf(page);
            const under = await underPointer(page, x, y);
            const met = await doubleClick(page, x, y);
            await settle(page);
            // A confirmation that appeared: a click on its action at once does nothing.
            const arming = await page.evaluate(() =>
              [...document.querySelectorAll<HTMLElement>("[data-confirms=arming]")].map((action) => {
                const r = action.getBoundingClientRect();
                return [r.left + r.width / 2, r.top + r.height / 2] as const;
              }),
            );
            for (const [ax, ay] of arming) await page.mouse.click(ax, ay);
            const calls = await callsSince(page, before.calls);
            const after = await stateOf(page);
            const seen = await page.evaluate(() => {
              const state = window as unknown as { confirmed: string[]; focusFaults: string[] };
              const result = { confirmed: [...state.confirmed], focus: [...state.focusFaults] };
              state.confirmed.length = 0;
              state.focusFaults.length = 0;
              return result;
            });
            // The same control, doing what it did: it rightly takes both clicks (a stepper, a link to the same place).
            const unchanged = under !== null && under === met;
            const where = `${signature}${low ? " (low)" : ""}`;
            if (process.env.DOUBLE_CLICK_DEBUG) console.log(name, "|", where, [...calls].join(" "), unchanged);
            // A confirm is pressed only when it is the control double-clicked, and then once.
            const meant = (text: string) => text !== "" && path.at(-1)!.includes(text.slice(0, 40));
            const other = seen.confirmed.filter((text) => !meant(text));
            if (other.length > 0) faults.push(`${where}: confirmed “${other.join(", ")}”`);
            if (seen.confirmed.filter(meant).length > 1) faults.push(`${where}: confirmed twice`);
            for (const fault of new Set(seen.focus)) faults.push(`${where}: ${fault}`);
            // What a confirm does, reached by a double-click on the control before it.
            const onConfirm = control.confirms || confirmLabel.test(control.signature.replace(/^\S+ /, ""));
            for (const call of confirming) {
              if (calls.has(call) && !onConfirm) faults.push(`${where}: reached ${call}, a confirmation's action`);
            }
            const started =
              calls.has("desktop_download:play") &&
              (calls.has("desktop_download:stop") || calls.get("desktop_download:play")! > 1);
            if (started) faults.push(`${where}: started and stopped a game, or started it twice`);
            const twice = unchanged
              ? []
              : [...calls].filter(([call, times]) => times > 1 && !call.startsWith("desktop_download"));
            if (twice.length > 0) {
              // Compare with one click from the same start: some presses call a command twice by themselves.
              await place(page, route);
              fresh = true;
              const again = await put();
              const second = again ? await box(page, again) : null;
              if (second) {
                const sx = second.x + second.width / 2;
                const sy = low ? second.y + second.height - 3 : second.y + second.height / 2;
                const single = await oneClick(page, sx, sy);
                for (const [call, times] of twice) {
                  if (times > (single.get(call) ?? 0))
                    faults.push(`${where}: ${call} ${times} times, one click calls it ${single.get(call) ?? 0}`);
                }
              }
              fresh = false;
            }
            // A dialog the press opened: each of its controls is double-clicked too, its confirm once it takes presses.
            if (!low && path.length < 3 && after.dialogs > before.dialogs) {
              await page
                .waitForFunction(() => !document.querySelector("[data-confirms=arming]"), null, { timeout: 2_000 })
                .catch(() => {});
              for (const item of await controlsOf(page, shell)) queue.push([...path, item.signature]);
            }
            // Low on the control it is the same press when the control stayed what it was, or when the
            // press led to another page or closed its dialog: the second click met what was behind either way.
            if (unchanged || (calls.size === 0 && after.screen === before.screen && after.place === before.place))
              break;
            if (after.place !== before.place || after.dialogs < before.dialogs) break;
          }
        }
        expect(faults, name).toEqual([]);
      });
    }, 300_000);
  }
});

const known: string[] = JSON.parse(readFileSync(new URL("./known-layout-faults.json", import.meta.url), "utf8"));
const shots = process.env.VANTOR_SHOTS ?? "/tmp/vantor-page-shots";

describe("a confirmation's action in its first moment", () => {
  it("takes no press, and the review of a purchase has the focus on its heading", async () => {
    await withPage(async (page) => {
      const route = pageRows.find((row) => row.name === "shop: a game’s shop")!.route;
      await place(page, route);
      await page.locator(".item-card:not(.bundle-card) .item-name").first().click();
      const buy = page.locator("dialog[open] .dialog-actions .button.primary", { hasText: /^Buy$/ });
      await buy.waitFor();
      // By the keyboard: Enter on Buy, then Enter again at once.
      await buy.focus();
      await page.keyboard.press("Enter");
      const confirm = page.locator("dialog[open] [data-confirms]", { hasText: /^Buy for / });
      await confirm.waitFor();
      await page.keyboard.press("Enter");
      const focus = await page.evaluate(() => document.activeElement?.tagName);
      // At the keyboard, the heading's focus shows its ring.
      expect(await page.evaluate(() => document.activeElement?.matches(":focus-visible"))).toBe(true);
      // A click at once on the confirm does nothing.
      await confirm.click({ force: true, timeout: 1_000 }).catch(() => {});
      await settle(page);
      const state = await page.evaluate(() => ({
        accepts: window.pages.fake.calls.filter(
          (call) =>
            call.command === "desktop_item_purchase" && (call.args.action as { kind: string }).kind === "accept",
        ).length,
        focus: document.activeElement?.tagName,
        inside: document.querySelector("dialog[open]")?.contains(document.activeElement) ?? false,
        text: document.querySelector("dialog[open]")?.textContent ?? "",
      }));
      expect(state.accepts).toBe(0);
      expect(focus).toBe("H2");
      expect(state.inside).toBe(true);
      expect(state.focus).not.toBe("BUTTON");
      expect(state.text).toMatch(/Review your (item|bundle) and price/);
      // Drawn right in its first moment and after, at 760 px and full width, light and dark.
      const faults: string[] = [];
      for (const armed of [false, true]) {
        if (armed) {
          await page.locator("dialog[open] [data-confirms=armed]").waitFor();
          if (process.env.DOUBLE_CLICK_DEBUG)
            console.log(await page.evaluate(() => document.querySelector("dialog[open] .dialog-actions")?.outerHTML));
          await expect.poll(() => confirm.isEnabled()).toBe(true);
        }
        for (const width of armed ? [760, 1440] : [1280]) {
          await page.setViewportSize({ width, height: 800 });
          for (const theme of ["light", "dark"]) {
            await page.evaluate((value) => {
              document.documentElement.dataset.theme = value;
              document.documentElement.style.colorScheme = value;
            }, theme);
            await settled(page);
            const found = await layoutFaults(page);
            faults.push(...found.filter((fault) => !known.some((start) => fault.startsWith(start))));
            if (shots !== "none") {
              mkdirSync(`${shots}/double-click`, { recursive: true });
              await page.screenshot({
                path: `${shots}/double-click/review-${armed ? "armed" : "arming"}-${width}-${theme}.png`,
              });
            }
          }
        }
      }
      await page.setViewportSize({ width: 1280, height: 900 });
      await page.evaluate(() => (document.documentElement.dataset.theme = "light"));
      expect(faults).toEqual([]);
      // Once its moment has passed it takes a press.
      await confirm.click();
      await page.locator("dialog[open] >> text=Purchase complete").waitFor();
    });
  });
});
