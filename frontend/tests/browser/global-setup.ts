// Bundles the test pages' dependencies once for the run. The files run side
// by side, each with a Vite server of its own; each server starts from its
// own copy of this bundle (see ./session.ts), so that none of them ever
// rewrites a cache that another is serving from.
import { rmSync } from "node:fs";
import { optimizeDeps, resolveConfig } from "vite";
import type { TestProject } from "vitest/node";
import { freshCacheDir, serverOptions } from "./server-options";

export default async function setup(project: TestProject): Promise<() => void> {
  const cacheDir = freshCacheDir();
  // As the servers resolve it, so that the bundle's hash is theirs.
  await optimizeDeps(await resolveConfig(serverOptions(cacheDir), "serve"));
  project.provide("bundledDeps", cacheDir);
  return () => rmSync(cacheDir, { recursive: true, force: true });
}
