// Matching for the command palette: folded substring matches first, then
// word-start subsequences, ranked best first.

export interface Match {
  score: number;
  indices: number[];
}

/** Each code unit on its own: lower-cased, decomposed, first character kept, so positions stay aligned. */
export function foldText(text: string): string {
  let folded = "";
  for (let i = 0; i < text.length; i += 1) {
    const unit = text[i]!;
    const code = unit.charCodeAt(0);
    if (code < 0x80) {
      folded += code >= 0x41 && code <= 0x5a ? String.fromCharCode(code + 32) : unit;
      continue;
    }
    folded += unit.toLowerCase().normalize("NFKD").charAt(0) || unit;
  }
  return folded;
}

// The catalogue's texts are folded once, not on every keystroke.
const foldedTexts = new Map<string, string>();
const foldedLimit = 20_000;

function foldedText(text: string): string {
  let folded = foldedTexts.get(text);
  if (folded === undefined) {
    if (foldedTexts.size >= foldedLimit) foldedTexts.clear();
    folded = foldText(text);
    foldedTexts.set(text, folded);
  }
  return folded;
}

const wordBreaks = new Set(["-", "_", ":", ".", "/", "&"]);

export function isWordStart(text: string, i: number): boolean {
  if (i === 0) return true;
  const before = text[i - 1];
  return before !== undefined && (/\s/.test(before) || wordBreaks.has(before));
}

export function normalizeQuery(query: string): string {
  return foldText(query).replace(/\s+/g, " ").trim();
}

export function scoreMatch(text: string, query: string): Match | null {
  const match = scoreWithTier(text, query);
  return match && { score: match.score, indices: match.indices };
}

/** The match with its tier: 1000, 800 or 600 for a substring, 0 for a subsequence. */
function scoreWithTier(text: string, query: string): (Match & { tier: number }) | null {
  const q = normalizeQuery(query);
  if (q === "") return { score: 0, indices: [], tier: 0 };
  const folded = foldedText(text);
  const lengthPenalty = text.length / 100;
  const at = folded.indexOf(q);
  if (at >= 0) {
    const base = at === 0 ? 1000 : isWordStart(folded, at) ? 800 : 600;
    return {
      score: base - at - lengthPenalty,
      indices: Array.from({ length: q.length }, (_, k) => at + k),
      tier: base,
    };
  }
  const indices: number[] = [];
  let previous = -2;
  let points = 0;
  for (const char of q) {
    if (char === " ") continue;
    if (previous + 1 >= 0 && folded[previous + 1] === char) {
      previous += 1;
      points += 12;
    } else {
      let next = -1;
      for (let j = Math.max(previous + 1, 0); j < folded.length; j += 1) {
        if (folded[j] === char && isWordStart(folded, j)) {
          next = j;
          break;
        }
      }
      if (next < 0) return null;
      previous = next;
      points += 10;
    }
    indices.push(previous);
  }
  return { score: points - (indices[0] ?? 0) - lengthPenalty, indices, tier: 0 };
}

export interface Ranked<T> {
  item: T;
  score: number;
  indices: number[];
}

/**
 * Items matched on their primary text, else on their secondary text at 0.4
 * times the score, when that is a substring at its start or at a word start.
 */
export function rankMatches<T>(
  items: readonly T[],
  query: string,
  primary: (item: T) => string,
  secondary?: (item: T) => string,
): Ranked<T>[] {
  const ranked: Array<Ranked<T> & { order: number }> = [];
  items.forEach((item, order) => {
    const main = scoreMatch(primary(item), query);
    if (main) {
      ranked.push({ item, order, ...main });
      return;
    }
    if (!secondary) return;
    // The tier, not the score: a word start past position 0 scores below 800.
    const other = scoreWithTier(secondary(item), query);
    if (other && other.tier >= 800) ranked.push({ item, order, score: other.score * 0.4, indices: [] });
  });
  ranked.sort((a, b) => b.score - a.score || a.order - b.order);
  return ranked.map(({ item, score, indices }) => ({ item, score, indices }));
}
