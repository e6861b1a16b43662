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

/** A window of the connection that the program closed because of the connection. */
export type ClosedWindow = "game_windows" | "checkout" | "purchase";

/** Why they closed: the window's page was loaded again, the connection to the helper ended, the account changed. */
export type ClosedBy = "reload" | "connection" | "account";

/** What a connect tells of the windows closed since the page last heard. */
export interface ClosedByConnect {
  windows: ClosedWindow[];
  by: ClosedBy;
}

const closedNames: Record<ClosedWindow, string> = {
  game_windows: "your open game windows",
  checkout: "your checkout",
  purchase: "your purchase window",
};

const causes: readonly ClosedBy[] = ["reload", "connection", "account"];

/** The connect's reply read for what it closed; anything else closed nothing. */
export function closedWindows(reply: unknown): ClosedWindow[] {
  const kinds = (reply as { closedWindows?: unknown } | null)?.closedWindows;
  if (!Array.isArray(kinds)) return [];
  return Object.keys(closedNames).filter((kind) => kinds.includes(kind)) as ClosedWindow[];
}

/** Why the connect's reply says they closed; a reply that names no cause comes after a load of the window's own. */
export function closedBy(reply: unknown): ClosedBy {
  const cause = (reply as { closedBy?: unknown } | null)?.closedBy;
  return causes.find((known) => known === cause) ?? "reload";
}

/** The notice for windows that the program closed; null when none closed. */
export function closedWindowsSentence(closed: readonly ClosedWindow[], by: ClosedBy = "reload"): string | null {
  const names = closed.map((kind) => closedNames[kind]);
  if (names.length === 0) return null;
  const list = names.length === 1 ? names[0] : `${names.slice(0, -1).join(", ")} and ${names[names.length - 1]}`;
  // Windows of another account are not the player's to open again.
  if (by === "account") return `The Vantor account signed in here changed, so Vantor Games closed ${list}.`;
  const again =
    closed.length === 1 && closed[0] === "game_windows"
      ? "Open them again from your library."
      : `Open ${names.length === 1 ? "it" : "them"} again to go on.`;
  const what = by === "connection" ? "lost its connection" : "reloaded its window";
  return `Vantor Games ${what} and closed ${list}. ${again}`;
}
