// Artwork that ships with the page: the crossover mods' images and the
// starter ideas' covers. Their paths never reach the desktop program.

const urls = (files: Record<string, string>, prefix: string, folder: string): Map<string, string> =>
  new Map(Object.entries(files).map(([file, url]) => [prefix + file.slice(folder.length), url]));

const modImages = urls(
  import.meta.glob<string>("../assets/mods/*.{jpg,png}", { eager: true, query: "?url", import: "default" }),
  "/mods/",
  "../assets/mods/",
);

const starterCovers = urls(
  import.meta.glob<string>("../assets/ideas/starter/*.webp", { eager: true, query: "?url", import: "default" }),
  "/ideas/starter/",
  "../assets/ideas/starter/",
);

/** The built-in source of a "/mods/" or "/ideas/starter/" path, else null. */
export function embeddedArtwork(path: string): string | null {
  if (path.startsWith("/ideas/starter/")) return starterCovers.get(path) ?? null;
  return modImages.get(path) ?? null;
}
