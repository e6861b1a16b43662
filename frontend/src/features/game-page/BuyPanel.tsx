// The acquisition block of a game's store page: the price, the purchase of a
// paid game through the hosted payment, and for a free or owned game the
// install, download, play and stop actions over the client's snapshot; a
// signed-out player is asked to sign in first.

import type { ComponentChildren } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";
import { Square } from "lucide-preact";
import type { DesktopClient } from "../../client/desktop-client";
import type { Snapshot } from "../../client/snapshot";
import { isUnexpectedError, NativeError, normalizeNativeError } from "../../errors/native-error";
import type { DownloadAction } from "../../native/types";
import type { OpenCheckout } from "../../native/types";
import { Button } from "../../ui/primitives";
import { useResetEffect } from "../../ui/reset-effect";
import { waitingForSignIn, waitingText, waitsForRestore } from "../../ui/restore-wait";
import { isRestoreMiss } from "../../client/restore-rule";
import { ReconnectButton } from "../../ui/disconnected";
import { problemCode } from "../social/social";
import { DownloadRow, GameProblem } from "../library/parts";
import type { Game } from "../store/catalog";
import {
  buyFacts,
  buyView,
  purchaseProblemSentence,
  type BuyClientCapabilities,
  type GamePurchaseRecord,
  type PriceLine,
} from "./buy-state";
import "./store-page.css";

export type BuyClient = Pick<
  DesktopClient,
  "gameAction" | "downloadAction" | "manageLibrary" | "playWebGame" | "stopWebGame" | "artwork"
> &
  Partial<Pick<DesktopClient, "gamePurchase" | "onCheckoutChanged">> & { capabilities: BuyClientCapabilities };

type PurchaseAction = "read" | "buy" | "resume";

/** While a purchase is pending it is read this often, while the window is visible, */
export const pendingPollMs = 5000;
/** for this long after it became pending. */
export const pendingPollForMs = 120_000;

export interface BuySignInRequest {
  title?: string;
  continuation?: (snapshot: Snapshot) => unknown;
}

const downloadFailure = "Could not change the download. Try again.";
const startFailure = "Could not start the game. Try again.";
const stopFailure = "Could not stop the game. Try again.";

/**
 * An accepted install's reply can reach the page before the library snapshot
 * that shows its download: the panel stays busy until that snapshot, or this
 * long, so its button never falls back to "Install game" in between.
 */
export const installShownWithin = 3000;

/** The sentence of a failed game action: the client's own sentence, else the game area's. */
function gameFailureText(failure: unknown): string {
  if (failure instanceof Error && !(failure instanceof NativeError) && !isUnexpectedError(failure)) {
    return failure.message;
  }
  return normalizeNativeError("game", failure).message;
}

function artworkOf(game: Game): string | null {
  return game.art?.capsuleTall?.path || game.artwork || null;
}

/** One panel's life: replies for an unmounted panel are dropped. */
interface Lifecycle {
  active: boolean;
  busy: boolean;
  stopping: boolean;
  /** The snapshot of the last render shows this game's download or install. */
  shown: boolean;
  /** While an accepted install waits for its snapshot: the guard that ends the wait. */
  awaiting: ReturnType<typeof setTimeout> | null;
  record: GamePurchaseRecord | null;
  /** A purchase call is in flight. */
  purchasing: boolean;
  /** The open payment window shows this panel's checkout. */
  ownCheckout: boolean;
  /** While a press waits for the restore of the saved sign-in: its control, and what takes it back. */
  waiting: { control: string; taking: AbortController } | null;
}

