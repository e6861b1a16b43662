import { render } from "preact";
import { act } from "preact/test-utils";
import { beforeEach, describe, expect, it, vi } from "vitest";
import {
  artworkCacheLimit,
  cachedArtwork,
  loadArtwork,
  prefetchArtwork,
  useArtwork,
  type ArtworkSource,
} from "../../src/artwork/artwork-cache";
import { ConfirmDialog, GameArt } from "../../src/ui/primitives";

vi.mock("../../src/artwork/embedded", () => ({
  embeddedArtwork: (path: string) =>
    ({ "/mods/quillrock.jpg": "/assets/quillrock.jpg", "/ideas/starter/garden.webp": "/assets/garden.webp" })[path] ??
    null,
}));

/** A native side whose artwork loads wait until the test settles them. */
class Source implements ArtworkSource {
  calls: string[] = [];
  pending = new Map<string, { resolve: (src: string) => void; reject: (e: unknown) => void }>();
  inFlight = 0;
  maxInFlight = 0;
  artwork(path: string): Promise<string> {
    this.calls.push(path);
    this.inFlight += 1;
    this.maxInFlight = Math.max(this.maxInFlight, this.inFlight);
    return new Promise<string>((resolve, reject) => this.pending.set(path, { resolve, reject })).finally(() => {
      this.inFlight -= 1;
    });
  }
  settle(path: string, src: string | Error): void {
    const waiting = this.pending.get(path)!;
    this.pending.delete(path);
    if (src instanceof Error) waiting.reject(src);
    else waiting.resolve(src);
  }
}

const flush = () =>
  act(async () => {
    await new Promise((resolve) => setTimeout(resolve, 0));
  });

let source: Source;
beforeEach(() => {
  source = new Source();
});

