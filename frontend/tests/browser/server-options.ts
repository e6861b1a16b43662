// The options of a test file's Vite server, shared with the run's setup that
// bundles their dependencies once.
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import type { InlineConfig } from "vite";

declare module "vitest" {
  export interface ProvidedContext {
    /** The cache folder holding the bundled dependencies, when the run's setup made one. */
    bundledDeps?: string;
  }
}

const root = fileURLToPath(new URL("../..", import.meta.url));

/**
 * A new, empty cache folder. Every one sits directly in the temporary folder:
 * the bundle names its sources relative to where it lies, so a copy stays
 * true only at the same depth.
 */
export function freshCacheDir(): string {
  return mkdtempSync(join(tmpdir(), "vantor-vite-"));
}

export function serverOptions(cacheDir: string): InlineConfig {
  return {
    root,
    configFile: join(root, "vite.config.ts"),
    cacheDir,
    logLevel: "error",
    server: { host: "127.0.0.1", port: 0, strictPort: false, hmr: false },
    // Bundle the dependencies up front: a late discovery reloads the page
    // and can leave two copies of preact in it.
    optimizeDeps: {
      entries: ["tests/browser/*.html"],
      include: ["preact", "preact/hooks", "preact/jsx-runtime", "@sentry/browser", "lucide-preact"],
    },
  };
}
