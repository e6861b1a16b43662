import { mkdirSync, writeFileSync } from "node:fs";

/**
 * Where a test file's pictures go, for a person to look at: VANTOR_SHOTS, or
 * `fallback`. VANTOR_SHOTS=none keeps none, as on a machine that only checks.
 */
export function shotsFolder(fallback: string): string | null {
  const root = process.env.VANTOR_SHOTS ?? fallback;
  if (root === "none") return null;
  mkdirSync(root, { recursive: true });
  return root;
}

/** Keeps `png` as `name`.png in `folder`, where there is one. */
export function keepShot(folder: string | null, name: string, png: Buffer): void {
  if (folder) writeFileSync(`${folder}/${name}.png`, png);
}
