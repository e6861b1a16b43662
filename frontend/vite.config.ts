import { resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { build, defineConfig, type Plugin } from "vite";
import preact from "@preact/preset-vite";

const page = (name: string) => fileURLToPath(new URL(name, import.meta.url));

/**
 * The purchase window's page is a bundle of its own, built once the main one
 * is written, into the same folder (also one given on the command line).
 */
function checkoutBundle(): Plugin {
  let outDir = "dist";
  let root = page(".");
  return {
    name: "checkout-bundle",
    apply: "build",
    configResolved(config) {
      outDir = config.build.outDir;
      root = config.root;
    },
    async closeBundle() {
      await build({
        configFile: page("vite.checkout.config.ts"),
        logLevel: "warn",
        build: { outDir: resolve(root, outDir), emptyOutDir: false },
      });
    },
  };
}

/**
 * The web font of the window's text is asked with the document, before the
 * script: asked at the first layout instead, that layout resolved fallback
 * fonts through the system while it was missing. Only its latin file: the
 * first view draws nothing else.
 */
function preloadTextFont(): Plugin {
  return {
    name: "preload-text-font",
    apply: "build",
    transformIndexHtml: {
      order: "post",
      handler(_html, context) {
        const files = Object.keys(context.bundle ?? {}).filter((file) =>
          /(^|\/)geist-latin-wght-normal-[^/]*\.woff2$/.test(file),
        );
        if (files.length !== 1) throw new Error(`expected one latin text font in the bundle, found ${files.length}`);
        return files.map((file) => ({
          tag: "link",
          attrs: { rel: "preload", as: "font", type: "font/woff2", href: `./${file}`, crossorigin: "" },
          injectTo: "head" as const,
        }));
      },
    },
  };
}

/**
 * Lazy chunks load through our own loader (src/ui/chunk-loader.ts) in place
 * of Vite's preload helper, which would ask a failed chunk again at the
 * address that WebKit keeps failed. The loader is told each chunk's own file
 * first in the list of what it needs.
 */
function chunkLoader(): Plugin {
  const helper = "\0vite/preload-helper.js";
  return {
    name: "chunk-loader",
    enforce: "pre",
    apply: "build",
    load(id) {
      if (id !== helper) return null;
      const loader = JSON.stringify(page("src/ui/chunk-loader.ts"));
      return { code: `export { loadChunk as __vitePreload } from ${loader};`, moduleSideEffects: false };
    },
  };
}

/** What a dynamic import of `file` needs, the chunk itself first; the page's own list as it is. */
function chunkFirst(file: string, deps: string[], context: { hostType: "html" | "js" }): string[] {
  if (context.hostType !== "js" || !file.endsWith(".js")) return deps;
  return [file, ...deps.filter((dep) => dep !== file)];
}

export default defineConfig({
  plugins: [
    preact({ devtoolsInProd: false, prefreshEnabled: false }),
    chunkLoader(),
    preloadTextFont(),
    checkoutBundle(),
  ],
  // The desktop program serves the assets from its own origin; relative
  // addresses keep the bundle independent of that origin's name.
  base: "./",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "es2022",
    modulePreload: { resolveDependencies: chunkFirst },
    // The update film is its own chunk of about 1 MB, loaded only for the update screens.
    chunkSizeWarningLimit: 1100,
    // Brand and halftone drawings stay files of their own, but for the one
    // halftone that pages carry inline; so do the starter ideas' covers,
    // which would otherwise weigh on the first script of every start.
    assetsInlineLimit: (file) => {
      if (file.endsWith("/halftone/iphone.svg")) return true;
      if (/\/assets\/(brand|halftone)\//.test(file)) return false;
      if (/\/assets\/ideas\/starter\//.test(file)) return false;
      return undefined;
    },
    rollupOptions: {
      input: { index: page("index.html") },
    },
  },
});
