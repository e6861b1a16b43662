import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { lowContrast as checkContrast } from "./contrast";
import { distinctBytes, startSession, type BrowserSession } from "./session";
import { keepShot, shotsFolder } from "./shots";

// Screenshots of the party views, for a person to look at (none with
// VANTOR_SHOTS=none).
const shots = shotsFolder("/tmp/vantor-party-shots");

let session: BrowserSession;
beforeAll(async () => {
  session = await startSession();
});
afterAll(async () => {
  await session?.close();
});

async function open(theme: "light" | "dark", width: number): Promise<Page> {
  const page = await session.newPage();
  await page.setViewportSize({ width, height: 1000 });
  await page.addInitScript((value) => {
    localStorage.setItem("vantor-desktop-presentation-v1", JSON.stringify({ theme: value, view: "grid" }));
  }, theme);
  await page.goto(`${session.origin}/tests/browser/party.html`);
  await expect.poll(() => page.evaluate(() => document.documentElement.dataset.theme)).toBe(theme);
  await page.waitForSelector(".app-header");
  await page.evaluate(() => {
    window.party.fake.reply("desktop_take_link", { kind: "page", page: "party" });
    window.party.fake.emit("desktop-link", null);
  });
  await page.waitForSelector(".party-layout .chat-message");
  return page;
}

const socialCalls = (page: Page) =>
  page.evaluate(() =>
    window.party.fake.callsOf("desktop_social").map((call) => call.args.action as Record<string, unknown>),
  );

/** Texts inside every match of `scope` whose contrast with their drawn background is below 4.5:1. */
const lowContrast = (page: Page, scope: string) =>
  checkContrast(page, {
    selector: scope,
    every: true,
    skip: "[aria-hidden=true], .visually-hidden, dialog:not([open])",
    // The bubble's author line is drawn at 70 % on purpose; its text is checked at full strength.
    fullStrength: ".chat-author",
  });

async function shoot(page: Page, name: string) {
  const picture = await page.screenshot();
  expect(distinctBytes(picture)).toBeGreaterThan(40);
  keepShot(shots, name, picture);
}

