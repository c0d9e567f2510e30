// Stored markups painted on a canvas from the back end's shapes, and the
// pointer's hit rules for them, worked out in script since a canvas has no
// elements to take the pointer.
import type { Markup, Point, Rect } from '../engine';
import type { ViewTransform } from '../store';
import { bboxOf, fontFamily, rgb, shapeOf, type ShapePath, type ShapeText } from './shapes';

/** Hit strokes are this wide on screen at every zoom. */
export const HIT_WIDTH = 14;
/** SVG's default, so a canvas miter ends where the SVG one did. */
const MITER_LIMIT = 4;
/** A markup being reshaped is drawn faintly until its preview arrives. */
const DIM_ALPHA = 0.3;

/** Point tests on one shape path, in page points. */
export interface PathProbe {
  /** Inside the path's fill (non-zero rule). */
  inFill(path: ShapePath, p: Point): boolean;
  /** On the path's stroke drawn with this width, caps and joins and dashes. */
  inStroke(path: ShapePath, p: Point, width: number, round: boolean, dash: number[] | null): boolean;
}

/** Kinds that take the pointer anywhere over their bounding box. */
const BOX_KINDS = new Set(['text', 'callout', 'other']);

const strokes = (p: ShapePath): boolean => !!p.stroke && p.width > 0;

/**
 * How far outside its bounding box a markup can still be hit: half of the
 * widest stroke, lengthened by the longest miter a join can have.
 */
function reach(paths: ShapePath[], zoom: number): number {
  let widest = 0;
  for (const p of paths) if (strokes(p)) widest = Math.max(widest, p.width, HIT_WIDTH / zoom);
  return (widest / 2) * MITER_LIMIT;
}

const inRect = (r: Rect, p: Point, grow = 0): boolean =>
  p[0] >= r[0] - grow && p[0] <= r[0] + r[2] + grow && p[1] >= r[1] - grow && p[1] <= r[1] + r[3] + grow;

/** Whether a markup drawn at this zoom takes the pointer at page point p. */
export function hits(m: Markup, p: Point, zoom: number, probe: PathProbe): boolean {
  const { paths } = shapeOf(m);
  const box = bboxOf(m);
  if (BOX_KINDS.has(m.kind as string) && inRect(box, p)) return true;
  if (!inRect(box, p, reach(paths, zoom))) return false;
  for (const path of paths) {
    if (path.multiply) {
      if (probe.inFill(path, p)) return true;
      continue;
    }
    // The painted fill and stroke take the pointer, and so does the wide invisible stroke.
    if (path.fill && probe.inFill(path, p)) return true;
    if (!strokes(path)) continue;
    if (probe.inStroke(path, p, HIT_WIDTH / zoom, false, null)) return true;
    if (probe.inStroke(path, p, path.width, path.round, path.dash)) return true;
  }
  return false;
}

/**
 * The topmost markup taking the pointer at page point p: the last one drawn
 * wins. Moved markups are tested where they are drawn, at their offset.
 */
export function markupAt(
  markups: Markup[],
  p: Point,
  zoom: number,
  probe: PathProbe,
  offsetOf: (m: Markup) => Point | null = () => null,
): Markup | null {
  for (let i = markups.length - 1; i >= 0; i--) {
    const m = markups[i];
    const off = offsetOf(m);
    if (hits(m, off ? [p[0] - off[0], p[1] - off[1]] : p, zoom, probe)) return m;
  }
  return null;
}

// -----------------------------------------------------------------------------
// Path objects, made once per shape path

/** A shape path's Path2D, drawn shifted by (dx, dy) page points. */
export interface MadePath {
  path: Path2D;
  dx: number;
  dy: number;
}

/**
 * Path2D objects of shape paths; a new shape (a new revision) gets new ones,
 * except a path known to be an old one moved, which reuses the old object
 * with a shift: a move of thousands then parses no path data.
 */
export class PathCache {
  private readonly made = new WeakMap<ShapePath, MadePath>();

  of(p: ShapePath): MadePath {
    let made = this.made.get(p);
    if (!made) {
      made = { path: new Path2D(p.d), dx: 0, dy: 0 };
      this.made.set(p, made);
    }
    return made;
  }

  /** `next` draws as `old` moved by (dx, dy): it takes old's object, if it has one. */
  movedFrom(old: ShapePath, next: ShapePath, dx: number, dy: number): void {
    const made = this.made.get(old);
    if (made && !this.made.has(next)) this.made.set(next, { path: made.path, dx: made.dx + dx, dy: made.dy + dy });
  }
}

