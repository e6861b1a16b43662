import { availableParallelism } from "node:os";
import { defineConfig } from "vitest/config";
import preact from "@preact/preset-vite";

// Vitest keeps a core for itself by default, which on two cores runs the
// test files one at a time; its own process is idle most of the time.
const workers = Math.max(2, availableParallelism() - 1);

export default defineConfig({
  plugins: [preact({ prefreshEnabled: false })],
  test: {
    include: ["tests/unit/**/*.test.{ts,tsx}"],
    environment: "jsdom",
    setupFiles: ["tests/unit/setup.ts"],
    maxWorkers: workers,
    minWorkers: 2,
  },
});
