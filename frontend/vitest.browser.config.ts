import { defineConfig } from "vitest/config";

// Browser tests drive Debian's Chromium through playwright-core against a
// Vite server of the test pages; they run in Node themselves.
export default defineConfig({
  test: {
    include: ["tests/browser/**/*.test.ts"],
    environment: "node",
    testTimeout: 60_000,
    hookTimeout: 60_000,
    fileParallelism: false,
    // A loaded two-core machine can take more than the default second to
    // settle a theme switch or a layout.
    expect: { poll: { timeout: 10_000 } },
  },
});
