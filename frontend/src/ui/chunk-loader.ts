// How the built bundle loads a lazy chunk: the chunk's style sheets first
// (its view is not drawn without them), the chunks it imports asked at the
// same time, then the chunk itself. The build hands every dynamic import
// its chunk first in the list of what it needs (see vite.config.ts).
//
// WebKit keeps a failed module import for its address as long as the page
// lives, and keeps the bytes it was answered across a reload of the window:
// importing the same address again fails again, without asking. A chunk
// that failed is therefore asked at a fresh address on every later attempt,
// also after a reload (the count of failures is kept for the window's
// session), and so is a style sheet that failed; what loaded stays shared.
//
// A chunk that another imports is asked at the address the importer names,
// which no query can change: once it failed there, this page cannot load
// the importer again. Its next attempt then asks the shared chunk alone at a
// fresh address; while that fails too, the view says so again, and once it
// loads, the window reloads in place (the program asks its assets anew for
// a new document), as the one way left to load it. A shared chunk that the
// program does not serve at all is a damaged install (./damaged-files.ts).

import { missingFiles } from "./damaged-files";
import { reloadWindow } from "./window-reload";

const failuresKey = "vantor-desktop-failed-chunks-v1";

/** Failed attempts so far, by the chunk's or style sheet's address. */
const failures = new Map<string, number>(readFailures());
/** Shared chunks that failed at their own address in this page. */
const stale = new Set<string>();
/** Style sheets asked for, by their address: loaded, or loading. */
const sheets = new Map<string, Promise<void>>();

function readFailures(): [string, number][] {
  try {
    const stored: unknown = JSON.parse(window.sessionStorage.getItem(failuresKey) ?? "{}");
    if (typeof stored !== "object" || stored === null || Array.isArray(stored)) return [];
    return Object.entries(stored).filter(
      (entry): entry is [string, number] => Number.isSafeInteger(entry[1]) && (entry[1] as number) > 0,
    );
  } catch {
    return [];
  }
}

/** The address of the next attempt: the plain one until an attempt failed. */
function attemptAddress(address: string): string {
  const failed = failures.get(address) ?? 0;
  return failed === 0 ? address : `${address}?attempt=${failed}`;
}

function failed(address: string): void {
  failures.set(address, (failures.get(address) ?? 0) + 1);
  try {
    window.sessionStorage.setItem(failuresKey, JSON.stringify(Object.fromEntries(failures)));
  } catch {
    // Without storage, a reload asks the plain address first once more.
  }
}

function inDocument(address: string, rel: string): boolean {
  for (const link of document.getElementsByTagName("link")) if (link.rel === rel && link.href === address) return true;
  return false;
}

function styleSheet(address: string): Promise<void> {
  const known = sheets.get(address);
  if (known) return known;
  if (inDocument(address, "stylesheet")) return Promise.resolve();
  const link = document.createElement("link");
  link.rel = "stylesheet";
  link.crossOrigin = "";
  link.href = attemptAddress(address);
  const loading = new Promise<void>((resolve, reject) => {
    link.addEventListener("load", () => resolve());
    link.addEventListener("error", () => {
      link.remove();
      sheets.delete(address);
      failed(address);
      reject(new Error(`Unable to load the style sheet ${address}`));
    });
  });
  sheets.set(address, loading);
  document.head.appendChild(link);
  return loading;
}

function preloadScript(address: string): void {
  if (inDocument(address, "modulepreload")) return;
  const link = document.createElement("link");
  link.rel = "modulepreload";
  link.crossOrigin = "";
  link.href = address;
  document.head.appendChild(link);
}

/**
 * Stands in for Vite's preload helper: `load` is the import as written,
 * `needs` the chunk's file first, then what it imports and its style
 * sheets, relative to `importer`.
 */
export function loadChunk<T>(load: () => Promise<T>, needs?: string[], importer?: string): Promise<T> {
  if (!needs || needs.length === 0) return load();
  const [chunk, ...rest] = needs.map((file) => new URL(file, importer ?? document.baseURI).href);
  const styles: Promise<void>[] = [];
  for (const address of rest) {
    if (address.endsWith(".css")) styles.push(styleSheet(address));
    else preloadScript(address);
  }
  const shared = rest.filter((address) => !address.endsWith(".css"));
  return Promise.all(styles)
    .then(() => retryShared(shared.filter((address) => stale.has(address))))
    .then(() => {
      const address = attemptAddress(chunk!);
      const loading = address === chunk ? load() : (import(/* @vite-ignore */ address) as Promise<T>);
      return loading.catch(async (failure: unknown) => {
        failed(chunk!);
        // A shared chunk that the program does not have can never load in
        // this page, whatever is tried: said for what it is.
        const damaged = await missingFiles(shared);
        if (damaged) throw damaged;
        const culprit = failedModule(failure);
        if (culprit !== chunk && culprit !== null && shared.includes(culprit)) {
          failed(culprit);
          stale.add(culprit);
        }
        throw failure;
      });
    });
}

/** The module whose code failed, as WebKit names it in a syntax error, without its query. */
function failedModule(failure: unknown): string | null {
  const source = (failure as { sourceURL?: unknown } | null)?.sourceURL;
  if (typeof source !== "string" || !URL.canParse(source)) return null;
  const address = new URL(source);
  address.search = "";
  return address.href;
}

/**
 * The shared chunks that failed here, each asked alone at a fresh address:
 * a failure says they are still broken; all loaded, the window reloads in
 * place, and this attempt waits for that.
 */
function retryShared(addresses: string[]): Promise<void> {
  if (addresses.length === 0) return Promise.resolve();
  return Promise.all(
    addresses.map((address) => {
      const fresh = `${address}?attempt=${failures.get(address) ?? 1}`;
      return (import(/* @vite-ignore */ fresh) as Promise<unknown>).catch((failure: unknown) => {
        failed(address);
        throw failure;
      });
    }),
  ).then(() => {
    reloadWindow();
    return new Promise<void>(() => {});
  });
}
