// Runs in Chromium: four 5 MiB images taken and sent by the post page (read
// as data URLs, cut to base64, sent through a bridge that copies its
// arguments as JSON) beside FileReader.readAsDataURL alone on the same files.

import { render } from "preact";
import { PostIdeaPage } from "../src/features/ideas/PostIdeaPage";

declare global {
  interface Window {
    benchResults?: Record<string, { subject: number; anchor: number; ratio: number }>;
  }
  interface Performance {
    memory?: { usedJSHeapSize: number };
  }
}

const size = 5 * 1024 * 1024;
const files = Array.from({ length: 4 }, (_, index) => {
  const bytes = new Uint8Array(size);
  for (let at = 0; at < size; at += 4096) bytes[at] = (at / 4096 + index) & 0xff;
  return new File([bytes], `shot-${index}.png`, { type: "image/png" });
});

/** Runs one task while sampling the heap; answers the time and the peak growth in bytes. */
async function measure(task: () => Promise<void>): Promise<{ time: number; peak: number }> {
  const heap = () => performance.memory?.usedJSHeapSize ?? 0;
  await new Promise((resolve) => setTimeout(resolve, 200));
  const base = heap();
  let peak = base;
  const sampler = setInterval(() => (peak = Math.max(peak, heap())), 1);
  const start = performance.now();
  await task();
  const time = performance.now() - start;
  clearInterval(sampler);
  peak = Math.max(peak, heap());
  return { time, peak: peak - base };
}

/** The data URLs of the last read, held as the page holds its previews, so their heap counts. */
let held: string[] = [];

function readAll(): Promise<void> {
  return Promise.all(
    files.map(
      (file) =>
        new Promise<string>((resolve, reject) => {
          const reader = new FileReader();
          reader.onload = () => resolve(reader.result as string);
          reader.onerror = () => reject(reader.error);
          reader.readAsDataURL(file);
        }),
    ),
  ).then((urls) => {
    held = urls;
  });
}

async function postPage(): Promise<void> {
  const root = document.getElementById("root")!;
  let sent = 0;
  let done: () => void = () => {};
  const finished = new Promise<void>((resolve) => (done = resolve));
  const client = {
    ideaBoard: async (_player: string, action: Record<string, unknown>) => {
      // The bridge copies the arguments as JSON on their way to the program.
      JSON.parse(JSON.stringify({ playerId: "u1", action }));
      sent += 1;
      if (sent === files.length) setTimeout(done, 0);
      return { playerId: "u1", kind: "image", imageId: `img_${sent}` };
    },
  };
  render(
    <PostIdeaPage client={client} player="u1" onPosted={() => {}} onCancel={() => {}} onSignIn={() => {}} />,
    root,
  );
  const input = root.querySelector<HTMLInputElement>("input[type=file]")!;
  Object.defineProperty(input, "files", { value: files, configurable: true });
  input.dispatchEvent(new Event("change"));
  await finished;
  render(null, root);
}

const anchor = await measure(readAll);
held = [];
const subject = await measure(postPage);
const anchorAgain = await measure(readAll);
if (held.length !== files.length) throw new Error("the anchor read every file");
held = [];
const anchorTime = Math.min(anchor.time, anchorAgain.time);
const anchorPeak = Math.max(anchor.peak, anchorAgain.peak, 1);
window.benchResults = {
  time: { subject: subject.time, anchor: anchorTime, ratio: subject.time / anchorTime },
  peakHeap: { subject: subject.peak, anchor: anchorPeak, ratio: subject.peak / anchorPeak },
};
