// What the shell hands to the pages that it renders itself.

import type { Snapshot } from "../../client/snapshot";
import type { IdeaDraft } from "../assistant/core";
import type { AppUpdate, Link, PartyPresentation } from "../../native/types";
import type { StoreClient } from "../store/store-client";
import type { SparksShop } from "../sparks/shop";
import type { RunAction } from "./action-runner";
import type { RestoreWaitingPress, SparksOrder, UpdateCheckState } from "./flows";
import type { Presentation, Route, ThemeSetting, LibraryView } from "./route";

export interface LibraryState {
  search: string;
  filter: string;
  sort: "recent" | "name" | "playtime";
}

export interface ShellApi {
  /** The client wrapped with the store events and the catalogue read cache. */
  client: StoreClient;
  snapshot: Snapshot;
  route: Route;
  /** The key of the action that runs. */
  busy: string | null;
  /** The keys of the presses waiting their turn, in order. */
  waiting: readonly string[];
  /** The press that runs while it waits for the restore of the saved sign-in; its control pressed again takes it back. */
  restoring: RestoreWaitingPress | null;
  player: string | null;
  presentation: Presentation;
  navigate(page: string, options?: Partial<Route>): void;
  push(route: Route): void;
  runAction: RunAction;
  /** Takes back the key's press that waits (its turn, or the restore of the saved sign-in); whether one did. */
  takeBack(key: string): boolean;
  openSignIn(request?: { title?: string; continuation?: (snapshot: Snapshot) => unknown }): void;
  /** Opens a page of Vantor's website, as one action at a time; its control shows a press that waits. */
  website(destination: string | Record<string, unknown>): void;
  setTheme(theme: ThemeSetting): void;
  setView(view: LibraryView): void;
  library: LibraryState;
  setLibrary(change: Partial<LibraryState>): void;
  /** The library can act: connected and not moving its storage. */
  canAct: boolean;
  version: string;
  update: AppUpdate | null;
  updateCheck: UpdateCheckState;
  checkAppUpdate(): void;
  openQuit(): void;
  openSignOutEverywhere(): void;
  /** Asks before signing out (a game is starting or running). */
  openSignOut(): void;
  /** The header's sign-out, for the account page's too: at once, or asked first; `failed` hears of one that failed. */
  signOut(failed?: () => void): void;
  settingsSection: string | null;
  clearSettingsSection(): void;
  /** A payment window's order, watched until its Sparks are credited. */
  watchOrder(order: SparksOrder): void;
  /** The player's Sparks: balance, catalogue and the order in progress. */
  sparks: SparksShop;
  /** Where the Sparks page returns to after Sparks were bought for an item. */
  /** The private-test invitation opened from a link, by its request id. */
  privateTest: number | null;
  closePrivateTest(): void;
  sparksReturn: { name: string; onReturn: () => void } | null;
  /** An idea the assistant proposed, as the post form's starting text; the serial grows with each one. */
  ideaDraft: { draft: IdeaDraft; serial: number } | null;
  /** The link and the game's presentation request waiting for the social pages. */
  socialLink: Link | null;
  clearSocialLink(): void;
  socialPresentation: PartyPresentation | null;
  clearSocialPresentation(): void;
}
