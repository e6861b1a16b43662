import { afterEach, describe, expect, it, vi } from "vitest";
import { collation, dateFormat, numberFormat } from "../../src/format/intl";

afterEach(() => vi.restoreAllMocks());

describe("formatters made at their first use", () => {
  it("make nothing until used, then one formatter that answers as Intl's own", () => {
    const made = vi.spyOn(Intl, "NumberFormat");
    const digits = numberFormat("en-US", { maximumFractionDigits: 1 });
    expect(made).not.toHaveBeenCalled();
    expect([digits.format(1234.56), digits.format(7), digits.format(12345678901234567890n)]).toEqual([
      "1,234.6",
      "7",
      "12,345,678,901,234,567,890",
    ]);
    expect(made).toHaveBeenCalledTimes(1);
  });

  it("date formats and the collation answer as Intl's own", () => {
    const day = new Date(Date.UTC(2026, 11, 30, 12));
    expect(dateFormat("en-US", { month: "short", day: "numeric", timeZone: "UTC" }).format(day)).toBe("Dec 30");
    const order = collation();
    expect(["b", "A", "a", "é", "e"].sort(order.compare)).toEqual(
      ["b", "A", "a", "é", "e"].sort(new Intl.Collator().compare),
    );
  });
});
