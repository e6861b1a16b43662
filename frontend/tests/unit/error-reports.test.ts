import type { Event } from "@sentry/browser";
import { describe, expect, it } from "vitest";
import { appPath, clientTransport, scrubEvent } from "../../src/reports/error-reports";

describe("appPath", () => {
  it.each([
    ["vantor-ui://localhost/assets/index-1.js?v=3#x", "app:///assets/index-1.js"],
    ["http://localhost/assets/index.js?x=1", "app:///assets/index.js"],
    ["https://cdn.example.com/lib.js?token=abc#frag", "https://cdn.example.com/lib.js"],
    ["http://127.0.0.1:5173/src/main.tsx?t=1", "http://127.0.0.1:5173/src/main.tsx"],
    ["<anonymous>", "<anonymous>"],
  ])("%s", (url, expected) => expect(appPath(url)).toBe(expected));
});

describe("scrubEvent", () => {
  it("removes user, request, extra, breadcrumbs and frame variables", () => {
    const event: Event = {
      user: { email: "a@b.c" },
      request: { url: "https://x.test/?q=1" },
      extra: { secret: 1 },
      breadcrumbs: [{ message: "clicked" }],
      tags: { command: "desktop_x" },
      exception: {
        values: [
          {
            type: "Error",
            stacktrace: {
              frames: [
                {
                  filename: "vantor-ui://localhost/assets/a.js?v=1",
                  abs_path: "https://x.test/b.js?k=2",
                  vars: { password: "p" },
                },
                { function: "native" },
              ],
            },
          },
        ],
      },
    };
    const scrubbed = scrubEvent(event);
    expect(scrubbed).toEqual({
      breadcrumbs: [],
      tags: { command: "desktop_x" },
      exception: {
        values: [
          {
            type: "Error",
            stacktrace: {
              frames: [{ filename: "app:///assets/a.js", abs_path: "https://x.test/b.js" }, { function: "native" }],
            },
          },
        ],
      },
    });
  });
});

describe("client transport", () => {
  const options = { recordDroppedEvent: () => {}, url: "https://x.test/" } as never;
  const envelope = [{}, [[{ type: "event" }, { message: "m" }]]] as never;

  it("hands the serialized envelope over and answers 200", async () => {
    const sent: string[] = [];
    const transport = clientTransport(async (text) => void sent.push(text))(options);
    expect(await transport.send(envelope)).toMatchObject({ statusCode: 200 });
    expect(sent).toEqual(['{}\n{"type":"event"}\n{"message":"m"}']);
  });

  it("drops an envelope that cannot be handed over", async () => {
    let tries = 0;
    const transport = clientTransport(async () => {
      tries += 1;
      throw new Error("refused");
    })(options);
    expect(await transport.send(envelope)).toEqual({});
    expect(tries).toBe(1);
  });
});
