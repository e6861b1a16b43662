// The shell's route model: the route record, the back-and-forward stack,
// the saved presentation, the account key and the screen analytics.

import { restoreRetrying, restoringSignIn, type Snapshot } from "../../client/snapshot";
import { windowOwnLoad } from "../../ui/window-reload";

export interface Route {
  page: string;
  game: string | null;
  tag: string;
  query: string;
  platform: string;
  filter: string;
  via?: "link" | "search" | "discover";
}

export const defaultRoute: Route = Object.freeze({
  page: "home",
  game: null,
  tag: "",
  query: "",
  platform: "",
  filter: "",
});

export interface NavStack {
  stack: Route[];
  index: number;
}

export const stackLimit = 50;

export const initialStack: NavStack = { stack: [defaultRoute], index: 0 };

export function currentRoute(nav: NavStack): Route {
  return nav.stack[nav.index] ?? defaultRoute;
}

const placeFields = ["page", "game", "tag", "query", "platform", "filter"] as const;

/**
 * Drops the forward routes, appends, keeps the last 50. A route to the
 * place already shown (however it was reached) adds no entry: Back would
 * seem to do nothing.
 */
export function pushRoute(nav: NavStack, route: Route): NavStack {
  const current = currentRoute(nav);
  if (placeFields.every((field) => route[field] === current[field])) return nav;
  const stack = [...nav.stack.slice(0, nav.index + 1), route].slice(-stackLimit);
  return { stack, index: stack.length - 1 };
}

export function moveRoute(nav: NavStack, step: -1 | 1): NavStack {
  const index = nav.index + step;
  return index >= 0 && index < nav.stack.length ? { ...nav, index } : nav;
}

/** The place kept across a reload that the page asked for, in session storage. */
export const keptStackKey = "vantor-desktop-kept-stack-v1";

function isRoute(value: unknown): value is Route {
  if (typeof value !== "object" || value === null) return false;
  const route = value as Record<string, unknown>;
  return (
    typeof route.page === "string" &&
    (route.game === null || typeof route.game === "string") &&
    ["tag", "query", "platform", "filter"].every((key) => typeof route[key] === "string") &&
    (route.via === undefined || route.via === "link" || route.via === "search" || route.via === "discover")
  );
}

export function keepStack(
  nav: NavStack,
  storage: Pick<Storage, "setItem"> | null = globalThis.sessionStorage ?? null,
): void {
  try {
    storage?.setItem(keptStackKey, JSON.stringify(nav));
  } catch {
    // The window then comes back on its first route.
  }
}

/**
 * The place as the shell moves, for a load that the page did not ask for
 * (its process died under it): it cannot write at that moment. Kept in the
 * session and in the document's own address, which the window loads again:
 * a hang-up that ends the network process takes the session with it.
 */
export const placeKey = "vantor-desktop-place-v1";
const placeMark = "#place=";

/** The document's address as far as the place goes: its fragment, and its replacement in the history. */
export interface PlaceAddress {
  readonly hash: string;
  replace(hash: string): void;
}

function documentAddress(): PlaceAddress | null {
  if (typeof window === "undefined") return null;
  return {
    get hash() {
      return window.location.hash;
    },
    replace: (hash) => window.history.replaceState(window.history.state, "", hash),
  };
}

export function keepPlace(
  nav: NavStack,
  storage: Pick<Storage, "setItem"> | null = globalThis.sessionStorage ?? null,
  address: PlaceAddress | null = documentAddress(),
): void {
  const text = JSON.stringify(nav);
  try {
    storage?.setItem(placeKey, text);
  } catch {
    // The address still has it.
  }
  try {
    address?.replace(placeMark + encodeURIComponent(text));
  } catch {
    // Such a load then comes back on the first route.
  }
}

function addressPlace(address: PlaceAddress | null): string | null {
  const hash = address?.hash ?? "";
  return hash.startsWith(placeMark) ? decodeURIComponent(hash.slice(placeMark.length)) : null;
}

function readStack(text: string | null): NavStack | null {
  if (text === null) return null;
  const value = JSON.parse(text) as Partial<Record<keyof NavStack, unknown>> | null;
  const stack = value?.stack;
  const index = value?.index;
  if (!Array.isArray(stack) || stack.length === 0 || stack.length > stackLimit || !stack.every(isRoute)) return null;
  if (typeof index !== "number" || !Number.isSafeInteger(index) || index < 0 || index >= stack.length) return null;
  return { stack, index };
}

/**
 * The document's first place: the one kept for a reload the page asked for
 * (taken once), else after a load of the window's own its place as it last
 * moved, else the first route.
 */
