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

const failuresKey = "vantor-desktop-failed-chunks-v1";

/** Failed attempts so far, by the chunk's or style sheet's address. */
const failures = new Map<string, number>(readFailures());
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
  return Promise.all(styles).then(() => {
    const address = attemptAddress(chunk!);
    const loading = address === chunk ? load() : (import(/* @vite-ignore */ address) as Promise<T>);
    return loading.catch((failure: unknown) => {
      failed(chunk!);
      throw failure;
    });
  });
}
