import { describe, expect, it } from 'vitest';
import {
  anchoredScrollTop,
  bitmapWidth,
  computeLayout,
  contentWidth,
  fitZoom,
  pageAtY,
  presenterScale,
  presenterSize,
  relayoutScrollTop,
  storedZoom,
  visiblePages,
  wheelZoom,
} from './layout';

const sheets = (n: number, w = 600, h = 800): [number, number][] => Array.from({ length: n }, () => [w, h]);

describe('computeLayout', () => {
  it('puts a cover alone in the right half and pairs the pages after it', () => {
    const l = computeLayout(sheets(3), 1, 'cover');
    expect(l.tops).toEqual([24, 840, 840]);
    expect(l.bottoms).toEqual([824, 1640, 1640]);
    expect(l.xs).toEqual([8, -608, 8]);
    expect(l.height).toBe(1664);
    expect(contentWidth(l, 300)).toBe(1264);
    expect(contentWidth(l, 1500)).toBe(1500);
  });

  it.each([
    ['two', 3, [-608, 8, -608], [24, 24, 840]],
    ['cover', 2, [8, -608], [24, 840]],
    ['single', 2, [-300, -300], [24, 840]],
  ] as const)('%s layout of %i pages', (layout, n, xs, tops) => {
    const l = computeLayout(sheets(n), 1, layout);
    expect(l.xs).toEqual(xs);
    expect(l.tops).toEqual(tops);
  });

  it('gives a row the taller page height and scales with the zoom', () => {
    const l = computeLayout([[595, 842], [842, 595], [595, 842]], 0.5, 'two');
    expect(l.tops).toEqual([24, 24, 24 + 421 + 16]);
    expect(l.bottoms[0]).toBe(24 + 421);
    expect(l.xs[0]).toBeCloseTo(-8 - 297.5);
    expect(l.maxW).toBeCloseTo(2 * 421 + 16);
    expect(l.height).toBeCloseTo(24 + 421 + 16 + 421 + 24);
  });

  it('has no pages and only its margins for an empty document', () => {
    const l = computeLayout([], 1);
    expect(l.tops).toEqual([]);
    expect(pageAtY(l, 100)).toBe(0);
    expect(visiblePages(l, 0, 500)).toEqual([]);
  });
});

describe('pages by position', () => {
  const l = computeLayout(sheets(10), 1, 'single');
  it('finds the first page whose bottom reaches a y, the last past the end', () => {
    expect(pageAtY(l, 0)).toBe(0);
    expect(pageAtY(l, 824)).toBe(0);
    expect(pageAtY(l, 825)).toBe(1);
    expect(pageAtY(l, 1e9)).toBe(9);
  });

  it('builds half a pane height above and below the visible part', () => {
    // Pane 600 high at scroll 2000: pages from y 1700 while tops < 2900.
    expect(visiblePages(l, 2000, 600)).toEqual([2, 3]);
    expect(visiblePages(l, 0, 600)).toEqual([0, 1]);
  });
});

describe('fits', () => {
  it('fits a page in a 1,000 × 800 pane at 0.949', () => {
    expect(fitZoom({ fit: 'page', paneW: 1000, paneH: 800, layout: 'single', sizes: sheets(3, 612, 792), current: 1 })).toBe(0.949);
  });

  it('fits two 600-point pages across 1,276 pixels at 1', () => {
    expect(fitZoom({ fit: 'width', paneW: 1276, paneH: 500, layout: 'two', sizes: sheets(4), current: 0 })).toBe(1);
  });

  it('uses the first page when the current index is out of range, and nothing without a width', () => {
    const sizes: [number, number][] = [[600, 400], [600, 2000]];
    expect(fitZoom({ fit: 'page', paneW: 2000, paneH: 448, layout: 'single', sizes, current: 9 })).toBe(1);
    expect(fitZoom({ fit: 'page', paneW: 0, paneH: 448, layout: 'single', sizes, current: 0 })).toBeNull();
    expect(fitZoom({ fit: 'width', paneW: 800, paneH: 448, layout: 'single', sizes: [], current: 0 })).toBeNull();
  });
});

describe('Ctrl + wheel', () => {
  it.each([
    [100, 0.803],
    [-30, 1.35],
  ])('deltaY %d at zoom 1 gives %d', (delta, zoom) => {
    expect(storedZoom(wheelZoom(1, delta))).toBe(zoom);
  });

  it('stops at 16 and 0.02', () => {
    expect(wheelZoom(15.9, -1000)).toBe(16);
    expect(wheelZoom(0.021, 1000)).toBe(0.02);
  });
});

describe('picture widths', () => {
  it.each([
    [595, 842, 1, 1.5, 896],
    [600, 10000, 4, 2, 368],
    [600, 800, 0.001, 1, 64],
    [600, 800, 1, 1, 640],
  ])('a %i × %i page at zoom %d and ratio %d is asked %i wide', (w, h, zoom, dpr, b) => {
    expect(bitmapWidth(w, h, zoom, dpr)).toBe(b);
  });
});

describe('scroll place', () => {
  const sizes = sheets(5);
  it('stays at the top when the pane was at the top and no pointer anchors', () => {
    const a = computeLayout(sizes, 1);
    const b = computeLayout(sizes, 2);
    expect(anchoredScrollTop(a, 1, b, 2, sizes, 0, null, 600)).toBe(0);
  });

  it('keeps the same point of the page under the anchor', () => {
    const a = computeLayout(sizes, 1);
    const b = computeLayout(sizes, 2);
    // Pointer at 100 over scroll 1000: content y 1100 is 260 points into page 2 (top 840).
    const top = anchoredScrollTop(a, 1, b, 2, sizes, 1000, 100, 600);
    expect(top + 100).toBeCloseTo(b.tops[1] + 260 * 2);
  });

  it('keeps the page near the top near the top when the layout changes', () => {
    const a = computeLayout(sizes, 1, 'single');
    const b = computeLayout(sizes, 1, 'two');
    // Page 3 (index 2) at the top of the single layout lands in the second row of two.
    expect(relayoutScrollTop(a, b, a.tops[2])).toBe(b.tops[2] - 12);
  });
});

describe('presenter', () => {
  it('draws a 612 × 792 page 834 × 1,080 in a 1,920 × 1,080 window', () => {
    const { width, height, p } = presenterSize(612, 792, 1920, 1080);
    expect([width, height]).toEqual([834, 1080]);
    expect(presenterScale(612, 792, p, 1)).toBeCloseTo(1080 / 792);
    expect(presenterScale(612, 792, p, 8)).toBeCloseTo(6144 / 792);
  });
});