describe("the party views in a real browser", () => {
  it("keeps the invite dialog open through a loss of the connection, saying inside it to reconnect", async () => {
    const page = await open("light", 1200);
    try {
      await page.locator(".management-actions .button", { hasText: "Invite friends" }).click();
      const dialog = page.locator("dialog.social-dialog[open]");
      await dialog.waitFor();
      await dialog.locator(".invite-list label", { hasText: "Theo" }).click();
      await page.evaluate(() => window.party.status({ state: "disconnected" }));
      await dialog
        .locator("[role=alert]", { hasText: "Reconnect to Vantor to invite your friends." })
        .waitFor({ timeout: 5_000 });
      expect(await dialog.locator(".button", { hasText: /^Reconnect$/ }).count()).toBe(1);
      const before = (await socialCalls(page)).length;
      await dialog.locator(".button.primary", { hasText: "Invite 1 friend" }).click();
      expect(await dialog.innerText()).not.toContain("Sign in");
      expect((await socialCalls(page)).length).toBe(before);
    } finally {
      await page.close();
    }
  });

  it("lays out the party page, the invite dialog and the invitation toast in both themes at 900 and 901 px", async () => {
    for (const theme of ["light", "dark"] as const) {
      for (const width of [900, 901]) {
        const page = await open(theme, width);
        const name = `${theme}-${width}`;
        const columns = await page.evaluate(
          () => getComputedStyle(document.querySelector(".party-layout")!).gridTemplateColumns.split(" ").length,
        );
        expect(columns, name).toBe(width <= 900 ? 1 : 2);
        // Report and block sit under the bubble on a narrow window, and wait for a hover on a wide one.
        const actions = page.locator(".chat-message:not(.mine) .chat-message-actions").first();
        expect(await actions.isVisible(), name).toBe(width <= 900);
        if (width > 900) {
          await page.locator(".chat-message:not(.mine)").first().hover();
          expect(await actions.isVisible(), name).toBe(true);
          await page.mouse.move(0, 0);
        }
        // The player's own bubble takes the text colour as its fill, so it turns over with the theme.
        const mine = await page.evaluate(() => {
          const bubble = getComputedStyle(document.querySelector(".chat-message.mine")!);
          const probe = document.createElement("span");
          probe.style.color = "var(--text)";
          document.body.append(probe);
          const text = getComputedStyle(probe).color;
          probe.remove();
          return { fill: bubble.backgroundColor, text };
        });
        expect(mine.fill, name).toBe(mine.text);
        expect(await page.locator(".chat-text").nth(1).textContent()).toBe("Two minutes.\nGrabbing tea.");
        expect(await lowContrast(page, ".page"), `party page ${name}`).toEqual([]);
        await shoot(page, `party-page-${name}`);

        await page.locator(".management-actions .button", { hasText: "Invite friends" }).click();
        const dialog = page.locator("dialog.social-dialog[open]");
        await dialog.waitFor();
        expect(await dialog.locator(".subtle").first().textContent()).toBe(
          "Friends you invite can join you in Moonfall.",
        );
        expect(await dialog.locator(".invite-list strong").allTextContents()).toEqual(["Theo", "Sana"]);
        await dialog.locator(".notifications-nudge").waitFor();
        expect(await lowContrast(page, "dialog[open]"), `invite dialog ${name}`).toEqual([]);
        await shoot(page, `invite-dialog-${name}`);
        await dialog.locator(".invite-list label", { hasText: "Theo" }).click();
        await dialog.locator(".button.primary", { hasText: "Invite 1 friend" }).click();
        await page.locator(".notice", { hasText: "Invited Theo" }).waitFor();
        expect(await page.locator("dialog.social-dialog[open]").count()).toBe(0);
        // Reads of the chat and of the rivals the social pages share aside,
        // the party already plays Moonfall: only the invitation goes out.
        const reads = new Set(["party_chat", "rivals"]);
        const sent = (await socialCalls(page)).filter((action) => !reads.has(action.kind as string));
        expect(sent).toEqual([{ kind: "invite_to_party", playerIds: ["u3"] }]);

        await page.evaluate(() => window.party.invite("inv_2", "Kai"));
        const toast = page.locator(".notice.invite-toast");
        await toast.waitFor();
        expect(await toast.locator("strong").textContent()).toBe("Kai invited you to play Tidewater");
        expect(await lowContrast(page, ".invite-toast"), `toast ${name}`).toEqual([]);
        await toast.scrollIntoViewIfNeeded();
        await shoot(page, `invite-toast-${name}`);
        await page.close();
      }
    }
  });

  it("asks before leaving a party of two for an invitation, and sends the party to leave", async () => {
    const page = await open("light", 1280);
    await page.locator(".button", { hasText: "Join" }).and(page.locator("[aria-label='Join Rui']")).click();
    const confirm = page.locator("dialog.social-dialog[open]");
    await confirm.waitFor();
    expect(await confirm.locator("h2").textContent()).toBe("Leave your party and join Rui?");
    await shoot(page, "join-confirm-light-1280");
    await confirm.locator(".button.primary", { hasText: "Leave and join" }).click();
    await expect
      .poll(async () => (await socialCalls(page)).find((action) => action.kind === "accept_party_invitation"))
      .toEqual({
        kind: "accept_party_invitation",
        invitationId: "inv_1",
        version: 1,
        leave: { partyId: "party_1", version: 4 },
      });
    await page.close();
  });

  it("draws the rival comparison, the rivals section and the party's dialogs readably in both themes at 900 and 901 px", async () => {
    const ready: Record<string, string> = {
      rival: ".rival-game",
      rivals: ".rivals-section .social-row",
      invitation: "dialog[open]",
      unavailable: "dialog[open]",
      block: "dialog[open]",
      end: "dialog[open]",
    };
    for (const [view, selector] of Object.entries(ready)) {
      for (const theme of ["light", "dark"] as const) {
        for (const width of [900, 901]) {
          const page = await session.newPage();
          await page.setViewportSize({ width, height: 900 });
          await page.goto(`${session.origin}/tests/browser/social-views.html?view=${view}&theme=${theme}`);
          await page.waitForSelector(selector);
          const name = `${view}-${theme}-${width}`;
          expect(await lowContrast(page, "main"), name).toEqual([]);
          await shoot(page, name);
          await page.close();
        }
      }
    }
  });
});
