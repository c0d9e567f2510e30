// Turning a page's character boxes into what text tools need: the character
// under a point, the line rectangles of a range, a range's text and the words
// inside a dragged box. Characters without a box (0 × 0) are skipped: they
// are generated spaces and line ends that have no place on the page.
import type { PageText } from './pageText';
import type { Rect } from './toolState';

/** Farther than this from its nearest character, a point is off the text. */
export const ON_TEXT_UNITS = 3;

const boxless = (r: Rect) => r[2] === 0 && r[3] === 0;

/** How far outside the box the point lies, horizontally and vertically. */
function outside(r: Rect, x: number, y: number): [number, number] {
  const dx = x < r[0] ? r[0] - x : x > r[0] + r[2] ? x - r[0] - r[2] : 0;
  const dy = y < r[1] ? r[1] - y : y > r[1] + r[3] ? y - r[1] - r[3] : 0;
  return [dx, dy];
}

/**
 * The character nearest to the point; a vertical distance weighs four times
 * a horizontal one, so the pointer keeps to its line. −1 without boxes.
 */
export function nearestChar(text: PageText, x: number, y: number): number {
  let best = -1;
  let bestDistance = Infinity;
  for (let i = 0; i < text.boxes.length; i++) {
    const r = text.boxes[i];
    if (boxless(r)) continue;
    const [dx, dy] = outside(r, x, y);
    if (dx === 0 && dy === 0) return i;
    const distance = dx + 4 * dy;
    if (distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}

/** True when the point lies within 3 units of character `i`'s box. */
export function onChar(text: PageText, i: number, x: number, y: number): boolean {
  const r = text.boxes[i];
  if (!r || boxless(r)) return false;
  const [dx, dy] = outside(r, x, y);
  return Math.hypot(dx, dy) <= ON_TEXT_UNITS;
}

const cover = (a: Rect, b: Rect): Rect => {
  const x0 = Math.min(a[0], b[0]);
  const y0 = Math.min(a[1], b[1]);
  return [x0, y0, Math.max(a[0] + a[2], b[0] + b[2]) - x0, Math.max(a[1] + a[3], b[1] + b[3]) - y0];
};

/** Whether a character's box continues the rectangle: the same line, and no wide gap either way. */
function continues(line: Rect, r: Rect): boolean {
  const centre = line[1] + line[3] / 2;
  const taller = Math.max(line[3], r[3]);
  if (Math.abs(r[1] + r[3] / 2 - centre) > taller / 2) return false;
  const right = line[0] + line[2];
  return r[0] >= right - 2 * r[3] && r[0] - right <= 2 * r[3];
}

/** The rectangles covering the characters from `a` to `b` (either order), one per line or run. */
export function lineRects(text: PageText, a: number, b: number): Rect[] {
  const [lo, hi] = a <= b ? [a, b] : [b, a];
  const out: Rect[] = [];
  for (let i = Math.max(0, lo); i <= hi && i < text.boxes.length; i++) {
    const r = text.boxes[i];
    if (boxless(r)) continue;
    const last = out.length - 1;
    if (last >= 0 && continues(out[last], r)) out[last] = cover(out[last], r);
    else out.push([r[0], r[1], r[2], r[3]]);
  }
  return out;
}

/** The characters from `a` to `b` (either order), line ends as LF, trimmed. */
export function rangeText(text: PageText, a: number, b: number): string {
  const [lo, hi] = a <= b ? [a, b] : [b, a];
  // One box per code point, so the text is indexed the same way.
  const chars = Array.from(text.chars);
  return chars
    .slice(Math.max(0, lo), hi + 1)
    .join('')
    .replace(/\r\n/g, '\n')
    .trim();
}

export interface WordsInBox {
  rects: Rect[];
  text: string;
}

/** The characters whose centre lies in the box, as line rectangles and text; null when none is inside. */
export function wordsInBox(text: PageText, box: Rect): WordsInBox | null {
  const inside = (r: Rect) => {
    const cx = r[0] + r[2] / 2;
    const cy = r[1] + r[3] / 2;
    return cx >= box[0] && cx <= box[0] + box[2] && cy >= box[1] && cy <= box[1] + box[3];
  };
  const runs: [number, number][] = [];
  for (let i = 0; i < text.boxes.length; i++) {
    const r = text.boxes[i];
    if (boxless(r) || !inside(r)) continue;
    const run = runs[runs.length - 1];
    if (run && run[1] === i - 1) run[1] = i;
    else runs.push([i, i]);
  }
  if (!runs.length) return null;
  return {
    rects: runs.flatMap(([a, b]) => lineRects(text, a, b)),
    text: runs.map(([a, b]) => rangeText(text, a, b)).join(' '),
  };
}

/** The box around every rectangle, grown by `by` on each side. */
export function boundsOf(rects: readonly Rect[], by = 0): Rect {
  const x0 = Math.min(...rects.map((r) => r[0])) - by;
  const y0 = Math.min(...rects.map((r) => r[1])) - by;
  const x1 = Math.max(...rects.map((r) => r[0] + r[2])) + by;
  const y1 = Math.max(...rects.map((r) => r[1] + r[3])) + by;
  return [x0, y0, x1 - x0, y1 - y0];
}
