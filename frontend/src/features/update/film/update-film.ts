// The update screens' film, in a module of its own so that the main script
// stays small: it is loaded only when an update screen shows.

import film from "./update-film.mp4?inline";

/** A new object URL for the film on every call; the caller revokes it. */
export function updateFilm(): string {
  const data = atob(film.slice(film.indexOf(",") + 1));
  const bytes = new Uint8Array(data.length);
  for (let i = 0; i < data.length; i += 1) bytes[i] = data.charCodeAt(i);
  return URL.createObjectURL(new Blob([bytes], { type: "video/mp4" }));
}
