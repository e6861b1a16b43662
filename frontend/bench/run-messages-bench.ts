// Serves the messages benchmark page with Vite, runs it in Debian's Chromium
// and prints each figure beside its anchor as a ratio. Run it with
// `npx vite-node bench/run-messages-bench.ts`.
import { startSession } from "../tests/browser/session";

const session = await startSession();
try {
  const page = await session.newPage();
  await page.setViewportSize({ width: 1280, height: 900 });
  await page.goto(`${session.origin}/bench/messages.html`);
  const results = await page.waitForFunction(() => window.benchResults, undefined, { timeout: 120_000 });
  const figures = (await results.jsonValue()) as Record<string, { subject: number; anchor: number; ratio: number }>;
  const line = (name: string, text: string) => {
    const figure = figures[name]!;
    console.log(
      `${text}: ${figure.subject.toFixed(2)} ms / ${figure.anchor.toFixed(2)} ms = ratio ${figure.ratio.toFixed(2)}`,
    );
  };
  line("thread", "A thread of 500 messages to laid-out bubbles / a plain list of the 500 texts");
  line("merge", "2,000 merges of 50 new into 500 held messages / 2,000 plain concatenate-and-sorts of the same");
} finally {
  await session.close();
}
