import { afterEach, describe, expect, it, vi } from "vitest";
import { themeBackground } from "../../src/features/shell/theme-background";

// The theme's colour as the style sheet gives it, once it has arrived.
let colour = "";
function styleSheet(): HTMLLinkElement {
  const link = document.createElement("link");
  link.rel = "stylesheet";
  document.head.append(link);
  return link;
}

afterEach(() => {
  vi.restoreAllMocks();
  document.head.replaceChildren();
  colour = "";
});

function stubStyles(readyState: DocumentReadyState) {
  vi.spyOn(document, "readyState", "get").mockReturnValue(readyState);
  vi.spyOn(window, "getComputedStyle").mockImplementation(
    () => ({ getPropertyValue: (name: string) => (name === "--bg" ? ` ${colour}` : "") }) as CSSStyleDeclaration,
  );
}

describe("the window's background colour", () => {
  it("is read at once when the style sheet has given it", async () => {
    stubStyles("interactive");
    styleSheet();
    colour = "#101010";
    expect(await themeBackground()).toBe("#101010");
  });

  it("waits for the style sheets still on their way, then reads it", async () => {
    stubStyles("interactive");
    const first = styleSheet();
    const second = styleSheet();
    let read: string | null = null;
    void themeBackground().then((value) => (read = value));
    await Promise.resolve();
    expect(read).toBeNull();
    first.dispatchEvent(new Event("load"));
    await Promise.resolve();
    expect(read).toBeNull();
    colour = "#fafafa";
    second.dispatchEvent(new Event("error"));
    await vi.waitFor(() => expect(read).toBe("#fafafa"));
  });

  it("does not wait once the document has loaded: a sheet without rules then has failed", async () => {
    stubStyles("complete");
    styleSheet();
    expect(await themeBackground()).toBe("");
  });
});
