// Dates as the game and idea pages show them, and the compact counts.

import { usDigits } from "../../format/numbers";
import { numberFormat } from "../../format/intl";

export interface DateTextOptions {
  locale?: string;
  timeZone?: string;
}

const quarter = /^(\d{4})-Q([1-4])$/;
const year = /^\d{4}$/;
const yearMonth = /^(\d{4})-(\d{2})$/;
const calendarDate = /^\d{4}-\d{2}-\d{2}$/;

function formatter(options: DateTextOptions, parts: Intl.DateTimeFormatOptions): Intl.DateTimeFormat {
  try {
    return new Intl.DateTimeFormat(options.locale, { ...parts, timeZone: options.timeZone });
  } catch {
    return new Intl.DateTimeFormat("en-US", { ...parts, timeZone: "UTC" });
  }
}

export function dateText(value: string | null | undefined, short = false, options: DateTextOptions = {}): string {
  if (!value) return "";
  const q = quarter.exec(value);
  if (q) return `Q${q[2]} ${q[1]}`;
  if (year.test(value)) return value;
  const month = yearMonth.exec(value);
  if (month) {
    const at = Date.UTC(Number(month[1]), Number(month[2]) - 1, 1);
    if (Number.isNaN(at)) return "";
    return formatter({ ...options, timeZone: "UTC" }, { month: "short", year: "numeric" }).format(at);
  }
  const utc = calendarDate.test(value);
  const at = utc ? Date.parse(`${value}T00:00:00Z`) : Date.parse(value);
  if (Number.isNaN(at)) return "";
  const parts: Intl.DateTimeFormatOptions = short
    ? { month: "short", day: "numeric" }
    : { month: "short", day: "numeric", year: "numeric" };
  return formatter(utc ? { ...options, timeZone: "UTC" } : options, parts).format(at);
}

const compact = numberFormat("en-US", { notation: "compact", maximumFractionDigits: 1 });

export function compactCount(value: number): string {
  return compact.format(value);
}

export function countDigits(value: number): string {
  return usDigits.format(value);
}

/** "1 like", "2 likes": the count in en-US digits and the word in its number. */
export function counted(value: number, one: string, many: string): string {
  return `${usDigits.format(value)} ${Math.abs(value) === 1 ? one : many}`;
}
