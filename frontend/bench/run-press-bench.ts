// The one press path watches every click of the page. This runs the pages
// harness in Debian's Chromium with it and with it left out (its module
// served as one that installs nothing), rounds alternating: the time from a
// header link's press to the new page's content, and from the start of the
// document to its first content. Prints the medians and their ratios.
import type { Page } from "playwright-core";
import { startSession } from "../tests/browser/session";

const rounds = Number(process.env.ROUNDS ?? 15);

const without = `export const actionOf = () => "";
export function installPressGuard() { return () => {}; }
`;

// Recorded in the page before its own scripts: when the first content shows,
// and when a press's page shows after the button went down.
const recorder = () => {
  const marks = { first: -1, pressed: -1, shown: -1, wanted: "" };
  (window as unknown as { benchMarks: typeof marks }).benchMarks = marks;
  addEventListener("mousedown", () => (marks.pressed = performance.now()), true);
  new MutationObserver(() => {
    const shown = document.querySelector("#main-content [data-page]");
    if (!shown) return;
    if (marks.first < 0) marks.first = performance.now();
    if (marks.pressed >= 0 && marks.shown < 0 && shown.getAttribute("data-page") === marks.wanted)
      marks.shown = performance.now();
  }).observe(document, { subtree: true, childList: true, attributes: true, attributeFilter: ["data-page"] });
};

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;

const session = await startSession();
try {
  const pages: Record<"with" | "without", Page> = {
    with: await session.newPage(),
    without: await session.newPage(),
  };
  // Both pages' requests go through the same interception, so that only the module differs.
  const pressModule = /\/src\/ui\/press\.ts(\?.*)?$/;
  await pages.with.route(pressModule, (route) => route.continue());
  await pages.without.route(pressModule, (route) => route.fulfill({ contentType: "text/javascript", body: without }));
  const figures = {
    with: { navigation: [] as number[], first: [] as number[] },
    without: { navigation: [] as number[], first: [] as number[] },
  };
  for (const page of Object.values(pages)) {
    await page.setViewportSize({ width: 1280, height: 900 });
    await page.addInitScript(recorder);
  }
  for (let round = 0; round < rounds + 1; round += 1) {
    for (const variant of round % 2 === 0 ? (["with", "without"] as const) : (["without", "with"] as const)) {
      const page = pages[variant];
      await page.goto(`${session.origin}/tests/browser/pages.html`);
      await page.waitForSelector("#main-content [data-page]");
      await page.waitForSelector(".avatar-button");
      const first = await page.evaluate(
        () => (window as unknown as { benchMarks: { first: number } }).benchMarks.first,
      );
      // The header's Library link, pressed by the pointer.
      const link = page.locator(".app-header a, .app-header button", { hasText: /^Library$/ }).first();
      await page.evaluate(() => {
        (window as unknown as { benchMarks: { wanted: string } }).benchMarks.wanted = "library";
      });
      const box = (await link.boundingBox())!;
      await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
      await page.waitForFunction(() => (window as unknown as { benchMarks: { shown: number } }).benchMarks.shown >= 0);
      const navigation = await page.evaluate(() => {
        const marks = (window as unknown as { benchMarks: { shown: number; pressed: number } }).benchMarks;
        return marks.shown - marks.pressed;
      });
      // The first round warms the server's and the browser's caches.
      if (round === 0) continue;
      figures[variant].navigation.push(navigation);
      figures[variant].first.push(first);
    }
  }
  for (const measure of ["navigation", "first"] as const) {
    const subject = median(figures.with[measure]);
    const anchor = median(figures.without[measure]);
    const label =
      measure === "navigation"
        ? "a header link's press to its page's content"
        : "the document's start to its first content";
    console.log(
      `${label}, with the press path / without: ${subject.toFixed(1)} ms / ${anchor.toFixed(1)} ms = ratio ${(subject / anchor).toFixed(2)}`,
    );
  }
} finally {
  await session.close();
}
