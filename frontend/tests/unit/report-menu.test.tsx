import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, describe, expect, it, vi } from "vitest";
import { MoreOptionsMenu, ReportGameLink } from "../../src/features/game-page/report-menu";

let root: HTMLElement | null = null;
afterEach(() => {
  if (root) render(null, root);
  root?.remove();
  root = null;
});

async function mount(node: preact.ComponentChild): Promise<HTMLElement> {
  root = document.createElement("div");
  document.body.append(root);
  await act(() => render(node, root!));
  return root;
}

describe("the game's report menu and link", () => {
  it("opens on its item, closes on Escape back to the button and on a press outside, and reports", async () => {
    const onReport = vi.fn();
    const element = await mount(<MoreOptionsMenu title="Rally" onReport={onReport} />);
    const button = element.querySelector<HTMLButtonElement>("button[aria-label='More options']")!;
    await act(() => button.click());
    const item = element.querySelector<HTMLButtonElement>("[role=menuitem]")!;
    expect(document.activeElement).toBe(item);
    expect(item.getAttribute("aria-label")).toBe("Report Rally");
    await act(() => void document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" })));
    expect(element.querySelector("[role=menu]")).toBeNull();
    expect(document.activeElement).toBe(button);
    await act(() => button.click());
    await act(() => void document.body.dispatchEvent(new MouseEvent("mousedown", { bubbles: true })));
    expect(element.querySelector("[role=menu]")).toBeNull();
    await act(() => button.click());
    await act(() => element.querySelector<HTMLButtonElement>("[role=menuitem]")!.click());
    expect(onReport).toHaveBeenCalledTimes(1);
    expect(element.querySelector("[role=menu]")).toBeNull();
  });

  it("the rail's link reports", async () => {
    const onReport = vi.fn();
    const element = await mount(<ReportGameLink title="Rally" onReport={onReport} />);
    const row = element.querySelector<HTMLButtonElement>(".rail-link-row")!;
    expect(row.textContent).toBe(" Report this game");
    expect(element.querySelector("section")!.getAttribute("aria-label")).toBe("Links");
    row.click();
    expect(onReport).toHaveBeenCalledTimes(1);
  });
});
