// The frontend's map of commands against the desktop program's permission
// manifest: covered_commands() in ui/src/native/app_context.cpp, read as text.

import { readFileSync } from "node:fs";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import { commandNames } from "../../src/native/commands";

// Resolved by path: Vite would rewrite a new URL(…, import.meta.url) into a server address.
const here = dirname(fileURLToPath(import.meta.url));
const appContextPath = resolve(here, "../../../ui/src/native/app_context.cpp");
const appContext = readFileSync(appContextPath, "utf8");

/** The text from a declaration's opening up to the first line that closes a block at the margin. */
function definition(opening: RegExp): string {
  const start = appContext.search(opening);
  if (start < 0) throw new Error(`app_context.cpp has no ${opening}`);
  const end = appContext.indexOf("\n}", start);
  return appContext.slice(start, end < 0 ? undefined : end);
}

function quoted(text: string, name: RegExp): string[] {
  return [...text.matchAll(new RegExp(`"(${name.source})"`, "g"))].map((match) => match[1]!);
}

const manifest = quoted(definition(/\bcovered_commands\(\)\s*\{/), /desktop_[a-z0-9_]+/);
const frontend = Object.keys(commandNames);
const frontendDesktop = frontend.filter((name) => name.startsWith("desktop_"));

function missingFrom(names: readonly string[], from: readonly string[]): string[] {
  const present = new Set(from);
  return names.filter((name) => !present.has(name)).sort();
}

describe("the commands of the frontend and of the desktop program's manifest", () => {
  it("reads the manifest, each command once", () => {
    expect(manifest.length).toBeGreaterThan(0);
    expect(new Set(manifest).size).toBe(manifest.length);
  });

  it("has every desktop command of the frontend in the manifest", () => {
    expect(missingFrom(frontendDesktop, manifest)).toEqual([]);
  });

  it("has every command of the manifest in the frontend", () => {
    expect(missingFrom(manifest, frontendDesktop)).toEqual([]);
  });

  it("invokes nothing else but framework operations that the main window may run", () => {
    // "window:allow-start-dragging" allows the operation "window:start_dragging".
    const allowed = quoted(definition(/\bkDesktopWindowFramework\[\]\s*=\s*\{/), /[a-z]+:allow-[a-z-]+/).map(
      (permission) => permission.replace(":allow-", ":").replaceAll("-", "_"),
    );
    const others = frontend.filter((name) => !name.startsWith("desktop_"));
    expect(others.length).toBeGreaterThan(0);
    expect(missingFrom(others, allowed)).toEqual([]);
  });
});
