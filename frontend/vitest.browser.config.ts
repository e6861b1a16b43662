import { availableParallelism } from "node:os";
import { defineConfig } from "vitest/config";

// Browser tests drive Debian's Chromium through playwright-core against a
// Vite server of the test pages; they run in Node themselves. Each file has
// a server and a Chromium of its own, which together keep about a core busy
// and hold half a gigabyte to a gigabyte: the files run side by side, one
// for each core, at least two, and no more than eight.
const workers = Math.min(8, Math.max(2, availableParallelism()));

export default defineConfig({
  test: {
    include: ["tests/browser/**/*.test.ts"],
    environment: "node",
    testTimeout: 60_000,
    hookTimeout: 60_000,
    // Bundles the pages' dependencies once, for every file's server.
    globalSetup: ["tests/browser/global-setup.ts"],
    maxWorkers: workers,
    minWorkers: 1,
    // A loaded two-core machine can take more than the default second to
    // settle a theme switch or a layout.
    expect: { poll: { timeout: 10_000 } },
  },
});
