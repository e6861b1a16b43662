import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useFrontPageImpressions, type ServedPage, type StoreEvents } from "../../src/features/store/store-events";

/** An observer that the test drives: it reports the ratios the test gives. */
class FakeObserver {
  static all: FakeObserver[] = [];
  watched = new Set<Element>();
  disconnected = false;
  constructor(
    readonly report: (entries: IntersectionObserverEntry[], observer: FakeObserver) => void,
    readonly options: IntersectionObserverInit,
  ) {
    FakeObserver.all.push(this);
  }
  observe(element: Element) {
    this.watched.add(element);
  }
  unobserve(element: Element) {
    this.watched.delete(element);
  }
  disconnect() {
    this.disconnected = true;
    this.watched.clear();
  }
  show(element: Element, ratio: number) {
    this.report([{ target: element, intersectionRatio: ratio } as IntersectionObserverEntry], this);
  }
}

const page = (servedId: string | null): ServedPage => ({
  servedId,
  rows: [{ key: "row", kind: "popular", items: [{ id: "a" }, { id: "b" }] }],
});

function tracker(): StoreEvents & { log: string[] } {
  const log: string[] = [];
  const note =
    (name: string) =>
    (...args: unknown[]) =>
      void log.push([name, ...args.filter((arg) => typeof arg === "string")].join(" "));
  return {
    log,
    served: (p, player) => void log.push(`served ${p?.servedId ?? "none"} ${player}`),
    impression: note("impression"),
    openFrontPage: note("open"),
    open: note("open"),
    arrive: note("arrive"),
    arriveDirectly: note("arrive"),
    view: note("view"),
    record: note("record"),
    installed: note("installed"),
    flush: () => void log.push("flush"),
  };
}

function Row({ events, served, player }: { events: StoreEvents; served: ServedPage | null; player: string | null }) {
  const impressions = useFrontPageImpressions(events, served, player);
  return (
    <div>
      {["a", "b"].map((id) => (
        <button key={id} id={id} ref={impressions.seen("row", id)} onClick={() => impressions.opened("row", id)} />
      ))}
    </div>
  );
}

describe("useFrontPageImpressions", () => {
  let root: HTMLDivElement;
  beforeEach(() => {
    FakeObserver.all = [];
    vi.stubGlobal("IntersectionObserver", FakeObserver);
    root = document.createElement("div");
    document.body.append(root);
  });
  afterEach(() => {
    render(null, root);
    root.remove();
    vi.unstubAllGlobals();
  });

  it("sends an impression once half of an element shows, then stops watching it", () => {
    const events = tracker();
    act(() => render(<Row events={events} served={page("fps_1")} player="p" />, root));
    const observer = FakeObserver.all.at(-1)!;
    expect(observer.options.threshold).toBe(0.5);
    const a = root.querySelector("#a")!;
    expect(observer.watched.has(a)).toBe(true);
    observer.show(a, 0.49);
    observer.show(a, 0.5);
    expect(events.log).toEqual(["served fps_1 p", "impression row a"]);
    expect(observer.watched.has(a)).toBe(false);
    act(() => root.querySelector<HTMLButtonElement>("#b")!.click());
    expect(events.log.at(-1)).toBe("open row b");
  });

  it("disconnects and flushes when the page or the player changes, and watches nothing without a served id", () => {
    const events = tracker();
    act(() => render(<Row events={events} served={page("fps_1")} player="p" />, root));
    const first = FakeObserver.all.at(-1)!;
    act(() => render(<Row events={events} served={page("fps_1")} player="q" />, root));
    expect(first.disconnected).toBe(true);
    expect(events.log).toEqual(["served fps_1 p", "flush", "served fps_1 q"]);
    // The old observer no longer reports; the new one does.
    first.show(root.querySelector("#a")!, 1);
    expect(events.log).toHaveLength(3);
    FakeObserver.all.at(-1)!.show(root.querySelector("#a")!, 1);
    expect(events.log.at(-1)).toBe("impression row a");
    const count = FakeObserver.all.length;
    act(() => render(<Row events={events} served={page(null)} player="q" />, root));
    expect(FakeObserver.all.length).toBe(count);
  });
});