/** The probe a browser canvas gives: exactly the tests the SVG hit areas made. */
export function canvasProbe(ctx: CanvasRenderingContext2D, cache: PathCache): PathProbe {
  return {
    inFill: (path, p) => {
      const made = cache.of(path);
      return ctx.isPointInPath(made.path, p[0] - made.dx, p[1] - made.dy, 'nonzero');
    },
    inStroke: (path, p, width, round, dash) => {
      ctx.lineWidth = width;
      ctx.lineCap = round ? 'round' : 'butt';
      ctx.lineJoin = round ? 'round' : 'miter';
      ctx.miterLimit = MITER_LIMIT;
      ctx.setLineDash(dash ?? []);
      const made = cache.of(path);
      return ctx.isPointInStroke(made.path, p[0] - made.dx, p[1] - made.dy);
    },
  };
}

// -----------------------------------------------------------------------------
// Painting

export interface PaintOptions {
  view: ViewTransform;
  /** Device pixels per CSS pixel. */
  ratio: number;
  /** The canvas's size in CSS pixels. */
  width: number;
  height: number;
  /** The markup drawn faintly, being reshaped. */
  dimId?: number | null;
}

/** The page rectangle a canvas of this size shows, for leaving out markups off screen. */
export function shownRect({ view, width, height }: PaintOptions): Rect {
  return [-view.x / view.zoom, -view.y / view.zoom, width / view.zoom, height / view.zoom];
}

const overlapsGrown = (a: Rect, b: Rect, grow: number): boolean =>
  a[0] - grow <= b[0] + b[2] && b[0] <= a[0] + a[2] + grow && a[1] - grow <= b[1] + b[3] && b[1] <= a[1] + a[3] + grow;

function prepare(ctx: CanvasRenderingContext2D, o: PaintOptions) {
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.globalAlpha = 1;
  ctx.clearRect(0, 0, ctx.canvas.width, ctx.canvas.height);
  const k = o.ratio * o.view.zoom;
  ctx.setTransform(k, 0, 0, k, o.view.x * o.ratio, o.view.y * o.ratio);
  ctx.miterLimit = MITER_LIMIT;
}

/**
 * The page rectangle a markup can paint into: its box, grown by its widest
 * stroke and by the run of its longest text, which a label may carry past
 * the box.
 */
export function paintedBounds(m: Markup): Rect {
  const { paths, texts } = shapeOf(m);
  let grow = 1;
  for (const p of paths) if (strokes(p)) grow = Math.max(grow, p.width * MITER_LIMIT + 1);
  for (const t of texts) grow = Math.max(grow, t.size * (t.text.length + 1));
  const [x, y, w, h] = bboxOf(m);
  return [x - grow, y - grow, w + 2 * grow, h + 2 * grow];
}

/**
 * The page rectangle a markup paints into, its texts measured in the fonts
 * the canvas draws them with: closer than paintedBounds, and dearer.
 */
export function measuredBounds(m: Markup, ctx: CanvasRenderingContext2D): Rect {
  const { paths, texts } = shapeOf(m);
  // The box holds every path's points; a stroke's miter may stick out past them.
  let grow = 1;
  for (const p of paths) if (strokes(p)) grow = Math.max(grow, (p.width * MITER_LIMIT) / 2 + 1);
  const [bx, by, bw, bh] = bboxOf(m);
  let [x0, y0, x1, y1] = [bx - grow, by - grow, bx + bw + grow, by + bh + grow];
  for (const t of texts) {
    ctx.font = canvasFont(t);
    const run = ctx.measureText(t.text);
    // A point of slack for smoothing, on each side of the glyphs' own box.
    const [left, right] = [-run.actualBoundingBoxLeft - 1, run.actualBoundingBoxRight + 1];
    const [top, bottom] = [-run.actualBoundingBoxAscent - 1, run.actualBoundingBoxDescent + 1];
    const a = ((t.angle || 0) * Math.PI) / 180;
    const [c, s] = [Math.cos(a), Math.sin(a)];
    for (const [u, v] of [[left, top], [right, top], [right, bottom], [left, bottom]]) {
      const x = t.x + u * c - v * s;
      const y = t.y + u * s + v * c;
      [x0, y0, x1, y1] = [Math.min(x0, x), Math.min(y0, y), Math.max(x1, x), Math.max(y1, y)];
    }
  }
  return [x0, y0, x1 - x0, y1 - y0];
}

/** Whether two rectangles share any point, edges included. */
export const rectsMeet = (a: Rect, b: Rect): boolean =>
  a[0] <= b[0] + b[2] && b[0] <= a[0] + a[2] && a[1] <= b[1] + b[3] && b[1] <= a[1] + a[3];

/**
 * Canvas state set only when it changes: parsing a colour or a dash list for
 * each of thousands of paths costs more than painting them.
 */
