import { describe, expect, it } from 'vitest';
import { MAIN_BUDGET } from '../base/bridge';
import { closeUpRect, needsCloseUp, pixelHeight, widestWholeBitmap } from './closeUp';

const a4 = { w: 595, h: 842 };
const sheet = { w: 2592, h: 1728 }; // 36 x 24 in

describe('when a page is drawn in close-ups', () => {
  it.each([
    ['A4 at 100 %', a4, 640, false],
    ['A4 at 200 %', a4, 1216, false],
    ['A4 at 400 %', a4, 2432, true],
    ['a 36 x 24 in sheet fitted to 1600 px', sheet, 1600, false],
    ['a 36 x 24 in sheet at 400 %', sheet, 10368, true],
  ])('%s', (_, page, width, expected) => {
    expect(needsCloseUp(page, width, MAIN_BUDGET)).toBe(expected);
  });

  it('holds a whole bitmap of at most a quarter of the budget under them', () => {
    const w = widestWholeBitmap(sheet, MAIN_BUDGET);
    expect(w * pixelHeight(sheet, w) * 4).toBeLessThanOrEqual(MAIN_BUDGET / 4);
    expect(w % 64).toBe(0);
  });
});

describe('the close-up of what a pane shows', () => {
  // The sheet at 400 % with one bitmap pixel a CSS pixel: a box 10368 x 6912 at (24, 24).
  const box = { left: 24, top: 24, width: 10368, height: 6912 };
  const width = 10368;

  it.each([
    ['a view inside the page, widened by the margin onto the grid', { left: 3000, top: 2000, width: 1600, height: 1000 }, { x: 2816, y: 1792, w: 2048, h: 1536 }],
    ['a view at the top left, from the page corner', { left: 0, top: 0, width: 1600, height: 1000 }, { x: 0, y: 0, w: 1792, h: 1280 }],
    ['a view past the bottom right, up to the page edge', { left: 9600, top: 6400, width: 1600, height: 1000 }, { x: 9216, y: 6144, w: 1152, h: 768 }],
    ['a view beside the page', { left: 10500, top: 0, width: 1600, height: 1000 }, null],
  ])('%s', (_, view, expected) => {
    expect(closeUpRect(sheet, width, box, view)).toEqual(expected);
  });

  it('counts in bitmap pixels when a CSS pixel holds two', () => {
    const half = { left: 24, top: 24, width: 5184, height: 3456 };
    expect(closeUpRect(sheet, width, half, { left: 24, top: 24, width: 800, height: 500 })).toEqual({ x: 0, y: 0, w: 1792, h: 1280 });
  });

  it('keeps each side within what the back end draws', () => {
    const r = closeUpRect(sheet, width, box, { left: 0, top: 0, width: 9000, height: 9000 });
    expect(r).toEqual({ x: 0, y: 0, w: 8000, h: 6912 });
  });
});
