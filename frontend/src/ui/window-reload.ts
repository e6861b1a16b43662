// A reload of the window that the page itself asks for comes back where the
// player was: the shell keeps its place for the next document to take.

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
