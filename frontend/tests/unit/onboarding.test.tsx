import { render, type ComponentChild } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AppNotices } from "../../src/features/onboarding/AppNotices";
import { NotificationsOffer } from "../../src/features/onboarding/NotificationsOffer";
import { BirthdayForm, OnboardingGate, ProfileSetupForm } from "../../src/features/onboarding/OnboardingGate";
import {
  birthdayError,
  completedPlayers,
  isHandle,
  notificationsAskedKey,
  onboardingProblemText,
  retryDelay,
  type OnboardingSnapshot,
} from "../../src/features/onboarding/onboarding";

process.env.TZ = "Europe/Copenhagen";

let root: HTMLElement | null = null;
afterEach(() => {
  if (root) render(null, root);
  root?.remove();
  root = null;
  vi.useRealTimers();
  localStorage.clear();
});

const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));

async function mount(node: ComponentChild): Promise<HTMLElement> {
  root = document.createElement("div");
  document.body.append(root);
  await act(() => render(node, root!));
  await settle();
  return root;
}

async function type(input: HTMLInputElement, value: string) {
  await act(() => {
    input.value = value;
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

const byText = (node: ParentNode, selector: string, text: string) =>
  [...node.querySelectorAll<HTMLElement>(selector)].find((element) => element.textContent?.includes(text));

const signedIn = (userId = "u1") => ({
  connection: "connected" as const,
  account: { status: "signed_in", player: { userId, name: "Ada", handle: null }, problem: null, revision: 1 },
});

const answer = (fields: Partial<OnboardingSnapshot> = {}): OnboardingSnapshot => ({
  userId: "u1",
  ageBand: null,
  profile: { handle: null, displayName: "Player", version: 3, needsProfileSetup: true },
  ...fields,
});

describe("birthday checks", () => {
  const now = new Date(2026, 11, 18, 12);
  it.each([
    ["29", "02", "2023", "Enter a valid date."],
    ["29", "02", "2024", null],
    ["31", "04", "2001", "Enter a valid date."],
    ["1", "13", "2001", "Enter a valid date."],
    ["0", "1", "2001", "Enter a valid date."],
    ["1", "1", "0000", "Enter a valid date."],
    ["19", "12", "2026", "Your birthday can’t be in the future."],
    ["18", "12", "2026", null],
    ["1", "1", "199", null],
  ])("%s/%s/%s", (day, month, year, error) => {
    expect(birthdayError({ day, month, year }, now)).toBe(error);
  });

  it("the form refuses letters and saves the padded date, then clears", async () => {
    const save = vi.fn(async () => {});
    const node = await mount(<BirthdayForm busy={false} save={save} now={() => new Date(2026, 11, 18, 12)} />);
    const [day, month, year] = [...node.querySelectorAll("input")];
    await type(day!, "4");
    await type(day!, "4a");
    expect(day!.value).toBe("4");
    await type(month!, "7");
    await type(year!, "199");
    const button = node.querySelector<HTMLButtonElement>("button[type=submit]")!;
    expect(button.disabled).toBe(true);
    expect(node.querySelector("#birthday-error")).toBeNull();
    await type(year!, "1990");
    expect(button.disabled).toBe(false);
    await act(() => node.querySelector("form")!.requestSubmit());
    await settle();
    expect(save).toHaveBeenCalledWith({ kind: "save_birthday", birthday: "1990-07-04" });
    expect(year!.value).toBe("");
  });

  it("a date in the future marks the fields and shows why", async () => {
    const node = await mount(<BirthdayForm busy={false} save={vi.fn()} now={() => new Date(2026, 11, 18, 12)} />);
    const [day, month, year] = [...node.querySelectorAll("input")];
    await type(day!, "19");
    await type(month!, "12");
    await type(year!, "2026");
    expect(node.querySelector("#birthday-error")?.textContent).toBe("Your birthday can’t be in the future.");
    expect(day!.getAttribute("aria-invalid")).toBe("true");
    expect(node.querySelector<HTMLButtonElement>("button[type=submit]")!.disabled).toBe(true);
  });
});

describe("profile set-up", () => {
  it.each([
    ["1abc", false],
    ["ab", false],
    ["a_b", true],
    ["abc-d", false],
    ["A23456789012345678901234", true],
    ["A234567890123456789012345", false],
  ])("handle %s", (handle, fine) => expect(isHandle(handle)).toBe(fine));

  it.each([
    ["1abc", false],
    ["ab", false],
    ["a_b", true],
  ])("the form submits handle %s: %s", async (handle, sent) => {
    const save = vi.fn(async () => {});
    const profile = { handle: null, displayName: "Player", version: 7, needsProfileSetup: true };
    const node = await mount(<ProfileSetupForm profile={profile} busy={false} save={save} />);
    const [name, field] = [...node.querySelectorAll("input")];
    expect(name!.value).toBe("");
    await type(name!, "  Ada ");
    await type(field!, handle);
    await act(() => void node.querySelector("form")!.dispatchEvent(new Event("submit", { cancelable: true })));
    if (sent) {
      expect(save).toHaveBeenCalledWith({
        kind: "setup_profile",
        displayName: "Ada",
        handle: "a_b",
        expectedVersion: 7,
      });
    } else {
      expect(save).not.toHaveBeenCalled();
    }
  });

  it("a name of spaces keeps Continue disabled", async () => {
    const profile = { handle: null, displayName: "Ada", version: 1, needsProfileSetup: true };
    const node = await mount(<ProfileSetupForm profile={profile} busy={false} save={vi.fn()} />);
    const [name, field] = [...node.querySelectorAll("input")];
    expect(name!.value).toBe("Ada");
    await type(name!, "   ");
    await type(field!, "a_b");
    expect(node.querySelector<HTMLButtonElement>("button[type=submit]")!.disabled).toBe(true);
  });
});

describe("onboarding flow", () => {
  const gateClient = (onboarding: (action: Record<string, unknown>) => Promise<unknown>) => ({
    preview: false,
    onboarding: vi.fn((_player: string, action: Record<string, unknown>) => onboarding(action)),
    signOut: vi.fn(async () => {}),
    analytics: vi.fn(),
  });
  const app = (client: ReturnType<typeof gateClient>, userId = "u1") => (
    <OnboardingGate client={client} snapshot={signedIn(userId) as never}>
      <AppNotices>
        <p class="app-page">the app</p>
      </AppNotices>
    </OnboardingGate>
  );

  it.each([
    [0, 5000],
    [1, 10000],
    [2, 20000],
    [3, 40000],
    [4, 80000],
    [5, 120000],
    [9, 120000],
  ])("retry %i waits %i ms", (n, ms) => expect(retryDelay(n)).toBe(ms));

  it("a failed first read lets the player in and reads again after 5, 10, 20 and 40 seconds", async () => {
    vi.useFakeTimers();
    const client = gateClient(() => Promise.reject("unavailable"));
    root = document.createElement("div");
    document.body.append(root);
    await act(() => render(app(client), root!));
    await act(async () => void (await vi.advanceTimersByTimeAsync(0)));
    expect(root.querySelector(".app-page")).not.toBeNull();
    expect(root.querySelector(".app-notices .notice")?.textContent).toContain(
      "We couldn’t check your account. Trying again in the background.",
    );
    expect(client.onboarding).toHaveBeenCalledTimes(1);
    const start = Date.now();
    const times: number[] = [];
    client.onboarding.mockImplementation(() => {
      times.push(Date.now() - start);
      return Promise.reject("unavailable");
    });
    for (let step = 0; step < 80; step += 1) await act(async () => void (await vi.advanceTimersByTimeAsync(1000)));
    expect(times).toEqual([5000, 15000, 35000, 75000]);
  });

  it("walks a new account through birthday and profile, then remembers it", async () => {
    let stored = answer();
    const client = gateClient(async (action) => {
      if (action.kind === "save_birthday") stored = answer({ ageBand: "adult" });
      if (action.kind === "setup_profile") {
        stored = answer({
          ageBand: "adult",
          profile: { handle: "ada", displayName: "Ada", version: 4, needsProfileSetup: false },
        });
      }
      return stored;
    });
    const node = await mount(app(client, "u1"));
    expect(node.querySelector(".app-page")).toBeNull();
    expect(node.querySelector(".onboarding-card h1")?.textContent).toBe("When were you born?");
    const [day, month, year] = [...node.querySelectorAll<HTMLInputElement>(".birthday-fields input")];
    await type(day!, "2");
    await type(month!, "3");
    await type(year!, "1990");
    await act(() => node.querySelector("form")!.requestSubmit());
    await settle();
    expect(node.querySelector(".onboarding-card h1")?.textContent).toBe("What should we call you?");
    const [name, handle] = [...node.querySelectorAll<HTMLInputElement>(".onboarding-form input")];
    await type(name!, "Ada");
    await type(handle!, "ada");
    await act(() => node.querySelector("form")!.requestSubmit());
    await settle();
    expect(node.querySelector(".app-page")).not.toBeNull();
    expect(node.querySelector(".app-notices")).not.toBeNull();
    expect(node.querySelector(".app-notices .notice")).toBeNull();
    expect(client.analytics).toHaveBeenCalledWith("onboarding_completed");
    expect(client.analytics).toHaveBeenCalledTimes(1);
    expect(completedPlayers(client).has("u1")).toBe(true);
    expect(client.onboarding.mock.calls.map(([, action]) => action.kind)).toEqual([
      "read",
      "save_birthday",
      "setup_profile",
    ]);
  });

  it("an answer without its profile counts as a failed check and lets the player in", async () => {
    const client = gateClient(async () => ({ userId: "u4", ageBand: "adult" }));
    const node = await mount(app(client, "u4"));
    expect(node.querySelector(".app-page")).not.toBeNull();
    expect(node.querySelector(".app-notices .notice")?.textContent).toContain("We couldn’t check your account.");
  });

  it("drops answers that name another player", async () => {
    const client = gateClient(async () => answer());
    const node = await mount(app(client, "u2"));
    expect(node.querySelector(".app-page")).toBeNull();
    expect(node.querySelector(".onboarding-card h1")?.textContent).toBe("One moment…");
    expect(byText(node, "button", "Try again")).toBeDefined();
  });

  it("keeps only answers for its player and shows the failure sentence", async () => {
    const mine = (fields: Partial<OnboardingSnapshot>) => ({ ...answer(fields), userId: "u3" });
    const client = gateClient(async (action) => {
      if (action.kind === "save_birthday") throw "age_declaration_locked";
      return client.onboarding.mock.calls.length > 1 ? mine({ ageBand: "teen" }) : mine({});
    });
    const node = await mount(app(client, "u3"));
    const [day, month, year] = [...node.querySelectorAll<HTMLInputElement>(".birthday-fields input")];
    await type(day!, "2");
    await type(month!, "3");
    await type(year!, "2010");
    await act(() => node.querySelector("form")!.requestSubmit());
    await settle();
    expect(node.querySelector(".onboarding-card h1")?.textContent).toBe("What should we call you?");
    expect(node.querySelector(".onboarding-error")?.textContent).toBe(
      "Your birthday was already saved. We’ve refreshed your account.",
    );
  });

  it("problem sentences fall back for unknown codes", () => {
    expect(onboardingProblemText("handle_taken")).toBe("That handle is already taken. Try another one.");
    expect(onboardingProblemText("nope")).toBe(
      "We couldn’t save or check your account. Check your connection and try again.",
    );
  });
});

describe("notifications offer", () => {
  beforeEach(() => localStorage.clear());
  const offerClient = (notifications: boolean, turnOn: () => Promise<unknown> = async () => ({})) => ({
    preview: false,
    desktopPreferences: vi.fn(async (changes?: Record<string, unknown> | null) => {
      if (changes) {
        await turnOn();
        return { openAtLogin: false, notifications: true };
      }
      return { openAtLogin: false, notifications };
    }),
  });
  const offer = (client: ReturnType<typeof offerClient>) => (
    <NotificationsOffer client={client} snapshot={signedIn() as never}>
      <AppNotices>
        <p class="app-page">the app</p>
      </AppNotices>
    </NotificationsOffer>
  );

  it("once asked, no read is made and the app shows at once", async () => {
    localStorage.setItem(notificationsAskedKey, "1");
    const client = offerClient(false);
    const node = await mount(offer(client));
    expect(node.querySelector(".app-page")).not.toBeNull();
    expect(client.desktopPreferences).not.toHaveBeenCalled();
  });

  it("notifications already on skip the offer", async () => {
    const client = offerClient(true);
    const node = await mount(offer(client));
    expect(node.querySelector(".app-page")).not.toBeNull();
    expect(localStorage.getItem(notificationsAskedKey)).toBeNull();
  });

  it("Not now remembers the answer", async () => {
    const client = offerClient(false);
    const node = await mount(offer(client));
    expect(node.querySelector("#notifications-title")?.textContent).toBe("Get game invites from friends");
    await act(() => byText(node, "button", "Not now")!.click());
    expect(node.querySelector(".app-page")).not.toBeNull();
    expect(localStorage.getItem(notificationsAskedKey)).toBe("1");
    expect(client.desktopPreferences).toHaveBeenCalledTimes(1);
  });

  it("a failed switch-on shows in the notice strip and can be dismissed", async () => {
    const client = offerClient(false, () => Promise.reject(new Error("The system refused.")));
    const node = await mount(offer(client));
    await act(() => byText(node, "button", "Turn on notifications")!.click());
    await settle();
    expect(client.desktopPreferences).toHaveBeenLastCalledWith({ notifications: true });
    expect(node.querySelector(".app-page")).not.toBeNull();
    const notice = node.querySelector(".app-notices .error-notice");
    expect(notice?.textContent).toContain("Couldn’t turn on notifications: The system refused.");
    await act(() => node.querySelector<HTMLButtonElement>("[aria-label=Dismiss]")!.click());
    expect(node.querySelector(".app-notices .error-notice")).toBeNull();
  });
});

describe("first-run steps in the frameless window", () => {
  beforeEach(() => localStorage.clear());
  const frame = (platform: "windows" | "macos") => ({
    platform,
    onState: vi.fn(async (listener: (state: { fullscreen: boolean; maximized: boolean }) => void) => {
      listener({ fullscreen: false, maximized: true });
      return () => {};
    }),
    minimize: vi.fn(async () => {}),
    toggleMaximize: vi.fn(async () => {}),
    close: vi.fn(async () => {}),
  });
  const steps = (windowFrame: ReturnType<typeof frame>) => {
    const client = {
      preview: false,
      windowFrame,
      onboarding: vi.fn(async () => answer()),
      signOut: vi.fn(async () => {}),
      analytics: vi.fn(),
      desktopPreferences: vi.fn(async () => ({ openAtLogin: false, notifications: false })),
    };
    return [
      <OnboardingGate client={client} snapshot={signedIn() as never}>
        <p class="app-page">the app</p>
      </OnboardingGate>,
      <NotificationsOffer client={client} snapshot={signedIn() as never}>
        <p class="app-page">the app</p>
      </NotificationsOffer>,
    ];
  };

  it("the birthday step and the offer carry the caption buttons in a header that drags the window", async () => {
    for (const step of [0, 1]) {
      const windowFrame = frame("windows");
      const node = await mount(steps(windowFrame)[step]);
      const header = node.querySelector<HTMLElement>(".onboarding-header")!;
      expect(header.dataset.dragRegion).toBe("deep");
      const buttons = [...header.querySelectorAll<HTMLButtonElement>(".caption-buttons button")];
      // The window's own state: a maximised window offers to restore.
      expect(buttons.map((button) => button.getAttribute("aria-label"))).toEqual(["Minimize", "Restore", "Close"]);
      expect(header.querySelector(".caption-buttons")!.getAttribute("data-drag-region")).toBe("false");
      await act(() => buttons[2]!.click());
      expect(windowFrame.close).toHaveBeenCalledTimes(1);
      await act(() => buttons[0]!.click());
      expect(windowFrame.minimize).toHaveBeenCalledTimes(1);
      await act(() => buttons[1]!.click());
      expect(windowFrame.toggleMaximize).toHaveBeenCalledTimes(1);
      render(null, root!);
      root!.remove();
      root = null;
    }
  });

  it("a window with the system's own buttons gets none of its own", async () => {
    const node = await mount(steps(frame("macos"))[0]);
    expect(node.querySelector(".onboarding-header")!.getAttribute("data-drag-region")).toBe("deep");
    expect(node.querySelector(".caption-buttons")).toBeNull();
  });
});
