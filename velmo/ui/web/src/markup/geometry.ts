// Plain geometry of drawing and reshaping markups, in page points (top-left
// origin, y down). Nothing here touches the store or the screen.
import type { Point, Rect } from '../engine';

export type Geom =
  | { t: 'rect'; r: Rect }
  | { t: 'poly'; pts: Point[] }
  | { t: 'ink'; strokes: Point[][] }
  | { t: 'box'; r: Rect; tip: Point | null; knee: Point | null }
  | { t: 'point'; p: Point }
  | { t: 'quads'; rects: Rect[] };

export const dist = (a: Point, b: Point): number => Math.hypot(a[0] - b[0], a[1] - b[1]);

/** The rectangle spanned by two corners, smaller corner first. */
export function rectOf(a: Point, b: Point): Rect {
  return [Math.min(a[0], b[0]), Math.min(a[1], b[1]), Math.abs(b[0] - a[0]), Math.abs(b[1] - a[1])];
}

export const corners = (r: Rect): Point[] => [
  [r[0], r[1]],
  [r[0] + r[2], r[1]],
  [r[0] + r[2], r[1] + r[3]],
  [r[0], r[1] + r[3]],
];

/** The point moved onto the nearest multiple of 15° from the reference, keeping its distance. */
export function snapAngle(from: Point, p: Point): Point {
  const d = dist(from, p);
  const step = Math.PI / 12;
  const angle = Math.round(Math.atan2(p[1] - from[1], p[0] - from[0]) / step) * step;
  return [from[0] + d * Math.cos(angle), from[1] + d * Math.sin(angle)];
}

/** The far corner of the square from a towards p, its side the larger extent. */
export function squareCorner(a: Point, p: Point): Point {
  const dx = p[0] - a[0];
  const dy = p[1] - a[1];
  const side = Math.max(Math.abs(dx), Math.abs(dy));
  return [a[0] + (dx < 0 ? -side : side), a[1] + (dy < 0 ? -side : side)];
}

/** Distance from p to the segment a–b, clamped to its ends. */
function segmentDistance(p: Point, a: Point, b: Point): number {
  const dx = b[0] - a[0];
  const dy = b[1] - a[1];
  const len2 = dx * dx + dy * dy;
  if (len2 === 0) return dist(p, a);
  const t = Math.min(1, Math.max(0, ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / len2));
  return dist(p, [a[0] + t * dx, a[1] + t * dy]);
}

/** Keeps the points a pen path needs within the tolerance (Douglas–Peucker). */
export function simplify(pts: Point[], tolerance: number): Point[] {
  if (pts.length <= 2) return pts.slice();
  const keep = new Array<boolean>(pts.length).fill(false);
  keep[0] = keep[pts.length - 1] = true;
  const spans: [number, number][] = [[0, pts.length - 1]];
  while (spans.length) {
    const [first, last] = spans.pop()!;
    let far = -1;
    let farDist = tolerance;
    for (let i = first + 1; i < last; i++) {
      const d = segmentDistance(pts[i], pts[first], pts[last]);
      if (d > farDist) {
        far = i;
        farDist = d;
      }
    }
    if (far < 0) continue;
    keep[far] = true;
    spans.push([first, far], [far, last]);
  }
  return pts.filter((_, i) => keep[i]);
}

/** The callout's box for tip t and release point b: 20 points high, away from the tip. */
export function calloutBox(t: Point, b: Point, pageWidth: number, zoom: number): Rect {
  const w = Math.max(pageWidth * 0.12, 110);
  const c: Point = dist(t, b) * zoom < 6 ? [t[0] + 40 / zoom, t[1] - 60 / zoom] : b;
  return [c[0] < t[0] ? c[0] - w : c[0], c[1] - 10, w, 20];
}

/** The box a text-tool click makes: 14 % of the sheet's width, at least 120 points. */
export const defaultTextBox = (a: Point, pageWidth: number): Rect => [a[0], a[1], Math.max(pageWidth * 0.14, 120), 10];

/** The size unit of a page: √(w² + h²) ÷ 1000, kept between 0.8 and 5. */
export const displayUnit = (w: number, h: number): number => Math.min(5, Math.max(0.8, Math.hypot(w, h) / 1000));

/** How far each paste moves copies on a page. */
export const pasteStep = (w: number, h: number): number => 12 * displayUnit(w, h);

// ---------------------------------------------------------------------------
// Handles and reshaping

export interface Handle {
  n: number;
  p: Point;
}

const rectHandles = (r: Rect): Handle[] => {
  const [x, y, w, h] = r;
  const pts: Point[] = [
    [x, y],
    [x + w, y],
    [x + w, y + h],
    [x, y + h],
    [x + w / 2, y],
    [x + w, y + h / 2],
    [x + w / 2, y + h],
    [x, y + h / 2],
  ];
  return pts.map((p, n) => ({ n, p }));
};

