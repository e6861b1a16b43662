// Serves the Game Shop benchmark page with Vite, runs it in Debian's Chromium
// and prints the figure beside its anchor as a ratio.
import { startSession } from "../tests/browser/session";

const session = await startSession();
try {
  const page = await session.newPage();
  await page.setViewportSize({ width: 1280, height: 900 });
  await page.goto(`${session.origin}/bench/shop.html`);
  const results = await page.waitForFunction(() => window.benchResults, undefined, { timeout: 120_000 });
  const figures = (await results.jsonValue()) as Record<string, { subject: number; anchor: number; ratio: number }>;
  const figure = figures.gameShop!;
  console.log(
    `Game Shop, 550 items to laid-out cards / a plain list of the 550 names: ${figure.subject.toFixed(2)} ms / ${figure.anchor.toFixed(2)} ms = ratio ${figure.ratio.toFixed(2)}`,
  );
} finally {
  await session.close();
}
