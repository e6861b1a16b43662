// Serves the party chat benchmark page with Vite, runs it in Debian's
// Chromium and prints each figure beside its anchor as a ratio.
import { startSession } from "../tests/browser/session";

const session = await startSession();
try {
  const page = await session.newPage();
  await page.setViewportSize({ width: 1280, height: 900 });
  await page.goto(`${session.origin}/bench/party-chat.html`);
  const results = await page.waitForFunction(() => window.benchResults, undefined, { timeout: 120_000 });
  const figures = (await results.jsonValue()) as Record<string, { subject: number; anchor: number; ratio: number }>;
  const { merge, render } = figures as Record<"merge" | "render", { subject: number; anchor: number; ratio: number }>;
  console.log(
    `Party chat merge, 500 held and 50 new messages, 200 times / a plain concatenate-and-sort: ${merge.subject.toFixed(2)} ms / ${merge.anchor.toFixed(2)} ms = ratio ${merge.ratio.toFixed(2)}`,
  );
  console.log(
    `Party chat showing 500 messages / a plain list of the 500 texts: ${render.subject.toFixed(2)} ms / ${render.anchor.toFixed(2)} ms = ratio ${render.ratio.toFixed(2)}`,
  );
} finally {
  await session.close();
}
