// The production bundle and the update film, checked with their real tools:
// Vite's build and ffprobe.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "vite";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

const root = fileURLToPath(new URL("../..", import.meta.url));
let out: string;
let assets: string[];

beforeAll(async () => {
  out = mkdtempSync(join(tmpdir(), "vantor-dist-"));
  await build({ root, configFile: join(root, "vite.config.ts"), logLevel: "error", build: { outDir: out } });
  assets = readdirSync(join(out, "assets"));
});
afterAll(() => rmSync(out, { recursive: true, force: true }));

describe("the production bundle", () => {
  it("holds the eleven font files and keeps the film out of the main script", () => {
    expect(assets.filter((file) => file.endsWith(".woff2"))).toHaveLength(11);
    const film = assets.filter((file) => /^update-film-.*\.js$/.test(file));
    expect(film).toHaveLength(1);
    const html = readFileSync(join(out, "index.html"), "utf8");
    const main = /src="\.\/assets\/(index-[^"]+\.js)"/.exec(html)![1]!;
    expect(readFileSync(join(out, "assets", main), "utf8")).not.toContain("data:video/mp4");
    expect(readFileSync(join(out, "assets", film[0]!), "utf8")).toContain("data:video/mp4;base64,");
  });

  it("starts with the shell and the store home: the rest loads when first wanted", () => {
    const html = readFileSync(join(out, "index.html"), "utf8");
    const main = readFileSync(join(out, "assets", /src="\.\/assets\/(index-[^"]+\.js)"/.exec(html)![1]!), "utf8");
    // Chunks of their own: the error-report SDK, a page family, the dialogs behind a click.
    for (const name of ["error-reports", "SocialRoute", "SignInDialog", "CheckoutPromptDialog"]) {
      expect(assets.filter((file) => file.startsWith(`${name}-`) && file.endsWith(".js"))).toHaveLength(1);
    }
    expect(main).not.toContain("sentry.javascript");
    // The starter ideas' covers are files.
    expect(main).not.toContain("data:image/webp");
    expect(assets.filter((file) => file.endsWith(".webp")).length).toBeGreaterThan(10);
  });
  it("loads its lazy chunks through its own loader, told each chunk first in what the import needs", () => {
    const scripts = assets.filter((file) => file.endsWith(".js"));
    let imports = 0;
    for (const file of scripts) {
      const code = readFileSync(join(out, "assets", file), "utf8");
      const files =
        /m\.f=\[([^\]]*)\]/
          .exec(code)?.[1]
          ?.split(",")
          .map((name) => JSON.parse(name) as string) ?? [];
      // Each import of a chunk, and the list of what it needs that follows it.
      const found = [...code.matchAll(/import\("(\.\/[^"]+\.js)"\)((?:(?!import\()[^])*?)__vite__mapDeps\(\[(\d+)/g)];
      expect(found.length, file).toBe(code.match(/import\("\.\/[^"]+\.js"\)/g)?.length ?? 0);
      for (const [, chunk, , first] of found) {
        expect(files[Number(first)], `${chunk} in ${file}`).toBe(chunk);
        imports += 1;
      }
      expect(code, file).not.toContain("vite:preloadError");
    }
    expect(imports).toBeGreaterThan(20);
    const html = readFileSync(join(out, "index.html"), "utf8");
    const main = readFileSync(join(out, "assets", /src="\.\/assets\/(index-[^"]+\.js)"/.exec(html)![1]!), "utf8");
    expect(main).toContain("vantor-desktop-failed-chunks-v1");
  });
});

describe("the update film", () => {
  it("is 8 s of 1600 by 900 H.264 at 24 frames a second without sound", () => {
    const film = join(root, "src/features/update/film/update-film.mp4");
    const probe = JSON.parse(
      execFileSync("ffprobe", [
        "-v",
        "error",
        "-count_frames",
        "-show_entries",
        "stream=codec_type,codec_name,width,height,nb_read_frames,r_frame_rate,time_base:format=duration",
        "-of",
        "json",
        film,
      ]).toString(),
    ) as { streams: Record<string, unknown>[]; format: { duration: string } };
    expect(probe.streams).toEqual([
      {
        codec_type: "video",
        codec_name: "h264",
        width: 1600,
        height: 900,
        r_frame_rate: "24/1",
        time_base: "1/12288",
        nb_read_frames: "192",
      },
    ]);
    expect(probe.format.duration).toBe("8.000000");
  });
});
