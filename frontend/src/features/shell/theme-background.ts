// The window's background colour, the theme's "--bg". On a slow first start
// the page's script can run before its style sheet has arrived, when the
// colour is still empty: it is read once the sheets still on their way have
// loaded (or failed to), never before.

function pendingSheets(): HTMLLinkElement[] {
  // Once the document has loaded, a sheet without its rules has failed.
  if (document.readyState === "complete") return [];
  return [...document.querySelectorAll<HTMLLinkElement>('link[rel="stylesheet"]')].filter((link) => !link.sheet);
}

const settled = (link: HTMLLinkElement) =>
  new Promise<void>((resolve) => {
    link.addEventListener("load", () => resolve(), { once: true });
    link.addEventListener("error", () => resolve(), { once: true });
  });

export function themeBackground(root: HTMLElement = document.documentElement): Promise<string> {
  const read = () => getComputedStyle(root).getPropertyValue("--bg").trim();
  const pending = read() === "" ? pendingSheets() : [];
  return Promise.all(pending.map(settled)).then(read);
}
