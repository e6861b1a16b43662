import { mkdirSync, readFileSync } from "node:fs";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { isPageKey } from "../../src/features/shell/pages";
import { placeKey, type Route } from "../../src/features/shell/route";
import { backgroundCalls, controlRoles, keepOnlyRoute, pageRows } from "./page-rows";
import { layoutFaults } from "./layout";
import { settled, startSession, type BrowserSession } from "./session";

// Every control of every page of the shell's table, pressed by a signed-in
// player whose helper has gone: each opens a page, says that it needs the
// connection with "Reconnect", changes only what is on screen, or asks the
// program for what it does alone. Controls are found by the DOM, so one added
// later is pressed too. The rows are pressed in two files side by side
// (away-controls.test.ts, away-controls-more.test.ts), a half of them each.

let session: BrowserSession;
let page: Page;

/** The later pages of the table, pressed in the second half; every other row in the first. */
const secondHalf = new Set(["ideas", "mods", "roadmap", "press", "brand", "passport", "purchases"]);
for (const name of secondHalf) {
  if (!pageRows.some((row) => row.route.page === name)) throw new Error(`the table has no page ${name}`);
}

/** Presses the controls of one half of the table's rows, in a session of their own; the first half also lays out the away sentence. */
export function awayControls(half: "first" | "second"): void {
  beforeAll(async () => {
    session = await startSession();
    page = await session.newPage();
    await page.setViewportSize({ width: 1280, height: 900 });
  });
  afterAll(async () => {
    await session?.close();
  });
  pressEveryControl(pageRows.filter((row) => secondHalf.has(row.route.page) === (half === "second")));
  if (half === "first") layOutAwaySentence();
}

/** What the program does without its helper. */
const ownCommands = [
  "desktop_connect",
  "desktop_set_theme",
  "desktop_analytics_preference",
  "desktop_open_website",
  "desktop_game_link",
  "desktop_open_diagnostics",
  "desktop_export_diagnostics",
  "desktop_toggle_fullscreen",
  "desktop_update",
  "desktop_quit",
];
/** Dialogs whose action the program does alone. */
const programDialogs = new Set(["Quit Vantor Games?"]);

const controlSelector = [
  "button",
  "a[href]",
  "input:not([type=hidden])",
  "select",
  "textarea",
  "summary",
  "[contenteditable=true]",
  "[tabindex]:not([tabindex='-1'])",
  ...controlRoles,
].join(", ");

interface Control {
  id: number;
  signature: string;
  kind: "text" | "select" | "press";
}

/**
 * Marks the enabled controls a player can reach now: those of an open modal
 * dialog when there is one, else the page's (and, with `shell`, the header's
 * and the notices').
 */
function controlsOf(page: Page, shell: boolean, within: string | null = null): Promise<Control[]> {
  return page.evaluate(
    ([selector, withShell, menus]) => {
      const modal = [...document.querySelectorAll("dialog[open]")].at(-1);
      const roots = menus
        ? [...document.querySelectorAll(menus)]
        : modal
          ? [modal]
          : [
              document.querySelector("#main-content"),
              ...(withShell ? [document.querySelector(".app-header"), ...document.querySelectorAll(".notice")] : []),
            ];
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
          // What is already chosen: pressing it again rightly changes nothing.
          const chosen =
            "[aria-current]:not([aria-current=false]), [aria-selected=true], [role=radio][aria-checked=true], " +
            "input[type=radio]:checked, [role=group] [aria-pressed=true]";
          if (element.matches(chosen)) continue;
          // A list with nothing else to choose is not a control a player can press.
          if (
            element instanceof HTMLSelectElement &&
            [...element.options].filter((option) => !option.disabled).length < 2
          )
            continue;
          const tag = element.tagName.toLowerCase();
          const type = element.getAttribute("type") ?? "";
          const textual =
            tag === "textarea" ||
            element.isContentEditable ||
            (tag === "input" && ["", "text", "search", "email", "url", "tel", "number", "password"].includes(type));
          const name = (element.getAttribute("aria-label") ?? element.textContent ?? "").replace(/\s+/g, " ").trim();
          const id = found.length;
          element.setAttribute("data-press", String(id));
          found.push({
            id,
            signature:
              `${tag}[${element.getAttribute("role") ?? type}] ${name.slice(0, 80)} ${element.getAttribute("href") ?? ""}`.trim(),
            kind: textual ? "text" : tag === "select" ? "select" : "press",
          });
        }
      }
      return found;
    },
    [controlSelector, shell, within] as const,
  );
}

