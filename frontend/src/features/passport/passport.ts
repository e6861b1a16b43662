// Reading the passport: one stamp by its definition, and the obtained date.

import type { PlayerReply } from "../../native/types";
import { dateFormat } from "../../format/intl";

export interface PassportArtworkRef {
  url: string;
  digest: string;
}

export interface PassportItem {
  ownedItemId: string;
  definitionId: string;
  name: string;
  obtainedAt: string;
  artwork: PassportArtworkRef | null;
  removed: boolean;
}

export interface PassportClient {
  passport(playerId: string, cursor?: string | null): Promise<PlayerReply>;
  passportArtwork(image: PassportArtworkRef): Promise<string>;
}

/** The most pages that a search for one stamp reads. */
export const passportSearchPages = 5;

export function passportItems(page: PlayerReply): PassportItem[] {
  return Array.isArray(page.items) ? (page.items as PassportItem[]) : [];
}

export function passportCursor(page: PlayerReply): string | null {
  return typeof page.nextCursor === "string" && page.nextCursor !== "" ? page.nextCursor : null;
}

export async function findPassportItem(
  client: Pick<PassportClient, "passport">,
  playerId: string,
  definitionId: string,
): Promise<PassportItem | null> {
  let cursor: string | null = null;
  for (let page = 0; page < passportSearchPages; page += 1) {
    const answer = await client.passport(playerId, cursor);
    const found = passportItems(answer).find((item) => item.definitionId === definitionId);
    if (found) return found;
    cursor = passportCursor(answer);
    if (cursor === null) return null;
  }
  return null;
}

const obtainedFormat = dateFormat(undefined, { dateStyle: "medium" });

export function formatObtainedDate(text: string): string | null {
  const time = Date.parse(text);
  return Number.isNaN(time) ? null : obtainedFormat.format(new Date(time));
}
