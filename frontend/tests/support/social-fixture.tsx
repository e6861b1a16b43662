// A social snapshot to start from, players, and a scripted client for the
// social pages' unit tests.

import { render, type ComponentChild } from "preact";
import { act } from "preact/test-utils";
import { vi } from "vitest";
import type { Snapshot } from "../../src/client/snapshot";
import type { Friend, SocialPlayer, SocialSnapshot } from "../../src/native/types";

export const me: SocialPlayer = { id: "u1", displayName: "Ada Lovelace", handle: "ada" };

export function person(id: string, displayName: string, handle: string | null = null): SocialPlayer {
  return { id, displayName, handle };
}

export function friend(player: SocialPlayer, presence: Friend["presence"] = null): Friend {
  return { player, presence, since: "2026-01-01T00:00:00Z" };
}

export function socialSnapshot(fields: Partial<SocialSnapshot> = {}): SocialSnapshot {
  return {
    revision: 1,
    availability: "available",
    playerId: me.id,
    problem: null,
    live: true,
    friends: [],
    incomingRequests: [],
    outgoingRequests: [],
    blocked: [],
    presenceSettings: { revision: 4, shareActivity: true },
    party: null,
    incomingInvitations: [],
    outgoingInvitations: [],
    conversations: [],
    outbox: [],
    messagesUnread: 0,
    inboxUnread: 0,
    messagesRevision: 1,
    partyChatRevision: 1,
    inboxRevision: 1,
    presentation: null,
    consent: null,
    navigation: null,
    ...fields,
  };
}

export function shellSnapshot(social: SocialSnapshot | null, fields: Partial<Snapshot> = {}): Snapshot {
  return {
    connection: "connected",
    account: { revision: 2, status: "signed_in", player: { userId: me.id, name: me.displayName, handle: "ada" } },
    library: null,
    games: [],
    downloads: [],
    social,
    gameCheckout: null,
    privateVersions: [],
    webGames: null,
    ...fields,
  } as unknown as Snapshot;
}

export type Answer = unknown | ((action: Record<string, unknown>) => unknown);

/**
 * A client whose social actions are answered by kind: a value, a function of
 * the action, or a thrown problem (`problem("not_found")`). Unscripted kinds
 * answer {kind: "done"}.
 */
export function scriptedClient(answers: Record<string, Answer> = {}) {
  const social = vi.fn(async (_playerId: string, action: Record<string, unknown>) => {
    // Answer on a later task, as the bridge does: inside the next settle().
    await new Promise((done) => setTimeout(done, 0));
    const answer = answers[action.kind as string];
    const value = typeof answer === "function" ? (answer as (a: Record<string, unknown>) => unknown)(action) : answer;
    if (value instanceof Error) throw value;
    return value === undefined ? { kind: "done" } : value;
  });
  return {
    social,
    analytics: vi.fn(),
    openWebsite: vi.fn(async (_destination: string | Record<string, unknown>) => {}),
    gameAction: vi.fn(async (_gameId: string, _action: "play" | "install") => {}),
    answers,
    /** The actions of one kind that were sent, in order. */
    sent(kind: string): Record<string, unknown>[] {
      return social.mock.calls.map((call) => call[1]).filter((action) => action.kind === kind);
    },
  };
}

export type ScriptedClient = ReturnType<typeof scriptedClient>;

export function problem(code: string): Error {
  return new Error(code);
}

export function deferred<T = unknown>() {
  let resolve: (value: T) => void = () => {};
  let reject: (reason: unknown) => void = () => {};
  const promise = new Promise<T>((ok, fail) => {
    resolve = ok;
    reject = fail;
  });
  return { promise, resolve, reject };
}

let roots: HTMLElement[] = [];

export async function mount(
  node: ComponentChild,
): Promise<{ root: HTMLElement; rerender(next: ComponentChild): Promise<void> }> {
  const root = document.createElement("div");
  document.body.append(root);
  roots.push(root);
  await act(() => render(node, root));
  return { root, rerender: (next) => act(() => render(next, root)) };
}

export function unmountAll(): void {
  for (const root of roots) {
    render(null, root);
    root.remove();
  }
  roots = [];
}

/** Lets pending promises and effects settle. */
export async function settle(): Promise<void> {
  // Answers resolve inside act, so that their renders and effects flush with it.
  for (let i = 0; i < 4; i++) await act(() => new Promise<void>((done) => setTimeout(done, 0)));
}

/** The button (or link) whose accessible name or text is exactly `name`. */
export function button(root: ParentNode, name: string): HTMLButtonElement {
  const found = buttonOrNull(root, name);
  if (!found)
    throw new Error(`no button "${name}" in: ${Array.from(root.querySelectorAll("button"), buttonName).join(" | ")}`);
  return found;
}

export function buttonOrNull(root: ParentNode, name: string): HTMLButtonElement | null {
  return Array.from(root.querySelectorAll("button")).find((element) => buttonName(element) === name) ?? null;
}

/** The accessible name, near enough: the label, else the text outside hidden parts. */
function buttonName(element: HTMLButtonElement): string {
  const label = element.getAttribute("aria-label");
  if (label !== null) return label.trim();
  const copy = element.cloneNode(true) as HTMLElement;
  for (const hidden of copy.querySelectorAll('[aria-hidden="true"]')) hidden.remove();
  return (copy.textContent ?? "").trim();
}

export function buttonNames(root: ParentNode): string[] {
  return Array.from(root.querySelectorAll("button"), buttonName);
}

export async function click(element: Element): Promise<void> {
  await act(() => {
    (element as HTMLElement).click();
  });
  await settle();
}

export async function type(element: HTMLInputElement | HTMLTextAreaElement, text: string): Promise<void> {
  await act(() => {
    element.value = text;
    element.dispatchEvent(new Event("input", { bubbles: true }));
  });
}
