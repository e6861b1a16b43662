// Every control of every page of the shell's table, pressed by a signed-in
// player with a chain of clicks, as a desktop's player does by habit or
// impatience: 2, 3 and 4 clicks 80, 250 or 350 ms apart, each counted on as
// the engine counts a chain. What follows is what one click does, from the
// same start: the same actions as often (a website opened once, one new
// friend code), the same reads, the same dialogs, the same route and back
// stack. A control marked as taking repeated presses takes every click. Each
// dialog a press opens has its controls pressed alike, and its backdrop,
// over a control beneath. A confirmation's action takes no press in its
// first moment, nothing is confirmed by a chain begun on another control,
// and a step inside a dialog leaves the focus inside it, never on its
// confirming action. Controls are found by the DOM, so one added later is
// pressed too. The rows are shared among several files so that they can run
// side by side.
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium, type Browser, type Page, type Request } from "playwright-core";
import { build, preview, type PreviewServer } from "vite";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { placeKey, type Route } from "../../src/features/shell/route";
import { layoutFaults } from "./layout";
import { settled } from "./session";
import { backgroundCalls, controlRoles, keepOnlyRoute, pageRows } from "./page-rows";

/** The desktop's double-click time: a click within it of the one before counts the chain on. */
const doubleClickMs = 400;
const counts = [2, 3, 4];
const gaps = [80, 250, 350];

/**
 * Controls pressed by every chain, each count at each gap: one of each kind
 * whose press leaves nothing on the page to tell a second press by, or
 * brings its next step under the pointer. A row's entry must be met.
 */
export const everyChain: { row: string; control: RegExp; kind: string; via?: RegExp }[] = [
  { row: "settings: Settings", control: /^button\[button\] Get help$/, kind: "a website control" },
  { row: "press: Press", control: /^button\[button\] Email press@/, kind: "a website link" },
  { row: "roadmap: Roadmap", control: /^button\[button\] Library$/, kind: "a header link" },
  {
    row: "discover: a game’s store page",
    control: /full screen › the backdrop$/,
    kind: "a dialog's backdrop over a control",
    via: /^button\[button\] Open \S+ media full screen$/,
  },
  { row: "friends: Friends", control: /› button\[button\] Get a new code$/, kind: "“Get a new code”" },
  {
    row: "discover: a game’s store page",
    control: /full screen › button\[button\] Next$/,
    kind: "a control that repeats",
    via: /^button\[button\] Open \S+ media full screen$/,
  },
  { row: "shop: a shop item", control: /^button\[button\] Buy Ember Lamp for 300 Sparks$/, kind: "Buy's opener" },
];

/**
 * The rows of shard `index` of `of`, heaviest first, dealt so that each
 * shard's sum is about the same. Rows of the same page reached from several
 * places go together: a control pressed on one is not pressed again on the
 * others.
 */
export function rowsOfShard(index: number, of: number) {
  const groups = new Map<string, { rows: typeof pageRows; weight: number }>();
  for (const row of pageRows) {
    const key = row.name.replace(/^[^:]*: /, "");
    const group = groups.get(key) ?? { rows: [], weight: 0 };
    group.rows.push(row);
    group.weight += rowWeight[row.name] ?? rowWeight[key] ?? 2;
    groups.set(key, group);
  }
  const load = new Array<number>(of).fill(0);
  const mine: { row: (typeof pageRows)[number]; weight: number }[] = [];
  for (const group of [...groups.values()].sort((a, b) => b.weight - a.weight)) {
    const lightest = load.indexOf(Math.min(...load));
    load[lightest]! += group.weight;
    if (lightest === index)
      for (const row of group.rows) mine.push({ row, weight: rowWeight[row.name] ?? group.weight });
  }
  return mine.sort((a, b) => b.weight - a.weight).map(({ row }) => row);
}

