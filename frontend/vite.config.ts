import { fileURLToPath } from "node:url";
import { defineConfig } from "vite";
import preact from "@preact/preset-vite";

const page = (name: string) => fileURLToPath(new URL(name, import.meta.url));

export default defineConfig({
  plugins: [preact({ devtoolsInProd: false, prefreshEnabled: false })],
  // The desktop program serves the assets from its own origin; relative
  // addresses keep the bundle independent of that origin's name.
  base: "./",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "es2022",
    // The update film is its own chunk of about 1 MB, loaded only for the update screens.
    chunkSizeWarningLimit: 1100,
    // Brand and halftone drawings stay files of their own, but for the one
    // halftone that pages carry inline.
    assetsInlineLimit: (file) => {
      if (file.endsWith("/halftone/iphone.svg")) return true;
      if (/\/assets\/(brand|halftone)\//.test(file)) return false;
      return undefined;
    },
    rollupOptions: {
      input: { index: page("index.html"), checkout: page("checkout.html") },
    },
  },
});