class Pen {
  private fill = '';
  private stroke = '';
  private width = -1;
  private round: boolean | null = null;
  private dash = '';
  private font = '';

  constructor(private readonly ctx: CanvasRenderingContext2D) {}

  fillWith(colour: string) {
    if (colour !== this.fill) this.ctx.fillStyle = this.fill = colour;
  }

  fontOf(font: string) {
    if (font !== this.font) this.ctx.font = this.font = font;
  }

  strokeWith(colour: string, width: number, round: boolean, dash: number[] | null) {
    const ctx = this.ctx;
    if (colour !== this.stroke) ctx.strokeStyle = this.stroke = colour;
    if (width !== this.width) ctx.lineWidth = this.width = width;
    if (round !== this.round) {
      this.round = round;
      ctx.lineCap = round ? 'round' : 'butt';
      ctx.lineJoin = round ? 'round' : 'miter';
    }
    const key = dash?.length ? dash.join(' ') : '';
    if (key !== this.dash) {
      this.dash = key;
      ctx.setLineDash(dash ?? []);
    }
  }
}

/** Moves the canvas to where a cached path's shape is; answers whether it did. */
function shiftTo(ctx: CanvasRenderingContext2D, made: MadePath): boolean {
  if (made.dx === 0 && made.dy === 0) return false;
  ctx.translate(made.dx, made.dy);
  return true;
}

const shiftBack = (ctx: CanvasRenderingContext2D, made: MadePath) => ctx.translate(-made.dx, -made.dy);

function paintPath(ctx: CanvasRenderingContext2D, pen: Pen, cache: PathCache, p: ShapePath, alpha: number) {
  const made = cache.of(p);
  const shifted = shiftTo(ctx, made);
  if (p.fill) {
    ctx.globalAlpha = alpha * p.fillOpacity;
    pen.fillWith(rgb(p.fill));
    ctx.fill(made.path);
  }
  if (strokes(p)) {
    ctx.globalAlpha = alpha * p.opacity;
    pen.strokeWith(rgb(p.stroke!), p.width, p.round, p.dash);
    ctx.stroke(made.path);
  }
  if (shifted) shiftBack(ctx, made);
}

/** The CSS font of a shape text, in page points. */
export const canvasFont = (t: ShapeText): string =>
  `${t.italic ? 'italic ' : ''}${t.bold ? 700 : 400} ${t.size}px ${fontFamily(t.font)}`;

function paintText(ctx: CanvasRenderingContext2D, pen: Pen, t: ShapeText, alpha: number) {
  ctx.globalAlpha = alpha * (t.opacity < 1 ? t.opacity : 1);
  pen.fillWith(rgb(t.color));
  pen.fontOf(canvasFont(t));
  if (!t.angle) {
    ctx.fillText(t.text, t.x, t.y);
    return;
  }
  ctx.save();
  ctx.translate(t.x, t.y);
  ctx.rotate((t.angle * Math.PI) / 180);
  ctx.fillText(t.text, 0, 0);
  ctx.restore();
}

/** The markups' ordinary paths and texts, in order, the later ones on top. */
export function paintMarkups(ctx: CanvasRenderingContext2D, markups: Markup[], cache: PathCache, o: PaintOptions): number {
  prepare(ctx, o);
  ctx.textBaseline = 'alphabetic';
  ctx.textAlign = 'left';
  const shown = shownRect(o);
  const pen = new Pen(ctx);
  let painted = 0;
  for (const m of markups) {
    if (!rectsMeet(paintedBounds(m), shown)) continue;
    const { paths, texts } = shapeOf(m);
    const alpha = o.dimId != null && m.id === o.dimId ? DIM_ALPHA : 1;
    for (const p of paths) if (!p.multiply) paintPath(ctx, pen, cache, p, alpha);
    for (const t of texts) paintText(ctx, pen, t, alpha);
    painted++;
  }
  return painted;
}

/** The highlight fills, for the canvas blended with multiply below the others. */
export function paintHighlightFills(ctx: CanvasRenderingContext2D, markups: Markup[], cache: PathCache, o: PaintOptions): void {
  prepare(ctx, o);
  const shown = shownRect(o);
  const pen = new Pen(ctx);
  for (const m of markups) {
    if (m.kind !== 'highlight') continue;
    const { paths } = shapeOf(m);
    if (!overlapsGrown(bboxOf(m), shown, 1)) continue;
    for (const p of paths) {
      if (!p.multiply || !p.fill) continue;
      ctx.globalAlpha = p.fillOpacity;
      pen.fillWith(rgb(p.fill));
      const made = cache.of(p);
      const shifted = shiftTo(ctx, made);
      ctx.fill(made.path);
      if (shifted) shiftBack(ctx, made);
    }
  }
}
