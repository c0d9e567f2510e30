// Geometry of the document view: where each page sits in the scroll, which
// zoom a fit gives, how the wheel zooms, how wide a page's picture is asked
// for, and how large the presenter draws a page. Pure functions of numbers, so
// every pane and the presenter agree.
import type { AppState } from '../store';

export type DocLayout = AppState['docLayout'];

/** Pixels above the first row and below the last. */
export const OUTER_MARGIN = 24;
/** Pixels between rows, and between the two pages of a row. */
export const GAP = 16;
export const DZOOM_MIN = 0.02;
export const DZOOM_MAX = 16;
/** Picture widths come in steps of this many device pixels. */
export const BITMAP_STEP = 64;
/** No picture side is longer than this. */
export const BITMAP_SIDE_LIMIT = 6144;

export interface DocPageLayout {
  tops: number[];
  bottoms: number[];
  /** Left edge of each page relative to the content's vertical centre line. */
  xs: number[];
  height: number;
  /** Width of the widest row. */
  maxW: number;
}

/** Clamped to the zoom range and rounded to 0.001, as every stored document zoom is. */
export const storedZoom = (z: number): number =>
  Math.round(Math.min(DZOOM_MAX, Math.max(DZOOM_MIN, z)) * 1000) / 1000;

export function computeLayout(sizes: readonly [number, number][], zoom: number, layout: DocLayout = 'single'): DocPageLayout {
  const n = sizes.length;
  const tops = new Array<number>(n);
  const bottoms = new Array<number>(n);
  const xs = new Array<number>(n);
  let top = OUTER_MARGIN;
  let maxW = 0;
  for (let i = 0; i < n; i++) {
    const [w, h] = sizes[i];
    const paired = layout !== 'single' && !(layout === 'cover' && i === 0) && i + 1 < n;
    if (paired) {
      const [w2, h2] = sizes[i + 1];
      const rowH = Math.max(h, h2) * zoom;
      tops[i] = tops[i + 1] = top;
      bottoms[i] = bottoms[i + 1] = top + rowH;
      xs[i] = -GAP / 2 - w * zoom;
      xs[i + 1] = GAP / 2;
      maxW = Math.max(maxW, 2 * Math.max(w, w2) * zoom + GAP);
      top += rowH + GAP;
      i++;
      continue;
    }
    tops[i] = top;
    bottoms[i] = top + h * zoom;
    if (layout === 'single') xs[i] = (-w * zoom) / 2;
    else if (layout === 'cover' && i === 0) xs[i] = GAP / 2;
    else xs[i] = -GAP / 2 - w * zoom;
    maxW = Math.max(maxW, layout === 'single' ? w * zoom : 2 * w * zoom + GAP);
    top += h * zoom + GAP;
  }
  return { tops, bottoms, xs, height: top - GAP + OUTER_MARGIN, maxW };
}

/** Width of the scroll content in a pane of the given width. */
export const contentWidth = (l: DocPageLayout, paneW: number): number => Math.max(paneW, l.maxW + 2 * OUTER_MARGIN);

/** The page at a content y: the first whose bottom reaches it, else the last page. */
export function pageAtY(l: DocPageLayout, y: number): number {
  const b = l.bottoms;
  if (!b.length) return 0;
  let lo = 0;
  let hi = b.length - 1;
  if (b[hi] < y) return hi;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (b[mid] >= y) hi = mid;
    else lo = mid + 1;
  }
  return lo;
}

/** The pages built in a pane: half a pane height above and below the visible part. */
export function visiblePages(l: DocPageLayout, scrollTop: number, paneH: number): number[] {
  if (!l.tops.length) return [];
  const m = paneH / 2;
  const out: number[] = [];
  for (let i = pageAtY(l, scrollTop - m); i < l.tops.length && l.tops[i] < scrollTop + paneH + m; i++) out.push(i);
  return out;
}

export interface FitInput {
  fit: 'width' | 'page';
  paneW: number;
  paneH: number;
  layout: DocLayout;
  sizes: readonly [number, number][];
  current: number;
}

/** The zoom a fit gives, rounded and clamped; null when it does not apply. */
export function fitZoom({ fit, paneW, paneH, layout, sizes, current }: FitInput): number | null {
  if (paneW <= 0 || !sizes.length) return null;
  const widest = Math.max(...sizes.map((s) => s[0]));
  const a = layout === 'single' ? (paneW - 60) / widest : (paneW - 76) / (2 * widest);
  if (fit === 'width') return storedZoom(a);
  const page = sizes[current] ?? sizes[0];
  return storedZoom(Math.min(a, (paneH - 48) / page[1]));
}

/** The zoom after a Ctrl + wheel step, clamped but not rounded. */
export function wheelZoom(zoom: number, deltaY: number): number {
  const rate = Math.abs(deltaY) < 50 ? 0.01 : 0.0022;
  return Math.min(DZOOM_MAX, Math.max(DZOOM_MIN, zoom * Math.exp(-deltaY * rate)));
}

/** Device-pixel width of a page's picture: the shown width in steps of 64, at least 64, longer side at most 6,144. */
export function bitmapWidth(w: number, h: number, zoom: number, dpr: number): number {
  const stepped = Math.max(BITMAP_STEP, Math.ceil((w * zoom * dpr) / BITMAP_STEP) * BITMAP_STEP);
  return Math.min(stepped, Math.floor((w * BITMAP_SIDE_LIMIT) / Math.max(w, h)));
}

/**
 * The new scroll top after a zoom change: the same fraction of the same page
 * stays under the anchor (the pointer, else the pane's middle). A pane at the
 * very top with no pointer anchor stays at the top.
 */
export function anchoredScrollTop(
  oldLayout: DocPageLayout,
  oldZoom: number,
  newLayout: DocPageLayout,
  newZoom: number,
  sizes: readonly [number, number][],
  oldTop: number,
  anchor: number | null,
  paneH: number,
): number {
  if (oldTop === 0 && anchor === null) return 0;
  const a = anchor ?? paneH / 2;
  const i = pageAtY(oldLayout, oldTop + a);
  const h = sizes[i]?.[1];
  if (h === undefined) return oldTop;
  const f = (oldTop + a - oldLayout.tops[i]) / (h * oldZoom);
  return newLayout.tops[i] + f * h * newZoom - a;
}

/** The scroll top after a layout change at the same zoom: the page near the top stays near the top. */
export function relayoutScrollTop(oldLayout: DocPageLayout, newLayout: DocPageLayout, oldTop: number): number {
  const i = pageAtY(oldLayout, oldTop + OUTER_MARGIN);
  return Math.max(0, (newLayout.tops[i] ?? 0) - 12);
}

/** The size the presenter draws a page of w × h points in a window. */
export function presenterSize(w: number, h: number, winW: number, winH: number): { width: number; height: number; p: number } {
  const p = Math.min(winW / w, winH / h);
  return { width: Math.floor(w * p), height: Math.floor(h * p), p };
}

/** The presenter's render scale for a page drawn at fit p. */
export const presenterScale = (w: number, h: number, p: number, dpr: number): number =>
  Math.min(p * dpr, BITMAP_SIDE_LIMIT / Math.max(w, h));
