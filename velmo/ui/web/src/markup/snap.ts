// Catching points on the drawing's own linework: a grid of 16-point cells over
// the sheet, each listing the segments that pass through it, so a search near
// the pointer touches only the cells within reach and never the whole list.
import type { Point } from '../engine';

export type SnapKind = 'end' | 'cross' | 'mid' | 'line';

export interface SnapHit {
  p: Point;
  kind: SnapKind;
}

const PRIORITY: Record<SnapKind, number> = { end: 0, cross: 1, mid: 2, line: 3 };
const MAX_SAMPLES = 2000;
const MAX_CROSSING_CANDIDATES = 160;

export const SNAP_CAPTIONS: Record<SnapKind, string> = {
  end: 'Endpoint',
  cross: 'Intersection',
  mid: 'Midpoint',
  line: 'On line',
};

export class SnapIndex {
  readonly segs: Float32Array;
  readonly cell: number;
  readonly cols: number;
  readonly rows: number;
  readonly size: number;
  readonly grid = new Map<number, number[]>();

  constructor(segs: Float32Array, w: number, h: number, cell = 16) {
    this.segs = segs;
    this.cell = cell;
    this.cols = Math.ceil(w / cell) + 2;
    this.rows = Math.ceil(h / cell) + 2;
    this.size = Math.floor(segs.length / 4);
    for (let k = 0; k < this.size; k++) this.register(k);
  }

  /** The key of column i and row j; both may be -1 (linework just off the sheet). */
  key(i: number, j: number): number {
    return (j + 2) * (this.cols + 4) + i + 2;
  }

  private register(k: number): void {
    const [x1, y1, x2, y2] = this.segment(k);
    const length = Math.hypot(x2 - x1, y2 - y1);
    const n = Math.min(MAX_SAMPLES, Math.max(1, Math.ceil(length / (this.cell / 2))));
    let previous = NaN;
    for (let s = 0; s <= n; s++) {
      const i = Math.floor((x1 + ((x2 - x1) * s) / n) / this.cell);
      const j = Math.floor((y1 + ((y2 - y1) * s) / n) / this.cell);
      if (i < -1 || j < -1 || i > this.cols || j > this.rows) continue;
      const key = this.key(i, j);
      if (key === previous) continue;
      previous = key;
      const list = this.grid.get(key);
      if (!list) this.grid.set(key, [k]);
      else if (list[list.length - 1] !== k) list.push(k);
    }
  }

  segment(k: number): [number, number, number, number] {
    const s = this.segs;
    return [s[4 * k], s[4 * k + 1], s[4 * k + 2], s[4 * k + 3]];
  }

  /** Segments registered in the cells of the square of reach around q, each once. */
  near(q: Point, r: number): number[] {
    const c = this.cell;
    const seen = new Set<number>();
    const out: number[] = [];
    const i0 = Math.floor((q[0] - r) / c);
    const i1 = Math.floor((q[0] + r) / c);
    const j0 = Math.floor((q[1] - r) / c);
    const j1 = Math.floor((q[1] + r) / c);
    for (let j = j0; j <= j1; j++) {
      for (let i = i0; i <= i1; i++) {
        for (const k of this.grid.get(this.key(i, j)) ?? []) {
          if (seen.has(k)) continue;
          seen.add(k);
          out.push(k);
        }
      }
    }
    return out;
  }

  /** The best catch within r of q: any end beats any crossing, then midpoints, then lines. */
  find(q: Point, r: number): SnapHit | null {
    const candidates = this.near(q, r);
    if (!candidates.length) return null;
    let best: SnapHit | null = null;
    let bestScore = Infinity;
    const tryPoint = (p: Point, kind: SnapKind, t: number) => {
      const d = Math.hypot(p[0] - q[0], p[1] - q[1]);
      if (d > t) return;
      const score = PRIORITY[kind] * 1_000_000 + d;
      if (score < bestScore) {
        bestScore = score;
        best = { p, kind };
      }
    };
    for (const k of candidates) {
      const [x1, y1, x2, y2] = this.segment(k);
      tryPoint([x1, y1], 'end', r);
      tryPoint([x2, y2], 'end', r);
      tryPoint([(x1 + x2) / 2, (y1 + y2) / 2], 'mid', 0.8 * r);
      tryPoint(nearestOnSegment(q, x1, y1, x2, y2), 'line', 0.6 * r);
    }
    const limit = Math.min(candidates.length, MAX_CROSSING_CANDIDATES);
    for (let a = 0; a < limit; a++) {
      for (let b = a + 1; b < limit; b++) {
        const p = intersection(this.segment(candidates[a]), this.segment(candidates[b]));
        if (p) tryPoint(p, 'cross', r);
      }
    }
    return best;
  }
}

function nearestOnSegment(q: Point, x1: number, y1: number, x2: number, y2: number): Point {
  const dx = x2 - x1;
  const dy = y2 - y1;
  const len2 = dx * dx + dy * dy;
  if (len2 === 0) return [x1, y1];
  const t = Math.min(1, Math.max(0, ((q[0] - x1) * dx + (q[1] - y1) * dy) / len2));
  return [x1 + t * dx, y1 + t * dy];
}

/** Where segments A→B and C→D cross, touching ends included; none when parallel. */
export function intersection(
  [ax, ay, bx, by]: readonly number[],
  [cx, cy, dx, dy]: readonly number[],
): Point | null {
  const den = (ax - bx) * (cy - dy) - (ay - by) * (cx - dx);
  if (Math.abs(den) < 1e-9) return null;
  const a = ((ax - cx) * (cy - dy) - (ay - cy) * (cx - dx)) / den;
  const b = -((ax - bx) * (ay - cy) - (ay - by) * (ax - cx)) / den;
  const lo = -1e-6;
  const hi = 1 + 1e-6;
  if (a < lo || a > hi || b < lo || b > hi) return null;
  return [ax + a * (bx - ax), ay + a * (by - ay)];
}

// ---------------------------------------------------------------------------
// Indexes per sheet, built once per page content and kept for the six most
// recent sheets.

const CACHE_LIMIT = 6;
const cache = new Map<string, Promise<SnapIndex>>();

/** Snapping state for automated checks: whether an index is in use, its size, the last failure. */
export const snapStatus = { ready: false, segments: 0, error: '' };

export function snapIndexFor(
  doc: number,
  pageIndex: number,
  page: { uid: number; rev: number; w: number; h: number },
  vectors: (doc: number, page: number) => Promise<Float32Array>,
): Promise<SnapIndex> {
  const key = `${doc}:${page.uid}:${page.rev}`;
  const known = cache.get(key);
  if (known) return known;
  const built = vectors(doc, pageIndex).then((segs) => new SnapIndex(segs, page.w, page.h));
  cache.set(key, built);
  built.catch(() => cache.delete(key));
  while (cache.size > CACHE_LIMIT) cache.delete(cache.keys().next().value as string);
  return built;
}
