// The page-range text typed in the split, print, export and other dialogs:
// "1-3, 5, 8-" read into lists of 0-based page indexes, and written back.

export type Ranges = { ranges: number[][] } | { error: string };

const PIECE = /^(\d+)?\s*(-)?\s*(\d+)?$/;

/** Each piece of the text as a list of indexes, in the order written; the first bad piece's error otherwise. */
export function parseRanges(text: string, total: number): Ranges {
  const pieces = text
    .split(/[,;]+/)
    .map((p) => p.trim())
    .filter(Boolean);
  if (!pieces.length) return { error: 'Enter at least one page or range' };
  const ranges: number[][] = [];
  for (const piece of pieces) {
    const m = PIECE.exec(piece);
    if (!m || (m[1] === undefined && m[3] === undefined)) return { error: `"${piece}" isn't a page or range` };
    const dash = m[2] !== undefined;
    const start = m[1] !== undefined ? Number(m[1]) : 1;
    const end = dash ? (m[3] !== undefined ? Number(m[3]) : total) : start;
    if (start > end && m[3] !== undefined && end >= 1) return { error: `"${piece}" is backwards: write it as ${end}-${start}` };
    if (start < 1 || end > total || start > end) return { error: `"${piece}" is outside pages 1-${total}` };
    ranges.push(Array.from({ length: end - start + 1 }, (_, k) => start - 1 + k));
  }
  return { ranges };
}

/** The distinct indexes, sorted, written 1-based as runs: "1-3, 5, 8". */
export function formatRanges(indexes: readonly number[]): string {
  const sorted = [...new Set(indexes)].sort((a, b) => a - b);
  const runs: string[] = [];
  for (let i = 0; i < sorted.length; ) {
    let j = i;
    while (j + 1 < sorted.length && sorted[j + 1] === sorted[j] + 1) j += 1;
    runs.push(i === j ? String(sorted[i] + 1) : `${sorted[i] + 1}-${sorted[j] + 1}`);
    i = j + 1;
  }
  return runs.join(', ');
}

export type Scope = { pages: number[] } | { error: string };

/** What a page-scope picker yields: every page, or the union of the typed ranges (sorted, distinct). */
export function scopePages(all: boolean, text: string, total: number): Scope {
  if (all) return { pages: Array.from({ length: total }, (_, i) => i) };
  const parsed = parseRanges(text, total);
  if ('error' in parsed) return parsed;
  return { pages: [...new Set(parsed.ranges.flat())].sort((a, b) => a - b) };
}

/** The picker's start: "Pages" with the preset written out when it names some but not all pages. */
export function presetScope(preset: readonly number[] | null, total: number): { all: boolean; text: string } {
  if (preset && preset.length > 0 && preset.length < total) return { all: false, text: formatRanges(preset) };
  return { all: true, text: '' };
}

export type SplitWay = 'every' | 'ranges' | 'selected';

/** The groups of page indexes a split makes, or why it cannot. */
export function splitGroups(way: SplitWay, text: string, total: number, selected: readonly number[]): { groups: number[][] } | { error: string } {
  if (way === 'every') {
    const t = text.trim();
    const k = /^\d+$/.test(t) ? Number(t) : NaN;
    if (!(k >= 1)) return { error: 'Enter a whole number of pages per file, 1 or more' };
    const groups: number[][] = [];
    for (let start = 0; start < total; start += k)
      groups.push(Array.from({ length: Math.min(k, total - start) }, (_, i) => start + i));
    return { groups };
  }
  if (way === 'selected') {
    if (!selected.length) return { error: 'Select pages in the grid first' };
    return { groups: [[...selected].sort((a, b) => a - b)] };
  }
  const parsed = parseRanges(text, total);
  return 'error' in parsed ? parsed : { groups: parsed.ranges };
}