describe("artwork cache", () => {
  it("shares one load between callers", async () => {
    const first = loadArtwork(source, "/a");
    const second = loadArtwork(source, "/a");
    expect(cachedArtwork(source, "/a")).toBeNull();
    source.settle("/a", "data:a");
    expect(await Promise.all([first, second])).toEqual(["data:a", "data:a"]);
    expect(source.calls).toEqual(["/a"]);
    expect(cachedArtwork(source, "/a")).toBe("data:a");
  });

  it("forgets a failed load, so the next call asks again", async () => {
    const failed = loadArtwork(source, "/a");
    source.settle("/a", new Error("Artwork unavailable"));
    await expect(failed).rejects.toThrow("Artwork unavailable");
    void loadArtwork(source, "/a");
    expect(source.calls).toEqual(["/a", "/a"]);
  });

  it("serves built-in artwork without the native side", async () => {
    expect(await loadArtwork(source, "/mods/quillrock.jpg")).toBe("/assets/quillrock.jpg");
    expect(await loadArtwork(source, "/ideas/starter/garden.webp")).toBe("/assets/garden.webp");
    void loadArtwork(source, "/mods/other.jpg");
    expect(source.calls).toEqual(["/mods/other.jpg"]);
  });

  it("decodes the daemon's pictures before they are handed out and leaves built-in ones to their first drawing", async () => {
    const decoded: string[] = [];
    const original = globalThis.Image;
    globalThis.Image = class {
      src = "";
      decode(): Promise<void> {
        decoded.push(this.src);
        return Promise.resolve();
      }
    } as unknown as typeof Image;
    try {
      const remote = loadArtwork(source, "/remote");
      source.settle("/remote", "data:remote");
      expect(await remote).toBe("data:remote");
      expect(await loadArtwork(source, "/mods/quillrock.jpg")).toBe("/assets/quillrock.jpg");
      expect(decoded).toEqual(["data:remote"]);
    } finally {
      globalThis.Image = original;
    }
  });

  it("evicts the least recently used and never a loading entry", async () => {
    const third = Math.floor(artworkCacheLimit / 3);
    for (const path of ["/1", "/2"]) {
      const load = loadArtwork(source, path);
      source.settle(path, path.repeat(third / 2));
      await load;
    }
    const loading = loadArtwork(source, "/loading");
    cachedArtwork(source, "/1"); // now /2 is the oldest
    const last = loadArtwork(source, "/3");
    source.settle("/3", "3".repeat(third + 10));
    await last;
    expect([cachedArtwork(source, "/1")?.length, cachedArtwork(source, "/2")]).toEqual([third, null]);
    source.settle("/loading", "small");
    expect(await loading).toBe("small");
  });

  it("stores a source larger than the limit and evicts everything older", async () => {
    const small = loadArtwork(source, "/small");
    source.settle("/small", "s");
    await small;
    const huge = loadArtwork(source, "/huge");
    source.settle("/huge", "h".repeat(artworkCacheLimit + 1));
    await huge;
    expect(cachedArtwork(source, "/small")).toBeNull();
    expect(cachedArtwork(source, "/huge")).toHaveLength(artworkCacheLimit + 1);
  });

  it("prefetches with at most four loads in flight", async () => {
    void loadArtwork(source, "/p0");
    prefetchArtwork(source, ["/p0", "", ...Array.from({ length: 10 }, (_, i) => `/p${i}`), "/p3"]);
    expect(source.inFlight).toBe(5);
    for (let i = 0; i < 10; i += 1) {
      await new Promise((resolve) => setTimeout(resolve, 0));
      source.settle(`/p${i}`, `src${i}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(source.calls.filter((path) => path === "/p0")).toHaveLength(1);
    expect(source.calls).toHaveLength(10);
    expect(source.maxInFlight).toBe(5);
  });
});

describe("views", () => {
  function Probe({ client, path }: { client: ArtworkSource | null; path: string | null }) {
    const { src, failed } = useArtwork(client, path);
    return <p data-src={src ?? ""} data-failed={String(failed)} />;
  }

  it("useArtwork reports a failed load", async () => {
    const root = document.createElement("div");
    await act(() => render(<Probe client={source} path="/bad" />, root));
    expect(root.querySelector("p")!.dataset.failed).toBe("false");
    source.settle("/bad", new Error("Artwork unavailable"));
    await flush();
    expect(root.querySelector("p")!.dataset.failed).toBe("true");
    await act(() => render(<Probe client={source} path={null} />, root));
    expect(root.querySelector("p")!.dataset.failed).toBe("false");
  });

  it("GameArt falls back when its image fails to load", async () => {
    const root = document.createElement("div");
    await act(() =>
      render(
        <>
          <GameArt kind="plain" title="Orbit" artwork="/a" client={source} />
          <GameArt kind="tall" title="Orbit" artwork="/a" client={source} />
        </>,
        root,
      ),
    );
    expect(root.querySelectorAll(".art-tall .art-orbit")).toHaveLength(1);
    source.settle("/a", "data:a");
    await flush();
    const images = root.querySelectorAll<HTMLImageElement>("img:not(.vantor-mark)");
    expect(images).toHaveLength(2);
    await act(() => {
      images.forEach((image) => image.dispatchEvent(new Event("error")));
    });
    expect(root.querySelector(".art.art-plain img")!.className).toBe("vantor-mark");
    expect(root.querySelector(".art-tall span")!.textContent).toBe("Orbit");
  });

  it("ConfirmDialog ignores Escape while busy", async () => {
    const root = document.createElement("div");
    document.body.append(root);
    const onClose = vi.fn();
    const dialog = (busy: boolean) => (
      <ConfirmDialog title="Remove?" action="Remove" busy={busy} onConfirm={() => {}} onClose={onClose}>
        Really?
      </ConfirmDialog>
    );
    await act(() => render(dialog(true), root));
    const element = root.querySelector("dialog")!;
    const cancel = new Event("cancel", { cancelable: true });
    element.dispatchEvent(cancel);
    expect(cancel.defaultPrevented).toBe(true);
    expect(onClose).not.toHaveBeenCalled();
    const buttons = [...element.querySelectorAll("button")];
    expect(buttons.map((b) => [b.textContent, b.disabled])).toEqual([
      ["Keep open", true],
      ["Please wait…", true],
    ]);
    await act(() => render(dialog(false), root));
    element.dispatchEvent(new Event("cancel", { cancelable: true }));
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(element.querySelectorAll("button")[1]!.textContent).toBe("Remove");
    render(null, root);
  });
});
