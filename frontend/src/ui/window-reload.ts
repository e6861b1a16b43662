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
export function windowOwnLoad(): boolean {
  return typeof window !== "undefined" && window.vantorNative?.ownLoad === true;
}

/** A window of the connection that a connect after such a load had to close. */
export type ClosedWindow = "game_windows" | "checkout" | "purchase";

const closedNames: Record<ClosedWindow, string> = {
  game_windows: "your open game windows",
  checkout: "your checkout",
  purchase: "your purchase window",
};

/** The connect's reply read for what it closed; anything else closed nothing. */
export function closedWindows(reply: unknown): ClosedWindow[] {
  const kinds = (reply as { closedWindows?: unknown } | null)?.closedWindows;
  if (!Array.isArray(kinds)) return [];
  return Object.keys(closedNames).filter((kind) => kinds.includes(kind)) as ClosedWindow[];
}

/** The notice for windows that could not stay open across the window's own load; null when none closed. */
export function closedWindowsSentence(closed: readonly ClosedWindow[]): string | null {
  const names = closed.map((kind) => closedNames[kind]);
  if (names.length === 0) return null;
  const list = names.length === 1 ? names[0] : `${names.slice(0, -1).join(", ")} and ${names[names.length - 1]}`;
  const again =
    closed.length === 1 && closed[0] === "game_windows"
      ? "Open them again from your library."
      : `Open ${names.length === 1 ? "it" : "them"} again to go on.`;
  return `Vantor Games reloaded its window and closed ${list}. ${again}`;
}
