import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, describe, expect, it, vi } from "vitest";
import { lazyView } from "../../src/ui/lazy";

describe("a view loaded when first drawn", () => {
  let root: HTMLElement | null = null;
  afterEach(() => {
    if (root) render(null, root);
    root?.remove();
    root = null;
  });
  const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));
  const Greeting = ({ name }: { name: string }) => <p>Hello {name}</p>;

  it("draws nothing until its code is in, then the view with its properties; the code loads once", async () => {
    const load = vi.fn(async () => Greeting);
    const Lazy = lazyView(load);
    root = document.createElement("div");
    await act(() => render(<Lazy name="Ada" />, root!));
    await settle();
    expect(root.textContent).toBe("Hello Ada");
    await act(() => render(<Lazy name="Grace" />, root!));
    expect(root.textContent).toBe("Hello Grace");
    await act(() => render(null, root!));
    await act(() => render(<Lazy name="Ada" />, root!));
    expect(root.textContent).toBe("Hello Ada");
    expect(load).toHaveBeenCalledTimes(1);
  });

  it("tries again at the next draw when loading failed", async () => {
    const load = vi.fn().mockRejectedValueOnce(new Error("chunk missing")).mockResolvedValue(Greeting);
    const Lazy = lazyView<{ name: string }>(load);
    root = document.createElement("div");
    await act(() => render(<Lazy name="Ada" />, root!));
    await settle();
    expect(root.textContent).toBe("");
    await act(() => render(null, root!));
    await act(() => render(<Lazy name="Ada" />, root!));
    await settle();
    expect(root.textContent).toBe("Hello Ada");
    expect(load).toHaveBeenCalledTimes(2);
  });
});
