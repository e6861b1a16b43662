import { render } from "preact";
import { describe, expect, it, vi } from "vitest";
import { AccountMenu, accountMenuLabel, handleText } from "../../src/features/account/AccountMenu";
import {
  ideaEmailKey,
  savePreferences,
  type SavedPreferences,
  type SettingsClient,
} from "../../src/features/account/preferences";
import { settingsSections, versionLine } from "../../src/features/settings/SettingsPage";

const saved: SavedPreferences = { language: "en", contentRegion: "", version: 4 };

/** Answers the save with `save` and every reload with `reload`. */
function client(save: unknown, reload: unknown): SettingsClient & { calls: Record<string, unknown>[] } {
  const calls: Record<string, unknown>[] = [];
  const answer = (value: unknown) =>
    value instanceof Error || typeof value === "string" ? Promise.reject(value) : Promise.resolve(value);
  return {
    calls,
    settings: (_player, action) => {
      calls.push(action);
      return answer(action.kind === "save_preferences" ? save : reload) as Promise<Record<string, unknown>>;
    },
  };
}

describe("saving preferences", () => {
  const choice = { language: "da", contentRegion: "europe" };
  const reloaded = (language: string, contentRegion: string) => ({
    kind: "preferences",
    language,
    contentRegion,
    version: 5,
  });

  it.each([
    ["a saved answer", reloaded("da", "europe"), null, "Preferences saved.", false],
    [
      "invalid_request",
      "invalid_request",
      null,
      "That choice isn’t supported. Pick another option and save again.",
      true,
    ],
    ["a timeout that landed", "timed_out", reloaded("da", "europe"), "Preferences saved.", false],
    [
      "a conflict with the same values",
      "version_conflict",
      reloaded("da", "europe"),
      "Your preferences changed on another device. We reloaded them — review and save again.",
      false,
    ],
    [
      "a failure that did not land",
      "unavailable",
      reloaded("en", ""),
      "We couldn’t confirm your change. We reloaded your preferences — try again.",
      false,
    ],
    [
      "a failed reload",
      "unavailable",
      "unavailable",
      "We couldn’t confirm your change. Reload your preferences before trying again.",
      false,
    ],
  ])("%s", async (_name, save, reload, message, keepChoice) => {
    const native = client(save, reload);
    const outcome = await savePreferences(native, "u1", saved, choice);
    expect(outcome.message).toBe(message);
    expect(outcome.keepChoice).toBe(keepChoice);
    expect(native.calls[0]).toEqual({
      kind: "save_preferences",
      language: "da",
      contentRegion: "europe",
      expectedVersion: 4,
    });
  });
});

describe("idea e-mail keys", () => {
  it("repeats the key for the same change and makes a new one for another", () => {
    let next = 0;
    const make = () => `key-${++next}`;
    const on = ideaEmailKey(null, true, make);
    const again = ideaEmailKey(on, true, make);
    expect(again.key).toBe(on.key);
    const off = ideaEmailKey(again, false, make);
    expect(off.key).not.toBe(on.key);
    expect(ideaEmailKey(off, true, make).key).toBe("key-3");
  });
});

describe("account menu", () => {
  it.each([
    [0, "Account menu for Ada"],
    [1, "Account menu for Ada, 1 invite"],
    [2, "Account menu for Ada, 2 invites"],
    [100, "Account menu for Ada, 99+ invites"],
  ])("%i invites: %s", (count, label) => {
    expect(accountMenuLabel("Ada", count)).toBe(label);
  });

  it.each([
    ["ada", "@ada"],
    ["@ada", "@ada"],
    [null, null],
  ])("handle %s shows as %s", (handle, shown) => {
    expect(handleText(handle)).toBe(shown);
  });

  it("shows 99+ on the avatar and lists the social items only with social", () => {
    const root = document.createElement("div");
    const navigate = vi.fn();
    render(
      <AccountMenu name="ada" handle="@ada" social partyInvites={100} onNavigate={navigate} onSignOut={() => {}} />,
      root,
    );
    const avatar = root.querySelector<HTMLButtonElement>(".avatar-button")!;
    expect(avatar.querySelector(".badge")?.textContent).toBe("99+");
    expect(avatar.querySelector(".avatar")?.textContent).toBe("A");
    avatar.click();
    return Promise.resolve().then(() => {
      const items = [...root.querySelectorAll("[role=menuitem]")].map((item) => item.textContent);
      expect(items).toEqual([
        "Account",
        "Friends",
        "Party99+",
        "Messages",
        "Inbox",
        "Library",
        "Purchases",
        "Settings",
        "Sign out",
      ]);
      expect(root.querySelector(".menu-head .handle")?.textContent).toBe("@ada");
    });
  });

  it("offers no sign-out while the helper is away", async () => {
    const root = document.createElement("div");
    document.body.append(root);
    const signOut = vi.fn();
    render(
      <AccountMenu
        name="ada"
        handle="@ada"
        social={false}
        connected={false}
        onNavigate={() => {}}
        onSignOut={signOut}
      />,
      root,
    );
    root.querySelector<HTMLButtonElement>(".avatar-button")!.click();
    await Promise.resolve();
    const out = [...root.querySelectorAll<HTMLButtonElement>("[role=menuitem]")].find(
      (item) => item.textContent === "Sign out",
    )!;
    expect(out.disabled).toBe(true);
    out.click();
    expect(signOut).not.toHaveBeenCalled();
    render(null, root);
    root.remove();
  });
});

describe("settings page", () => {
  it("lists eight sections signed in and five signed out", () => {
    expect(settingsSections(true)).toHaveLength(8);
    expect(settingsSections(false).map(([id]) => id)).toEqual([
      "appearance",
      "downloads",
      "storage",
      "computer",
      "about",
    ]);
  });

  it.each([
    ["0.0.0", "Development build"],
    ["1.4.2", "Version 1.4.2"],
  ])("version %s reads %s", (version, line) => {
    expect(versionLine(version)).toBe(line);
  });
});
