// The frontend's own sources, for the tests that read them for a rule.
import { readdirSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

// Resolved by path: Vite would rewrite a new URL(…, import.meta.url) into a server address.
export const sourceRoot = resolve(dirname(fileURLToPath(import.meta.url)), "../../src");

/** Every file under the folder whose name the pattern takes. */
export function sourceFiles(names: RegExp, folder = sourceRoot): string[] {
  return readdirSync(folder, { withFileTypes: true }).flatMap((item) => {
    const path = join(folder, item.name);
    if (item.isDirectory()) return sourceFiles(names, path);
    return names.test(item.name) ? [path] : [];
  });
}
