import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { PrivateVersionEntry, Snapshot } from "../../src/client/snapshot";
import { PrivateTests, type PrivateClient } from "../../src/features/private-versions/PrivateTests";

let root: HTMLElement | null = null;
afterEach(() => {
  if (root) render(null, root);
  root?.remove();
  root = null;
});

const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));

async function mount(node: preact.ComponentChild): Promise<HTMLElement> {
  root = document.createElement("div");
  document.body.append(root);
  await act(() => render(node, root!));
  return root;
}

const snapshot = (privateVersions: PrivateVersionEntry[] = []) =>
  ({
    connection: "connected",
    account: { status: "signed_in", revision: 1, player: { userId: "u1", name: "Ada" }, problem: null },
    games: [],
    downloads: [],
    privateVersions,
  }) as unknown as Snapshot;

function fakeClient(join: PrivateClient["privateJoin"]): PrivateClient {
  return {
    capabilities: { platform: "windows", play: true },
    privateJoin: vi.fn(join),
    privateInstall: vi.fn(async () => {}),
    privateClose: vi.fn(async () => {}),
    privateAction: vi.fn(async () => {}),
  };
}

const buttons = (element: HTMLElement) => [...element.querySelectorAll("button")].map((b) => b.textContent);

describe("private tests", () => {
  it("a version without a build for this computer says so after joining", async () => {
    const client = fakeClient(async () => ({
      playerId: "u1",
      version: { gameId: "g1", releaseId: "r1", gameName: "Rally", targets: [{ platform: "macos", version: "0.3" }] },
    }));
    const element = await mount(
      <PrivateTests
        client={client}
        snapshot={snapshot()}
        requestId={4}
        onCloseInvitation={() => {}}
        onSignIn={() => {}}
      />,
    );
    expect(element.querySelector("h3")!.textContent).toBe("Private test invitation");
    await act(() => [...element.querySelectorAll<HTMLButtonElement>("button")][1]!.click());
    await settle();
    expect(client.privateJoin).toHaveBeenCalledWith(4, "u1");
    expect(element.querySelector("h3")!.textContent).toBe("Rally");
    expect(element.textContent).toContain("Version for another device");
    expect(element.textContent).toContain("This version is not available for this computer.");
  });

  it.each([
    ["restricted", "This account cannot join this private test."],
    ["weird", "Vantor could not open this private test. Please try again."],
  ])("a join failing with %s", async (code, sentence) => {
    const onClose = vi.fn();
    const client = fakeClient(async () => Promise.reject(code));
    const element = await mount(
      <PrivateTests
        client={client}
        snapshot={snapshot()}
        requestId={4}
        onCloseInvitation={onClose}
        onSignIn={() => {}}
      />,
    );
    await act(() => [...element.querySelectorAll<HTMLButtonElement>("button")][1]!.click());
    await settle();
    expect(element.querySelector("[role=alert]")!.textContent).toBe(sentence);
    await act(() => element.querySelector<HTMLButtonElement>("button")!.click());
    expect(client.privateClose).toHaveBeenCalledWith(4);
    expect(onClose).toHaveBeenCalled();
  });

  it("a joined version's card offers what its state allows", async () => {
    const version = (fields: Partial<PrivateVersionEntry>): PrivateVersionEntry => ({
      gameId: "g1",
      releaseId: "r1",
      title: "Rally",
      version: "0.3",
      installed: false,
      state: "downloading",
      launch: "idle",
      received: 50,
      total: 200,
      ...fields,
    });
    const client = fakeClient(async () => ({ playerId: "u1" }));
    const element = await mount(
      <PrivateTests
        client={client}
        snapshot={snapshot([version({})])}
        requestId={null}
        onCloseInvitation={() => {}}
        onSignIn={() => {}}
      />,
    );
    expect(element.textContent).toContain("Downloading 25%");
    expect(buttons(element)).toEqual(["Pause download", "Cancel download"]);
    await act(() =>
      render(
        <PrivateTests
          client={client}
          snapshot={snapshot([version({ installed: true, state: "complete", launch: "running" })])}
          requestId={null}
          onCloseInvitation={() => {}}
          onSignIn={() => {}}
        />,
        root!,
      ),
    );
    expect(buttons(element)).toEqual(["Stop"]);
    await act(() => element.querySelector<HTMLButtonElement>("button")!.click());
    expect(client.privateAction).toHaveBeenCalledWith("u1", "g1", "r1", "stop");
  });
});
