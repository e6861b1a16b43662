import { render, type ComponentChild } from "preact";
import { act } from "preact/test-utils";
import { afterEach, describe, expect, it, vi } from "vitest";
import { AccountPanel, accountNote, ProfileEditor } from "../../src/features/account/AccountPanel";
import { ReferralLinkBox, ReferralsSection } from "../../src/features/account/ReferralsSection";
import {
  invitationsHelp,
  referralSegments,
  remainingNote,
  type ReferralsSnapshot,
} from "../../src/features/account/referrals-model";

let root: HTMLElement | null = null;
afterEach(() => {
  if (root) render(null, root);
  root?.remove();
  root = null;
  vi.useRealTimers();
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

const button = (node: ParentNode, text: string) =>
  [...node.querySelectorAll<HTMLButtonElement>("button")].find((element) => element.textContent?.includes(text));

describe("referral progress", () => {
  it.each([
    [3, 10, "locked", 10, 3, "3 of 10 friends joined"],
    [3, 50, "locked", 20, 1, "3 of 50 friends joined"],
    [12, 10, "locked", 10, 10, "10 of 10 friends joined"],
    [4, 10, "pending", 10, 10, "4 of 10 friends joined"],
    [0, 1, "locked", 1, 0, "0 of 1 friend joined"],
    [0, 0, "locked", 1, 0, "0 of 0 friends joined"],
  ] as const)("%i of %i, %s", (count, goal, state, segments, filled, text) => {
    expect(referralSegments(count, goal, state)).toEqual({
      shown: Math.min(count, goal),
      segments,
      filled,
      valueText: text,
    });
  });

  it("notes and invitation help", () => {
    expect(remainingNote(3, 10)).toBe("7 more friends to earn the Referral stamp.");
    expect(remainingNote(9, 10)).toBe("1 more friend to earn the Referral stamp.");
    expect(remainingNote(10, 10)).toBeNull();
    expect(invitationsHelp(1)).toBe("1 invitation left today.");
    expect(invitationsHelp(1200)).toBe("1,200 invitations left today.");
    expect(invitationsHelp(0)).toBe("No invitations left today. You can send more tomorrow.");
  });
});

const referrals = (fields: Partial<ReferralsSnapshot> = {}): ReferralsSnapshot => ({
  playerId: "u1",
  handle: "ada",
  invitation: null,
  inviteUrl: "https://vantor.example.com/r/ada",
  referredCount: 3,
  goal: 10,
  invitationsRemainingToday: 1,
  stamp: { state: "locked", itemId: null },
  referrerHandle: null,
  ...fields,
});

function referralsClient(reply: (action: Record<string, unknown>) => Promise<ReferralsSnapshot>) {
  return {
    referrals: vi.fn((_player: string, action: Record<string, unknown>) => reply(action) as never),
    passport: vi.fn(async (playerId: string) => ({
      playerId,
      items: [
        {
          ownedItemId: "o1",
          definitionId: "item_ref",
          name: "Referral stamp",
          obtainedAt: "2026-01-02T00:00:00Z",
          artwork: null,
          removed: false,
        },
      ],
      nextCursor: null,
    })),
    passportArtwork: vi.fn(async () => "blob:x"),
  };
}

describe("invite friends", () => {
  it("shows progress, the note and the segments of a locked stamp", async () => {
    const client = referralsClient(async () => referrals());
    const node = await mount(<ReferralsSection client={client} playerId="u1" />);
    expect(node.querySelectorAll(".referral-segment")).toHaveLength(10);
    expect(node.querySelectorAll(".referral-segment[data-filled]")).toHaveLength(3);
    expect(node.querySelector("[role=progressbar]")?.getAttribute("aria-valuetext")).toBe("3 of 10 friends joined");
    expect(node.querySelector(".referral-stamp-note")?.textContent).toBe("7 more friends to earn the Referral stamp.");
    expect(node.querySelector(".referral-invite .onboarding-help")?.textContent).toBe("1 invitation left today.");
    expect(node.querySelector<HTMLInputElement>(".referral-link input")?.value).toBe(
      "https://vantor.example.com/r/ada",
    );
  });

  it("a pending stamp fills every segment; an earned one finds its stamp", async () => {
    const pending = referralsClient(async () => referrals({ stamp: { state: "pending", itemId: null } }));
    let node = await mount(<ReferralsSection client={pending} playerId="u1" />);
    expect(node.querySelectorAll(".referral-segment[data-filled]")).toHaveLength(10);
    expect(node.querySelector(".referral-progress")?.getAttribute("data-state")).toBe("pending");
    expect(node.textContent).toContain("Your stamp is on its way.");
    render(null, root!);
    const passport = vi.fn();
    const earned = referralsClient(async () =>
      referrals({ referredCount: 10, stamp: { state: "earned", itemId: "item_ref" } }),
    );
    node = await mount(<ReferralsSection client={earned} playerId="u1" onPassport={passport} />);
    expect(node.querySelector(".referral-earned")?.textContent).toContain("You earned the Referral stamp!");
    expect(node.querySelectorAll(".referral-burst > span")).toHaveLength(8);
    await act(() => button(node, "View your Passport")!.click());
    expect(passport).toHaveBeenCalled();
  });

  it("after invitation_limit the button is disabled and no invitations are left", async () => {
    const client = referralsClient(async (action) => {
      if (action.kind === "invite") throw "invitation_limit";
      return referrals();
    });
    const node = await mount(<ReferralsSection client={client} playerId="u1" />);
    await type(node.querySelector<HTMLInputElement>("input[type=email]")!, " kim@example.com ");
    await act(() => node.querySelector<HTMLFormElement>(".referral-invite")!.requestSubmit());
    await settle();
    expect(client.referrals).toHaveBeenLastCalledWith("u1", { kind: "invite", email: "kim@example.com" });
    expect(node.querySelector(".referral-message")?.textContent).toBe(
      "You’ve sent all of today’s invitations. You can send more tomorrow.",
    );
    expect(button(node, "Send invite")!.disabled).toBe(true);
    expect(node.querySelector(".referral-invite .onboarding-help")?.textContent).toBe(
      "No invitations left today. You can send more tomorrow.",
    );
  });

  it.each([
    [false, "Invitation sent to kim@example.com."],
    [true, "You’ve already invited kim@example.com. We didn’t send another email."],
  ])("an invitation answer (already invited %s)", async (alreadyInvited, text) => {
    const client = referralsClient(async (action) =>
      action.kind === "invite"
        ? referrals({ invitation: { email: "kim@example.com", alreadyInvited }, referrerHandle: "@mo" })
        : referrals(),
    );
    const node = await mount(<ReferralsSection client={client} playerId="u1" />);
    const email = node.querySelector<HTMLInputElement>("input[type=email]")!;
    await type(email, "kim@example.com");
    await act(() => node.querySelector<HTMLFormElement>(".referral-invite")!.requestSubmit());
    await settle();
    expect(node.querySelector(".referral-message")?.textContent).toBe(text);
    expect(email.value).toBe("");
    expect(node.textContent).toContain("You joined with @mo’s link.");
  });

  it("asks for the profile first, and hides the form for an age group", async () => {
    const setUp = vi.fn();
    const noHandle = referralsClient(async () => referrals({ handle: null }));
    let node = await mount(<ReferralsSection client={noHandle} playerId="u1" onSetUpProfile={setUp} />);
    expect(node.querySelector(".referral-note")?.textContent).toBe(
      "Finish setting up your profile to get your referral link.",
    );
    await act(() => button(node, "Set up your profile")!.click());
    expect(setUp).toHaveBeenCalled();
    render(null, root!);
    const young = referralsClient(async (action) => {
      if (action.kind === "invite") throw "social_age_restricted";
      return referrals();
    });
    node = await mount(<ReferralsSection client={young} playerId="u1" />);
    await type(node.querySelector<HTMLInputElement>("input[type=email]")!, "kim@example.com");
    await act(() => node.querySelector<HTMLFormElement>(".referral-invite")!.requestSubmit());
    await settle();
    expect(node.querySelector(".referral-invite")).toBeNull();
    expect(node.textContent).toContain("Email invitations aren’t available for your account’s age group.");
  });

  it("a failed read offers Try again", async () => {
    let fail = true;
    const client = referralsClient(async () => {
      if (fail) throw "unavailable";
      return referrals();
    });
    const node = await mount(<ReferralsSection client={client} playerId="u1" />);
    expect(node.textContent).toContain("Your referrals couldn’t load.");
    fail = false;
    await act(() => button(node, "Try again")!.click());
    await settle();
    expect(node.querySelector(".referral-progress")).not.toBeNull();
  });

  it("the link box says Copied, then returns after two seconds; a failure says so", async () => {
    vi.useFakeTimers();
    const writeText = vi.fn(async () => {});
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    root = document.createElement("div");
    document.body.append(root);
    await act(() => render(<ReferralLinkBox url="https://vantor.example.com/r/ada" />, root!));
    await act(async () => {
      button(root!, "Copy link")!.click();
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(button(root, "Copied")).toBeDefined();
    await act(async () => void (await vi.advanceTimersByTimeAsync(1999)));
    expect(button(root, "Copied")).toBeDefined();
    await act(async () => void (await vi.advanceTimersByTimeAsync(1)));
    expect(button(root, "Copy link")).toBeDefined();
    writeText.mockRejectedValueOnce(new Error("denied"));
    await act(async () => {
      button(root!, "Copy link")!.click();
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(root.querySelector("[role=alert]")?.textContent).toBe("Couldn’t copy. Select the link and copy it.");
  });
});

describe("account panel", () => {
  const player = { userId: "u1", name: "ada", handle: "@ada" };
  const panelClient = (onboarding = vi.fn(async () => ({}))) => ({
    preview: false,
    capabilities: { authentication: true },
    signOut: vi.fn(async () => {}),
    onboarding,
  });

  it.each([
    [{ status: "signed_in", player }, true, true, "This is a sample profile for the design preview."],
    [{ status: "signed_in", player }, false, false, "Reconnect to Vantor to manage your account."],
    [{ status: "restoring", player: null }, true, false, "Restoring your sign-in…"],
    [{ status: "signing_out", player }, true, false, "Signing out…"],
    [
      { status: "sign_out_failed", player: null },
      true,
      false,
      "Sign-out is not complete. Retry to remove your saved sign-in from this computer.",
    ],
    [{ status: "signed_in", player }, true, false, "You’re signed in on this computer."],
    [{ status: "signed_out", player: null }, true, false, ""],
  ])("note %#", (account, connected, preview, note) => {
    expect(accountNote({ ...account, problem: null }, connected, preview)).toBe(note);
  });

  it("shows the handle once, the initial, and signs out through the shell, saying when it failed", async () => {
    const client = panelClient();
    const request = vi.fn<(failed: () => void) => void>();
    const node = await mount(
      <AccountPanel
        account={{ status: "signed_in", player, problem: null }}
        connected
        client={client}
        onSignOut={request}
      />,
    );
    expect(node.querySelector(".account-handle")?.textContent).toBe("@ada");
    expect(node.querySelector(".large-avatar")?.textContent).toBe("A");
    await act(() => node.querySelector<HTMLButtonElement>(".account-sign-out")!.click());
    expect(request).toHaveBeenCalledTimes(1);
    expect(client.signOut).not.toHaveBeenCalled();
    await act(() => request.mock.calls[0]![0]());
    expect(node.querySelector(".account-alert")?.textContent).toBe(
      "The account change could not finish. Please try again.",
    );
  });

  it("reads Please wait… and takes no press while the shell's sign-out runs", async () => {
    const request = vi.fn();
    const node = await mount(
      <AccountPanel
        account={{ status: "signed_in", player, problem: null }}
        connected
        client={panelClient()}
        onSignOut={request}
        signingOut
      />,
    );
    const signOut = node.querySelector<HTMLButtonElement>(".account-sign-out")!;
    expect(signOut.textContent).toBe("Please wait…");
    expect(signOut.disabled).toBe(true);
  });

  it("a failed sign-out says so; the button then reads Retry sign-out", async () => {
    const client = panelClient();
    client.signOut.mockRejectedValueOnce("unavailable");
    const node = await mount(
      <AccountPanel account={{ status: "sign_out_failed", player: null, problem: null }} connected client={client} />,
    );
    const signOut = node.querySelector<HTMLButtonElement>(".account-sign-out")!;
    expect(signOut.textContent).toBe("Retry sign-out");
    expect(signOut.classList.contains("primary")).toBe(true);
    await act(() => signOut.click());
    await settle();
    expect(node.querySelector(".account-alert")?.textContent).toBe(
      "The account change could not finish. Please try again.",
    );
  });

  it("the profile editor keeps an unchanged name unsaved and saves a new one", async () => {
    const profile = (displayName: string, version: number) => ({
      userId: "u1",
      ageBand: "adult",
      profile: { handle: "ada", displayName, version, needsProfileSetup: false },
    });
    const onboarding = vi.fn(async (_player: string, action: Record<string, unknown>) =>
      action.kind === "update_profile" ? profile(String(action.displayName), 6) : profile("Ada", 5),
    );
    const node = await mount(<ProfileEditor client={{ onboarding }} playerId="u1" />);
    const input = node.querySelector<HTMLInputElement>("input")!;
    const save = button(node, "Save display name")!;
    expect(input.value).toBe("Ada");
    await type(input, "  Ada  ");
    expect(save.disabled).toBe(true);
    await type(input, "Ada L ");
    expect(save.disabled).toBe(false);
    expect(node.querySelector(".account-profile-handle")?.textContent).toContain("@ada");
    await act(() => node.querySelector("form")!.requestSubmit());
    await settle();
    expect(onboarding).toHaveBeenLastCalledWith("u1", {
      kind: "update_profile",
      displayName: "Ada L",
      expectedVersion: 5,
    });
    expect(node.querySelector("[role=status]")?.textContent).toBe("Saved.");
    expect(input.value).toBe("Ada L");
  });

  it("a conflict shows its sentence and reads again", async () => {
    const onboarding = vi.fn(async (_player: string, action: Record<string, unknown>) => {
      if (action.kind === "update_profile") throw "version_conflict";
      return {
        userId: "u1",
        ageBand: "adult",
        profile: { handle: "ada", displayName: "Ada", version: 5, needsProfileSetup: false },
      };
    });
    const node = await mount(<ProfileEditor client={{ onboarding }} playerId="u1" />);
    await type(node.querySelector<HTMLInputElement>("input")!, "Bea");
    await act(() => node.querySelector("form")!.requestSubmit());
    await settle();
    expect(node.querySelector("[role=status]")?.textContent).toBe(
      "Your profile changed elsewhere. Review it and try again.",
    );
    expect(onboarding.mock.calls.map(([, action]) => action.kind)).toEqual(["read", "update_profile", "read"]);
  });
});
