import { describe, expect, it, vi } from "vitest";
import { setUpErrorReports } from "../../src/reports/reporting";

// Errors and rejections of the page's first seconds, before the SDK's code
// has loaded: each becomes one report, in the order they happened.
describe("early errors", () => {
  it("are reported once each, in order, when the SDK has loaded", async () => {
    const sent: string[] = [];
    setUpErrorReports({ reportError: async (envelope: string) => void sent.push(envelope) });
    window.dispatchEvent(new ErrorEvent("error", { error: new Error("first early error"), message: "first" }));
    const rejection = new Event("unhandledrejection") as PromiseRejectionEvent;
    Object.assign(rejection, { reason: new Error("an early rejection"), promise: Promise.resolve() });
    window.dispatchEvent(rejection);
    window.dispatchEvent(new ErrorEvent("error", { message: "a message alone", filename: "app.js", lineno: 3 }));
    await vi.waitFor(() => expect(sent.length).toBeGreaterThanOrEqual(3), { timeout: 10_000, interval: 100 });
    await new Promise((resolve) => setTimeout(resolve, 200));
    const which = sent.map((envelope) =>
      ["first early error", "an early rejection", "a message alone"].find((text) => envelope.includes(text)),
    );
    expect(which).toEqual(["first early error", "an early rejection", "a message alone"]);
    expect(sent.every((envelope) => envelope.includes('"handled":false'))).toBe(true);
  }, 15_000);
});
