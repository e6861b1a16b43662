// A modal dialog's own edge and its backdrop, pressed with the real pointer:
// both presses reach the dialog element itself, so a dialog that closes on
// its backdrop must tell them apart by where the press was.
import type { Page } from "playwright-core";
import { expect } from "vitest";

/**
 * Presses the open dialog `selector` on its own edge (a point of its padding
 * or border that reaches the dialog itself), then on its backdrop; whether
 * it was still open after each.
 */
async function pressEdgeThenBackdrop(
  page: Page,
  selector: string,
): Promise<{ afterEdge: boolean; afterBackdrop: boolean }> {
  const { edge, backdrop } = await page.locator(selector).evaluate((dialog) => {
    const box = dialog.getBoundingClientRect();
    let found: [number, number] | null = null;
    for (const y of [box.top + box.height / 2, box.top + 0.5, box.bottom - 0.5]) {
      for (let x = box.left + 0.5; x < box.left + 32 && !found; x += 1) {
        if (document.elementFromPoint(x, y) === dialog) found = [x, y];
      }
      if (found) break;
    }
    const outside: [number, number] =
      box.left >= 16 ? [box.left - 8, box.top + box.height / 2] : [box.left + box.width / 2, box.bottom + 8];
    return { edge: found, backdrop: outside };
  });
  if (!edge) throw new Error(`${selector}: no point of its own edge reaches it`);
  const open = () => page.locator(selector).count();
  // Each click is waited for until the page has handled it and drawn what it did.
  const press = async ([x, y]: [number, number]) => {
    await page.evaluate(() => {
      window.__backdropClicks = 0;
      document.addEventListener("click", () => (window.__backdropClicks = 1), { once: true });
    });
    await page.mouse.click(x, y);
    await page.waitForFunction(() => window.__backdropClicks === 1);
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  };
  await press(edge);
  const afterEdge = (await open()) > 0;
  await press(backdrop);
  const afterBackdrop = (await open()) > 0;
  return { afterEdge, afterBackdrop };
}

/** The open dialog `selector` stays open on a press on its own edge and closes on one on its backdrop. */
export async function expectClosedOnlyFromBackdrop(page: Page, selector: string, label = selector): Promise<void> {
  expect(await pressEdgeThenBackdrop(page, selector), label).toEqual({ afterEdge: true, afterBackdrop: false });
}

declare global {
  interface Window {
    __backdropClicks?: number;
  }
}
