// Amounts, counts and Sparks read with US digit grouping whatever the
// system's language; one formatter for the whole window.

export const usDigits = new Intl.NumberFormat("en-US");
