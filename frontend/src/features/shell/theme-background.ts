// The window's background colour, the theme's "--bg". On a slow first start
// the page's script can run before its style sheet has arrived, when the
// colour is still empty: it is read once the sheets still on their way have
// loaded (or failed to), never before.

function pendingSheets(): HTMLLinkElement[] {
  // Once the document has loaded, a sheet without its rules has failed.
  if (document.readyState === "complete") return [];
  return [...document.querySelectorAll<HTMLLinkElement>('link[rel="stylesheet"]')].filter((link) => !link.sheet);
}

export function themeBackground(root: HTMLElement = document.documentElement): Promise<string> {
  const read = () => getComputedStyle(root).getPropertyValue("--bg").trim();
  const pending = read() === "" ? pendingSheets() : [];
  if (pending.length === 0) return Promise.resolve(read());
  return new Promise<string>((resolve) => {
    let left = pending.length;
    const done = () => {
      left -= 1;
      if (left === 0) resolve(read());
    };
    for (const link of pending) {
      let settled = false;
      const once = () => {
        if (settled) return;
        settled = true;
        done();
      };
      link.addEventListener("load", once, { once: true });
      link.addEventListener("error", once, { once: true });
    }
  });
}
