import { describe, expect, it } from 'vitest';
import { bitmapWidth, fitZoom, layoutPages, pageAt, widestBitmap } from './pageLayout';

const A4 = { w: 595, h: 842 };
const A4_LANDSCAPE = { w: 842, h: 595 };
const A1 = { w: 1684, h: 2384 };
const SHEET_36_24 = { w: 2592, h: 1728 };

/** Rows as lists of 1-based page numbers, with each page's side of the centre line. */
function rows(count: number, layout: 'single' | 'two' | 'cover') {
  const l = layoutPages(Array.from({ length: count }, () => A4), 1, layout);
  const byTop = new Map<number, string[]>();
  l.tops.forEach((top, i) => byTop.set(top, [...(byTop.get(top) ?? []), `${i + 1}${l.lefts[i] >= 0 ? 'R' : 'L'}`]));
  return [...byTop.values()];
}

describe('page layout', () => {
  it.each([
    ['cover', 5, [['1R'], ['2L', '3R'], ['4L', '5R']]],
    ['cover', 4, [['1R'], ['2L', '3R'], ['4L']]],
    ['two', 3, [['1L', '2R'], ['3L']]],
  ] as const)('%s layout of %i pages gives rows %j', (layout, n, expected) => {
    expect(rows(n, layout)).toEqual(expected);
  });

  it('puts the pair 8 px either side of the centre line and sizes the row by the taller and wider page', () => {
    const l = layoutPages([A4, A4_LANDSCAPE], 0.5, 'two');
    expect(l.lefts).toEqual([-8 - 297.5, 8]);
    expect(l.bottoms[0] - l.tops[0]).toBe(421);
    expect(l.rowWidth).toBe(2 * 421 + 16);
    expect(l.height).toBe(24 + 421 + 24);
  });

  it('stacks single pages centred, 16 px apart, with 24 px above and below', () => {
    const l = layoutPages([A4, A1, SHEET_36_24], 1, 'single');
    expect(l.tops).toEqual([24, 24 + 842 + 16, 24 + 842 + 16 + 2384 + 16]);
    expect(l.lefts).toEqual([-297.5, -842, -1296]);
    expect(l.rowWidth).toBe(2592);
    expect(l.height).toBe(l.bottoms[2] + 24);
  });

  it('finds the page at a height by the first bottom at or below it', () => {
    const l = layoutPages([A4, A4, A4], 1, 'single');
    expect([0, 866, 867, 882, 883, 5000].map((y) => pageAt(l, y))).toEqual([0, 0, 1, 1, 1, 2]);
  });
});

describe('fitting', () => {
  const range: [number, number] = [0.1, 8];
  it('fits width against the widest page, and page against the current page height', () => {
    const pages = [A4, A4_LANDSCAPE, A4];
    expect(fitZoom('width', { width: 1000, height: 700 }, pages, 0, 'single', range)).toBe(1.116);
    // the landscape page is current: its own height decides
    expect(fitZoom('page', { width: 1000, height: 700 }, pages, 1, 'single', range)).toBe(1.096);
    expect(fitZoom('page', { width: 1000, height: 700 }, pages, 0, 'single', range)).toBe(0.774);
    expect(fitZoom('width', { width: 1000, height: 700 }, pages, 0, 'two', range)).toBe(0.549);
  });

  it('stays inside the zoom range for a 36 x 24 in sheet in a small pane', () => {
    expect(fitZoom('width', { width: 200, height: 100 }, [SHEET_36_24], 0, 'single', range)).toBe(0.1);
  });

  it.each([
    [100, 1, 128],
    [10, 1, 64],
    [640, 1, 640],
    [641, 1, 704],
    [400, 1.5, 640],
  ])('a %f px box at ratio %f asks for %i px', (box, ratio, w) => expect(bitmapWidth(box, ratio)).toBe(w));
});

describe('the widest page bitmap', () => {
  it.each([
    ['a 36 x 24 in sheet', SHEET_36_24],
    ['A1', A1],
    ['A4', A4],
  ])('keeps one bitmap of %s within the 32 MiB main budget, in steps of 64', (_, page) => {
    const w = widestBitmap(page, 33_554_432);
    const h = Math.round((w * page.h) / page.w);
    expect(w % 64).toBe(0);
    expect(w * h * 4).toBeLessThanOrEqual(33_554_432);
    expect((w + 64) * Math.round(((w + 64) * page.h) / page.w) * 4).toBeGreaterThan(33_554_432);
  });

  it('leaves widths at ordinary zooms alone and caps a 36 x 24 in sheet at 400 %', () => {
    expect(Math.min(bitmapWidth(595 * 1.5, 1), widestBitmap(A4, 33_554_432))).toBe(896);
    expect(Math.min(bitmapWidth(2592 * 4, 1), widestBitmap(SHEET_36_24, 33_554_432))).toBe(3520);
  });
});
