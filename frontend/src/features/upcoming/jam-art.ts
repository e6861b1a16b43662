// The jams' card and cover pictures ship with the page, looked up by path.

const pictures = new Map<string, string>([
  ...Object.entries(
    import.meta.glob<string>("../../assets/og/*.svg", { eager: true, query: "?url", import: "default" }),
  ).map(([file, url]): [string, string] => [`/og/${file.slice("../../assets/og/".length)}`, url]),
  ...Object.entries(
    import.meta.glob<string>("../../assets/jams/*.svg", { eager: true, query: "?url", import: "default" }),
  ).map(([file, url]): [string, string] => [`/jams/${file.slice("../../assets/jams/".length)}`, url]),
]);

/** The embedded picture of a jam path, or null: a path without one shows nothing. */
export function jamPicture(path: string): string | null {
  return pictures.get(path) ?? null;
}