export function BuyPanel({
  game,
  webPlayable = false,
  client,
  snapshot,
  onSignIn,
  fallback,
}: {
  game: Game;
  webPlayable?: boolean;
  client: BuyClient;
  snapshot: Snapshot;
  onSignIn: (request: BuySignInRequest) => void;
  fallback?: ComponentChildren;
}) {
  const [busy, setBusy] = useState(false);
  const [launching, setLaunching] = useState(false);
  const [stopping, setStopping] = useState(false);
  const [note, setNote] = useState<string | null>(null);
  // The control ("primary", "stop", "download:" + action, "program:" + name) whose press waits for the restore.
  const [waiting, setWaiting] = useState<string | null>(null);
  const [record, setRecord] = useState<GamePurchaseRecord | null>(null);
  const [life] = useState<Lifecycle>(() => ({
    active: true,
    busy: false,
    stopping: false,
    shown: false,
    awaiting: null,
    record: null,
    purchasing: false,
    ownCheckout: false,
    waiting: null,
  }));

  const inputs = { game, webPlayable, capabilities: client.capabilities, snapshot };
  const facts = buyFacts(inputs);
  const view = buyView({
    ...inputs,
    flags: { busy, launching, stopping, owned: record?.owned ?? null, record, waiting: waiting === "primary" },
  });
  const details = { title: game.title, artwork: artworkOf(game) };
  life.shown = facts.download !== null || facts.installed !== null;

  const finish = () => {
    if (life.awaiting !== null) clearTimeout(life.awaiting);
    life.awaiting = null;
    if (!life.active) return;
    life.busy = false;
    setBusy(false);
    setLaunching(false);
  };

  useEffect(() => {
    life.active = true;
    return () => {
      life.active = false;
      if (life.awaiting !== null) clearTimeout(life.awaiting);
      life.awaiting = null;
    };
  }, [life]);
  // A refusal said while the saved sign-in was restored is not the player's
  // once the restore has brought them back.
  const restored = snapshot.account.status === "signed_in" ? snapshot.account.revision : null;
  useResetEffect(() => {
    if (restored !== null) setNote(null);
  }, [restored === null]);
  useEffect(() => {
    if (life.shown && life.awaiting !== null) finish();
  }, [life.shown]);

  const keep = (next: GamePurchaseRecord | null) => {
    life.record = next;
    setRecord(next);
  };

  const purchase = (action: PurchaseAction) => {
    const player = facts.player;
    if (!life.active || life.busy || player === null || !facts.connected || !client.gamePurchase) return;
    life.busy = true;
    life.purchasing = true;
    setBusy(true);
    setNote(null);
    client
      .gamePurchase(player, game.id, { kind: action })
      .then(
        (reply) => {
          if (!life.active) return;
          const next = reply as unknown as GamePurchaseRecord;
          if (next?.playerId !== player || next.gameId !== game.id) {
            setNote(purchaseProblemSentence("invalid_response"));
            if (action === "buy") keep(null);
            return;
          }
          keep(next);
          if (next.problem) setNote(purchaseProblemSentence(next.problem));
        },
        (failure: unknown) => {
          if (!life.active) return;
          setNote(purchaseProblemSentence(problemCode(failure)));
          if (action === "buy") keep(null);
        },
      )
      .finally(() => {
        life.purchasing = false;
        if (!life.active) return;
        life.busy = false;
        setBusy(false);
      });
  };
  const latestPurchase = useRef(purchase);
  latestPurchase.current = purchase;
  const reads = facts.paid && facts.player !== null && facts.connected;
  const read = () => {
    if (reads) latestPurchase.current("read");
  };
  const latestRead = useRef(read);
  latestRead.current = read;

  // Once when built, and whenever the player comes back to the window.
  useEffect(() => {
    if (!reads) return;
    latestRead.current();
    const back = () => {
      if (document.visibilityState === "visible") latestRead.current();
    };
    window.addEventListener("focus", back);
    document.addEventListener("visibilitychange", back);
    return () => {
      window.removeEventListener("focus", back);
      document.removeEventListener("visibilitychange", back);
    };
  }, [reads]);

  // Read again when the payment window that showed this panel's checkout closes.
  useEffect(() => {
    if (!reads || !client.onCheckoutChanged) return;
    let stop: (() => void) | null = null;
    let gone = false;
    const follow = (checkout: OpenCheckout | null) => {
      if (checkout === null) {
        const own = life.ownCheckout;
        life.ownCheckout = false;
        if (own) latestRead.current();
        return;
      }
      const purchaseId = life.record?.purchase?.purchaseId;
      life.ownCheckout =
        checkout.playerId === facts.player &&
        ((purchaseId !== undefined && checkout.orderId === purchaseId) ||
          (life.purchasing && checkout.orderId.startsWith("gpu_")));
    };
    client.onCheckoutChanged(follow).then(
      (unlisten) => {
        if (gone) unlisten();
        else stop = unlisten;
      },
      () => {},
    );
    return () => {
      gone = true;
      stop?.();
    };
  }, [reads, client]);

  // A pending purchase is read every few seconds while visible, for a while.
  const pendingId = record?.pending ? (record.purchase?.purchaseId ?? "") : null;
  useEffect(() => {
    if (pendingId === null || !reads) return;
    const since = Date.now();
    const timer = setInterval(() => {
      const elapsed = Date.now() - since;
      if (elapsed > pendingPollForMs) {
        clearInterval(timer);
        return;
      }
      if (document.visibilityState === "visible") latestRead.current();
      if (elapsed + pendingPollMs > pendingPollForMs) clearInterval(timer);
    }, pendingPollMs);
    return () => clearInterval(timer);
  }, [pendingId, reads]);

  /**
   * A press while one waits for the restore: its own control pressed again
   * takes it back, with nothing sent; another starts nothing meanwhile.
   */
  const heldBack = (control: string): boolean => {
    if (!life.waiting) return false;
    if (life.waiting.control === control) life.waiting.taking.abort();
    return true;
  };
  /** Begins a press of `control`: a signal when it waits for the restore, for its second press to take it back. */
  const waitFor = (control: string): AbortSignal | undefined => {
    if (!waitsForRestore(client)) return undefined;
    const taking = new AbortController();
    life.waiting = { control, taking };
    setWaiting(control);
    return taking.signal;
  };
  const waitedFor = (signal: AbortSignal | undefined) => {
    if (signal === undefined || life.waiting?.taking.signal !== signal) return;
    life.waiting = null;
    if (life.active) setWaiting(null);
  };
  /** A failure to say beside the control: not of a press taken back, nor one the notices name. */
  const saysHere = (signal: AbortSignal | undefined, failure: unknown) =>
    life.active && !signal?.aborted && !isRestoreMiss(failure);

  const start = (action: "install" | "play") => {
    if (!life.active || heldBack("primary") || life.busy) return;
    life.busy = true;
    setBusy(true);
    if (action === "play") setLaunching(true);
    setNote(null);
    const web = facts.webHere && facts.player !== null;
    const install = action === "install" && !web;
    const signal = waitFor("primary");
    const request = web
      ? signal
        ? client.playWebGame(facts.player!, game.id, signal)
        : client.playWebGame(facts.player!, game.id)
      : signal
        ? client.gameAction(game.id, action, details, signal)
        : client.gameAction(game.id, action, details);
    request.then(
      () => {
        waitedFor(signal);
        if (!install || !life.active || life.shown) return finish();
        life.awaiting = setTimeout(finish, installShownWithin);
      },
      (failure: unknown) => {
        waitedFor(signal);
        // Taken back, or not carried by the restore: the notices say that one.
        if (saysHere(signal, failure)) setNote(gameFailureText(failure));
        finish();
      },
    );
  };

  const stop = () => {
    if (!life.active || heldBack("stop") || life.stopping || facts.player === null) return;
    life.stopping = true;
    setStopping(true);
    setNote(null);
    const web = facts.webGame;
    const signal = web ? undefined : waitFor("stop");
    const request = web
      ? typeof client.stopWebGame === "function"
        ? client.stopWebGame(facts.player, game.id, web.windowId)
        : Promise.reject(new Error(stopFailure))
      : signal
        ? client.gameAction(game.id, "stop", undefined, signal)
        : client.gameAction(game.id, "stop");
    request
      .catch((failure: unknown) => saysHere(signal, failure) && setNote(gameFailureText(failure)))
      .finally(() => {
        waitedFor(signal);
        if (!life.active) return;
        life.stopping = false;
        setStopping(false);
      });
  };

  const changeDownload = (id: string, action: DownloadAction) => {
    if (!life.active || heldBack(`download:${action}`) || life.busy) return;
    life.busy = true;
    setBusy(true);
    setNote(null);
    const signal = waitFor(`download:${action}`);
    (signal ? client.downloadAction(id, action, signal) : client.downloadAction(id, action))
      .catch((failure: unknown) => saysHere(signal, failure) && setNote(downloadFailure))
      .finally(() => {
        waitedFor(signal);
        finish();
      });
  };

  const chooseProgram = (program: string) => {
    if (!life.active || heldBack(`program:${program}`) || life.busy) return;
    life.busy = true;
    setBusy(true);
    setLaunching(true);
    setNote(null);
    const signal = waitFor(`program:${program}`);
    const choice = { kind: "choose_program", game_id: game.id, program };
    (signal ? client.manageLibrary(choice, signal) : client.manageLibrary(choice))
      .then(() =>
        signal ? client.gameAction(game.id, "play", details, signal) : client.gameAction(game.id, "play", details),
      )
      .catch((failure: unknown) => saysHere(signal, failure) && setNote(startFailure))
      .finally(() => {
        waitedFor(signal);
        finish();
      });
  };
  const waitingPart = (prefix: string) => (waiting?.startsWith(prefix) ? waiting.slice(prefix.length) : null);

  const signIn = () => {
    if (facts.paid) {
      onSignIn({ title: "Sign in to buy this" });
      return;
    }
    const web = facts.webHere;
    onSignIn({
      title: "Sign in to play",
      continuation: (next: Snapshot) => {
        const account = next.account;
        const player = account.status === "signed_in" ? (account.player?.userId ?? null) : null;
        if (web && player !== null) return client.playWebGame(player, game.id);
        const installed = next.games.some((entry) => entry.id === game.id && entry.installed);
        if (installed && !client.capabilities.play) return undefined;
        return client.gameAction(game.id, installed ? "play" : "install", details);
      },
    });
  };

  if (view.kind === "disconnected") {
    return (
      <div class="catalog-install game-acquisition">
        <p class="buy-status">Reconnect to Vantor to play or get this game.</p>
        <div class="buy-panel-actions">
          <ReconnectButton />
        </div>
      </div>
    );
  }

  if (view.kind === "unavailable") {
    return (
      <>
        {view.price !== null && <p class="buy-price">{view.price}</p>}
        {view.fallback && fallback}
      </>
    );
  }

  const { action } = view;
  let area: ComponentChildren = null;
  switch (action.kind) {
    case "sign-in":
      area = (
        <Button tone="primary" className="buy-action" onClick={signIn}>
          {action.label}
        </Button>
      );
      break;
    case "running":
      area = (
        <>
          {action.inLibrary && <p class="buy-status">In your library</p>}
          <Button
            className="buy-action buy-stop"
            disabled={waiting === "stop" ? false : action.disabled}
            aria-label={waiting === "stop" ? `Stop ${game.title}, ${waitingForSignIn}` : undefined}
            onClick={stop}
          >
            <Square size={16} aria-hidden="true" />
            {waiting === "stop" ? waitingText : action.label}
          </Button>
        </>
      );
      break;
    case "download":
      area = (
        <DownloadRow
          item={action.download}
          enabled={action.enabled}
          busy={busy}
          waiting={waitingPart("download:") as DownloadAction | null}
          client={client}
          onAction={(change) => changeDownload(action.download.id, change)}
        />
      );
      break;
    case "installed":
      area = (
        <>
          {action.problem && (
            <GameProblem
              problem={action.game.problem!}
              programs={action.game.programs}
              onChoose={chooseProgram}
              waiting={waitingPart("program:")}
            />
          )}
          <Button
            tone="primary"
            className="buy-action"
            disabled={action.disabled}
            aria-label={waiting === "primary" ? `Play ${game.title}, ${waitingForSignIn}` : undefined}
            onClick={() => start("play")}
          >
            {action.label}
          </Button>
        </>
      );
      break;
    case "get":
      area = (
        <>
          {action.inLibrary && <p class="buy-status">In your library</p>}
          <Button
            tone="primary"
            className="buy-action"
            disabled={action.disabled}
            aria-label={
              waiting === "primary"
                ? `${action.web ? "Play" : "Install"} ${game.title}, ${waitingForSignIn}`
                : undefined
            }
            onClick={() => start(action.web ? "play" : "install")}
          >
            {action.label}
          </Button>
        </>
      );
      break;
    case "pending":
      area = (
        <>
          <p class="buy-status">Your purchase is saved. We’ll confirm here when your game is ready.</p>
          {action.amount !== null && <p class="buy-amount muted">{action.amount}</p>}
          <Button tone="primary" className="buy-action" disabled={action.disabled} onClick={() => purchase("resume")}>
            Continue payment
          </Button>
          <Button className="buy-check" disabled={action.disabled} onClick={() => purchase("read")}>
            Check purchase
          </Button>
        </>
      );
      break;
    case "buy":
      area = (
        <>
          {action.expired && <p class="buy-status">Checkout expired. You can try again.</p>}
          <Button tone="primary" className="buy-action" disabled={action.disabled} onClick={() => purchase("buy")}>
            {action.label}
          </Button>
        </>
      );
      break;
    case "check":
      area = (
        <Button className="buy-action" disabled={action.disabled} onClick={() => purchase("read")}>
          {action.label}
        </Button>
      );
      break;
  }

  return (
    <div class="catalog-install game-acquisition">
      <Price line={view.price} />
      <div class="buy-panel-actions">{area}</div>
      {note && (
        <p class="buy-message" role="alert">
          {note}
        </p>
      )}
    </div>
  );
}

function Price({ line }: { line: PriceLine }) {
  if (line.kind === "none") return null;
  if (line.kind === "free") return <p class="buy-price">Free to play</p>;
  return (
    <p class="buy-price price-block">
      {line.base !== null && (
        <>
          <span class="price-chip">−{line.discountPercent ?? 0}%</span>
          <s class="price-base">{line.base}</s>
        </>
      )}
      <span class="price-final">{line.final}</span>
    </p>
  );
}
