// Serves the store benchmark page with Vite, runs it in Debian's Chromium and
// prints each figure beside its anchor as a ratio.
import { startSession } from "../tests/browser/session";

const session = await startSession();
try {
  const page = await session.newPage();
  await page.goto(`${session.origin}/bench/store.html`);
  const results = await page.waitForFunction(() => window.benchResults, undefined, { timeout: 120_000 });
  const figures = (await results.jsonValue()) as Record<string, { subject: number; anchor: number; ratio: number }>;
  const anchors: Record<string, string> = {
    homeModel: "buildHomeModel, 1,000 games and 20 rows / sorting the 1,000 games by title",
    paletteKeystroke: "palette keystroke over 20 pages of 50 games / plain substring filter of the titles",
    quickMatch: "assistant quick matches over 1,000 games and the mods / substring filter of the same texts",
  };
  for (const [name, figure] of Object.entries(figures)) {
    console.log(
      `${anchors[name] ?? name}: ${figure.subject.toFixed(3)} ms / ${figure.anchor.toFixed(3)} ms = ratio ${figure.ratio.toFixed(2)}`,
    );
  }
} finally {
  await session.close();
}
