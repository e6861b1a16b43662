// What a game's buy panel shows, derived from the catalogue game, the
// client's snapshot and the panel's own flags.

import { reconnectSentence } from "../../errors/away";
import { isConnecting, restoredPlayer, type DownloadEntry, type GameEntry, type Snapshot } from "../../client/snapshot";
import { updatingText } from "../../format/library-format";
import { waitingText } from "../../ui/restore-wait";
import { formatMinorAmount, priceLabel, type Game } from "../store/catalog";

/** The panel's own record of the player's purchase of this game (`desktop_game_purchase`). */
export interface GamePurchaseRecord {
  playerId: string;
  gameId: string;
  owned: boolean;
  pending: boolean;
  purchase?: {
    purchaseId: string;
    state?: string | null;
    amountMinor?: number | null;
    currency?: string | null;
  } | null;
  problem?: string | null;
}

const purchaseProblemSentences: Readonly<Record<string, string>> = Object.freeze({
  age_required: "Add your birthday in your account before buying games.",
  adult_required: "You must be 18 or older to buy games.",
  content_restricted: "This game is not available for your account.",
  not_for_sale: "This game is not for sale right now.",
  not_purchasable: "This game cannot be purchased right now.",
  coming_soon: "This game isn’t out yet. You can buy it once it’s released.",
  payment_pending: "A payment for this game is still being confirmed. Check your purchase in a moment.",
  payment_provider_rejected: "The payment service couldn’t start your checkout. Try again in a moment.",
  connection_required: reconnectSentence("check your purchase"),
  sign_in_required: "Sign in again to check your purchase.",
  storage_unavailable: "Your purchase could not be saved on this computer. Try again.",
});

export function purchaseProblemSentence(code: string): string {
  return Object.hasOwn(purchaseProblemSentences, code)
    ? purchaseProblemSentences[code]!
    : "We couldn’t check your purchase. Try again.";
}

export interface BuyClientCapabilities {
  platform: string | null;
  play: boolean;
  webGames?: boolean;
}

export interface BuyFlags {
  busy: boolean;
  launching: boolean;
  stopping: boolean;
  /** From the game-purchase record; null while there is none. */
  owned: boolean | null;
  /** The game-purchase record itself, once read. */
  record?: GamePurchaseRecord | null;
  /** A press of Play or Install waits for the restore of the saved sign-in; pressed again, it is taken back. */
  waiting?: boolean;
}

export interface WebGameEntry {
  gameId: string;
  windowId: string;
}

export type PriceLine =
  | { kind: "none" }
  | { kind: "free" }
  | { kind: "price"; final: string; base: string | null; discountPercent: number | null };

export type BuyAction =
  | { kind: "running"; inLibrary: boolean; label: string; disabled: boolean }
  | { kind: "download"; download: DownloadEntry; enabled: boolean }
  | {
      kind: "installed";
      game: GameEntry;
      problem: boolean;
      label: string;
      disabled: boolean;
    }
  | { kind: "get"; inLibrary: boolean; web: boolean; label: string; disabled: boolean }
  /** A purchase waits for its payment: continue it or check it. */
  | { kind: "pending"; amount: string | null; disabled: boolean }
  /** The player does not own it: buy it (again, after an expired checkout). */
  | { kind: "buy"; expired: boolean; label: string; disabled: boolean }
  /** Nothing read yet. */
  | { kind: "check"; label: string; disabled: boolean }
  | { kind: "sign-in"; label: string };

export type BuyView =
  | { kind: "unavailable"; price: string | null; fallback: boolean }
  | { kind: "disconnected" }
  | { kind: "acquire"; price: PriceLine; action: BuyAction };

export interface BuyInputs {
  game: Game;
  webPlayable: boolean;
  capabilities: BuyClientCapabilities;
  snapshot: Pick<Snapshot, "connection" | "account" | "games" | "downloads" | "webGames" | "library">;
  flags: BuyFlags;
}

export interface BuyFacts {
  player: string | null;
  connected: boolean;
  paid: boolean;
  nativeHere: boolean;
  webHere: boolean;
  installed: GameEntry | null;
  webGame: WebGameEntry | null;
  running: boolean;
  download: DownloadEntry | null;
}

function webGameOf(entries: unknown[], gameId: string): WebGameEntry | null {
  for (const entry of entries) {
    const record = entry as Partial<WebGameEntry> | null;
    if (record && record.gameId === gameId && typeof record.windowId === "string") {
      return { gameId, windowId: record.windowId };
    }
  }
  return null;
}

export function isNativeHere(game: Pick<Game, "platforms">, capabilities: BuyClientCapabilities): boolean {
  const { platform } = capabilities;
  return platform !== null && (game.platforms ?? []).includes(platform);
}

export function isWebHere(
  game: Pick<Game, "platforms" | "upcoming">,
  webPlayable: boolean,
  capabilities: BuyClientCapabilities,
): boolean {
  return !isNativeHere(game, capabilities) && !game.upcoming && webPlayable && capabilities.webGames === true;
}

