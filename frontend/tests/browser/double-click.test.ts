import { mkdirSync, readFileSync } from "node:fs";
import { connect, createServer, type Server } from "node:net";
import type { Page, Request } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { keptStackKey, placeKey, type Route } from "../../src/features/shell/route";
import { backgroundCalls, controlRoles, pageRows } from "./page-rows";
import { layoutFaults } from "./layout";
import { settled, startSession, type BrowserSession } from "./session";

// Every control of every page of the shell's table, pressed by a signed-in
// player with a chain of clicks, as a desktop's player does by habit or
// impatience: 2, 3 or 4 clicks 80, 250 or 350 ms apart, at the control's
// centre and low on it, each counted on as the engine counts a chain. What
// follows is what one click does, from the same start: the same program
// calls as often (a website opened once, one new friend code), the same
// dialogs, the same route and back stack. A control marked as taking
// repeated presses takes every click. Each dialog a press opens has its
// controls pressed alike, and its backdrop, over a control beneath. A
// confirmation's action takes no press in its first moment, and a step
// inside a dialog leaves the focus inside it, never on its confirming
// action. Controls are found by the DOM, so one added later is pressed too.

/** The desktop's double-click time: a click within it of the one before counts the chain on. */
const doubleClickMs = 400;
/** The chains a control is pressed by; each control takes the next ones round, so that every kind meets every sort of control. */
const chains = [2, 3, 4].flatMap((clicks) => [80, 250, 350].map((gap) => ({ clicks, gap })));

let session: BrowserSession;
/**
 * Pages run side by side: each row takes a free one. Each has an origin of
 * its own (the same server by other names and ports), so that one's
 * clearing of its stored state leaves the others alone.
 */
const pool: Page[] = [];
const waiting: ((page: Page) => void)[] = [];
const origins = new Map<Page, string>();
const relays: Server[] = [];
/** Each page's requests under way: a chunk or picture a press asked for and the page still waits on. */
const loading = new Map<Page, Set<Request>>();

/** Another port for the test server: another origin. */
async function relay(port: number): Promise<string> {
  const server = createServer((socket) => {
    const upstream = connect(port, "127.0.0.1");
    socket.pipe(upstream).pipe(socket);
    // One side gone, both are: a kept-alive connection the server closed must not take the page's next request.
    const end = () => (socket.destroy(), upstream.destroy());
    for (const side of [socket, upstream]) for (const event of ["error", "end", "close"]) side.on(event, end);
  });
  relays.push(server);
  await new Promise<void>((done) => server.listen(0, "127.0.0.1", done));
  return `http://127.0.0.1:${(server.address() as { port: number }).port}`;
}

