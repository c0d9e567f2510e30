// Where each page of a document stands in the scrolling column for a zoom and
// a layout, which page lies at a height, and the zoom that fits a pane.
import type { Layout } from '../base/store';

export const EDGE = 24;
export const GAP = 16;
const HALF_GAP = GAP / 2;

interface Sized {
  w: number;
  h: number;
}

export interface PageLayout {
  /** Per page: top and bottom of its row, and its left edge measured from the centre line. */
  tops: number[];
  bottoms: number[];
  lefts: number[];
  /** Width the widest row needs, and the column's total height. */
  rowWidth: number;
  height: number;
}

/** Pages that share a row in this layout: every page in two, all but the first in cover. */
const pairs = (layout: Layout, index: number, count: number) =>
  index + 1 < count && (layout === 'two' || (layout === 'cover' && index > 0));

export function layoutPages(pages: Sized[], zoom: number, layout: Layout): PageLayout {
  const out: PageLayout = { tops: [], bottoms: [], lefts: [], rowWidth: 0, height: 0 };
  let y = EDGE;
  const place = (i: number, top: number, bottom: number, left: number) => {
    out.tops[i] = top;
    out.bottoms[i] = bottom;
    out.lefts[i] = left;
  };
  for (let i = 0; i < pages.length; i++) {
    const page = pages[i];
    let rowHeight: number;
    if (pairs(layout, i, pages.length)) {
      const right = pages[i + 1];
      rowHeight = Math.max(page.h, right.h) * zoom;
      place(i, y, y + rowHeight, -HALF_GAP - page.w * zoom);
      place(i + 1, y, y + rowHeight, HALF_GAP);
      out.rowWidth = Math.max(out.rowWidth, 2 * Math.max(page.w, right.w) * zoom + GAP);
      i += 1;
    } else {
      rowHeight = page.h * zoom;
      const width = page.w * zoom;
      const left = layout === 'single' ? -width / 2 : layout === 'cover' && i === 0 ? HALF_GAP : -HALF_GAP - width;
      place(i, y, y + rowHeight, left);
      out.rowWidth = Math.max(out.rowWidth, layout === 'single' ? width : 2 * width + GAP);
    }
    y += rowHeight + GAP;
  }
  out.height = pages.length ? y - GAP + EDGE : 2 * EDGE;
  return out;
}

/** The first page whose bottom is at or below the height. */
export function pageAt(layout: PageLayout, y: number): number {
  let lo = 0;
  let hi = layout.bottoms.length - 1;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (layout.bottoms[mid] >= y) hi = mid;
    else lo = mid + 1;
  }
  return Math.max(0, lo);
}

/** The zoom a fit asks for in a pane, to three decimals, within the zoom range. */
export function fitZoom(
  fit: 'width' | 'page',
  pane: { width: number; height: number },
  pages: Sized[],
  current: number,
  layout: Layout,
  range: [number, number],
): number {
  const widest = Math.max(1, ...pages.map((p) => p.w));
  const tall = (pages[current] ?? pages[0])?.h || 1;
  const byWidth = layout === 'single' ? (pane.width - 60) / widest : (pane.width - 76) / (2 * widest);
  const zoom = fit === 'width' ? byWidth : Math.min(byWidth, (pane.height - 48) / tall);
  return Math.round(Math.min(range[1], Math.max(range[0], zoom)) * 1000) / 1000;
}

/** Device pixels for a page box of this width: rounded up to a step of 64, at least 64. */
export const bitmapWidth = (boxWidth: number, ratio: number) => Math.max(64, Math.ceil((boxWidth * ratio) / 64) * 64);

/**
 * The widest bitmap of a page, in steps of 64, that fits in a cache budget:
 * past it a single page picture would push every other page out, and a large
 * sheet at a high zoom would ask for hundreds of megabytes.
 */
export function widestBitmap(page: Sized, budget: number): number {
  const widest = Math.sqrt(((budget / 4) * page.w) / page.h);
  return Math.max(64, Math.floor(widest / 64) * 64);
}
