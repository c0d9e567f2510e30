// Whether a markup the back end sent after a move looks exactly like the one
// the page had, shifted by the move: then the picture already on screen (the
// dragged markups, slid) is the right one and need not be painted again.
// Anything that cannot be proven this way counts as a different picture.
import type { Markup, Point, Rect } from '../engine';
import { paintedBounds, rectsMeet } from './markupPaint';
import { bboxOf, shapeOf, type ShapePath, type ShapeText } from './shapes';

/** Positions are doubles moved by the same doubles; only rounding noise may differ. */
const POSITION_SLACK = 1e-3;
/** Path data is written in hundredths of a point, so each end may round its own way. */
const PATH_SLACK = 0.0101;

const near = (a: number, b: number, slack: number) => Math.abs(a - b) <= slack;

const sameColour = (a: readonly number[] | null, b: readonly number[] | null): boolean =>
  a === b || (!!a && !!b && a.length === b.length && a.every((v, i) => v === b[i]));

const sameDash = (a: readonly number[] | null, b: readonly number[] | null): boolean =>
  (a?.length ?? 0) === (b?.length ?? 0) && (a ?? []).every((v, i) => v === b![i]);

// Commands whose numbers are all x, y pairs; H takes x alone, V y alone, Z none.
const PAIRS = new Set(['M', 'L', 'C', 'Q', 'S', 'T']);
const TOKEN = /[A-Za-z]|[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?/g;

/**
 * Whether path data b is path data a with every point moved by (dx, dy).
 * Only absolute commands are understood; relative ones and arcs (whose
 * numbers are not all positions) are not proven.
 */
export function pathMovedBy(a: string, b: string, dx: number, dy: number): boolean {
  const ta = a.match(TOKEN) ?? [];
  const tb = b.match(TOKEN) ?? [];
  if (ta.length !== tb.length) return false;
  let command = '';
  let n = 0; // numbers read since the command letter
  for (let i = 0; i < ta.length; i++) {
    const x = ta[i];
    const code = x.charCodeAt(0);
    const letter = (code >= 65 && code <= 90) || (code >= 97 && code <= 122);
    if (letter) {
      if (tb[i] !== x) return false;
      command = x === 'z' ? 'Z' : x;
      if (command !== 'Z' && command !== 'H' && command !== 'V' && !PAIRS.has(command)) return false;
      n = 0;
      continue;
    }
    const shift = command === 'H' ? dx : command === 'V' ? dy : PAIRS.has(command) ? (n % 2 === 0 ? dx : dy) : NaN;
    if (Number.isNaN(shift) || !near(Number(tb[i]), Number(x) + shift, PATH_SLACK)) return false;
    n++;
  }
  return true;
}

function pathMoved(a: ShapePath, b: ShapePath, dx: number, dy: number): boolean {
  return (
    a.width === b.width &&
    a.opacity === b.opacity &&
    a.fillOpacity === b.fillOpacity &&
    a.multiply === b.multiply &&
    a.round === b.round &&
    sameColour(a.stroke, b.stroke) &&
    sameColour(a.fill, b.fill) &&
    sameDash(a.dash, b.dash) &&
    pathMovedBy(a.d, b.d, dx, dy)
  );
}

function textMoved(a: ShapeText, b: ShapeText, dx: number, dy: number): boolean {
  return (
    a.text === b.text &&
    a.size === b.size &&
    a.angle === b.angle &&
    a.font === b.font &&
    a.bold === b.bold &&
    a.italic === b.italic &&
    a.opacity === b.opacity &&
    sameColour(a.color, b.color) &&
    near(b.x, a.x + dx, POSITION_SLACK) &&
    near(b.y, a.y + dy, POSITION_SLACK)
  );
}

/**
 * Whether `next` draws exactly as `old` moved by d: the same kind on the same
 * page, its box moved by d, and every path and text the same but for its
 * position. A callout whose tip stayed put, a label that changed or a box
 * that moved some other way are not.
 */
export function isTranslation(old: Markup, next: Markup, d: Point): boolean {
  if (old.id !== next.id || old.kind !== next.kind || old.page !== next.page) return false;
  const [dx, dy] = d;
  const a = bboxOf(old);
  const b = bboxOf(next);
  if (!near(b[0], a[0] + dx, POSITION_SLACK) || !near(b[1], a[1] + dy, POSITION_SLACK)) return false;
  if (!near(b[2], a[2], POSITION_SLACK) || !near(b[3], a[3], POSITION_SLACK)) return false;
  const sa = shapeOf(old);
  const sb = shapeOf(next);
  if (sa.paths.length !== sb.paths.length || sa.texts.length !== sb.texts.length) return false;
  for (let i = 0; i < sa.paths.length; i++) if (!pathMoved(sa.paths[i], sb.paths[i], dx, dy)) return false;
  for (let i = 0; i < sa.texts.length; i++) if (!textMoved(sa.texts[i], sb.texts[i], dx, dy)) return false;
  return true;
}

/** What a layer's two canvases hold: the markups that stayed and, slid by d, the moved ones. */
export interface SplitPicture {
  staying: readonly Markup[];
  moving: readonly Markup[];
  d: Point;
  /** The page rectangle the canvases cover. */
  shown: Rect;
  /** The highlight-fill layer, whose canvases are each blended with multiply. */
  fills: boolean;
}

/** Each moved markup as it was and as it now is. */
export type MovedPairs = [old: Markup, next: Markup][];

const shifted = (r: Rect, d: Point): Rect => [r[0] + d[0], r[1] + d[1], r[2], r[3]];
const inside = (r: Rect, outer: Rect): boolean =>
  r[0] >= outer[0] && r[1] >= outer[1] && r[0] + r[2] <= outer[0] + outer[2] && r[1] + r[3] <= outer[1] + outer[3];
/**
 * Rectangles sorted into a coarse grid, to ask which of thousands meet a
 * rectangle without trying them all.
 */
class RectGrid {
  private static readonly CELL = 256;
  private static readonly MOST_CELLS = 64;
  private readonly cells = new Map<number, Rect[]>();
  private readonly large: Rect[] = [];

  private static span(r: Rect): [number, number, number, number] {
    const c = RectGrid.CELL;
    return [Math.floor(r[0] / c), Math.floor(r[1] / c), Math.floor((r[0] + r[2]) / c), Math.floor((r[1] + r[3]) / c)];
  }

  // Columns and rows stay within ±2^15 cells for any page, so one number names a cell.
  private static key = (i: number, j: number) => (j + 32768) * 65536 + (i + 32768);

  add(r: Rect) {
    const [i0, j0, i1, j1] = RectGrid.span(r);
    if ((i1 - i0 + 1) * (j1 - j0 + 1) > RectGrid.MOST_CELLS) {
      this.large.push(r);
      return;
    }
    for (let j = j0; j <= j1; j++)
      for (let i = i0; i <= i1; i++) {
        const k = RectGrid.key(i, j);
        const list = this.cells.get(k);
        if (list) list.push(r);
        else this.cells.set(k, [r]);
      }
  }

  meets(r: Rect): boolean {
    if (this.large.some((q) => rectsMeet(q, r))) return true;
    const [i0, j0, i1, j1] = RectGrid.span(r);
    if ((i1 - i0 + 1) * (j1 - j0 + 1) > RectGrid.MOST_CELLS) {
      for (const list of this.cells.values()) if (list.some((q) => rectsMeet(q, r))) return true;
      return false;
    }
    for (let j = j0; j <= j1; j++)
      for (let i = i0; i <= i1; i++) if (this.cells.get(RectGrid.key(i, j))?.some((q) => rectsMeet(q, r))) return true;
    return false;
  }
}

/**
 * Whether the split picture already shows `next` exactly as one fresh paint
 * of it would, and if so the moved markups paired with their new records.
 * It does when:
 * - `next` is the staying markups, the very same records, and the moved ones,
 *   each its old self moved by d (isTranslation), in the order painted;
 * - every moved markup that shows now was painted whole on its canvas before
 *   sliding (a markup beyond the canvas's edge was not painted at all);
 * - no staying markup that a fresh paint puts over a moved one, and for the
 *   highlight fills none at all, meets the moved ones: the two canvases lie
 *   one over the other, not interleaved.
 * Otherwise null: the layer is painted afresh.
 */
export function keptAfterMove(split: SplitPicture, next: readonly Markup[]): MovedPairs | null {
  const { staying, moving, d, shown, fills } = split;
  if (!moving.length || next.length !== staying.length + moving.length) return null;
  const movedIds = new Set(moving.map((m) => m.id));
  const pairs: MovedPairs = [];
  const laterStaying: Markup[] = [];
  let i = 0;
  for (const m of next) {
    if (movedIds.has(m.id)) {
      const old = moving[pairs.length];
      if (!old || !isTranslation(old, m, d)) return null;
      pairs.push([old, m]);
    } else {
      if (m !== staying[i++]) return null;
      if (pairs.length) laterStaying.push(m);
    }
  }
  if (pairs.length !== moving.length) return null;
  // The layer of fills only paints highlights; there order does not help, only apartness.
  const counts = (m: Markup) => !fills || m.kind === 'highlight';
  const movedArea = new RectGrid();
  for (const [old] of pairs) {
    if (!counts(old)) continue;
    const was = paintedBounds(old);
    const now = shifted(was, d);
    if (rectsMeet(now, shown) && !inside(was, shown)) return null;
    movedArea.add(now);
  }
  for (const m of fills ? staying : laterStaying) if (counts(m) && movedArea.meets(paintedBounds(m))) return null;
  return pairs;
}
