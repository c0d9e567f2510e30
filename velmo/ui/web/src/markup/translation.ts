// Whether a markup the back end sent after a move looks exactly like the one
// the page had, shifted by the move: then the picture already on screen (the
// dragged markups, slid) is the right one and need not be painted again.
// Anything that cannot be proven this way counts as a different picture.
import type { Markup, Point, Rect } from '../engine';
import { paintedBounds, rectsMeet } from './markupPaint';
import { bboxOf, shapeOf, type ShapePath, type ShapeText } from './shapes';

/** Positions are doubles moved by the same doubles; only rounding noise may differ. */
const POSITION_SLACK = 1e-3;
/** A label's angle is worked out again from the moved points, to the last few bits. */
const ANGLE_SLACK = 1e-6;
/** Path data is written in hundredths of a point, so each end may round its own way. */
const PATH_SLACK = 0.0101;

const near = (a: number, b: number, slack: number) => Math.abs(a - b) <= slack;

const sameColour = (a: readonly number[] | null, b: readonly number[] | null): boolean =>
  a === b || (!!a && !!b && a.length === b.length && a.every((v, i) => v === b[i]));

const sameDash = (a: readonly number[] | null, b: readonly number[] | null): boolean =>
  (a?.length ?? 0) === (b?.length ?? 0) && (a ?? []).every((v, i) => v === b![i]);

// Commands whose numbers are all x, y pairs; H takes x alone, V y alone, Z none.
const PAIRS = new Set(['M', 'L', 'C', 'Q', 'S', 'T']);

/**
 * Reads path data one token at a time without making strings: a move of
 * thousands of markups compares thousands of paths while the user waits.
 */
class PathReader {
  private at = 0;
  /** The letter of the last command read, or the value of the last number. */
  letter = '';
  value = 0;

  constructor(private readonly d: string) {}

  /** 'letter', 'number', 'end', or 'bad' for text that is neither. */
  next(): 'letter' | 'number' | 'end' | 'bad' {
    const d = this.d;
    let i = this.at;
    while (i < d.length) {
      const c = d.charCodeAt(i);
      if (c !== 32 && c !== 44 && c !== 9 && c !== 10 && c !== 13) break;
      i++;
    }
    if (i >= d.length) {
      this.at = i;
      return 'end';
    }
    const c = d.charCodeAt(i);
    if ((c >= 65 && c <= 90) || (c >= 97 && c <= 122)) {
      this.letter = d[i];
      this.at = i + 1;
      return 'letter';
    }
    const start = i;
    if (c === 43 || c === 45) i++;
    let digits = 0;
    let whole = 0;
    while (i < d.length && d.charCodeAt(i) >= 48 && d.charCodeAt(i) <= 57) {
      whole = whole * 10 + (d.charCodeAt(i++) - 48);
      digits++;
    }
    let fraction = 0;
    let scale = 1;
    if (i < d.length && d.charCodeAt(i) === 46) {
      i++;
      while (i < d.length && d.charCodeAt(i) >= 48 && d.charCodeAt(i) <= 57) {
        fraction = fraction * 10 + (d.charCodeAt(i++) - 48);
        scale *= 10;
        digits++;
      }
    }
    if (!digits) return 'bad';
    const e = d.charCodeAt(i);
    if (e === 101 || e === 69) {
      // An exponent is rare in path data; let the language read that number.
      i++;
      if (d.charCodeAt(i) === 43 || d.charCodeAt(i) === 45) i++;
      while (i < d.length && d.charCodeAt(i) >= 48 && d.charCodeAt(i) <= 57) i++;
      this.value = Number(d.slice(start, i));
    } else {
      const v = whole + fraction / scale;
      this.value = c === 45 ? -v : v;
    }
    this.at = i;
    return Number.isNaN(this.value) ? 'bad' : 'number';
  }
}

/**
 * Whether path data b is path data a with every point moved by (dx, dy).
 * Only absolute commands are understood; relative ones and arcs (whose
 * numbers are not all positions) are not proven.
 */
