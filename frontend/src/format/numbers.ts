// Amounts, counts and Sparks read with US digit grouping whatever the
// system's language; one formatter for the whole window.

import { numberFormat } from "./intl";

export const usDigits = numberFormat("en-US");
