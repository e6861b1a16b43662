// The player's Sparks order as the shell keeps it: read and polled through
// `desktop_sparks`, one action at a time, dropped when the account changes.

import { reconnectSentence } from "../../errors/away";
import { useEffect, useRef, useState } from "preact/hooks";
import type { Account } from "../../native/types";
import { NativeError } from "../../errors/native-error";
import type { PlayerReply } from "../../native/types";

export interface SparksPack {
  packId: string;
  displayName: string;
  sparksAmount: number;
  currency: string;
  fiatMinorAmount: number;
}

export interface SparksCheckoutRecord {
  orderId: string;
  status: "open" | "paid" | "expired" | (string & {});
  complete: boolean;
  fulfillment?: { state: "pending" | "credited" | (string & {}); receipt?: { sparksAmount: number } | null } | null;
}

export interface SparksSnapshot {
  playerId: string;
  balance?: { amount: number; revision?: number } | null;
  catalog?: {
    sandbox?: boolean;
    packs: SparksPack[];
    canPurchaseSparks: boolean;
    purchaseBlockReason?: string | null;
  } | null;
  pending?: SparksPack | null;
  checkout?: SparksCheckoutRecord | null;
  problem?: string | null;
}

export type SparksAction =
  { kind: "read" } | { kind: "buy"; packId: string } | { kind: "resume" } | { kind: "cancel" } | { kind: "finish" };

export interface SparksShop {
  data: SparksSnapshot | null;
  busy: boolean;
  error: string | null;
  signedIn: boolean;
  perform(action: SparksAction): void;
}

export interface SparksClient {
  sparks(playerId: string, action: Record<string, unknown>): Promise<PlayerReply>;
}

export const sparksPollMs = 10_000;
export const sparksPollForMs = 120_000;

const sparksProblemSentences: Readonly<Record<string, string>> = Object.freeze({
  connection_required: reconnectSentence("check your Sparks"),
  sign_in_required: "Sign in again to check your Sparks.",
  invalid_response: "We couldn’t verify your purchase. Check again before starting another.",
  storage_unavailable: "Vantor couldn’t save your purchase. Check your available storage and try again.",
  forbidden: "Sparks purchasing isn’t available for this account.",
  purchase_pending: "Finish or cancel your current purchase first.",
  purchase_removed:
    "Your earlier purchase couldn’t continue, so it was removed from this computer. Any completed payment will credit your Sparks.",
  busy: "Vantor is checking your purchase. Try again in a moment.",
});

export function sparksProblemText(problem: string): string {
  return Object.hasOwn(sparksProblemSentences, problem)
    ? sparksProblemSentences[problem]!
    : "We couldn’t reach the Sparks store. Check again in a moment.";
}

export function formatPackPrice(pack: Pick<SparksPack, "fiatMinorAmount" | "currency">): string {
  try {
    const format = new Intl.NumberFormat(undefined, { style: "currency", currency: pack.currency });
    const digits = format.resolvedOptions().maximumFractionDigits ?? 2;
    return format.format(pack.fiatMinorAmount / 10 ** digits);
  } catch {
    return `${(pack.fiatMinorAmount / 100).toFixed(2)} ${pack.currency}`;
  }
}

export function isSettledSparksOrder(data: SparksSnapshot | null | undefined): boolean {
  const checkout = data?.checkout;
  if (!data?.pending || !checkout?.complete) return false;
  return checkout.status === "expired" || (checkout.status === "paid" && checkout.fulfillment?.state === "credited");
}

function failureText(failure: unknown): string {
  if (typeof failure === "string") return failure;
  if (failure instanceof NativeError) return failure.code ?? failure.message;
  return "unavailable";
}

interface Run {
  owner: string;
  busy: boolean;
  snapshot: SparksSnapshot | null;
}

interface View {
  owner: string;
  data: SparksSnapshot | null;
  busy: boolean;
  error: string | null;
}