/** About how long each row takes, in tens of seconds of one page; by its page's name when it is reached from several places. */
const rowWeight: Record<string, number> = {
  "settings: Settings": 19,
  "friends: Friends": 26,
  "roadmap: Roadmap": 10,
  "a game’s store page": 5,
  "shop: a game’s shop": 16,
  "ideas: an idea": 12,
  "discover: Games": 12,
  "account: Account": 11,
  "mods: Mods": 10,
  "shop: a shop item": 9,
  "shop: Shop": 8,
  "ideas: Idea Board": 8,
  "brand: Brand kit": 8,
  "library: Library": 8,
  "mods: a mod": 7,
  "passport: Passport": 7,
  "sparks: Sparks": 6,
  "ideas: Post an idea": 6,
  "library: a library game": 5,
  "ideas: Your ideas": 5,
  "messages: Messages": 5,
  "inbox: Inbox": 5,
  "press: Press": 5,
  "upcoming: Upcoming": 5,
  "upcoming: Upcoming: In development": 5,
  "discover: a search": 4,
  "purchases: Purchases": 3,
  "downloads: Downloads": 3,
  "party: Party": 3,
  "jam: a jam": 2,
  "home: Home": 1,
  "queue: the discovery queue": 1,
};

let built = "";
let server: PreviewServer | undefined;
let browser: Browser | undefined;
let origin = "";
const root = fileURLToPath(new URL("../..", import.meta.url));

/**
 * Pages run side by side: each row takes a free one. Each page has a browser
 * context of its own, so that one's clearing of its stored state leaves the
 * others alone. The pages are a built bundle: a page put back for each press
 * loads a few files, not the hundreds a development server sends.
 */
const pool: Page[] = [];
const waiting: ((page: Page) => void)[] = [];
/** Each page's requests under way: a chunk or picture a press asked for and the page still waits on. */
const loading = new Map<Page, Set<Request>>();

async function startTour(pages: number): Promise<void> {
  built = mkdtempSync(join(tmpdir(), "vantor-tour-"));
  await build({
    root,
    configFile: join(root, "vite.config.ts"),
    logLevel: "error",
    build: {
      outDir: built,
      minify: false,
      rollupOptions: {
        input: Object.fromEntries(harnesses.map((name) => [name, join(root, `tests/browser/${name}.html`)])),
      },
    },
  });
  server = await preview({
    root,
    configFile: join(root, "vite.config.ts"),
    logLevel: "error",
    build: { outDir: built },
    preview: { host: "127.0.0.1", port: 0, strictPort: false },
  });
  origin = server.resolvedUrls!.local[0]!.replace(/\/$/, "");
  browser = await chromium.launch({
    executablePath: "/usr/bin/chromium",
    args: [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
  for (let made = 0; made < pages; made += 1) {
    const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
    const page = await context.newPage();
    const requests = new Set<Request>();
    loading.set(page, requests);
    page.on("request", (request) => requests.add(request));
    page.on("requestfinished", (request) => requests.delete(request));
    page.on("requestfailed", (request) => requests.delete(request));
    pool.push(page);
  }
}

async function endTour(): Promise<void> {
  await browser?.close();
  if (server) await new Promise((done) => server!.httpServer.close(done));
  if (built) rmSync(built, { recursive: true, force: true });
}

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
    const stated = [
      ...document.querySelectorAll(
        "[aria-expanded], [aria-pressed], [aria-checked], [aria-selected], details, input[type=checkbox], input[type=radio]",
      ),
    ];
    const each = stated.map(
      (element) =>
        `${[
          ...["aria-expanded", "aria-pressed", "aria-checked", "aria-selected"].map((name) =>
            element.getAttribute(name),
          ),
          element instanceof HTMLInputElement ? element.checked : "",
          element instanceof HTMLDetailsElement ? element.open : "",
        ].join(",")}`,
    );
    const states = each.join(";");
    // Their names, for saying which differ.
    const named = stated.map(
      (element) => element.getAttribute("aria-label") ?? element.textContent?.trim().slice(0, 24),
    );
    const shown = `${text}\u0001${states}`;
    let hash = 0;
    for (let at = 0; at < shown.length; at += 1) hash = (hash * 31 + shown.charCodeAt(at)) | 0;
    const open = [...document.querySelectorAll("dialog[open]")];
    return {
      screen: `${hash}:${open.length}:${Math.round(window.scrollY)}`,
      /** The route and the back stack. */
      place: sessionStorage.getItem(key) ?? "",
      calls: (window.pages ?? window.social).fake.calls.length,
      dialogs: open.length,
      /** Which dialogs are open, by their names. */
      shown: open
        .map((dialog) => dialog.getAttribute("aria-label") ?? dialog.querySelector("h1, h2")?.textContent ?? "")
        .join(" | "),
      states,
      /** Each control's state by its name, whatever their order: a list drawn in another order is the same. */
      byName: stated.map((element, at) => `${named[at]}: ${each[at]}`).sort(),
    };
  }, placeKey);
}

