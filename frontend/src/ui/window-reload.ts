// A reload of the window that the page itself asks for comes back where the
// player was: the shell keeps its place for the next document to take. A
// load that the window makes of its own (the page's process died under it,
// or the player's "Reload window") comes back on the place the shell kept as
// it moved.

let keepPlace: (() => void) | null = null;

/** The shell's way to keep its place; the returned function lets it go. */
export function onWindowReload(keep: () => void): () => void {
  keepPlace = keep;
  return () => {
    if (keepPlace === keep) keepPlace = null;
  };
}

export function reloadWindow(): void {
  keepPlace?.();
  window.location.reload();
}

/** Whether this document comes from a load of the window's own, not the page's. */
export function windowLoadedAgain(): boolean {
  return typeof window !== "undefined" && window.vantorNative?.loadedAgain === true;
}
