import { fileURLToPath } from "node:url";
import { defineConfig, type Plugin } from "vite";
import preact from "@preact/preset-vite";

// The purchase window's page is self-contained: one classic script, deferred,
// and one style sheet whose sans font travels inside it as data URLs. It is
// built after the main bundle, into the same folder.

const checkoutPage = `<!doctype html>
<html lang="en">
  <head>
    <meta charset="UTF-8" />
    <meta name="viewport" content="width=device-width, initial-scale=1.0" />
    <meta
      http-equiv="Content-Security-Policy"
      content="default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; font-src 'self' data:; img-src 'self' data:; connect-src 'none'; object-src 'none'; base-uri 'none'; form-action 'none'"
    />
    <title>Confirm purchase · Vantor</title>
    <link rel="stylesheet" href="checkout.css" />
    <script defer src="checkout.js"></script>
  </head>
  <body class="checkout-overlay">
    <div id="root"></div>
  </body>
</html>
`;

/** The window has no use for the monospace face: its faces leave the sheet. */
const withoutMonoFont = {
  postcssPlugin: "checkout-without-mono-font",
  AtRule: {
    "font-face": (rule: { toString(): string; remove(): void }) => {
      if (/font-family:\s*['"]?Geist Mono/.test(rule.toString())) rule.remove();
    },
  },
};

/** No game art ships with this page: the built-in artwork resolves to nothing here. */
const withoutEmbeddedArt: Plugin = {
  name: "checkout-without-embedded-art",
  enforce: "pre",
  resolveId(source, importer) {
    return source === "./embedded" && importer?.includes("/src/artwork/") ? "\0checkout-embedded" : null;
  },
  load(id) {
    return id === "\0checkout-embedded" ? "export function embeddedArtwork() { return null; }" : null;
  },
};

const page: Plugin = {
  name: "checkout-page",
  generateBundle() {
    this.emitFile({ type: "asset", fileName: "checkout.html", source: checkoutPage });
  },
};

export default defineConfig({
  plugins: [withoutEmbeddedArt, preact({ devtoolsInProd: false, prefreshEnabled: false }), page],
  base: "./",
  css: { postcss: { plugins: [withoutMonoFont] } },
  build: {
    outDir: "dist",
    emptyOutDir: false,
    target: "es2022",
    cssCodeSplit: false,
    // The sans font and the logos inline: the page loads nothing but its two
    // files. Game art that the shared modules name stays the main bundle's file.
    assetsInlineLimit: (file) =>
      file.endsWith(".woff2") || /\/assets\/brand\//.test(file) || file.endsWith("/halftone/iphone.svg"),
    rollupOptions: {
      input: fileURLToPath(new URL("src/checkout/main.tsx", import.meta.url)),
      output: {
        format: "iife",
        entryFileNames: "checkout.js",
        assetFileNames: (asset) =>
          asset.names?.some((name) => name.endsWith(".css")) ? "checkout.css" : "assets/[name]-[hash][extname]",
      },
    },
  },
});
