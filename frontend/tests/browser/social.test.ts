import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { lowContrast as checkContrast } from "./contrast";
import { startSession, type BrowserSession } from "./session";
import { keepShot, shotsFolder } from "./shots";

// Screenshots of every social view, for a person to look at (none with
// VANTOR_SHOTS=none).
const shots = shotsFolder("/tmp/vantor-social-shots");

let session: BrowserSession;
beforeAll(async () => {
  session = await startSession();
});
afterAll(async () => {
  await session?.close();
});

async function open(width: number, theme: "light" | "dark"): Promise<Page> {
  const page = await session.newPage();
  await page.setViewportSize({ width, height: 900 });
  await page.goto(`${session.origin}/tests/browser/social.html`);
  await page.evaluate((value) => {
    localStorage.setItem("vantor-desktop-presentation-v1", JSON.stringify({ theme: value, view: "grid" }));
  }, theme);
  await page.reload();
  await page.waitForSelector(".inbox-button");
  await expect.poll(() => page.evaluate(() => document.documentElement.dataset.theme)).toBe(theme);
  return page;
}

async function follow(page: Page, link: unknown): Promise<void> {
  await page.evaluate((value) => {
    window.social.fake.reply("desktop_take_link", value);
    window.social.fake.emit("desktop-link", null);
  }, link);
}

const socialActions = (page: Page) =>
  page.evaluate(() =>
    window.social.fake.callsOf("desktop_social").map((call) => (call.args.action as { kind: string }).kind),
  );

/** Texts under `selector`, dimmed by their ancestors, whose contrast with their drawn background is below 4.5:1. */
const lowContrast = (page: Page, selector: string) =>
  checkContrast(page, { selector, missing: "report", skip: "[aria-hidden=true]", dimmed: true });

/** Each view: how to reach it from a fresh page, and the element whose texts are checked. */
const views: [string, (page: Page) => Promise<void>, string][] = [
  ["friends", (page) => follow(page, { kind: "page", page: "friends" }), "[data-page=friends]"],
  [
    "add-friend",
    async (page) => {
      await follow(page, { kind: "page", page: "friends" });
      await page.locator("[data-page=friends] .page-title .button", { hasText: "Add friend" }).click();
      await page.locator("dialog.add-friend input").fill("rin");
      await page.locator("dialog.add-friend button", { hasText: "Find" }).click();
      await page.waitForSelector("dialog.add-friend .found-player");
      await page.waitForSelector("dialog.add-friend .friend-code-value");
    },
    "dialog[open]",
  ],
  [
    "player-panel",
    async (page) => {
      await follow(page, { kind: "page", page: "friends" });
      await page.locator("[aria-label='Player options for Sam Reyes']").click();
      await page.waitForSelector("dialog.player-panel[open]");
    },
    "dialog[open]",
  ],
  [
    "messages",
    async (page) => {
      await follow(page, { kind: "conversation", playerId: "u2" });
      await page.waitForSelector(".chat-message.mine");
    },
    "[data-page=messages]",
  ],
  [
    "new-message",
    async (page) => {
      await follow(page, { kind: "page", page: "messages" });
      await page.locator("[data-page=messages] .page-title .button", { hasText: "New message" }).click();
      await page.waitForSelector("dialog[open] .invite-list");
    },
    "dialog[open]",
  ],
  [
    "inbox",
    async (page) => {
      await follow(page, { kind: "page", page: "inbox" });
      await page.waitForSelector(".notice-card");
    },
    "[data-page=inbox]",
  ],
  [
    "privacy",
    async (page) => {
      await follow(page, { kind: "page", page: "account" });
      await page.waitForSelector(".friends-privacy");
      await page.locator(".friends-privacy").scrollIntoViewIfNeeded();
    },
    ".friends-privacy",
  ],
  [
    "unblock",
    async (page) => {
      await follow(page, { kind: "page", page: "account" });
      await page.locator("[aria-label='Unblock Pat Vale']").click();
      await page.waitForSelector("dialog[open]");
    },
    "dialog[open]",
  ],
];

describe("the social pages", () => {
  for (const theme of ["light", "dark"] as const) {
    for (const width of [900, 901]) {
      it(`draws every view readably in ${theme} at ${width}px`, async () => {
        for (const [name, reach, root] of views) {
          const page = await open(width, theme);
          await reach(page);
          await page.waitForSelector(root);
          keepShot(shots, `${name}-${theme}-${width}`, await page.screenshot());
          expect(await lowContrast(page, root), `${name} in ${theme} at ${width}px`).toEqual([]);
          if (name === "messages") {
            const layout = await page.evaluate(() => {
              const grid = document.querySelector(".messages-layout")!;
              const report = document.querySelector(".chat-message:not(.mine) .chat-message-actions")!;
              return {
                columns: getComputedStyle(grid).gridTemplateColumns.split(" ").length,
                report: getComputedStyle(report).display,
              };
            });
            // One column and visible report buttons at 900px or less.
            expect(layout).toEqual(width <= 900 ? { columns: 1, report: "flex" } : { columns: 2, report: "none" });
          }
          await page.close();
        }
      });
    }
  }

  it("a conversation link and a game's chat sheet open the thread", async () => {
    const page = await open(1180, "light");
    await follow(page, { kind: "conversation", playerId: "u2" });
    await page.waitForSelector(".thread-header");
    expect(await page.locator(".thread-header strong").textContent()).toBe("Sam Reyes");
    expect(await page.locator(".chat-message .chat-text").allTextContents()).toEqual([
      "Are you up for a round of Rally tonight?",
      "Yes! After dinner, around eight.",
      "Great, I’ll start a party and invite you.",
      "Bring snacks?",
    ]);
    await expect.poll(() => socialActions(page)).toContain("mark_read");
    await page.close();

    const game = await open(1180, "light");
    await follow(game, { kind: "page", page: "inbox" });
    await game.waitForSelector(".notice-card");
    await game.evaluate(() =>
      window.social.send({
        presentation: {
          requestId: "req_1",
          gameId: "game_rally",
          sheet: "chat",
          player: { id: "u4", displayName: "Jo Park", handle: "jo" },
        },
      }),
    );
    await game.waitForSelector("[data-page=messages] .thread-header");
    expect(await game.locator(".thread-header strong").textContent()).toBe("Jo Park");
    expect(await game.locator("[aria-current=true]").getAttribute("aria-label")).toBe("Conversation with Jo Park");
    await expect.poll(() => socialActions(game)).toContain("party_presented");
    await game.close();
  });

  it("sends a typed message with Enter and keeps Shift+Enter as a line break", async () => {
    const page = await open(1180, "light");
    await follow(page, { kind: "conversation", playerId: "u4" });
    const box = page.locator("textarea[aria-label='Message Jo Park']");
    await box.fill("first line");
    await box.press("Shift+Enter");
    await box.type("second line");
    expect(await box.inputValue()).toBe("first line\nsecond line");
    await box.press("Enter");
    await expect.poll(() => box.inputValue()).toBe("");
    const sent = await page.evaluate(() =>
      window.social.fake
        .callsOf("desktop_social")
        .map((call) => call.args.action as { kind: string; text?: string })
        .filter((action) => action.kind === "send_message"),
    );
    expect(sent).toEqual([{ kind: "send_message", playerId: "u4", text: "first line\nsecond line" }]);
    await page.close();
  });
});