export function pathMovedBy(a: string, b: string, dx: number, dy: number): boolean {
  const ra = new PathReader(a);
  const rb = new PathReader(b);
  let command = '';
  let n = 0; // numbers read since the command letter
  for (;;) {
    const ta = ra.next();
    if (rb.next() !== ta || ta === 'bad') return false;
    if (ta === 'end') return true;
    if (ta === 'letter') {
      if (rb.letter !== ra.letter) return false;
      command = ra.letter === 'z' ? 'Z' : ra.letter;
      if (command !== 'Z' && command !== 'H' && command !== 'V' && !PAIRS.has(command)) return false;
      n = 0;
      continue;
    }
    let shift: number;
    if (command === 'H') shift = dx;
    else if (command === 'V') shift = dy;
    else if (PAIRS.has(command)) shift = n % 2 === 0 ? dx : dy;
    else return false; // numbers before any command, or after Z
    if (!near(rb.value, ra.value + shift, PATH_SLACK)) return false;
    n++;
  }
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
    near(a.angle, b.angle, ANGLE_SLACK) &&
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

/**
 * What isTranslation answered for a new record, so that the two canvas layers
 * of the sheet (highlight fills and the rest) prove each moved markup once.
 */
export class TranslationProofs {
  private readonly known = new WeakMap<Markup, { old: Markup; dx: number; dy: number; moved: boolean }>();

  isTranslation(old: Markup, next: Markup, d: Point): boolean {
    const seen = this.known.get(next);
    if (seen && seen.old === old && seen.dx === d[0] && seen.dy === d[1]) return seen.moved;
    const moved = isTranslation(old, next, d);
    this.known.set(next, { old, dx: d[0], dy: d[1], moved });
    return moved;
  }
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
  /**
   * A closer bound of what a markup paints (its texts measured), asked only
   * for markups the rough bound puts at the canvas's edge.
   */
  measured?: (m: Markup) => Rect;
  /** Answers already worked out by the other layer. */
  proofs?: TranslationProofs;
}

/** Each moved markup as it was and as it now is. */
export type MovedPairs = [old: Markup, next: Markup][];

const shifted = (r: Rect, d: Point): Rect => [r[0] + d[0], r[1] + d[1], r[2], r[3]];

/** The parts of the view that a canvas the size of the view, slid by d, leaves bare. */
function uncoveredStrips([x, y, w, h]: Rect, [dx, dy]: Point): Rect[] {
  const strips: Rect[] = [];
  if (dx > 0) strips.push([x, y, Math.min(dx, w), h]);
  if (dx < 0) strips.push([x + w + Math.max(dx, -w), y, Math.min(-dx, w), h]);
  if (dy > 0) strips.push([x, y, w, Math.min(dy, h)]);
  if (dy < 0) strips.push([x, y + h + Math.max(dy, -h), w, Math.min(-dy, h)]);
  return strips;
}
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
 * The quick half of keptAfterMove: whether `next` is the staying markups, the
 * very same records, and the moved ones by their ids, in the order painted.
 */
export function linesUp({ staying, moving }: SplitPicture, next: readonly Markup[]): boolean {
  if (!moving.length || next.length !== staying.length + moving.length) return false;
  const movedIds = new Set(moving.map((m) => m.id));
  let [s, m] = [0, 0];
  for (const r of next) {
    if (movedIds.has(r.id)) {
      if (moving[m++]?.id !== r.id) return false;
    } else if (r !== staying[s++]) return false;
  }
  return m === moving.length;
}

/**
 * Whether the split picture already shows `next` exactly as one fresh paint
 * of it would, and if so the moved markups paired with their new records.
 * It does when:
 * - `next` is the staying markups, the very same records, and the moved ones,
 *   each its old self moved by d (isTranslation), in the order painted;
 * - no moved markup reaches into the strip along the view's edge that the
 *   slid canvas no longer covers (what lay beyond the canvas was never painted);
 * - no staying markup that a fresh paint puts over a moved one, and for the
 *   highlight fills none at all, meets the moved ones: the two canvases lie
 *   one over the other, not interleaved.
 * Otherwise null: the layer is painted afresh.
 */
export function keptAfterMove(split: SplitPicture, next: readonly Markup[]): MovedPairs | null {
  const { staying, moving, d, shown, fills, measured, proofs } = split;
  const moved = (old: Markup, m: Markup) => (proofs ? proofs.isTranslation(old, m, d) : isTranslation(old, m, d));
  if (!moving.length || next.length !== staying.length + moving.length) return null;
  const movedIds = new Set(moving.map((m) => m.id));
  const pairs: MovedPairs = [];
  const laterStaying: Markup[] = [];
  let i = 0;
  for (const m of next) {
    if (movedIds.has(m.id)) {
      const old = moving[pairs.length];
      if (!old || !moved(old, m)) return null;
      pairs.push([old, m]);
    } else {
      if (m !== staying[i++]) return null;
      if (pairs.length) laterStaying.push(m);
    }
  }
  if (pairs.length !== moving.length) return null;
  // The layer of fills only paints highlights; there order does not help, only apartness.
  const counts = (m: Markup) => !fills || m.kind === 'highlight';
  const above = (fills ? staying : laterStaying).filter(counts);
  const movedArea = above.length ? new RectGrid() : null;
  const uncovered = uncoveredStrips(shown, d);
  const inStrip = (r: Rect) => uncovered.some((strip) => rectsMeet(r, strip));
  for (const [old] of pairs) {
    if (!counts(old)) continue;
    const now = shifted(paintedBounds(old), d);
    if (inStrip(now) && (!measured || inStrip(shifted(measured(old), d)))) return null;
    movedArea?.add(now);
  }
  if (movedArea) for (const m of above) if (movedArea.meets(paintedBounds(m))) return null;
  return pairs;
}
