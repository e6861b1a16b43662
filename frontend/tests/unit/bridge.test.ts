import { afterEach, beforeEach, describe, expect, it } from "vitest";
import {
  Channel,
  currentWindow,
  inDragRegion,
  installBridge,
  installDragRegions,
  invoke,
  listen,
} from "../../src/native/bridge";
import { FakeNative, type FakeChannel } from "../support/fake-native";

let fake: FakeNative;
beforeEach(() => {
  fake = new FakeNative();
  installBridge(fake);
});
afterEach(() => installBridge(null));

describe("channels", () => {
  const cases: { name: string; order: number[]; seen: string[]; closed: boolean }[] = [
    { name: "in order", order: [0, 1, 2], seen: ["a", "b"], closed: true },
    { name: "second before first", order: [1, 0, 2], seen: ["a", "b"], closed: true },
    { name: "end overtakes the last message", order: [2, 0, 1], seen: ["a", "b"], closed: true },
    { name: "end before everything", order: [2, 1, 0], seen: ["a", "b"], closed: true },
    { name: "a gap holds later messages", order: [1, 2], seen: [], closed: false },
  ];
  for (const { name, order, seen, closed } of cases) {
    it(name, async () => {
      fake.handle("desktop_connect", (args) => {
        const channel = args.onStatus as FakeChannel;
        channel.hold = true;
        channel.send("a");
        channel.send("b");
        channel.end();
        channel.release(order);
        return null;
      });
      const got: unknown[] = [];
      const channel = new Channel((message) => got.push(message));
      await invoke("desktop_connect", { onStatus: channel });
      expect(got).toEqual(seen);
      expect(channel.closed).toBe(closed);
    });
  }

  it("hands a repeated frame over once", async () => {
    const got: unknown[] = [];
    const channel = new Channel((message) => got.push(message));
    fake.call(channel.id, { index: 0, message: 1 });
    fake.call(channel.id, { index: 0, message: 1 });
    fake.call(channel.id, { index: 1, message: 2 });
    expect(got).toEqual([1, 2]);
  });
});

describe("events", () => {
  it("listens and stops listening", async () => {
    const got: unknown[] = [];
    const stop = await listen("desktop-update", (event) => got.push(event.payload));
    fake.emit("desktop-update", { version: "1.2.0" });
    await stop();
    fake.emit("desktop-update", { version: "1.3.0" });
    expect(got).toEqual([{ version: "1.2.0" }]);
    expect(fake.listenerCount("desktop-update")).toBe(0);
  });

  it("passes on the access check's refusal", async () => {
    fake.deny("event:listen");
    await expect(listen("purchase-state", () => {})).rejects.toBe("Command event:listen not allowed by ACL");
    expect(fake.callbackCount).toBe(0);
  });
});

describe("window", () => {
  it("reads state and acts on its own window", async () => {
    const window = currentWindow();
    expect(await window.isFullscreen()).toBe(false);
    await window.toggleMaximize();
    expect(await window.isMaximized()).toBe(true);
    expect(fake.callsOf("window:toggle_maximize")[0]?.args).toEqual({ label: "main" });
  });
});

describe("drag regions", () => {
  const html = `
    <header data-drag-region="deep" id="header">
      <span id="plain">text</span>
      <button id="button"><span id="inside-button">x</span></button>
      <div role="tab" id="tab">t</div>
      <div tabindex="-1" id="untabbable">u</div>
      <div tabindex="0" id="tabbable">u</div>
      <div contenteditable="true" id="editable">e</div>
      <div data-drag-region="false"><span id="excluded">n</span></div>
      <div data-drag-region=""><span id="shallow-child">s</span></div>
      <div data-drag-region="true" id="shallow">s</div>
      <dialog id="dialog"><div id="in-dialog">d</div></dialog>
      <dialog data-drag-region="deep"><div id="in-marked-dialog">d</div></dialog>
    </header>
    <main><span id="outside">o</span></main>`;
  const cases: [string, boolean][] = [
    ["header", true],
    ["plain", true],
    ["button", false],
    ["inside-button", false],
    ["tab", false],
    ["untabbable", true],
    ["tabbable", false],
    ["editable", false],
    ["excluded", false],
    ["shallow-child", false],
    ["shallow", true],
    ["dialog", false],
    ["in-dialog", false],
    ["in-marked-dialog", true],
    ["outside", false],
  ];
  it.each(cases)("%s → %s", (id, expected) => {
    document.body.innerHTML = html;
    expect(inDragRegion(document.getElementById(id)!)).toBe(expected);
  });

  it("drags on the first click and toggles maximise on the second", async () => {
    document.body.innerHTML = html;
    const stop = installDragRegions();
    const plain = document.getElementById("plain")!;
    plain.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, button: 0, detail: 1 }));
    plain.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, button: 0, detail: 2 }));
    document
      .getElementById("button")!
      .dispatchEvent(new MouseEvent("mousedown", { bubbles: true, button: 0, detail: 1 }));
    plain.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, button: 2, detail: 1 }));
    stop();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(fake.windowState.dragging).toBe(1);
    expect(fake.windowState.maximized).toBe(true);
  });
});
