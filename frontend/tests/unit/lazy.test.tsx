import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, describe, expect, it, vi } from "vitest";
import { DamagedFiles, type InstallKind } from "../../src/ui/damaged-files";
import { lazyView } from "../../src/ui/lazy";
import { reportActionError } from "../../src/reports/reporting";

vi.mock("../../src/reports/reporting", () => ({ reportActionError: vi.fn() }));

HTMLDialogElement.prototype.showModal ??= function (this: HTMLDialogElement) {
  this.setAttribute("open", "");
};
HTMLDialogElement.prototype.close ??= function (this: HTMLDialogElement) {
  this.removeAttribute("open");
};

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

  it("as a page, says that it is loading once its code takes longer than a moment, then draws the view", async () => {
    let arrive: (view: typeof Greeting) => void = () => {};
    const Lazy = lazyView<{ name: string }>(() => new Promise((resolve) => (arrive = resolve)), { page: true });
    root = document.createElement("div");
    await act(() => render(<Lazy name="Ada" />, root!));
    // A quick load shows no flash of it.
    expect(root.innerHTML).toBe("");
    await vi.waitFor(() => expect(root!.querySelector("section.page[aria-busy=true] [role=status]")).not.toBeNull(), {
      timeout: 2000,
    });
    expect(root.querySelector("[role=status]")?.textContent).toBe("Loading this page.");
    expect(root.querySelector(".skeleton-grid")).not.toBeNull();
    await act(() => arrive(Greeting));
    await settle();
    expect(root.textContent).toBe("Hello Ada");
  });

  it("drawn anew while its code loads, draws the view when the code comes before the new draw's effects", async () => {
    let arrive: (view: typeof Greeting) => void = () => {};
    const Lazy = lazyView<{ name: string }>(() => new Promise((resolve) => (arrive = resolve)));
    root = document.createElement("div");
    document.body.append(root);
    await act(() => render(<Lazy key="first" name="Ada" />, root!));
    // Another instance takes its place, as a page drawn again does, and the code comes at once.
    render(<Lazy key="again" name="Ada" />, root);
    arrive(Greeting);
    await vi.waitFor(() => expect(root!.textContent).toBe("Hello Ada"), { timeout: 2000 });
  });

  it("says in its place that it did not load, reports it, and loads again on Try again or at the next draw", async () => {
    const failure = new Error("chunk missing");
    const load = vi.fn().mockRejectedValueOnce(failure).mockRejectedValueOnce(failure).mockResolvedValue(Greeting);
    const Lazy = lazyView<{ name: string }>(load);
    root = document.createElement("div");
    await act(() => render(<Lazy name="Ada" />, root!));
    await settle();
    expect(root.querySelector("[role=alert] h2")?.textContent).toBe("Something didn’t load");
    expect(reportActionError).toHaveBeenLastCalledWith("load_view", failure);
    // A new draw tries again; it fails once more.
    await act(() => render(null, root!));
    await act(() => render(<Lazy name="Ada" />, root!));
    await settle();
    expect(load).toHaveBeenCalledTimes(2);
    const retry = [...root.querySelectorAll("button")].find((button) => button.textContent === "Try again")!;
    await act(() => retry.click());
    await settle();
    expect(root.textContent).toBe("Hello Ada");
    expect(load).toHaveBeenCalledTimes(3);
  });

  it("a dialog that did not load shows in a dialog's frame, and its Close is the view's own", async () => {
    const Dialog = ({ onClose }: { onClose: () => void }) => (
      <dialog open>
        <button onClick={onClose}>Done</button>
      </dialog>
    );
    const load = vi.fn().mockRejectedValueOnce(new Error("aborted")).mockResolvedValue(Dialog);
    const Lazy = lazyView<{ onClose: () => void }>(load, { dialog: true });
    const onClose = vi.fn();
    root = document.createElement("div");
    document.body.append(root);
    await act(() => render(<Lazy onClose={onClose} />, root!));
    await settle();
    const frame = root.querySelector("dialog[role=alertdialog]")!;
    expect(frame.hasAttribute("open")).toBe(true);
    expect(frame.querySelector("p")?.textContent).toBe(
      "Vantor Games couldn’t load this part of the window. Try again.",
    );
    const buttons = () => [...root!.querySelectorAll("button")];
    await act(() =>
      buttons()
        .find((button) => button.textContent === "Close")!
        .click(),
    );
    expect(onClose).toHaveBeenCalledTimes(1);
    await act(() =>
      buttons()
        .find((button) => button.textContent === "Try again")!
        .click(),
    );
    await settle();
    expect(buttons().map((button) => button.textContent)).toEqual(["Done"]);
  });

  it("says that the program's files are damaged, with the repair for its kind of install, and offers no Try again", async () => {
    const cases: [InstallKind | null, string][] = [
      ["per_user", "To repair them, quit Vantor Games and run scripts/install again from its source folder."],
      [
        "system",
        "To repair them, quit Vantor Games and install its package again: sudo apt install --reinstall with the package’s .deb file.",
      ],
      ["build_tree", "To repair them, quit Vantor Games and build it again from its source folder: scripts/run."],
      [null, "To repair them, quit Vantor Games and install it again."],
    ];
    for (const [install, step] of cases) {
      const damaged = new DamagedFiles(["/assets/shared-x.js"], install);
      const Page = lazyView<{ name: string }>(vi.fn().mockRejectedValue(damaged));
      const InDialog = lazyView<{ onClose: () => void }>(vi.fn().mockRejectedValue(damaged), { dialog: true });
      root = document.createElement("div");
      document.body.append(root);
      await act(() =>
        render(
          <>
            <Page name="Ada" />
            <InDialog onClose={() => {}} />
          </>,
          root!,
        ),
      );
      await settle();
      const body = `This part of the window needs a file that is missing from the program. ${step}`;
      const frame = root.querySelector("[role=alert]")!;
      expect(frame.querySelector("h2")?.textContent, String(install)).toBe("Vantor Games’ files are damaged");
      expect(frame.querySelector("p")?.textContent).toBe(body);
      expect(frame.querySelectorAll("button")).toHaveLength(0);
      const box = root.querySelector("dialog[role=alertdialog]")!;
      expect(box.querySelector("p")?.textContent).toBe(body);
      expect([...box.querySelectorAll("button")].map((button) => button.textContent)).toEqual(["Close"]);
      expect(reportActionError).toHaveBeenLastCalledWith("load_view", damaged);
      render(null, root);
      root.remove();
      root = null;
    }
  });
});
