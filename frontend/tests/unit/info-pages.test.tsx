import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, describe, expect, it, vi } from "vitest";
import { BrandPage, embeddedBrandImage, PressPage, RoadmapPage } from "../../src/features/info/InfoPages";
import { brandImages, pressLinkDestination } from "../../src/features/info/content";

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

describe("information pages", () => {
  it("numbers the roadmap's items 01 to 11 across its sections", async () => {
    const node = await mount(<RoadmapPage onWebsite={vi.fn()} />);
    const numbers = [...node.querySelectorAll(".roadmap-number")].map((element) => element.textContent);
    expect(numbers).toHaveLength(11);
    expect(numbers[0]).toBe("01");
    expect(numbers[10]).toBe("11");
    expect(node.querySelectorAll("#roadmap-build .roadmap-number")[0]!.textContent).toBe("11");
    expect(node.querySelectorAll(".roadmap-dot.live")).toHaveLength(3);
  });

  it.each([
    ["mailto:press@vantor.example.com", "press_email"],
    ["https://engine.vantor.example.com", "vantor_engine"],
    ["https://www.engine.vantor.example.com/", "vantor_engine"],
    ["https://games.vantor.example.com/", "games"],
    ["https://games.vantor.example.com/deals", null],
    [null, null],
  ])("press link %s opens %s", (link, destination) => expect(pressLinkDestination(link)).toBe(destination));

  it("the press page's links open the brand kit at the top or at the images", async () => {
    const brand = vi.fn();
    const node = await mount(<PressPage onWebsite={vi.fn()} onBrand={brand} />);
    const link = (text: string) => [...node.querySelectorAll("button")].find((button) => button.textContent === text)!;
    await act(() => link("See all images").click());
    await act(() => link("See the brand kit").click());
    expect(brand.mock.calls).toEqual([[true], [false]]);
  });

  it("opening the images lands on the banners; every banner has its preview", async () => {
    const scrolled = vi.fn();
    Element.prototype.scrollIntoView = function (this: Element) {
      scrolled(this.id);
    };
    const website = vi.fn();
    const node = await mount(<BrandPage imagesOnly onWebsite={website} onPress={vi.fn()} />);
    expect(scrolled).toHaveBeenCalledWith("brand-images");
    for (const image of brandImages) expect(embeddedBrandImage(`/brand/previews/${image.file}`)).toBeTruthy();
    const download = node.querySelectorAll<HTMLButtonElement>("#brand-images .text-link")[0]!;
    await act(() => download.click());
    expect(website).toHaveBeenCalledWith({ brandFile: { path: "banners/vantor-games-x-header.jpg" } });
  });
});
