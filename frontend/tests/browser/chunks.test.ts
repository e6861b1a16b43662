// The built bundle's lazy chunks, loaded by its own loader in Chromium: the
// test page of the shell built as the program's pages are, served by Vite's
// preview server, with one shared chunk (the report dialog's, which the Ideas
// page's chunk imports) answered as not found, with broken bytes, or not at
// all. Not found, the program lacks its own file: the frame says that its
// files are damaged and how to repair them for its kind of install, and offers
// no "Try again"; broken or unreachable, the frame offers "Try again". The
// damaged files' frame is laid out at the window's smallest width and a wide
// one, light and dark, and pictured for a person to look at.
import { mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium, type Browser, type Route } from "playwright-core";
import { build, preview, type PreviewServer } from "vite";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { layoutFaults } from "./layout";
import { keepShot, shotsFolder } from "./shots";

const root = fileURLToPath(new URL("../..", import.meta.url));
let out: string;
let server: PreviewServer;
let origin: string;
let browser: Browser;
let shared: string;

beforeAll(async () => {
  out = mkdtempSync(join(tmpdir(), "vantor-built-app-"));
  await build({
    root,
    configFile: join(root, "vite.config.ts"),
    logLevel: "error",
    build: { outDir: out, rollupOptions: { input: { app: join(root, "tests/browser/app.html") } } },
  });
  const assets = readdirSync(join(out, "assets"));
  shared = assets.find((file) => /^ReportDialog-.*\.js$/.test(file))!;
  const ideas = assets.find((file) => /^IdeasRoute-.*\.js$/.test(file))!;
  if (!readFileSync(join(out, "assets", ideas), "utf8").includes(shared))
    throw new Error(`${ideas} does not import ${shared}`);
  server = await preview({
    root,
    configFile: join(root, "vite.config.ts"),
    logLevel: "error",
    build: { outDir: out },
    preview: { host: "127.0.0.1", port: 0, strictPort: false },
  });
  origin = server.resolvedUrls!.local[0]!.replace(/\/$/, "");
  browser = await chromium.launch({
    executablePath: "/usr/bin/chromium",
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking"],
  });
}, 300_000);

afterAll(async () => {
  await browser?.close();
  await new Promise((done) => server?.httpServer.close(done));
  if (out) rmSync(out, { recursive: true, force: true });
});

const failed = "Something didn’t load";
const damaged = "Vantor Games’ files are damaged";
const cases: { name: string; install: string; answer(route: Route): Promise<void>; title: string; says: string }[] = [
  {
    name: "it is not found, in a per-user install",
    install: "per_user",
    answer: (route) => route.fulfill({ status: 404, contentType: "text/plain", body: "" }),
    title: damaged,
    says: "To repair them, quit Vantor Games and run scripts/install again from its source folder.",
  },
  {
    name: "it is not found, in the system's package",
    install: "system",
    answer: (route) => route.fulfill({ status: 404, contentType: "text/plain", body: "" }),
    title: damaged,
    says: "install its package again: sudo apt install --reinstall with the package’s .deb file.",
  },
  {
    name: "it is not found, in a build tree",
    install: "build_tree",
    answer: (route) => route.fulfill({ status: 404, contentType: "text/plain", body: "" }),
    title: damaged,
    says: "build it again from its source folder: scripts/run.",
  },
  {
    name: "its bytes are broken",
    install: "per_user",
    answer: (route) =>
      route.fulfill({ status: 200, contentType: "text/javascript", body: "export const broken = ;\n" }),
    title: failed,
    says: "Try again.",
  },
  {
    name: "it cannot be reached",
    install: "per_user",
    answer: (route) => route.abort("failed"),
    title: failed,
    says: "Try again.",
  },
];

describe("a shared chunk that does not load", () => {
  for (const row of cases) {
    it(`says what it is when ${row.name}`, async () => {
      const page = await browser.newPage();
      await page.route(`**/assets/${shared}`, row.answer);
      await page.goto(`${origin}/tests/browser/app.html?install=${row.install}`);
      await page.waitForSelector(".avatar-button");
      await page.evaluate(() => {
        window.app.fake.reply("desktop_take_link", { kind: "page", page: "ideas" });
        window.app.fake.emit("desktop-link", null);
      });
      const frame = page.locator(".content [role=alert]");
      await frame.waitFor({ timeout: 30_000 });
      const shown = {
        title: await frame.locator("h2").textContent(),
        says: (await frame.locator("p").textContent())?.includes(row.says),
        buttons: await frame.locator("button").allTextContents(),
      };
      expect(shown).toEqual({
        title: row.title,
        says: true,
        buttons: row.title === damaged ? [] : ["Try again"],
      });
      // The program was asked after the shared chunk, by its path.
      const asked = await page.evaluate(() =>
        window.app.fake.callsOf("desktop_update").filter((call) => call.args.action === "files"),
      );
      expect(asked.map((call) => call.args.paths)).toContainEqual(expect.arrayContaining([`/assets/${shared}`]));
      await page.close();
    }, 60_000);
  }
});

describe("the damaged files' frame", () => {
  it("lays out inside the window at 760 px and 1,600 px, light and dark", async () => {
    const shots = shotsFolder("/tmp/vantor-page-shots/chunks");
    const faults: string[] = [];
    for (const theme of ["light", "dark"] as const) {
      for (const width of [760, 1600]) {
        const page = await browser.newPage({ viewport: { width, height: 800 } });
        await page.route(`**/assets/${shared}`, (route) => route.fulfill({ status: 404, body: "" }));
        await page.addInitScript((value) => {
          localStorage.setItem("vantor-desktop-presentation-v1", JSON.stringify({ theme: value, view: "grid" }));
        }, theme);
        await page.goto(`${origin}/tests/browser/app.html?install=system`);
        await page.waitForSelector(".avatar-button");
        await page.evaluate(() => {
          window.app.fake.reply("desktop_take_link", { kind: "page", page: "ideas" });
          window.app.fake.emit("desktop-link", null);
        });
        await page.locator(".content [role=alert] h2", { hasText: damaged }).waitFor({ timeout: 30_000 });
        expect(await page.evaluate(() => document.documentElement.dataset.theme)).toBe(theme);
        await page.evaluate(() => document.fonts.ready);
        for (const fault of await layoutFaults(page)) faults.push(`${theme} at ${width}px: ${fault}`);
        keepShot(shots, `damaged-files-${theme}-${width}`, await page.screenshot());
        await page.close();
      }
    }
    expect(faults).toEqual([]);
  }, 120_000);
});
