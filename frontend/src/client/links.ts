// Deep links come from outside the program: only the exact shapes below are
// taken, anything else is dropped.

import type { Link, LinkPage, SettingsSection } from "../native/types";

const linkPages: ReadonlySet<string> = new Set<LinkPage>([
  "home",
  "games",
  "upcoming",
  "shop",
  "mods",
  "ideas",
  "library",
  "downloads",
  "account",
  "sparks",
  "passport",
  "friends",
  "party",
  "messages",
  "inbox",
]);

const settingsSections: ReadonlySet<string> = new Set<SettingsSection>([
  "appearance",
  "downloads",
  "storage",
  "computer",
  "about",
]);

export function isPathSafeId(value: unknown): value is string {
  return typeof value === "string" && /^[A-Za-z0-9._~-]{1,128}$/.test(value) && !/^\.+$/.test(value);
}

const handleShape = /^[a-z][a-z0-9_]{2,23}$/;

function hasExactly(record: Record<string, unknown>, keys: string[]): boolean {
  const own = Object.keys(record);
  return own.length === keys.length && keys.every((key) => Object.prototype.hasOwnProperty.call(record, key));
}

export function readLink(value: unknown): Link | null {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return null;
  const record = value as Record<string, unknown>;
  const exactly = (...keys: string[]) => hasExactly(record, ["kind", ...keys]);
  switch (record.kind) {
    case "private_test": {
      const id = record.requestId;
      return exactly("requestId") && typeof id === "number" && Number.isSafeInteger(id) && id > 0
        ? { kind: "private_test", requestId: id }
        : null;
    }
    case "mod":
      return exactly("slug") && record.slug === "quillrock" ? { kind: "mod", slug: "quillrock" } : null;
    case "game":
      return exactly("game") && isPathSafeId(record.game) ? { kind: "game", game: record.game } : null;
    case "invite":
      return exactly("invitationId") && isPathSafeId(record.invitationId)
        ? { kind: "invite", invitationId: record.invitationId }
        : null;
    case "party":
      return exactly("partyId") && isPathSafeId(record.partyId) ? { kind: "party", partyId: record.partyId } : null;
    case "profile":
      return exactly("handle") && typeof record.handle === "string" && handleShape.test(record.handle)
        ? { kind: "profile", handle: record.handle }
        : null;
    case "conversation":
      return exactly("playerId") && isPathSafeId(record.playerId)
        ? { kind: "conversation", playerId: record.playerId }
        : null;
    case "page":
      return exactly("page") && typeof record.page === "string" && linkPages.has(record.page)
        ? { kind: "page", page: record.page as LinkPage }
        : null;
    case "settings":
      if (exactly()) return { kind: "settings" };
      return exactly("section") && typeof record.section === "string" && settingsSections.has(record.section)
        ? { kind: "settings", section: record.section as SettingsSection }
        : null;
    default:
      return null;
  }
}
