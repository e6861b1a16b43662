// Starts a Vite server of the frontend and Debian's Chromium for one test file.
import { cpSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { inflateSync } from "node:zlib";
import { chromium, type BrowserContext, type Page } from "playwright-core";
import { createServer, type ViteDevServer } from "vite";
import { inject } from "vitest";
import { freshCacheDir, serverOptions } from "./server-options";

export interface BrowserSession {
  server: ViteDevServer;
  context: BrowserContext;
  origin: string;
  newPage(): Promise<Page>;
  close(): Promise<void>;
}

export async function startSession(extraArgs: string[] = []): Promise<BrowserSession> {
  // A cache of its own, started from the run's bundle where there is one:
  // a server that bundles anew empties its cache first, under the feet of
  // any other server using it.
  const cacheDir = freshCacheDir();
  const bundled = inject("bundledDeps");
  if (bundled) cpSync(bundled, cacheDir, { recursive: true });
  const server = await createServer(serverOptions(cacheDir));
  await server.listen();
  const address = server.httpServer?.address();
  if (!address || typeof address === "string") throw new Error("the test server has no port");
  const origin = `http://127.0.0.1:${address.port}`;
  const profile = mkdtempSync(join(tmpdir(), "vantor-chromium-"));
  // A fresh profile each run; playwright passes it as --user-data-dir.
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: "/usr/bin/chromium",
    args: [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      ...extraArgs,
    ],
  });
  return {
    server,
    context,
    origin,
    newPage: () => context.newPage(),
    async close() {
      await context.close();
      await server.close();
      rmSync(profile, { recursive: true, force: true });
      rmSync(cacheDir, { recursive: true, force: true });
    },
  };
}

/** Distinct byte values of a PNG's pixel data: a blank picture has very few. */
export function distinctBytes(png: Buffer): number {
  const chunks: Buffer[] = [];
  for (let at = 8; at < png.length;) {
    const length = png.readUInt32BE(at);
    if (png.toString("latin1", at + 4, at + 8) === "IDAT") chunks.push(png.subarray(at + 8, at + 8 + length));
    at += length + 12;
  }
  return new Set(inflateSync(Buffer.concat(chunks))).size;
}

/**
 * Resolves once the page has drawn what it has: its fonts loaded, every
 * transition and animation that ends at all ended, and two frames painted
 * since. A picture taken earlier can catch a colour mid-way.
 */
export function settled(page: Page): Promise<void> {
  return page.evaluate(async () => {
    await document.fonts.ready;
    const ending = document
      .getAnimations()
      .filter(
        (animation) => animation.playState === "running" && animation.effect?.getComputedTiming().endTime !== Infinity,
      );
    await Promise.all(ending.map((animation) => animation.finished.catch(() => undefined)));
    await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
  });
}

/**
 * Resolves once the page's own clock has moved on by `ms` and it has painted
 * at least `frames` frames: the sign that a moment has passed in the page,
 * however slowly the machine runs it.
 */
export function pageTimePassed(page: Page, ms: number, frames = 3): Promise<void> {
  return page.evaluate(
    ([span, count]) =>
      new Promise<void>((done) => {
        const start = document.timeline.currentTime as number;
        let painted = 0;
        const next = (now: number) => {
          painted += 1;
          if (painted >= count && now - start >= span) done();
          else requestAnimationFrame(next);
        };
        requestAnimationFrame(next);
      }),
    [ms, frames] as const,
  );
}
