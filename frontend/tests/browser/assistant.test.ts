import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { distinctBytes, startSession, type BrowserSession } from "./session";

let session: BrowserSession;
beforeAll(async () => {
  session = await startSession();
});
afterAll(async () => {
  await session?.close();
});

const threadId = "sth_" + "A".repeat(26);
const turnId = "sat_" + "B".repeat(26);

async function open(): Promise<Page> {
  const page = await session.newPage();
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.goto(`${session.origin}/tests/browser/app.html`);
  await page.waitForSelector(".avatar-button");
  return page;
}

const calls = (page: Page, command: string) =>
  page.evaluate((name) => window.app.fake.callsOf(name as never).map((call) => call.args), command);

async function openDock(page: Page): Promise<void> {
  await page.locator(".avatar-button").click();
  await page.locator("[role=menuitem]", { hasText: "Ask Vantor" }).click();
  await page.waitForSelector("[data-ask-dock]");
}

async function ask(page: Page, text: string): Promise<void> {
  await page.locator(".ask-composer textarea").fill(text);
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => window.app.turn !== null && window.app.turn !== undefined);
}

const send = (page: Page, event: unknown) =>
  page.evaluate((message) => window.app.turn!.channel.send(message), event as never);

describe("the assistant against the fake desktop program", () => {
  it("streams a turn into the dock, in light and dark, and collapses to the pill", async () => {
    const page = await open();
    await openDock(page);
    await ask(page, "a platformer with dragons");
    const [turn] = (await calls(page, "desktop_assistant_turn")) as Array<{ turn: Record<string, unknown> }>;
    expect(turn!.turn).toMatchObject({
      message: "a platformer with dragons",
      consentVersion: "v1",
      context: { path: "/" },
    });
    // The quick matches show while the answer is pending.
    await page.waitForSelector(".ask-quick-title");
    expect(await page.locator(".ask-quick-title").allTextContents()).toEqual(["Dragon Peak"]);
    await send(page, { type: "start", threadId, turnId });
    await send(page, { type: "tool", id: "t1", name: "search_games", status: "running", label: "" });
    await send(page, { type: "text", text: "Try Dragon Peak." });
    await page.waitForSelector(".ask-caret");
    expect(await page.locator(".ask-step").allTextContents()).toEqual(["Searching games"]);
    await page.locator(".ask-send[aria-label=Stop]").waitFor();
    await send(page, {
      type: "done",
      turn: { threadId, turnId, reply: { text: "Try Dragon Peak, it has dragons." } },
    });
    await page.evaluate(() => window.app.turn!.finish());
    await page.waitForSelector(".ask-send[aria-label=Send]");
    expect(await page.locator(".ask-bot .ask-text").allTextContents()).toEqual(["Try Dragon Peak, it has dragons."]);
    expect(await page.locator("[data-ask-announcer]").textContent()).toBe("Try Dragon Peak, it has dragons.");
    expect(await page.evaluate(() => sessionStorage.getItem("vg-assistant-thread:u1"))).toBe(threadId);
    for (const theme of ["light", "dark"]) {
      await page.evaluate((value) => (document.documentElement.dataset.theme = value), theme);
      expect(distinctBytes(await page.locator("[data-ask-dock]").screenshot())).toBeGreaterThan(16);
    }
    await page.locator("[aria-label='Minimize Ask Vantor']").click();
    await page.waitForSelector(".ask-pill");
    expect(await page.locator(".ask-pill-hint").textContent()).toBe("Describe a game…");
    await page.close();
  });

  it("offers to report an answered reply, not a streaming one, and reports it on its turn", async () => {
    const page = await open();
    await openDock(page);
    await ask(page, "a racing game with boats");
    await send(page, { type: "start", threadId, turnId });
    await send(page, { type: "text", text: "Try Tidewater." });
    await page.waitForSelector(".ask-caret");
    expect(await page.locator(".ask-flag").count()).toBe(0);
    await send(page, { type: "done", turn: { threadId, turnId, reply: { text: "Try Tidewater, it has boats." } } });
    await page.evaluate(() => window.app.turn!.finish());
    await page.locator(".ask-flag", { hasText: "Report this reply" }).click();
    const dialog = page.locator("dialog.report-dialog");
    await dialog.waitFor();
    expect(await dialog.evaluate((element) => (element as HTMLDialogElement).matches(":modal"))).toBe(true);
    expect(await dialog.locator("h2").textContent()).toBe("Report this reply");
    expect(await dialog.locator(".report-excerpt").textContent()).toBe("Try Tidewater, it has boats.");
    for (const theme of ["light", "dark"]) {
      await page.evaluate((value) => (document.documentElement.dataset.theme = value), theme);
      expect(distinctBytes(await dialog.screenshot())).toBeGreaterThan(16);
    }
    await dialog.locator(".report-reason", { hasText: "Spam or scam" }).click();
    await dialog.locator("button", { hasText: "Send report" }).click();
    await dialog.locator("[role=status]", { hasText: "Thanks. Vantor moderators will review your report." }).waitFor();
    expect(await calls(page, "desktop_social")).toEqual([
      {
        playerId: "u1",
        action: {
          kind: "report",
          target: { kind: "assistant_turn", id: turnId },
          reason: "cheatingOrScam",
          details: null,
        },
      },
    ]);
    // Escape inside the dialog closes it and leaves the conversation open.
    await dialog.locator("button", { hasText: "Done" }).focus();
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    expect(await page.locator("[data-ask-dock]").count()).toBe(1);
    await page.close();
  });

  it("stops a turn once and offers to try again", async () => {
    const page = await open();
    await openDock(page);
    await ask(page, "cozy farming");
    await send(page, { type: "text", text: "Looking" });
    await page.waitForSelector(".ask-caret");
    await page.locator(".ask-dock").press("Escape");
    await page.waitForSelector(".ask-note >> text=Stopped.");
    await send(page, { type: "text", text: " more" });
    expect(await calls(page, "desktop_assistant_stop")).toHaveLength(1);
    expect(await page.locator(".ask-bot .ask-text").allTextContents()).toEqual(["Looking"]);
    await page.locator(".ask-chip", { hasText: "Try again" }).click();
    await expect.poll(async () => (await calls(page, "desktop_assistant_turn")).length).toBe(2);
    const turns = (await calls(page, "desktop_assistant_turn")) as Array<{ turn: { key: string } }>;
    expect(turns[1]!.turn.key).toBe(turns[0]!.turn.key);
    await page.close();
  });

  it("falls back to quick matches when the service is resting", async () => {
    const page = await open();
    await openDock(page);
    await ask(page, "farming on the moon");
    await send(page, { type: "error", code: "assistant_unavailable" });
    await page.waitForSelector(".ask-inline-link");
    expect(await page.locator(".ask-bot .ask-note").first().textContent()).toBe(
      "AI is resting; here’s what search found. See all results",
    );
    expect(await page.locator(".ask-quick-title").allTextContents()).toEqual(["Meadow"]);
    await page.close();
  });

  it("hands a question from the palette to the assistant", async () => {
    const page = await open();
    await page.keyboard.press("Control+k");
    await page.locator(".palette input").fill("a calm game about boats");
    const first = page.locator("#cmd-0");
    expect(await first.textContent()).toContain("Ask Vantor: “a calm game about boats”");
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => window.app.turn !== null && window.app.turn !== undefined);
    await page.waitForSelector("[data-ask-dock]");
    expect(await page.locator(".ask-user").textContent()).toBe("a calm game about boats");
    await page.close();
  });
});
