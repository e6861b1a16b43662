import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { markPictureFaults } from "./focus-pixels";
import { keepOnlyRoute, pageRows } from "./page-rows";
import { settled, startSession, type BrowserSession } from "./session";

// A confirmation opened by a double-click shows where the focus is, as one
// opened by one click does: its Cancel's ring at once, and each Tab's move
// drawn, judged by the pixels with and without focus (the program's tour's
// rule), in the light and the dark theme. The second click of the
// double-click lands on the confirmation, which opened under the pointer.

let session: BrowserSession;
let page: Page;
beforeAll(async () => {
  session = await startSession();
  page = await session.newPage();
  await page.setViewportSize({ width: 1280, height: 900 });
});
afterAll(async () => {
  await session?.close();
});

const confirmations: {
  name: string;
  row: string;
  before?: (page: Page) => Promise<void>;
  opener: string;
  cancel: string;
  action: string;
}[] = [
  {
    name: "Quit",
    row: "settings: Settings",
    opener: "#main-content button:text-is('Quit Vantor Games')",
    cancel: "Keep open",
    action: "Quit Vantor Games",
  },
  {
    name: "Uninstall",
    row: "library: a library game",
    opener: ".library-manage button:text-is('Uninstall')",
    cancel: "Cancel",
    action: "Uninstall",
  },
  {
    name: "Sign out while a game runs",
    row: "library: a library game",
    before: async (page) => {
      await page.evaluate(() =>
        window.pages.fake.invoke("desktop_download", { gameId: "game_moonfall", action: "play" }),
      );
      await page.click(".avatar-button");
    },
    opener: "[role=menu] [role=menuitem]:text-is('Sign out')",
    cancel: "Keep open",
    action: "Sign out",
  },
];

async function place(row: string): Promise<void> {
  const route = pageRows.find((entry) => entry.name === row)!.route;
  if (!page.url().startsWith(session.origin)) await page.goto(`${session.origin}/src/theme/theme.css`);
  await keepOnlyRoute(page, route);
  await page.goto(`${session.origin}/tests/browser/pages.html`);
  await page.waitForSelector("#main-content [data-page]");
}

/** The words of the focused control in the open confirmation; null when the focus is elsewhere. */
const focused = () =>
  page.evaluate(() => {
    const active = document.activeElement;
    return active?.closest("dialog.confirm[open] .dialog-actions") ? (active.textContent?.trim() ?? "") : null;
  });

/** What is missing of the focused control's ring: pictured as it is, then without focus; given its drawn focus back. */
async function ringFaults(): Promise<string[]> {
  await page.evaluate(() => document.activeElement?.setAttribute("data-ring", ""));
  const faults = await markPictureFaults(
    page,
    "[data-ring]",
    () => settled(page),
    async () => {
      await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
      await settled(page);
    },
  );
  await page.evaluate(() => {
    const control = document.querySelector<HTMLElement>("[data-ring]")!;
    control.removeAttribute("data-ring");
    control.focus({ focusVisible: true } as FocusOptions);
  });
  return faults;
}

describe("a confirmation opened by a double-click shows where the focus is", () => {
  for (const confirmation of confirmations) {
    for (const theme of ["light", "dark"]) {
      it(`${confirmation.name}, ${theme}: Cancel's ring at once, and each Tab's move drawn`, async () => {
        await place(confirmation.row);
        await page.evaluate((value) => {
          document.documentElement.dataset.theme = value;
          document.documentElement.style.colorScheme = value;
        }, theme);
        await confirmation.before?.(page);
        const opener = page.locator(confirmation.opener).first();
        await opener.scrollIntoViewIfNeeded();
        const box = (await opener.boundingBox())!;
        await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
        await page.mouse.down({ clickCount: 1 });
        await page.mouse.up({ clickCount: 1 });
        await page.locator("dialog.confirm[open]").waitFor();
        await page.mouse.down({ clickCount: 2 });
        await page.mouse.up({ clickCount: 2 });
        await settled(page);
        for (const [step, label] of [
          ["at once", confirmation.cancel],
          ["after Tab", confirmation.action],
          ["after a second Tab", confirmation.cancel],
        ] as const) {
          if (step !== "at once") await page.keyboard.press("Tab");
          await expect.poll(focused, { timeout: 5_000, message: `${step}: the focus` }).toBe(label);
          expect(await ringFaults(), `${step}: ${label}'s ring`).toEqual([]);
        }
      });
    }
  }
});
