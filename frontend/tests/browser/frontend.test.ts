import type { Page } from "playwright-core";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { startSession, type BrowserSession } from "./session";

let session: BrowserSession;
let page: Page;
beforeAll(async () => {
  session = await startSession();
});
afterAll(async () => {
  await session?.close();
});
beforeEach(async () => {
  page = await session.newPage();
  await page.goto(`${session.origin}/tests/browser/harness.html`);
  await page.waitForSelector(".state-frame");
});

interface SentEvent {
  exception?: { values?: { type?: string; value?: string; stacktrace?: { frames?: Record<string, unknown>[] } }[] };
  tags?: Record<string, string>;
  user?: unknown;
  request?: unknown;
  extra?: unknown;
  breadcrumbs?: unknown[];
  fingerprint?: string[];
  contexts?: Record<string, Record<string, unknown>>;
}

// The report SDK loads only after the start's first seconds.
const reportsArrive = { timeout: 8000 };

/** The events of the envelopes that the page handed to the desktop program. */
async function sentEvents(): Promise<SentEvent[]> {
  const envelopes = await page.evaluate(() =>
    window.harness.fake.callsOf("desktop_report_error").map((call) => call.args.envelope as string),
  );
  return envelopes.flatMap((envelope) => {
    const lines = envelope.split("\n");
    const events: SentEvent[] = [];
    for (let i = 1; i + 1 < lines.length; i += 2) {
      if (JSON.parse(lines[i]!).type === "event") events.push(JSON.parse(lines[i + 1]!));
    }
    return events;
  });
}

function expectScrubbed(event: SentEvent): void {
  expect(event.user).toBeUndefined();
  expect(event.request).toBeUndefined();
  expect(event.extra).toBeUndefined();
  expect(event.breadcrumbs ?? []).toEqual([]);
  for (const value of event.exception?.values ?? []) {
    for (const frame of value.stacktrace?.frames ?? []) {
      expect(String(frame.filename ?? "")).not.toMatch(/[?#]/);
      expect(String(frame.abs_path ?? "")).not.toMatch(/[?#]/);
      expect(frame.vars).toBeUndefined();
    }
  }
}

describe("main page against the fake desktop program", () => {
  it("shows the primitives", async () => {
    const primary = page.locator(".state-frame-actions .button");
    expect(await primary.getAttribute("class")).toBe("button primary");
    expect(await primary.evaluate((element) => getComputedStyle(element).cursor)).toBe("pointer");
    expect(await page.locator(".empty h2").textContent()).toBe("Nothing here");
  });

  it("switches every colour token with the theme, and nothing else", async () => {
    const read = () =>
      page.evaluate(() => {
        const style = getComputedStyle(document.documentElement);
        const names = ["--bg", "--text", "--danger", "--halftone-ink", "--radius-md", "--max-width"];
        return Object.fromEntries(names.map((name) => [name, style.getPropertyValue(name).trim()]));
      });
    const light = await read();
    await page.evaluate(() => document.documentElement.setAttribute("data-theme", "dark"));
    const dark = await read();
    expect(light).toMatchObject({
      "--bg": "#fff",
      "--text": "#1d1d1f",
      "--danger": "#b4232c",
      "--halftone-ink": "#244cee",
    });
    expect(dark).toMatchObject({
      "--bg": "#0a0a0a",
      "--text": "#f5f5f7",
      "--danger": "#e07070",
      "--halftone-ink": "#8da2ff",
    });
    expect([dark["--radius-md"], dark["--max-width"]]).toEqual([light["--radius-md"], light["--max-width"]]);
    expect(await page.evaluate(() => getComputedStyle(document.body).fontFamily)).toContain("Geist Variable");
  });

  it("draws the focus ring for keyboard focus only", async () => {
    const primary = page.locator(".state-frame-actions .button");
    const outline = () => primary.evaluate((element) => getComputedStyle(element).outlineStyle);
    await primary.click();
    expect(await outline()).toBe("none");
    await primary.evaluate((element) => (element as HTMLElement).blur());
    for (let i = 0; i < 5; i += 1) {
      if ((await page.evaluate(() => document.activeElement?.textContent)) === "Primary") break;
      await page.keyboard.press("Tab");
    }
    expect(await page.evaluate(() => document.activeElement?.textContent)).toBe("Primary");
    expect(await outline()).toBe("solid");
  });

  it("replaces a failed page with the recovery screen until the next navigation", async () => {
    await page.evaluate(() => window.harness.breakPage());
    const alert = page.locator("#main-content [role=alert]");
    await expect.poll(() => alert.locator("h2").textContent()).toBe("Something went wrong");
    expect(await alert.locator("p").textContent()).toBe("Vantor Games could not show this page. Reload to try again.");
    expect(await alert.locator(".button").allTextContents()).toEqual(["Reload"]);
    expect(await page.locator("header .nav").isVisible()).toBe(true);

    await expect.poll(async () => (await sentEvents()).length, reportsArrive).toBe(1);
    const [event] = await sentEvents();
    expect(event!.tags?.boundary).toBe("recovery");
    expectScrubbed(event!);

    await page.evaluate(() => window.harness.navigate("home"));
    await page.waitForSelector("section.page[data-page=home]");
    expect(await page.locator("[role=alert]").count()).toBe(0);
  });

  it("shows the full-window recovery screen when the shell fails", async () => {
    await page.evaluate(() => window.harness.breakShell());
    const screen = page.locator(".recovery-screen [role=alert]");
    await expect.poll(() => screen.locator(".button").allTextContents()).toEqual(["Reload", "Quit Vantor Games"]);
    await screen.locator(".button", { hasText: "Quit Vantor Games" }).click();
    await expect.poll(() => page.evaluate(() => window.harness.fake.callsOf("desktop_quit").length)).toBe(1);
  });

  it("sends one scrubbed report per command and code", async () => {
    await page.evaluate(async () => {
      const { fake, client } = window.harness;
      fake.refuse("desktop_artwork", "internal");
      fake.refuse("desktop_game_link", { code: "invalid_response", message: "bad", requestId: "req-1" });
      fake.refuse("desktop_mod", "Quillrock could not be reached. Try again.");
      const attempts = [
        () => client.artwork("/a"),
        () => client.artwork("/b"),
        () => client.gameLink("g"),
        () => client.gameLink("g"),
        () => client.modAction({ kind: "status" }),
      ];
      for (const attempt of attempts) await attempt().catch(() => {});
      fake.refuse("desktop_artwork", "invalid_response");
      await client.artwork("/c").catch(() => {});
    });
    await expect.poll(async () => (await sentEvents()).length, reportsArrive).toBe(3);
    const events = await sentEvents();
    const pairs = events.map((event) => `${event.tags?.command} ${event.tags?.code}`).sort();
    expect(pairs).toEqual([
      "desktop_artwork internal",
      "desktop_artwork invalid_response",
      "desktop_game_link invalid_response",
    ]);
    for (const event of events) {
      expectScrubbed(event);
      expect(event.exception?.values?.[0]?.type).toBe("NativeCommandFailure");
      expect(event.fingerprint?.[0]).toBe("native-command");
    }
    const gameLink = events.find((event) => event.tags?.command === "desktop_game_link")!;
    expect(gameLink.tags?.request_id).toBe("req-1");
    expect(gameLink.contexts?.native_command?.reason).toBe("bad");
    expect(gameLink.exception?.values?.[0]?.value).toBe("desktop_game_link failed: invalid_response");
  });
});