/** Commands that only read: a press is compared on whether it read them, not how often (a page reads again by itself). */
const readCommands = new Set([
  "desktop_catalog",
  "desktop_store_items",
  "desktop_game_detail",
  "desktop_game_comments",
  "desktop_game_updates",
  "desktop_front_page",
  "desktop_owned_items",
  "desktop_bundle_price",
  "desktop_passport_artwork",
  "desktop_checkout_state",
  "desktop_saved_games",
]);

/** The social pages are drawn by the harness that has a player's friends, messages and notices; the rest by the pages'. */
const harnesses = ["pages", "social"];
const socialPages = new Set(["friends", "party", "messages", "inbox"]);

async function place(page: Page, route: Route): Promise<void> {
  if (!page.url().startsWith(origin)) await page.goto(`${origin}/blank`);
  await keepOnlyRoute(page, route);
  // What the last document still had under way ends with it, reported or not.
  loading.get(page)!.clear();
  await page.goto(`${origin}/tests/browser/${socialPages.has(route.page) ? "social" : "pages"}.html`);
  await page.waitForSelector(".avatar-button");
  await page.waitForSelector("#main-content [data-page]");
  await page
    .waitForFunction(
      () => !document.querySelector("#main-content [aria-busy=true], #main-content .skeleton-grid"),
      null,
      { timeout: 3_000 },
    )
    .catch(() => {});
  await page.evaluate(() => {
    const seen = window as unknown as {
      confirmed: string[];
      focusFaults: string[];
      repeated: number;
      pressLog: string[];
      late: boolean;
      target: number | null;
    };
    seen.late = false;
    seen.target = null;
    // When each confirming action appeared, by the page's clock.
    const stamp = () => {
      for (const action of document.querySelectorAll<HTMLElement>("[data-confirms]"))
        action.dataset.tourSince ??= String(performance.now());
    };
    new MutationObserver(stamp).observe(document.body, {
      subtree: true,
      childList: true,
      attributes: true,
      attributeFilter: ["data-confirms"],
    });
    seen.confirmed = [];
    seen.pressLog = [];
    seen.focusFaults = [];
    seen.repeated = 0;
    // What reached a confirming action: a click that no guard took, on one that took presses.
    document.addEventListener("click", (event) => {
      const target = event.target as Element | null;
      const action = target?.closest?.<HTMLElement>("[data-confirms]");
      // A fresh click after the first moment is one the confirmation takes: only a late click of the test's own.
      const since = performance.now() - Number(action?.dataset.tourSince ?? 0);
      const aimed = action?.getAttribute("data-press") === String(seen.target);
      if (action && !aimed && (event as MouseEvent).detail === 1 && since >= 450) seen.late = true;
      else if (action) seen.confirmed.push(action.textContent?.trim() ?? "");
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
    if (click > 0) await new Promise((done) => setTimeout(done, Math.max(0, last + gap - Date.now())));
    const at = Date.now();
    count = at - last <= doubleClickMs ? count + 1 : 1;
    last = at;
    await page.mouse.down({ clickCount: count });
    await page.mouse.up({ clickCount: count });
  }
  return count === clicks;
}

/**
 * The program calls made since `from`: the actions (calls that change or
 * open something), each with its count, and the reads made at all; the
 * pages' own background calls left out.
 */
async function callsSince(page: Page, from: number) {
  const calls = await page.evaluate(
    (start) =>
      (window.pages ?? window.social).fake.calls.slice(start).map((call) => {
        const action = (call.args.action ?? call.args.query) as { kind?: string } | string | undefined;
        // A website by where it leads.
        const destination = call.args.destination === undefined ? "" : JSON.stringify(call.args.destination);
        const kind = typeof action === "string" ? action : (action?.kind ?? destination);
        return {
          command: call.command,
          kind,
          acts: call.args.action !== undefined,
          asks: call.args.query !== undefined,
        };
      }),
    from,
  );
  const actions = new Map<string, number>();
  const reads = new Set<string>();
  for (const { command, kind, acts, asks } of calls) {
    if (backgroundCalls.has(command) || /^(app|event|window):/.test(command)) continue;
    const call = `${command}${kind ? `:${kind}` : ""}`;
    // A query asks and changes nothing (a setting read again as the window
    // takes the focus, whenever that comes).
    if (kind === "read" || (!acts && (asks || readCommands.has(command)))) reads.add(call);
    else actions.set(call, (actions.get(call) ?? 0) + 1);
  }
  return { actions, reads };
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
        const fake = (window.pages ?? window.social).fake;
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
  /** The control's mark, or null for the backdrop. */
  id: number | null;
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
    return found ? { x: found[0], y: found[1], id: null, low: null, confirms: false, repeats: false } : null;
  }, controlSelector);
}

/**
 * Clicks at once, each as a fresh press, the confirming actions that came
 * within the last moment: they do nothing. One that came earlier is left
 * alone; a click that reached one only after its first moment is told by the
 * page (`late`), and the press is made again.
 */
async function pressArming(page: Page) {
  const arming = await page.evaluate(() =>
    [...document.querySelectorAll<HTMLElement>("[data-confirms=arming]")]
      .filter((action) => performance.now() - Number(action.dataset.tourSince ?? 0) < 200)
      .map((action) => {
        const r = action.getBoundingClientRect();
        return [r.left + r.width / 2, r.top + r.height / 2] as const;
      }),
  );
  for (const [x, y] of arming) await page.mouse.click(x, y);
}

/** Whether the press's point is still on its control (or its dialog's backdrop): a late layout can move it away. */
function onTarget(page: Page, target: Target): Promise<boolean> {
  return page.evaluate(
    ([x, y, id]) => {
      // The control pressed now: a click on it is meant.
      (window as unknown as { target: number | null }).target = id!;
      const hit = document.elementFromPoint(x!, y!);
      if (id === null) return hit !== null && hit === [...document.querySelectorAll("dialog[open]")].at(-1);
      return hit?.closest(`[data-press="${id}"]`) != null;
    },
    [target.x, target.y, target.id] as const,
  );
}

/** What a press did since `before`: the program calls it made, and what the window shows now. */
async function outcomeOf(page: Page, before: Awaited<ReturnType<typeof stateOf>>) {
  const { actions, reads } = await callsSince(page, before.calls);
  const after = await stateOf(page);
  const seen = await page.evaluate(() => {
    const state = window as unknown as {
      confirmed: string[];
      focusFaults: string[];
      repeated: number;
      pressLog: string[];
      late: boolean;
    };
    const result = {
      confirmed: [...state.confirmed],
      focus: [...state.focusFaults],
      repeated: state.repeated,
      log: state.pressLog.join(" / "),
      late: state.late,
    };
    state.late = false;
    state.confirmed.length = 0;
    state.focusFaults.length = 0;
    state.pressLog.length = 0;
    state.repeated = 0;
    return result;
  });
  const listed = [...actions]
    .map(([call, times]) => `${call}×${times}`)
    .sort()
    .join(" ");
  return { actions, listed, reads: [...reads].sort().join(" "), after, seen };
}

/** The chains control number `turn` of a row is pressed by: each count, the gap going round, or all nine. */
function chainsFor(turn: number, all: boolean) {
  if (all) return counts.flatMap((clicks) => gaps.map((gap) => ({ clicks, gap })));
  return counts.map((clicks, at) => ({ clicks, gap: gaps[(turn + at) % gaps.length]! }));
}

/** The rows of shard `index` of `of`, each pressed through, `pages` of them at once. */
export function tour(index: number, of: number, pages = 4): void {
  beforeAll(() => startTour(pages), 300_000);
  afterAll(endTour);
  describe.concurrent("every control of every page pressed by a chain of clicks", () => {
    const pressed = new Set<string>();
    for (const { name, route } of rowsOfShard(index, of)) {
      it(`${name}: a chain of clicks does what one click does`, async () => {
        await pressEvery(name, route, pressed, pages);
      }, 900_000);
    }
  });
}

/**
 * Presses every control of a row's page, and of what their presses open.
 * The row's paths are shared by as many pages as are free: a long page
 * does not hold up the file.
 */
async function pressEvery(name: string, route: Route, pressed: Set<string>, pages: number) {
  const shell = route.page === "roadmap";
  const faults: string[] = [];
  const queue: string[][] = [];
  const wanted = everyChain.filter((entry) => entry.row === name);
  const met = new Set<string>();
  let region: string | null | undefined;
  let turn = 0;
  await withPage(async (page) => {
    await place(page, route);
    region = await page.evaluate(() => document.querySelector("#main-content [data-page]")?.getAttribute("data-page"));
    for (const control of await controlsOf(page, shell)) queue.push([control.signature]);
  });
  // One page's share: the paths it takes in turn, with what their presses open.
  const worker = async (page: Page) => {
    if (queue.length === 0) return;
    await place(page, route);
    const base = await stateOf(page);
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
          return {
            x,
            y: low ? bottom : y,
            id: control.id,
            low: bottom,
            confirms: control.confirms,
            repeats: control.repeats,
          };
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
      const signature = path.join(" › ");
      // A link leads to the same place from any page: pressed once.
      const key = path.length === 1 && signature.startsWith("a[") ? signature : `${region}|${signature}`;
      const every = wanted.find((entry) => entry.control.test(signature));
      // The way to a control pressed by every chain is taken here too, though another row of the same page took it.
      const via = wanted.some((entry) => entry.via?.test(signature));
      if (pressed.has(key) && !every && !via) continue;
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
      let target: Target | null = null;
      let before: Awaited<ReturnType<typeof stateOf>> | null = null;
      let one: Awaited<ReturnType<typeof outcomeOf>> | null = null;
      for (let attempt = 1; attempt <= 3; attempt += 1) {
        target = await put(path, false);
        if (!target) break;
        if (!(await onTarget(page, target)) && attempt < 3) {
          fresh = false;
          continue;
        }
        before = await stateOf(page);
        await page.mouse.click(target.x, target.y);
        await settle(page);
        await pressArming(page);
        one = await outcomeOf(page, before);
        // Put back and pressed again when a click of the test's own came too late.
        if (!one.seen.late) break;
        fresh = false;
      }
      if (!target || !before || !one) {
        if (process.env.DOUBLE_CLICK_DEBUG)
          console.log(
            signature,
            await page.evaluate(() => document.querySelector("dialog[open]")?.outerHTML.slice(0, 2000)),
          );
        // A backdrop that leaves no point outside its dialog has nothing to press.
        if (!backdrop) faults.push(`${signature}: not there again after the page was put back`);
        continue;
      }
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
      if (backdrop && one.after.dialogs >= before.dialogs) {
        if (every)
          faults.push(`${signature}: its dialog stays open on its backdrop, so it is no case of ${every.kind}`);
        continue;
      }
      if (every) met.add(every.kind);
      const changed = one.actions.size > 0 || one.after.screen !== before.screen || one.after.place !== before.place;
      for (const [at, { clicks, gap }] of chainsFor(turn++, every !== undefined).entries()) {
        // Low on the control, where a step puts what comes next, for one chain in three when the press changed anything.
        const low = changed && target.low !== null && at % 3 === 1;
        const where = `${signature}${low ? " (low)" : ""}, ${clicks} clicks ${gap} ms apart`;
        for (let attempt = 1; ; attempt += 1) {
          const again = await put(path, low);
          if (!again) {
            faults.push(`${where}: not there again after the page was put back`);
            break;
          }
          // A point a late layout moved off its control: put back and pressed again.
          if (!(await onTarget(page, again)) && attempt < 3) {
            fresh = false;
            continue;
          }
          const from = await stateOf(page);
          const kept = await chainAt(page, again.x, again.y, clicks, gap);
          await settle(page);
          await pressArming(page);
          const got = await outcomeOf(page, from);
          // A machine too slow to keep the chain within the double-click time, or a click of the test's own that came
          // too late: pressed again.
          if ((!kept || got.seen.late) && attempt < 3) {
            fresh = false;
            continue;
          }
          if (!kept) faults.push(`${where}: the clicks did not come within ${doubleClickMs} ms of each other`);
          if (process.env.DOUBLE_CLICK_DEBUG) console.log(name, "|", where, got.listed, "| one:", one.listed);
          check(where, got.seen);
          if (again.repeats) {
            if (got.seen.repeated !== clicks) faults.push(`${where}: took ${got.seen.repeated} of the clicks`);
            break;
          }
          // What a confirm does, reached by a chain on the control before it.
          const onConfirm = again.confirms || confirmLabel.test(signature.replace(/^.*› /, "").replace(/^\S+ /, ""));
          for (const call of confirming) {
            if (got.actions.has(call) && !onConfirm) faults.push(`${where}: reached ${call}, a confirmation's action`);
          }
          const mismatches = faults.length;
          if (got.listed !== one.listed)
            faults.push(`${where}: called ${got.listed || "nothing"}, one click ${one.listed || "nothing"}`);
          if (got.reads !== one.reads)
            faults.push(`${where}: read ${got.reads || "nothing"}, one click ${one.reads || "nothing"}`);
          if (got.after.shown !== one.after.shown)
            faults.push(`${where}: shows the dialogs “${got.after.shown}”, one click “${one.after.shown}”`);
          if (got.after.place !== one.after.place)
            faults.push(`${where}: the route and back stack ${got.after.place}, one click ${one.after.place}`);
          const differ = [
            ...got.after.byName.filter((state) => !one.after.byName.includes(state)),
            ...one.after.byName.filter((state) => !got.after.byName.includes(state)).map((state) => `not ${state}`),
          ];
          if (differ.length > 0)
            faults.push(`${where}: the controls' states differ from one click's: ${differ.slice(0, 6).join("; ")}`);
          if (faults.length > mismatches)
            faults.push(`${where}: the chain reached ${got.seen.log}; one click ${one.seen.log}`);
          break;
        }
      }
    }
  };
  await Promise.all(Array.from({ length: pages }, () => withPage(worker)));
  for (const entry of wanted)
    if (!met.has(entry.kind)) faults.push(`${entry.kind} was not found to press by every chain`);
  expect(faults, name).toEqual([]);
}

const known: string[] = JSON.parse(readFileSync(new URL("./known-layout-faults.json", import.meta.url), "utf8"));
const shots = process.env.VANTOR_SHOTS ?? "/tmp/vantor-page-shots";

/** A confirmation's action in its first moment, pressed by the keyboard and by a click, and how it is drawn then and after. */
export function firstMoment(): void {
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
}