export function useSparksShop(
  client: SparksClient,
  account: Pick<Account, "status" | "revision" | "player">,
  connected: boolean,
  active: boolean,
): SparksShop {
  // The account's own key, kept while the helper is away so that what was
  // read stays; only a connected account asks.
  const owner = account.status === "signed_in" ? (account.player?.userId ?? null) : null;
  const key = owner === null ? "" : `${account.revision}:${owner}`;
  const player = connected ? owner : null;
  const run = useRef<Run | null>(null);
  const [view, setView] = useState<View>({ owner: "", data: null, busy: false, error: null });
  const now = useRef({ key, player, client });
  now.current = { key, player, client };

  const perform = (action: SparksAction): void => {
    const { key: owner, player: who, client: sparks } = now.current;
    const record = run.current;
    if (who === null || !record || record.owner !== owner || record.busy) return;
    record.busy = true;
    const current = () => run.current === record;
    const update = (change: Partial<View>) =>
      setView((shown) => (shown.owner === record.owner ? { ...shown, ...change } : shown));
    update({ busy: true, error: null });
    const adopt = (reply: PlayerReply): boolean => {
      if (!current() || reply?.playerId !== who) return false;
      const data = reply as unknown as SparksSnapshot;
      record.snapshot = data;
      update({ data, busy: true, error: data.problem ?? null });
      return true;
    };
    const send = (sent: SparksAction) => sparks.sparks(who, sent as unknown as Record<string, unknown>);
    void (async () => {
      try {
        if (action.kind === "buy" && isSettledSparksOrder(record.snapshot)) {
          const finished = await send({ kind: "finish" });
          if (!adopt(finished)) return;
          const data = finished as unknown as SparksSnapshot;
          if (data.pending || data.checkout || data.problem) return;
        }
        if (!current()) return;
        adopt(await send(action));
      } catch (failure) {
        if (current() && action.kind !== "read") {
          try {
            adopt(await send({ kind: "read" }));
          } catch {
            // The error below says what went wrong.
          }
        }
        if (current()) update({ error: failureText(failure) });
      } finally {
        record.busy = false;
        if (current()) update({ busy: false });
      }
    })();
  };
  const latest = useRef(perform);
  latest.current = perform;

  // A new account key: a fresh run, and a first read.
  useEffect(() => {
    run.current = { owner: key, busy: false, snapshot: null };
    setView({ owner: key, data: null, busy: player !== null, error: null });
    if (player !== null) latest.current({ kind: "read" });
  }, [key]);
  // Back from the helper's absence with the same account: read again.
  useEffect(() => {
    if (player !== null && run.current?.owner === key) latest.current({ kind: "read" });
  }, [player]);

  useEffect(() => {
    if (player === null) return;
    const back = () => {
      if (document.visibilityState !== "hidden") latest.current({ kind: "read" });
    };
    window.addEventListener("focus", back);
    document.addEventListener("visibilitychange", back);
    return () => {
      window.removeEventListener("focus", back);
      document.removeEventListener("visibilitychange", back);
    };
  }, [player]);

  useEffect(() => {
    if (active) latest.current({ kind: "read" });
  }, [active]);

  const mine = view.owner === key;
  const data = mine ? view.data : null;
  const polling = active && player !== null && !!data?.pending && data.checkout?.complete !== true;
  useEffect(() => {
    if (!polling) return;
    const since = Date.now();
    const timer = setInterval(() => {
      const elapsed = Date.now() - since;
      if (elapsed <= sparksPollForMs && document.visibilityState !== "hidden") latest.current({ kind: "read" });
      if (elapsed + sparksPollMs > sparksPollForMs) clearInterval(timer);
    }, sparksPollMs);
    return () => clearInterval(timer);
  }, [polling, key]);

  return {
    data,
    busy: mine ? view.busy : player !== null,
    error: mine ? view.error : null,
    signedIn: player !== null,
    perform: (action) => latest.current(action),
  };
}