/** What the window shows, for telling whether a press changed anything. */
function stateOf(page: Page) {
  return page.evaluate((key) => {
    // What a player sees: the words, what the fields hold, what is open, pressed or chosen, and where it is scrolled.
    const text = document.body.innerText;
    const values = [...document.querySelectorAll<HTMLInputElement>("input, textarea, select")]
      .map((field) => (field.type === "checkbox" || field.type === "radio" ? String(field.checked) : field.value))
      .join("\u0000");
    const states = [
      ...document.querySelectorAll("[aria-expanded], [aria-pressed], [aria-selected], [aria-checked], details"),
    ]
      .map((element) =>
        ["aria-expanded", "aria-pressed", "aria-selected", "aria-checked", "open"]
          .map((name) => element.getAttribute(name) ?? "")
          .join(","),
      )
      .join(";");
    const shown = `${text}\u0001${values}\u0001${states}`;
    let hash = 0;
    for (let at = 0; at < shown.length; at += 1) hash = (hash * 31 + shown.charCodeAt(at)) | 0;
    const scrolled = `${Math.round(window.scrollY)}/${Math.round(document.body.scrollTop)}`;
    const said = [
      ...document.querySelectorAll("[role=alert], [role=status], [aria-live]:not([aria-live=off]), .error-text"),
    ]
      .map((element) => (element as HTMLElement).innerText.trim())
      .filter((line) => line !== "");
    return {
      screen: `${hash}:${values}:${document.querySelectorAll("dialog[open]").length}:${scrolled}`,
      text,
      said,
      calls: window.pages.fake.calls.length,
      // The shell keeps its place here as it moves.
      place: sessionStorage.getItem(key) ?? "",
      dialogs: document.querySelectorAll("dialog[open]").length,
    };
  }, placeKey);
}

const awaySentence = /Reconnect to Vantor to [^.]+\./g;
const signIn = /Sign in/g;
const count = (text: string, pattern: RegExp) => text.match(pattern)?.length ?? 0;

const unsettled = new Set<string>();

async function place(route: Route): Promise<void> {
  if (!page.url().startsWith(session.origin)) await page.goto(`${session.origin}/src/theme/theme.css`);
  // Nothing of the last press stays: no kept draft, no kept place.
  await keepOnlyRoute(page, route);
  await page.goto(`${session.origin}/tests/browser/pages.html`);
  await page.waitForSelector(".avatar-button");
  await page.waitForSelector("#main-content [data-page]");
  // Settled where it settles: what the page had is what the loss leaves. A
  // page that stays busy (a read the harness never answers) is not waited for again.
  const key = JSON.stringify(route);
  if (!unsettled.has(key)) {
    await page
      .waitForFunction(
        () => !document.querySelector("#main-content [aria-busy=true], #main-content .skeleton-grid"),
        null,
        { timeout: 5_000 },
      )
      .catch(() => unsettled.add(key));
  }
  await page.evaluate(() => window.pages.status({ state: "disconnected" }));
  await page.waitForSelector(".notice >> text=Vantor Games is disconnected.");
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
}

async function press(control: Control): Promise<void> {
  const target = page.locator(`[data-press="${control.id}"]`);
  if (control.kind === "text") {
    await target.focus();
    await page.keyboard.type("x");
    return;
  }
  if (control.kind === "select") {
    await target.evaluate((element) => {
      const select = element as HTMLSelectElement;
      const options = [...select.options];
      select.selectedIndex = options.findIndex((option, at) => at !== select.selectedIndex && !option.disabled);
      select.dispatchEvent(new Event("input", { bubbles: true }));
      select.dispatchEvent(new Event("change", { bubbles: true }));
    });
    return;
  }
  try {
    await target.click({ timeout: 2_000 });
  } catch {
    // Covered by a sticky bar at this size: the player would scroll; the press is the same.
    await target.evaluate((element) => (element as HTMLElement).click());
  }
}

type Before = Awaited<ReturnType<typeof stateOf>>;