beforeAll(async () => {
  session = await startSession();
  const port = Number(new URL(session.origin).port);
  // Most of a press is waiting for the page: eight at once keep the tour short.
  const relayed = await Promise.all(Array.from({ length: 6 }, () => relay(port)));
  const names = [session.origin, session.origin.replace("127.0.0.1", "localhost"), ...relayed];
  for (const origin of names) {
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
  for (const server of relays) server.close();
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
  /** It takes repeated presses on purpose. */
  repeats: boolean;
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
            repeats: element.closest("[data-repeats]") !== null,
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
    // In document order, so that another element taking a state shows.
    const states = [
      ...document.querySelectorAll(
        "[aria-expanded], [aria-pressed], [aria-checked], [aria-selected], details, input[type=checkbox], input[type=radio]",
      ),
    ]
      .map((element) =>
        [
          ...["aria-expanded", "aria-pressed", "aria-checked", "aria-selected"].map((name) =>
            element.getAttribute(name),
          ),
          element instanceof HTMLInputElement ? element.checked : "",
          element instanceof HTMLDetailsElement ? element.open : "",
        ].join(","),
      )
      .join(";");
    const shown = `${text}\u0001${states}`;
    let hash = 0;
    for (let at = 0; at < shown.length; at += 1) hash = (hash * 31 + shown.charCodeAt(at)) | 0;
    const open = [...document.querySelectorAll("dialog[open]")];
    return {
      screen: `${hash}:${open.length}:${Math.round(window.scrollY)}`,
      /** The route and the back stack. */
      place: sessionStorage.getItem(key) ?? "",
      calls: window.pages.fake.calls.length,
      dialogs: open.length,
      /** Which dialogs are open, by their names. */
      shown: open
        .map((dialog) => dialog.getAttribute("aria-label") ?? dialog.querySelector("h1, h2")?.textContent ?? "")
        .join(" | "),
      states,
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
  // What the last document still had under way ends with it, reported or not.
  loading.get(page)!.clear();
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
    const seen = window as unknown as {
      confirmed: string[];
      focusFaults: string[];
      repeated: number;
      pressLog: string[];
    };
    seen.confirmed = [];
    seen.pressLog = [];
    seen.focusFaults = [];
    seen.repeated = 0;
    document.addEventListener("click", (event) => {
      const target = event.target as Element | null;
      const action = target?.closest?.("[data-confirms]");
      if (action) seen.confirmed.push(action.textContent?.trim() ?? "");
      // The clicks that reached a control taking repeated presses.
      if (target?.closest?.("[data-repeats]")) seen.repeated += 1;
    });
    // What the pointer's presses reached, for telling why a press did something else.
    for (const type of ["mousedown", "click"])
      addEventListener(type, (event) => {
        const target = event.target as Element;
        const name = `${target.tagName.toLowerCase()}${target.className ? `.${String(target.className).split(" ")[0]}` : ""}`;
        seen.pressLog.push(
          `${type} ${(event as MouseEvent).detail} ${name} ${target.textContent?.trim().slice(0, 30)}`,
        );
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
  // What the page still loads would move the controls under the pointer.
  await settle(page);
}

/**
 * A chain of `clicks` clicks `gap` ms apart at (x, y), each counted as the
 * engine counts it: on from the one before when it comes within the
 * double-click time, else from 1 again. False when the machine was too slow
 * to keep the chain within that time.
 */
async function chainAt(page: Page, x: number, y: number, clicks: number, gap: number): Promise<boolean> {
  await page.mouse.move(x, y);
  let count = 0;
  let last = -Infinity;
  for (let click = 0; click < clicks; click += 1) {
    if (click > 0) await page.waitForTimeout(Math.max(0, last + gap - Date.now()));
    const at = Date.now();
    count = at - last <= doubleClickMs ? count + 1 : 1;
    last = at;
    await page.mouse.down({ clickCount: count });
    await page.mouse.up({ clickCount: count });
  }
  return count === clicks;
}

/** The program calls made since `from`, each with its count; the pages' own background calls left out. */
async function callsSince(page: Page, from: number): Promise<Map<string, number>> {
  const calls = await page.evaluate(
    (start) =>
      window.pages.fake.calls.slice(start).map((call) => {
        const action = (call.args.action ?? call.args.query) as { kind?: string } | string | undefined;
        // A website by where it leads.
        const destination = call.args.destination === undefined ? "" : JSON.stringify(call.args.destination);
        const kind = typeof action === "string" ? action : (action?.kind ?? destination);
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
    // Twice: a request the last round set going may not have been reported yet.
    if (requests.size === 0) await quietRound(page);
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
  // In view, and measured once it has stood still for two frames: a scroll or a layout still under way moves it
  // from under the pointer.
  const found = await target
    .evaluate(
      (element) =>
        new Promise<{ x: number; y: number; width: number; height: number }>((done) => {
          const { top, bottom } = element.getBoundingClientRect();
          if (top < 0 || bottom > innerHeight) element.scrollIntoView({ block: "center", behavior: "instant" });
          const deadline = performance.now() + 2_000;
          let last = "";
          let still = 0;
          const look = () => {
            const { x, y, width, height } = element.getBoundingClientRect();
            const now = `${x},${y},${width},${height}`;
            still = now === last ? still + 1 : 0;
            last = now;
            if (still >= 2 || performance.now() > deadline) done({ x, y, width, height });
            else requestAnimationFrame(look);
          };
          look();
        }),
    )
    .catch(() => null);
  if (!found || found.width < 2 || found.height < 6) return null;
  return found;
}

/** The last step of a path that presses the open dialog's backdrop, not a control. */
const backdropStep = "the backdrop";

/** Where a step of a path presses: a control's centre (and low on it), or a dialog's backdrop over what lies beneath. */
interface Target {
  x: number;
  y: number;
  low: number | null;
  confirms: boolean;
  repeats: boolean;
}

/**
 * A point of the open dialog's backdrop, over a control of the page beneath
 * where there is one: a press there reaches the dialog element, outside its box.
 */
function backdropPoint(page: Page): Promise<Target | null> {
  return page.evaluate((selector) => {
    const dialog = [...document.querySelectorAll("dialog[open]")].at(-1);
    if (!dialog) return null;
    const box = dialog.getBoundingClientRect();
    const outside = ([x, y]: [number, number]) =>
      (x < box.left - 2 || x > box.right + 2 || y < box.top - 2 || y > box.bottom + 2) &&
      x > 0 &&
      y > 0 &&
      x < innerWidth &&
      y < innerHeight &&
      document.elementFromPoint(x, y) === dialog;
    const beneath = [...document.querySelectorAll("#main-content, .app-header")].flatMap((root) => [
      ...root.querySelectorAll(selector),
    ]);
    const points: [number, number][] = beneath.map((control) => {
      const r = control.getBoundingClientRect();
      return [r.left + r.width / 2, r.top + r.height / 2];
    });
    points.push(
      [box.left - 8, box.top + box.height / 2],
      [box.left + box.width / 2, box.bottom + 8],
      [box.left + box.width / 2, box.top - 8],
    );
    const found = points.find(outside);
    return found ? { x: found[0], y: found[1], low: null, confirms: false, repeats: false } : null;
  }, controlSelector);
}

/** Clicks at once, each as a fresh press, the confirming actions still in their first moment: they do nothing. */
async function pressArming(page: Page) {
  const arming = await page.evaluate(() =>
    [...document.querySelectorAll<HTMLElement>("[data-confirms=arming]")].map((action) => {
      const r = action.getBoundingClientRect();
      return [r.left + r.width / 2, r.top + r.height / 2] as const;
    }),
  );
  for (const [x, y] of arming) await page.mouse.click(x, y);
}

/** What a press did since `before`: the program calls it made, with their counts, and what the window shows now. */
async function outcomeOf(page: Page, before: Awaited<ReturnType<typeof stateOf>>) {
  const calls = await callsSince(page, before.calls);
  const after = await stateOf(page);
  const seen = await page.evaluate(() => {
    const state = window as unknown as {
      confirmed: string[];
      focusFaults: string[];
      repeated: number;
      pressLog: string[];
    };
    const result = {
      confirmed: [...state.confirmed],
      focus: [...state.focusFaults],
      repeated: state.repeated,
      log: state.pressLog.join(" / "),
    };
    state.confirmed.length = 0;
    state.focusFaults.length = 0;
    state.pressLog.length = 0;
    state.repeated = 0;
    return result;
  });
  const listed = [...calls]
    .map(([call, times]) => `${call}×${times}`)
    .sort()
    .join(" ");
  return { calls, listed, after, seen };
}

describe.concurrent("every control of every page pressed by a chain of clicks", () => {
  const pressed = new Set<string>();
  let turn = 0;
  for (const { name, route } of pageRows) {
    it(`${name}: a chain of clicks does what one click does`, async () => {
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
        // Put back what the last press changed, then walk the path to its last step.
        const put = async (path: string[], low: boolean): Promise<Target | null> => {
          if (!fresh) {
            const now = await stateOf(page);
            if (now.screen !== base.screen || now.place !== base.place) await place(page, route);
          }
          fresh = false;
          for (const [step, wanted] of path.entries()) {
            if (wanted === backdropStep) return backdropPoint(page);
            let control: Control | undefined;
            // A step's dialog may still be opening, its confirm in its first moment.
            for (const deadline = Date.now() + 3_000; ; await page.waitForTimeout(100)) {
              control = (await controlsOf(page, shell)).find((entry) => entry.signature === wanted);
              if (control || step === 0 || Date.now() > deadline) break;
            }
            if (!control) return null;
            if (step === path.length - 1) {
              const found = await box(page, control);
              if (!found) return null;
              const x = found.x + found.width / 2;
              const y = found.y + found.height / 2;
              const bottom = found.y + found.height - 3;
              return { x, y: low ? bottom : y, low: bottom, confirms: control.confirms, repeats: control.repeats };
            }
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
          return null;
        };
        for (let next = queue.shift(); next !== undefined; next = queue.shift()) {
          const path = next;
          const startedAt = Date.now();
          const signature = path.join(" › ");
          // A link leads to the same place from any page: pressed once.
          const key = path.length === 1 && signature.startsWith("a[") ? signature : `${region}|${signature}`;
          if (pressed.has(key)) continue;
          pressed.add(key);
          const backdrop = path.at(-1) === backdropStep;
          // A confirm is pressed only when it is the control pressed, and then once; the focus stays in a dialog.
          const meant = (text: string) => !backdrop && text !== "" && path.at(-1)!.includes(text.slice(0, 40));
          const check = (where: string, seen: Awaited<ReturnType<typeof outcomeOf>>["seen"]) => {
            const other = seen.confirmed.filter((text) => !meant(text));
            if (other.length > 0) faults.push(`${where}: confirmed “${other.join(", ")}”`);
            if (seen.confirmed.filter(meant).length > 1) faults.push(`${where}: confirmed twice`);
            for (const fault of new Set(seen.focus)) faults.push(`${where}: ${fault}`);
          };

          // What one click does, from the page put back.
          const target = await put(path, false);
          if (!target) {
            if (process.env.DOUBLE_CLICK_DEBUG)
              console.log(
                signature,
                await page.evaluate(() => document.querySelector("dialog[open]")?.outerHTML.slice(0, 2000)),
              );
            // A backdrop that leaves no point outside its dialog has nothing to press.
            if (!backdrop) faults.push(`${signature}: not there again after the page was put back`);
            continue;
          }
          const before = await stateOf(page);
          await page.mouse.click(target.x, target.y);
          await settle(page);
          await pressArming(page);
          const one = await outcomeOf(page, before);
          check(signature, one.seen);
          // A dialog the press opened: each of its controls is pressed too, its confirm once it takes presses, and its backdrop.
          if (!backdrop && path.length < 3 && one.after.dialogs > before.dialogs) {
            await page
              .waitForFunction(() => !document.querySelector("[data-confirms=arming]"), null, { timeout: 2_000 })
              .catch(() => {});
            for (const item of await controlsOf(page, shell)) queue.push([...path, item.signature]);
            queue.push([...path, backdropStep]);
          }
          // A backdrop whose dialog stays open on it: a modal dialog lets nothing beneath be pressed.
          if (backdrop && one.after.dialogs >= before.dialogs) continue;
          const changed = one.calls.size > 0 || one.after.screen !== before.screen || one.after.place !== before.place;
          // Low on the control, where a step puts what comes next, when the press changed anything.
          for (const low of changed && target.low !== null ? [false, true] : [false]) {
            const { clicks, gap } = chains[turn++ % chains.length]!;
            const where = `${signature}${low ? " (low)" : ""}, ${clicks} clicks ${gap} ms apart`;
            for (let attempt = 1; ; attempt += 1) {
              const again = await put(path, low);
              if (!again) {
                faults.push(`${where}: not there again after the page was put back`);
                break;
              }
              const from = await stateOf(page);
              const kept = await chainAt(page, again.x, again.y, clicks, gap);
              await settle(page);
              await pressArming(page);
              const got = await outcomeOf(page, from);
              // A machine too slow to keep the chain within the double-click time: pressed again.
              if (!kept && attempt < 3) continue;
              if (!kept) faults.push(`${where}: the clicks did not come within ${doubleClickMs} ms of each other`);
              if (process.env.DOUBLE_CLICK_DEBUG)
                console.log(name, "|", where, got.listed, "| one:", one.listed, Date.now() - startedAt, "ms");
              check(where, got.seen);
              if (again.repeats) {
                if (got.seen.repeated !== clicks) faults.push(`${where}: took ${got.seen.repeated} of the clicks`);
                break;
              }
              // What a confirm does, reached by a chain on the control before it.
              const onConfirm =
                again.confirms || confirmLabel.test(signature.replace(/^.*› /, "").replace(/^\S+ /, ""));
              for (const call of confirming) {
                if (got.calls.has(call) && !onConfirm)
                  faults.push(`${where}: reached ${call}, a confirmation's action`);
              }
              const mismatches = faults.length;
              if (got.listed !== one.listed)
                faults.push(`${where}: called ${got.listed || "nothing"}, one click ${one.listed || "nothing"}`);
              if (got.after.shown !== one.after.shown)
                faults.push(`${where}: shows the dialogs “${got.after.shown}”, one click “${one.after.shown}”`);
              if (got.after.place !== one.after.place)
                faults.push(`${where}: the route and back stack ${got.after.place}, one click ${one.after.place}`);
              if (got.after.states !== one.after.states)
                faults.push(`${where}: the controls' states differ from one click's`);
              if (faults.length > mismatches)
                faults.push(`${where}: the chain reached ${got.seen.log}; one click ${one.seen.log}`);
              break;
            }
          }
        }
        expect(faults, name).toEqual([]);
      });
    }, 600_000);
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
