// The words of the purchase history: what each economy operation was, and
// what its receipt and refund statuses mean.

import { usDigits } from "../../format/numbers";
import { dateFormat } from "../../format/intl";

export interface PurchaseItem {
  name: string;
  quantity: number;
  sparks: number;
}

export interface Receipt {
  receiptId: string;
  commandId: string;
  operation: string;
  status: string;
  createdAt: string;
  purchase?: {
    gameName: string;
    totalSparks: number;
    items: PurchaseItem[];
    bundle?: { name: string; itemsSparks: number } | null;
  } | null;
}

export interface Refund {
  kind: string;
  status: string;
  createdAt: string;
}

/** "loading", "error", "not_found", or the refunds found. */
export type RefundState = "loading" | "error" | "not_found" | Refund[];

export const operationLabels: Readonly<Record<string, string>> = Object.freeze({
  ISSUE_PURCHASED: "Sparks pack",
  ISSUE_PROMOTION: "Promotional Sparks",
  ISSUE_SUBSCRIPTION: "Subscription Sparks",
  ISSUE_SUPPORT: "Sparks from Support",
  ISSUE_MIGRATION: "Sparks moved to your account",
  ISSUE_REFUND: "Sparks refund",
  ISSUE_BETA_GRANT: "Beta Sparks",
  ISSUE_MODERATION_CREDIT: "Account credit",
  CATALOG_PURCHASE: "Item purchase",
  CATALOG_GIFT_PURCHASE: "Gift purchase",
  CREATOR_TIP: "Creator tip",
  ITEM_MINT: "Item received",
  ITEM_CONSUME: "Item used",
  ITEM_BURN: "Item removed",
  MARKETPLACE_LISTING_LOCK: "Marketplace listing",
  MARKETPLACE_SALE: "Marketplace sale",
  TRANSACTION_REVERSAL: "Reversal",
});

const refundable = new Set(["ISSUE_PURCHASED", "CATALOG_PURCHASE", "CATALOG_GIFT_PURCHASE"]);

export function isRefundable(operation: string): boolean {
  return refundable.has(operation);
}

export function receiptTitle(receipt: Receipt): string {
  return (
    receipt.purchase?.bundle?.name ||
    (Object.hasOwn(operationLabels, receipt.operation) ? operationLabels[receipt.operation] : undefined) ||
    "Purchase"
  );
}

export function statusChip(status: string): string {
  if (status === "confirmed" || status === "projected") return "Confirmed";
  return status === "completed" ? "Completed" : "";
}

const refundWords: Readonly<Record<string, string>> = Object.freeze({
  processing: "processing",
  confirmed: "confirmed",
  projected: "confirmed",
  completed: "completed",
  rejected: "declined",
  conflicted: "needs review by Support",
  failed: "failed",
});

export function refundStatusWord(status: string): string {
  return Object.hasOwn(refundWords, status) ? refundWords[status]! : status;
}

export function sparksAmountText(amount: number): string {
  return `${usDigits.format(amount)} ${amount === 1 ? "Spark" : "Sparks"}`;
}

const mediumDate = dateFormat(undefined, { dateStyle: "medium" });

export function formatReceiptDate(text: string | null | undefined): string {
  if (!text) return "";
  const time = Date.parse(text);
  return Number.isNaN(time) ? "" : mediumDate.format(time);
}

export function refundText(refunds: readonly Refund[]): string {
  return refunds
    .map(
      (refund) =>
        `${refund.kind === "chargeback" ? "Chargeback" : "Refund"} ${refundStatusWord(refund.status)} · ${formatReceiptDate(refund.createdAt)}`,
    )
    .join(" · ");
}

/** Receipts of a further page that are not shown yet, after those shown. */
export function appendReceipts(shown: readonly Receipt[], more: readonly Receipt[]): Receipt[] {
  const seen = new Set(shown.map((receipt) => receipt.receiptId));
  const added: Receipt[] = [];
  for (const receipt of more) {
    if (seen.has(receipt.receiptId)) continue;
    seen.add(receipt.receiptId);
    added.push(receipt);
  }
  return [...shown, ...added];
}