/** What a press did, once the window has shown it (or 3 s of nothing). */
async function outcome(before: Before): Promise<string> {
  const deadline = Date.now() + 3_000;
  let now = await stateOf(page);
  while (
    Date.now() < deadline &&
    now.screen === before.screen &&
    now.place === before.place &&
    now.calls === before.calls
  ) {
    await page.waitForTimeout(50);
    now = await stateOf(page);
  }
  // Let it finish what it started: the answer to a refused call, a dialog's opening.
  for (let settled = 0; settled < 2 && Date.now() < deadline + 2_000;) {
    await page.waitForTimeout(120);
    const next = await stateOf(page);
    settled = next.screen === now.screen && next.calls === now.calls ? settled + 1 : 0;
    now = next;
  }
  const calls = await page.evaluate(
    (from) => window.pages.fake.calls.slice(from).map((call) => ({ command: call.command, args: call.args })),
    before.calls,
  );
  // The framework's own reads (the program's name, an event listener) say nothing of a press either.
  const asked = calls
    .map((call) => call.command)
    .filter((command) => !backgroundCalls.has(command) && !/^(app|event):/.test(command));
  if (count(now.text, signIn) > count(before.text, signIn)) return "says sign in";
  if (now.place !== before.place) {
    const place = JSON.parse(now.place) as { stack: Route[]; index: number };
    const shown = place.stack[place.index]?.page ?? "nothing";
    return isPageKey(shown) ? "opens a page" : `opens ${shown}, not a page of the table`;
  }
  const dialog = await page.evaluate((opened) => {
    const all = document.querySelectorAll("dialog[open]");
    const open = all.length > opened ? [...all].at(-1) : undefined;
    if (!open) return null;
    const reconnect = [...open.querySelectorAll("button")].some((button) => button.textContent?.trim() === "Reconnect");
    return { title: open.querySelector("h2")?.textContent ?? "", reconnect, palette: open.matches(".palette") };
  }, before.dialogs);
  if (count(now.text, awaySentence) > count(before.text, awaySentence)) {
    if (dialog && !dialog.reconnect) return "says to reconnect in a dialog without Reconnect";
    return "says to reconnect";
  }
  // Pressed inside a dialog that says, with its Reconnect, that it needs the connection: that is the answer.
  const within = await page.evaluate(() => {
    const open = [...document.querySelectorAll("dialog[open]")].at(-1) as HTMLElement | undefined;
    if (!open) return false;
    const reconnect = [...open.querySelectorAll("button")].some((button) => button.textContent?.trim() === "Reconnect");
    return reconnect && /Reconnect to Vantor to [^.]+\./.test(open.innerText);
  });
  if (within && before.dialogs > 0 && now.screen === before.screen && asked.length === 0) {
    if (now.said.every((line) => before.said.includes(line) || line.match(awaySentence))) return "says to reconnect";
  }
  // The window's own operations ("window:minimize") are the program's too.
  const own = asked.filter((command) => ownCommands.includes(command) || !command.startsWith("desktop_"));
  if (own.length > 0) return process.env.AWAY_DEBUG ? `asks the program (${own.join(", ")})` : "asks the program";
  // A sentence of its own where a command's failure shows: the away one is the only one fit here.
  const was = new Set(before.said);
  // "Copied": the clipboard is the program's own.
  const other = now.said.find((line) => !was.has(line) && line !== "Copied" && !line.match(awaySentence));
  if (other !== undefined) return `says “${other.slice(0, 100)}” instead of that it needs the connection`;
  // The palette is a menu over the page; quitting is the program's own.
  if (dialog?.palette) return "changes the screen";
  if (dialog && programDialogs.has(dialog.title)) return "asks the program";
  if (dialog) return `opens the dialog “${dialog.title}”, which does not say that it needs the connection`;
  if (asked.length > 0) return `asks the helper (${[...new Set(asked)].join(", ")}) without saying it is away`;
  if (now.screen !== before.screen) return "changes the screen";
  return "does nothing";
}

const passing = (result: string) =>
  ["opens a page", "says to reconnect", "changes the screen"].includes(result) || result.startsWith("asks the program");

