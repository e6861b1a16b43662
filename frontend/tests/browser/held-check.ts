import type { Page } from "playwright-core";
import { expect } from "vitest";

// A shell whose "Check for updates" the fake program holds while it runs:
// the one action at a time that other presses wait behind.

export type Held = { endChecks?: (() => void)[] };

// Every check held ends: the library's, and any that another player's session starts.
export const endCheck = (page: Page) =>
  page.evaluate(() => (window as unknown as Held).endChecks?.splice(0).forEach((end) => end()));

/**
 * Resolves once the shell's actions have all run: a control that takes
 * presses only while no action runs takes them again (the library's "Check
 * for updates", or else the account page's Support), and the shell rests
 * only once nothing waits, so whatever was still waiting has run by then.
 * From another page the account page is reached by the header, once what
 * the test waits for has started.
 */
export async function drained(page: Page): Promise<void> {
  let idle = page.locator("[data-page=library] .button:not([disabled])", { hasText: "Check for updates" });
  if ((await page.locator("#main-content [data-page=library]").count()) === 0) {
    await page.locator(".avatar-button").click();
    await page.locator("[role=menuitem]", { hasText: "Account" }).click();
    idle = page.locator("#main-content button:not([disabled])", { hasText: "Support" });
  }
  // Another player's session starts a check of its own, held as the first was: each one ends.
  await expect
    .poll(
      async () => {
        await endCheck(page);
        return idle.count();
      },
      { timeout: 10_000 },
    )
    .toBe(1);
}
