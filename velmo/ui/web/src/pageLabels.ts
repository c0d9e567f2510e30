// Page-label ranges as the labels dialog shows them: the label each page gets.
import type { LabelRange } from './engine';

export const LABEL_STYLES: readonly { id: string; label: string }[] = [
  { id: 'D', label: '1, 2, 3' },
  { id: 'r', label: 'i, ii, iii' },
  { id: 'R', label: 'I, II, III' },
  { id: 'a', label: 'a, b, c' },
  { id: 'A', label: 'A, B, C' },
  { id: '', label: 'No number' },
];

export const DEFAULT_RANGE: LabelRange = { start: 0, style: 'D', prefix: '', first: 1 };

const ROMAN: [number, string][] = [
  [1000, 'm'], [900, 'cm'], [500, 'd'], [400, 'cd'], [100, 'c'], [90, 'xc'],
  [50, 'l'], [40, 'xl'], [10, 'x'], [9, 'ix'], [5, 'v'], [4, 'iv'], [1, 'i'],
];

export function roman(n: number): string {
  let out = '';
  for (const [value, text] of ROMAN) {
    for (; n >= value; n -= value) out += text;
  }
  return out;
}

/** Letters: 1 a, 26 z, 27 aa, 28 bb. */
export function letters(n: number): string {
  const letter = String.fromCharCode(97 + ((n - 1) % 26));
  return letter.repeat(Math.floor((n - 1) / 26) + 1);
}

function numberIn(style: string, n: number): string {
  switch (style) {
    case 'D':
      return String(n);
    case 'r':
      return roman(n);
    case 'R':
      return roman(n).toUpperCase();
    case 'a':
      return letters(n);
    case 'A':
      return letters(n).toUpperCase();
    default:
      return '';
  }
}

/** The label of the page at `index`: the range with the largest start not after it; with none, its number. */
export function labelUnder(ranges: readonly LabelRange[], index: number): string {
  let range: LabelRange | null = null;
  for (const r of ranges) if (r.start <= index && (!range || r.start >= range.start)) range = r;
  if (!range) return String(index + 1);
  return range.prefix + numberIn(range.style, range.first + (index - range.start));
}

/** "Sheets: " (or the given word) and the first 12 labels, then ", … " and the last one when there are more. */
export function labelsPreview(ranges: readonly LabelRange[], count: number, word = 'Sheets'): string {
  const shown = Array.from({ length: Math.min(12, count) }, (_, i) => labelUnder(ranges, i));
  const more = count > 12 ? `, … ${labelUnder(ranges, count - 1)}` : '';
  return `${word}: ${shown.join(', ')}${more}`;
}

/** What "Save" sends: no ranges when the only one is the plain default. */
export function rangesToSend(ranges: readonly LabelRange[]): LabelRange[] {
  const only = ranges.length === 1 ? ranges[0] : null;
  const plain =
    only !== null &&
    only.start === DEFAULT_RANGE.start &&
    only.style === DEFAULT_RANGE.style &&
    only.prefix === DEFAULT_RANGE.prefix &&
    only.first === DEFAULT_RANGE.first;
  return plain ? [] : ranges.map((r) => ({ ...r }));
}

/** The range "Add a range" appends: one after the largest start, at most the last page. */
export function nextRange(ranges: readonly LabelRange[], count: number): LabelRange {
  const largest = Math.max(-1, ...ranges.map((r) => r.start));
  return { start: Math.min(largest + 1, Math.max(0, count - 1)), style: 'D', prefix: '', first: 1 };
}
