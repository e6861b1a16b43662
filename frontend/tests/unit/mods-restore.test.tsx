import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createDesktopClient, restoreRetryWait, type DesktopClient } from "../../src/client/desktop-client";
import { SignInRequestContext, type SignInRequest } from "../../src/features/account/sign-in";
import { findMod } from "../../src/features/mods/catalogue";
import { ModPlayButton } from "../../src/features/mods/dialogs";
import { installBridge } from "../../src/native/bridge";
import type { Account } from "../../src/native/types";
import { restoringText } from "../../src/ui/restore-wait";
import { FakeChannel, FakeNative } from "../support/fake-native";

HTMLDialogElement.prototype.showModal ??= function (this: HTMLDialogElement) {
  this.setAttribute("open", "");
};
HTMLDialogElement.prototype.close ??= function (this: HTMLDialogElement) {
  this.removeAttribute("open");
};

const player = { userId: "u1", name: "Ada", handle: "ada" };
const signedIn = (revision: number): Account => ({ revision, status: "signed_in", player, problem: null });
const restoring: Account = { revision: 2, status: "restoring", player: null, problem: null };
const retrying: Account = { revision: 3, status: "restoring", player: null, problem: "unavailable" };
const library = {
  revision: 5,
  preferences: null,
  playerId: "u1",
  target: "windows-amd64",
  items: [],
  updates: [],
  checkingUpdates: false,
  storage: null,
  movingStorage: null,
  managementProblem: null,
};

let fake: FakeNative;
let client: DesktopClient;
let status: FakeChannel;
let root: HTMLElement | null = null;

beforeEach(() => {
  fake = new FakeNative();
  installBridge(fake);
  client = createDesktopClient();
});
afterEach(async () => {
  if (root) render(null, root);
  root?.remove();
  root = null;
  // The frames the renders asked for are drawn on the fake clock before it goes.
  if (vi.isFakeTimers()) await act(async () => void (await vi.advanceTimersByTimeAsync(200)));
  vi.useRealTimers();
  installBridge(null);
});

/** Signed in, then Vantor lost and a new helper that restores the saved sign-in. */
async function intoRestore(): Promise<void> {
  fake.handle("desktop_connect", (args) => {
    status = args.onStatus as FakeChannel;
    status.send({ state: "connected", account: signedIn(1), library });
    return null;
  });
  await client.reconnect();
  status.send({ state: "disconnected" });
  fake.handle("desktop_connect", (args) => {
    status = args.onStatus as FakeChannel;
    status.send({ state: "connected", account: restoring, library });
    return null;
  });
  await client.reconnect();
}

const tick = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));

describe("Quillrock's Play pressed while the saved sign-in is restored", () => {
  // How the restore goes on after the press, and whether the player counts as signed in when it ends.
  const cases: [string, () => Promise<void>, "setup" | "sign-in"][] = [
    [
      "a problem that clears",
      async () => {
        status.send({ state: "account", account: retrying });
        await tick(restoreRetryWait / 2);
        status.send({ state: "account", account: signedIn(4) });
        await tick(0);
      },
      "setup",
    ],
    [
      "a problem that does not clear",
      async () => {
        status.send({ state: "account", account: retrying });
        await tick(restoreRetryWait + 1);
      },
      "sign-in",
    ],
  ];
  for (const [name, goOn, outcome] of cases) {
    it(`after ${name}, ${outcome === "setup" ? "opens the setup" : "asks for the sign-in, not the setup"}`, async () => {
      await intoRestore();
      expect(client.snapshot.account.status).toBe("restoring");
      vi.useFakeTimers();
      const requests: SignInRequest[] = [];
      root = document.createElement("div");
      document.body.append(root);
      await act(() =>
        render(
          <SignInRequestContext.Provider value={(request) => requests.push(request)}>
            <ModPlayButton client={client} mod={findMod("quillrock")!} signedIn connected restoring />
          </SignInRequestContext.Provider>,
          root!,
        ),
      );
      const play = root.querySelector<HTMLButtonElement>("button.primary")!;
      await act(() => play.click());
      await tick(0);
      expect(play.textContent).toBe(restoringText);
      await goOn();
      expect(play.textContent).toBe("Play");
      const setup = root.querySelector("dialog.quillrock-setup");
      if (outcome === "setup") {
        expect(setup).not.toBeNull();
        expect(requests).toEqual([]);
      } else {
        expect(setup).toBeNull();
        expect(requests.map((request) => request.title)).toEqual(["Sign in to play Quillrock"]);
      }
    });
  }
});