export function takeKeptStack(
  storage: Pick<Storage, "getItem" | "removeItem"> | null = globalThis.sessionStorage ?? null,
  ownLoad: boolean = windowOwnLoad(),
  address: PlaceAddress | null = documentAddress(),
): NavStack {
  try {
    const asked = storage?.getItem(keptStackKey) ?? null;
    if (asked !== null) {
      storage?.removeItem(keptStackKey);
      return readStack(asked) ?? initialStack;
    }
    if (!ownLoad) return initialStack;
    let kept: string | null = null;
    try {
      kept = storage?.getItem(placeKey) ?? null;
    } catch {
      // The address may still have it.
    }
    return readStack(kept ?? addressPlace(address)) ?? initialStack;
  } catch {
    return initialStack;
  }
}

export type ThemeSetting = "light" | "dark" | "system";
export type LibraryView = "grid" | "list";

export interface Presentation {
  theme: ThemeSetting;
  view: LibraryView;
}

export const presentationKey = "vantor-desktop-presentation-v1";
const fallbackPresentation: Presentation = { theme: "system", view: "grid" };

export function parsePresentation(text: string | null): Presentation {
  if (text === null) return fallbackPresentation;
  try {
    const value = JSON.parse(text) as Partial<Record<keyof Presentation, unknown>> | null;
    if (typeof value !== "object" || value === null) return fallbackPresentation;
    const theme = value.theme === "light" || value.theme === "dark" ? value.theme : "system";
    return { theme, view: value.view === "list" ? "list" : "grid" };
  } catch {
    return fallbackPresentation;
  }
}

export function readPresentation(
  storage: Pick<Storage, "getItem"> | null = globalThis.localStorage ?? null,
): Presentation {
  try {
    return parsePresentation(storage?.getItem(presentationKey) ?? null);
  } catch {
    return fallbackPresentation;
  }
}

/** False when the setting could not be stored. */
export function savePresentation(
  presentation: Presentation,
  storage: Pick<Storage, "setItem"> | null = globalThis.localStorage ?? null,
): boolean {
  try {
    if (!storage) return false;
    storage.setItem(presentationKey, JSON.stringify(presentation));
    return true;
  } catch {
    return false;
  }
}

export function resolveTheme(setting: ThemeSetting, systemDark: boolean): "light" | "dark" {
  return setting === "system" ? (systemDark ? "dark" : "light") : setting;
}

/**
 * "<revision>:<userId>" while signed in, else empty. The account that the
 * client keeps while the helper is away counts: pages tell that by the
 * connection, and stay the player's own.
 */
export function accountKey(snapshot: Pick<Snapshot, "account">): string {
  const { account } = snapshot;
  if (account.status !== "signed_in" || !account.player) return "";
  return `${account.revision}:${account.player.userId}`;
}

/**
 * The player the pages are for. A restore of the saved sign-in after a
 * reconnect counts: the client keeps the player it had, and a command of
 * theirs waits for the restore to end.
 */
export function signedInPlayer(snapshot: Pick<Snapshot, "connection" | "account">): string | null {
  const { account } = snapshot;
  const restoring = restoringSignIn(snapshot) || restoreRetrying(snapshot);
  if (restoring) return account.player?.userId ?? null;
  return accountKey(snapshot) === "" ? null : (account.player?.userId ?? null);
}

export function isGameId(value: string | null): boolean {
  return value !== null && /^game_[A-Za-z0-9]{1,64}$/.test(value);
}

export function screenSource(route: Route): string {
  if (route.page === "home") return "home";
  if (route.page === "library") return "library";
  if (route.platform !== "") return "browse";
  if (route.query !== "") return "search";
  return "store";
}

const browsedPlatforms = new Set(["windows", "macos", "ios", "android", "web"]);

/**
 * The screens the event catalogue knows: a page outside it (the shop, ideas,
 * the info pages …) sends no "$screen", which the program would only refuse.
 */
export const trackedScreens: ReadonlySet<string> = new Set([
  "home",
  "discover",
  "store",
  "friends",
  "library",
  "you",
  "game",
  "downloads",
  "account",
  "sparks",
  "settings",
  "passport",
  "party",
  "messages",
  "search",
  "sign_in",
  "onboarding",
  "inbox",
]);

/** The analytics events that showing this route sends, in order. */
export function screenEvents(route: Route): [string, Record<string, unknown>][] {
  const screen = route.game !== null ? "game" : route.page;
  const events: [string, Record<string, unknown>][] = trackedScreens.has(screen)
    ? [["$screen", { $screen_name: screen }]]
    : [];
  if (isGameId(route.game)) {
    events.push(["game_viewed", { game_id: route.game, source: route.via ?? screenSource(route) }]);
  } else if (route.page === "discover" && browsedPlatforms.has(route.platform)) {
    events.push(["platform_browsed", { browsed_platform: route.platform }]);
  }
  return events;
}

export function resultCountBucket(count: number): string {
  if (!(count > 0)) return "0";
  if (count <= 5) return "1-5";
  if (count <= 20) return "6-20";
  return "21+";
}

export function track(
  client: { analytics(event: string, properties?: Record<string, unknown>): void },
  event: string,
  properties?: Record<string, unknown>,
): void {
  try {
    client.analytics(event, properties);
  } catch {
    // Analytics never disturbs the page.
  }
}