export function buyFacts({ game, webPlayable, capabilities, snapshot }: Omit<BuyInputs, "flags">): BuyFacts {
  const { account } = snapshot;
  // The player a restore of the saved sign-in brings back is still theirs: their press waits for it.
  const kept = account.status === "signed_in" || account.status === "restoring";
  const player = kept ? (account.player?.userId ?? restoredPlayer(snapshot)) : null;
  const installed = snapshot.games.find((entry) => entry.id === game.id && entry.installed) ?? null;
  const webGame = webGameOf(snapshot.webGames, game.id);
  return {
    player,
    connected: snapshot.connection === "connected",
    paid: game.accessModel === "paid",
    nativeHere: isNativeHere(game, capabilities),
    webHere: isWebHere(game, webPlayable, capabilities),
    installed,
    webGame,
    running: webGame !== null || installed?.state === "running" || installed?.state === "starting",
    download: snapshot.downloads.find((entry) => entry.gameId === game.id && entry.state !== "complete") ?? null,
  };
}

function priceLine(game: BuyInputs["game"], facts: BuyFacts, owned: boolean): PriceLine {
  if (facts.installed) return { kind: "none" };
  if (!facts.paid) return { kind: "free" };
  if (owned) return { kind: "none" };
  const price = game.price;
  const discounted = price !== null && price !== undefined && price.finalMinor < price.baseMinor;
  return {
    kind: "price",
    final: priceLabel(game),
    base: discounted ? priceLabel({ ...game, price: { ...price, finalMinor: price.baseMinor } }) : null,
    discountPercent: discounted ? (price.discountPercent ?? null) : null,
  };
}

function installedLabel(game: GameEntry, canPlay: boolean): string {
  if (game.state === "updating") return updatingText(game);
  if (!canPlay) return "Installed";
  if (game.updateFailed) return "Retry";
  if (game.updateRequired) return "Update and play";
  return "Play";
}

function signedInAction(game: Game, facts: BuyFacts, flags: BuyFlags, canPlay: boolean): BuyAction {
  const offline = !facts.connected;
  const owned = flags.owned === true;
  if (facts.running) {
    return {
      kind: "running",
      inLibrary: owned && !facts.installed,
      label: flags.stopping ? "Stopping…" : "Stop",
      disabled: flags.stopping || flags.launching || offline,
    };
  }
  if (facts.download) return { kind: "download", download: facts.download, enabled: facts.connected };
  if (facts.installed) {
    const game = facts.installed;
    return {
      kind: "installed",
      game,
      problem: game.problem !== undefined && (game.state === "ready" || game.state === "installed"),
      label: flags.waiting ? waitingText : installedLabel(game, canPlay),
      disabled: (flags.busy && !flags.waiting) || offline || !canPlay || game.state === "updating",
    };
  }
  if (!facts.paid || owned) {
    const web = facts.webHere;
    const idle = web ? "Play" : "Install game";
    const working = web ? "Opening game…" : "Starting download…";
    const label = flags.waiting ? waitingText : flags.busy ? working : idle;
    return { kind: "get", inLibrary: owned, web, label, disabled: (flags.busy && !flags.waiting) || offline };
  }
  const record = flags.record ?? null;
  if (record?.pending) {
    const purchase = record.purchase;
    const amount =
      purchase && typeof purchase.amountMinor === "number" && purchase.currency
        ? formatMinorAmount(purchase.amountMinor, purchase.currency)
        : null;
    return { kind: "pending", amount, disabled: flags.busy || offline };
  }
  if (record) {
    const purchasable = game.price?.purchasable === true;
    const label = flags.busy ? "Opening payment…" : purchasable ? `Buy ${priceLabel(game)}` : "Purchase unavailable";
    return {
      kind: "buy",
      expired: record.purchase?.state === "expired",
      label,
      disabled: flags.busy || offline || !purchasable,
    };
  }
  return {
    kind: "check",
    label: flags.busy ? "Checking purchase…" : "Check purchase",
    disabled: flags.busy || offline,
  };
}

export function buyView(inputs: BuyInputs): BuyView {
  const { game, flags } = inputs;
  const facts = buyFacts(inputs);
  // The helper away: this computer's copy is not known, and nothing can be
  // bought or installed, so the panel asks to reconnect rather than to sign
  // in or install (the account it kept is still the player's).
  if (!facts.connected && !isConnecting(inputs.snapshot)) return { kind: "disconnected" };
  if (!facts.nativeHere && !facts.webHere && !facts.running) {
    const price = facts.paid ? priceLabel(game) : game.accessModel === "free" ? "Free to play" : null;
    return { kind: "unavailable", price, fallback: !facts.paid };
  }
  const price = priceLine(game, facts, flags.owned === true);
  if (facts.player === null) {
    const label = facts.paid ? `Buy ${priceLabel(game)}` : facts.webHere ? "Play" : "Install game";
    return { kind: "acquire", price, action: { kind: "sign-in", label } };
  }
  return { kind: "acquire", price, action: signedInAction(game, facts, flags, inputs.capabilities.play) };
}
