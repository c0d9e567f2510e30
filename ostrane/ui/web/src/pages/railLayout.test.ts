import { describe, expect, test } from 'vitest';
import { labelsInUse, madeThumbs, railClick, railColumn, scrollToShow } from './railLayout';

// A4 portrait, A1 portrait, a 36 x 24 in sheet and A4 turned: thumbnails 112 wide.
const SHEETS = [{ w: 595, h: 842 }, { w: 1684, h: 2384 }, { w: 2592, h: 1728 }, { w: 842, h: 595 }];

describe('rail column', () => {
  test('thumbnails are 112 wide with a 34 px label band, 12 px above the first and below the last', () => {
    const c = railColumn(SHEETS);
    const heights = SHEETS.map((p) => (112 * p.h) / p.w);
    expect(c.heights).toEqual(heights);
    expect(c.tops[0]).toBe(12);
    expect(c.tops[2]).toBeCloseTo(12 + heights[0] + 34 + heights[1] + 34);
    expect(c.height).toBeCloseTo(12 + heights.reduce((a, h) => a + h + 34, 0) + 12);
  });

  test('only thumbnails within a column height of the view are made', () => {
    const c = railColumn(Array.from({ length: 100 }, () => ({ w: 112, h: 112 })));
    // Each slot is 146 px; a 300 px view scrolled to 3000 makes 2700 … 3600.
    const made = madeThumbs(c, 3000, 300);
    expect(made[0]).toBe(Math.floor((2700 - 12 - 146) / 146) + 1);
    expect(made[made.length - 1]).toBe(Math.floor((3600 - 12) / 146));
    expect(madeThumbs(c, 0, 300)[0]).toBe(0);
  });

  test('the column scrolls just enough to show the current thumbnail', () => {
    const c = railColumn(Array.from({ length: 20 }, () => ({ w: 112, h: 112 })));
    expect(scrollToShow(c, 0, 500, 400)).toBe(0);
    expect(scrollToShow(c, 5, 800, 400)).toBe(12 + 5 * 146 - 12);
    expect(scrollToShow(c, 5, 500, 400)).toBeNull();
    // Below: its label band ends 12 px above the bottom.
    expect(scrollToShow(c, 10, 0, 400)).toBe(12 + 10 * 146 + 146 + 12 - 400);
    expect(scrollToShow(c, 1, 0, 400)).toBeNull();
  });
});

describe('rail clicks', () => {
  const uids = [11, 12, 13, 14, 15];
  test.each([
    ['plain click selects only the page and shows it', [12, 14], 2, { ctrl: false, shift: false }, [13], true],
    ['Ctrl adds a page', [12], 3, { ctrl: true, shift: false }, [12, 14], false],
    ['Ctrl removes a selected page', [12, 14], 3, { ctrl: true, shift: false }, [12], false],
    ['Shift with nothing selected selects from the first page', [], 2, { ctrl: false, shift: true }, [11, 12, 13], false],
    ['Shift selects from the last selected page, backwards too', [12, 15], 2, { ctrl: false, shift: true }, [13, 14, 15], false],
  ])('%s', (_, sel, index, keys, after, show) => {
    expect(railClick(uids, sel, index, keys)).toEqual({ sel: after, show });
  });
});

test('labels are in use when there are ranges or a label is not its page number', () => {
  expect(labelsInUse([], ['1', '2', '3'])).toBe(false);
  expect(labelsInUse([{}], ['1', '2'])).toBe(true);
  expect(labelsInUse([], ['1', 'A-2'])).toBe(true);
});
