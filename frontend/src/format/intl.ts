// Formatters made at their first use rather than as their modules load: the
// first costs ICU's set-up, and the window's first render needs none of them.

export interface NumberFormat {
  format(value: number | bigint): string;
}

export interface DateFormat {
  format(date?: Date | number): string;
}

export interface Collation {
  compare(a: string, b: string): number;
}

function onFirstUse<T>(make: () => T): () => T {
  let made: T | undefined;
  return () => (made ??= make());
}

export function numberFormat(locale: string, options?: Intl.NumberFormatOptions): NumberFormat {
  const made = onFirstUse(() => new Intl.NumberFormat(locale, options));
  return { format: (value) => made().format(value) };
}

/** The system's locale when locale is undefined. */
export function dateFormat(locale: string | undefined, options: Intl.DateTimeFormatOptions): DateFormat {
  const made = onFirstUse(() => new Intl.DateTimeFormat(locale, options));
  return { format: (date) => made().format(date) };
}

/** The system's collation. */
export function collation(): Collation {
  const made = onFirstUse(() => new Intl.Collator());
  return { compare: (a, b) => made().compare(a, b) };
}