function pressEveryControl(rows: typeof pageRows): void {
  describe("every control of every page while the helper is away", () => {
    const pressed = new Map<string, string>();
    for (const { name, route } of rows) {
      it(`${name}: each control opens a page, says to reconnect, or changes only the screen`, async () => {
        // The header and the notices are the same over every page: pressed once, over a page they do not lead to.
        const shell = route.page === "roadmap";
        await place(route);
        // Where the controls are: a page, or the dialog open over it.
        const region = await page.evaluate(() => {
          const dialog = [...document.querySelectorAll("dialog[open]")].at(-1);
          const shown = document.querySelector("#main-content [data-page]")?.getAttribute("data-page");
          return dialog ? `${shown} dialog ${dialog.querySelector("h2")?.textContent ?? ""}` : shown;
        });

        const baseline = await controlsOf(page, shell);
        const base = await stateOf(page);
        expect(baseline.length, name).toBeGreaterThan(0);
        const faults: string[] = [];
        let fresh = true;
        // What to press: a control, or a menu's item after the control that opens the menu.
        const queue: string[][] = baseline.map((control) => [control.signature]);
        for (let next = queue.shift(); next !== undefined; next = queue.shift()) {
          const path = next;
          const signature = path.join(" › ");
          // The same control of the same page (a game's store page under four pages) is pressed once.
          const key = `${region}|${signature}`;
          if (pressed.has(key)) continue;
          if (!fresh) {
            if ((await stateOf(page)).screen !== base.screen || (await stateOf(page)).place !== base.place) {
              await page.keyboard.press("Escape");
              await page.evaluate(() => {
                window.scrollTo({ top: 0, behavior: "instant" });
                document.body.scrollTop = 0;
              });
              const after = await stateOf(page);
              if (after.screen !== base.screen || after.place !== base.place) await place(route);
            }
          }
          fresh = false;
          let control: Control | undefined;
          for (const [step, wanted] of path.entries()) {
            // After the first step: the menu it opened, else the dialog.
            const menu = step > 0 && (await page.$("[role=menu]")) !== null;
            const controls = await controlsOf(page, shell, menu ? "[role=menu]" : null);
            control = controls.find((entry) => entry.signature === wanted);
            if (!control || step === path.length - 1) break;
            await press(control);
            await page.waitForSelector("[role=menu], dialog[open]", { timeout: 3_000 }).catch(() => {});
          }
          if (!control) {
            faults.push(`${signature}: not there again after the page was put back`);
            continue;
          }
          const before = await stateOf(page);
          await press(control);
          const result = await outcome(before);
          pressed.set(key, result);
          if (process.env.AWAY_DEBUG) console.log(name, "|", signature, "→", result);
          if (!passing(result)) faults.push(`${signature}: ${result}`);
          // A menu it opened: each of its items is pressed in turn.
          if (path.length === 1 && result === "changes the screen") {
            for (const item of await controlsOf(page, shell, "[role=menu]")) queue.push([...path, item.signature]);
          }
          // A dialog it opened that needs the connection: each of its controls too (Reconnect, the program's own).
          if (path.length < 3 && result === "says to reconnect" && (await stateOf(page)).dialogs > before.dialogs) {
            for (const item of await controlsOf(page, shell)) {
              if (item.signature !== "button[button] Reconnect") queue.push([...path, item.signature]);
            }
          }
        }
        expect(faults, name).toEqual([]);
      });
    }
  });
}

const known: string[] = JSON.parse(readFileSync(new URL("./known-layout-faults.json", import.meta.url), "utf8"));
const shots = process.env.VANTOR_SHOTS ?? "/tmp/vantor-page-shots";

function layOutAwaySentence(): void {
  describe("the away sentence where it shows", () => {
    const places: { name: string; route: Route; press: string }[] = [
      { name: "item", route: { ...pageRows[0]!.route, page: "shop" }, press: ".item-card .item-name" },
      {
        name: "idea-like",
        route: pageRows.find((row) => row.name === "ideas: an idea")!.route,
        press: ".idea-actions .button",
      },
      {
        name: "game-marks",
        route: pageRows.find((row) => row.name === "home: a game’s store page")!.route,
        press: ".title-pill",
      },
      {
        name: "game-shop-buy",
        route: pageRows.find((row) => row.name === "shop: a game’s shop")!.route,
        press: ".item-card .button.primary",
      },
    ];
    for (const { name, route, press: selector } of places) {
      it(`${name}: lies right at 760 px and full width, light and dark`, async () => {
        await place(route);
        await page.locator(selector).first().click();
        await expect
          .poll(() => page.evaluate(() => /Reconnect to Vantor to /.test(document.body.innerText)))
          .toBe(true);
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
            if (shots !== "none") {
              mkdirSync(`${shots}/away`, { recursive: true });
              await page.screenshot({ path: `${shots}/away/${name}-${width}-${theme}.png` });
            }
          }
        }
        await page.setViewportSize({ width: 1280, height: 900 });
        await page.evaluate(() => (document.documentElement.dataset.theme = "light"));
        expect(faults, name).toEqual([]);
      });
    }
  });
}
