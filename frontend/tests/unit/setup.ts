import { options } from "preact";
import { afterAll } from "vitest";

// jsdom lays nothing out, so it cannot scroll: its window.scrollTo only
// prints that it is not implemented, once for every page that opens at the top.
window.scrollTo = () => {};

// Preact runs effects after the next frame, with a 100 ms timer in case no
// frame comes. A render outside act() near a file's end (a promise settling
// after its test) leaves that timer running into the torn-down window, where
// it calls a cancelAnimationFrame that is gone. Each file waits for the frames
// it asked for; this is Preact's own scheduling, only counted.
let framesAwaited = 0;
let allDrawn: (() => void) | null = null;

options.requestAnimationFrame = (callback) => {
  framesAwaited += 1;
  const done = () => {
    clearTimeout(timeout);
    cancelAnimationFrame(frame);
    setTimeout(() => {
      framesAwaited -= 1;
      try {
        callback();
      } finally {
        if (framesAwaited === 0) allDrawn?.();
      }
    });
  };
  const timeout = setTimeout(done, 100);
  const frame = requestAnimationFrame(done);
};

afterAll(async () => {
  if (framesAwaited === 0) return;
  await new Promise<void>((resolve) => {
    allDrawn = resolve;
    // Fake timers left on would hold the frames forever; the file's own tests
    // have ended, so it goes on rather than hang.
    setTimeout(resolve, 5_000);
  });
});