export function handlesOf(geom: Geom, kind: string): Handle[] {
  switch (geom.t) {
    case 'rect':
      return rectHandles(geom.r);
    case 'quads':
      return geom.rects.length === 1 ? rectHandles(geom.rects[0]) : [];
    case 'box': {
      const out = rectHandles(geom.r);
      if (geom.tip) out.push({ n: 100, p: geom.tip });
      if (geom.knee) out.push({ n: 101, p: geom.knee });
      return out;
    }
    case 'poly':
      return kind === 'count' && geom.pts.length > 60 ? [] : geom.pts.map((p, n) => ({ n, p }));
    default:
      return [];
  }
}

const LEFT = new Set([0, 3, 7]);
const RIGHT = new Set([1, 2, 5]);
const TOP = new Set([0, 1, 4]);
const BOTTOM = new Set([2, 3, 6]);

/** The rectangle with the sides handle h moves set to p, normalised, each side at least min. */
export function reshapeRect(r: Rect, h: number, p: Point, min: number): Rect {
  let x0 = r[0];
  let y0 = r[1];
  let x1 = r[0] + r[2];
  let y1 = r[1] + r[3];
  if (LEFT.has(h)) x0 = p[0];
  if (RIGHT.has(h)) x1 = p[0];
  if (TOP.has(h)) y0 = p[1];
  if (BOTTOM.has(h)) y1 = p[1];
  const x = Math.min(x0, x1);
  const y = Math.min(y0, y1);
  return [x, y, Math.max(min, Math.abs(x1 - x0)), Math.max(min, Math.abs(y1 - y0))];
}

export function reshape(geom: Geom, h: number, p: Point, shift: boolean): Geom {
  switch (geom.t) {
    case 'rect':
      return { t: 'rect', r: reshapeRect(geom.r, h, p, 2) };
    case 'quads':
      return geom.rects.length === 1 ? { t: 'quads', rects: [reshapeRect(geom.rects[0], h, p, 2)] } : geom;
    case 'box':
      if (h === 100) return { ...geom, tip: p };
      if (h === 101) return { ...geom, knee: p };
      return { ...geom, r: reshapeRect(geom.r, h, p, 20) };
    case 'poly': {
      const pts = geom.pts.slice();
      const ref = h > 0 ? pts[h - 1] : pts[1];
      pts[h] = shift && ref ? snapAngle(ref, p) : p;
      return { t: 'poly', pts };
    }
    default:
      return geom;
  }
}

/** Whether two [x, y, w, h] boxes overlap; touching edges do not count. */
export const overlaps = (a: Rect, b: Rect): boolean =>
  a[0] < b[0] + b[2] && b[0] < a[0] + a[2] && a[1] < b[1] + b[3] && b[1] < a[1] + a[3];

/** The geometry moved by (dx, dy). */
export function translate(geom: Geom, dx: number, dy: number): Geom {
  const mv = (p: Point): Point => [p[0] + dx, p[1] + dy];
  const mr = (r: Rect): Rect => [r[0] + dx, r[1] + dy, r[2], r[3]];
  switch (geom.t) {
    case 'rect':
      return { t: 'rect', r: mr(geom.r) };
    case 'poly':
      return { t: 'poly', pts: geom.pts.map(mv) };
    case 'ink':
      return { t: 'ink', strokes: geom.strokes.map((s) => s.map(mv)) };
    case 'box':
      return { t: 'box', r: mr(geom.r), tip: geom.tip, knee: geom.knee && mv(geom.knee) };
    case 'point':
      return { t: 'point', p: mv(geom.p) };
    case 'quads':
      return { t: 'quads', rects: geom.rects.map(mr) };
  }
}

const MINIMUM_POINTS: Record<string, number> = { count: 1, polygon: 3, area: 3, angle: 3 };

/** The fewest points a markup of the kind is drawn from. */
export const minimumPoints = (kind: string): number => MINIMUM_POINTS[kind] ?? 2;

/** Points with consecutive repeats dropped (a count keeps every point: two items may sit together). */
function distinctRun(pts: readonly Point[]): Point[] {
  return pts.filter((p, i) => i === 0 || p[0] !== pts[i - 1][0] || p[1] !== pts[i - 1][1]);
}

/**
 * True when the geometry draws nothing for its kind: too few points, no stroke
 * of two points, no rectangle. Such a markup has no annotation form, so it
 * would be gone once the file is saved and opened again.
 */
export function isDegenerate(kind: string, geom: Geom): boolean {
  switch (geom.t) {
    case 'poly':
      return (kind === 'count' ? geom.pts : distinctRun(geom.pts)).length < minimumPoints(kind);
    case 'ink':
      return !geom.strokes.some((s) => distinctRun(s).length >= 2);
    case 'quads':
      return geom.rects.length === 0;
    default:
      return false;
  }
}
