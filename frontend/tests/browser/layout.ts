// The layout check of the browser tests, run through playwright, and the
// scroll through a page that its callers share.
import type { Page } from "playwright-core";
import { layoutFaultsOfPage } from "./layout-check";

/** Layout faults of the page as it is now, one sentence each (see ./layout-check). */
export function layoutFaults(page: Page): Promise<string[]> {
  return page.evaluate(layoutFaultsOfPage);
}

/** Header faults alone, for each position of a scroll through the page. */
export async function headerFaults(page: Page): Promise<string[]> {
  return (await layoutFaults(page)).filter((fault) => fault.startsWith("header item"));
}

/**
 * Scrolls the page's scroller from the top to the end, a window at a time,
 * handing each position to `at` (its index counts from 0); at most `limit`
 * positions. Returns to the top.
 */
export async function scrollThrough(page: Page, at: (index: number) => Promise<void>, limit = 6): Promise<void> {
  const scroller = () =>
    page.evaluate(() => {
      const body = document.body;
      const element = ["auto", "scroll"].includes(getComputedStyle(body).overflowY) ? body : document.scrollingElement!;
      return { top: element.scrollTop, height: element.clientHeight, total: element.scrollHeight };
    });
  const scrollTo = (top: number) =>
    page.evaluate((value) => {
      const body = document.body;
      const element = ["auto", "scroll"].includes(getComputedStyle(body).overflowY) ? body : document.scrollingElement!;
      element.scrollTo({ top: value, behavior: "instant" });
    }, top);
  await scrollTo(0);
  for (let index = 0; index < limit; index += 1) {
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    await at(index);
    const { top, height, total } = await scroller();
    if (top + height >= total - 1) break;
    await scrollTo(top + height - 64);
  }
  await scrollTo(0);
}
