// Serves the idea image benchmark with Vite, runs it once in Debian's
// Chromium and prints the post page's figures beside FileReader alone.
import { startSession } from "../tests/browser/session";

const session = await startSession(["--enable-precise-memory-info", "--js-flags=--expose-gc"]);
try {
  const page = await session.newPage();
  await page.goto(`${session.origin}/bench/images.html`);
  const results = await page.waitForFunction(() => window.benchResults, undefined, { timeout: 120_000 });
  const figures = (await results.jsonValue()) as Record<string, { subject: number; anchor: number; ratio: number }>;
  const time = figures.time!;
  const heap = figures.peakHeap!;
  console.log(
    `four 5 MiB images through the post page / FileReader.readAsDataURL alone: ${time.subject.toFixed(1)} ms / ${time.anchor.toFixed(1)} ms = ratio ${time.ratio.toFixed(2)}`,
  );
  const mib = (bytes: number) => (bytes / 1024 / 1024).toFixed(1);
  console.log(`peak heap growth: ${mib(heap.subject)} MiB / ${mib(heap.anchor)} MiB = ratio ${heap.ratio.toFixed(2)}`);
} finally {
  await session.close();
}
