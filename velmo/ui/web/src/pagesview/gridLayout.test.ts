import { describe, expect, it } from 'vitest';
import { builtCards, cardAt, cardPictureWidth, fittedSize, gridLayout, insertionIndex } from './gridLayout';

const a4 = { w: 595, h: 842 };
const a1 = { w: 2384, h: 1684 };

describe('card grid', () => {
  it('lays cards out in columns of the card size with 20-pixel gaps', () => {
    // 1,000 wide: floor((1000 − 48 + 20) / 170) = 5 columns; ratio 842/595 = 1.415.
    const g = gridLayout(Array(12).fill(a4), 150, 1000);
    expect(g.columns).toBe(5);
    expect(g.rows).toBe(3);
    expect(g.cellH).toBe(Math.round(150 * (842 / 595)) + 30);
    expect(g.left).toBe((1000 - (5 * 150 + 4 * 20)) / 2);
    expect(g.height).toBe(48 + 3 * g.cellH + 2 * 20);
    expect(cardAt(g, 6)).toEqual([g.left + 170, 24 + g.cellH + 20]);
  });

  it('clamps the page ratio and keeps at least one column and the left margin', () => {
    const tall = gridLayout([{ w: 100, h: 1000 }], 150, 100);
    expect(tall.cellH).toBe(Math.round(150 * 1.45) + 30);
    expect(tall.columns).toBe(1);
    expect(tall.left).toBe(24);
    const wide = gridLayout([{ w: 1000, h: 100 }], 150, 800);
    expect(wide.cellH).toBe(75 + 30);
  });

  it('fits a page into the picture area and renders it in steps of 40', () => {
    const g = gridLayout([a1, a4], 150, 1000);
    const f = fittedSize(a1, g);
    expect(f.w).toBeCloseTo(150);
    expect(f.h).toBeCloseTo((150 * 1684) / 2384);
    expect(cardPictureWidth(150, 1)).toBe(160);
    expect(cardPictureWidth(150, 3)).toBe(320);
    expect(cardPictureWidth(5, 1)).toBe(40);
  });

  it('builds the rows in view and one row above and below', () => {
    const g = gridLayout(Array(100).fill(a4), 150, 1000);
    const rowH = g.cellH + 20;
    const built = builtCards(g, 5 * rowH + 24, 2 * rowH - 1);
    expect(built[0]).toBe(4 * 5);
    expect(built.at(-1)).toBe(8 * 5 - 1);
    expect(builtCards(g, 0, rowH)[0]).toBe(0);
  });

  it.each([
    // Left of the first card of the first row, between cards, past the end of a row, below the last row.
    [10, 30, 0],
    [24 + 160, 30, 1],
    [2000, 30, 5],
    [24 + 160, 100_000, 11],
  ])('a pointer at (%d, %d) inserts at %d', (x, y, at) => {
    const g = gridLayout(Array(11).fill(a4), 150, 900);
    expect(g.columns).toBe(5);
    expect(insertionIndex({ ...g, left: 24 }, x, y)).toBe(at);
  });
});
