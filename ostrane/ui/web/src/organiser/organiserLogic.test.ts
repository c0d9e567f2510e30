import { describe, expect, test } from 'vitest';
import { builtCards, cardAt, cardPictureWidth, dropOrder, draggedPages, firstScroll, fittedSize, insertionIndex, organiserGrid, pressSelection, selectionText } from './organiserLogic';

const A4 = { w: 595, h: 842 };
const SHEET = { w: 2592, h: 1728 };

describe('organiser grid', () => {
  test('columns, cell height, offsets and height follow the thumbnail size and width', () => {
    // (1000 − 48 + 20) / 170 = 5.7 → 5 columns; cell = round(150 × 1.3) + 30 = 225.
    const g = organiserGrid(Array.from({ length: 12 }, () => A4), 150, 1000);
    expect([g.columns, g.cellH, g.rows]).toEqual([5, 225, 3]);
    expect(g.left).toBe((1000 - (5 * 150 + 4 * 20)) / 2);
    expect(g.height).toBe(48 + 3 * 225 + 2 * 20);
    expect(cardAt(g, 7)).toEqual([g.left + 2 * 170, 24 + 245]);
    // A narrow window still has one column, 24 px in.
    const narrow = organiserGrid([A4], 280, 200);
    expect([narrow.columns, narrow.left]).toEqual([1, 24]);
  });

  test('the picture keeps its page shape and its bitmap width comes in steps of 40', () => {
    const g = organiserGrid([A4, SHEET], 150, 1000);
    const tall = fittedSize(A4, g);
    expect(tall.h).toBeCloseTo(195);
    expect(tall.w).toBeCloseTo((595 * 195) / 842);
    const wide = fittedSize(SHEET, g);
    expect(wide.w).toBeCloseTo(150);
    expect(cardPictureWidth(Math.round(wide.w), 2)).toBe(320);
    expect(cardPictureWidth(Math.round(tall.w), 1)).toBe(160);
    expect(cardPictureWidth(10, 1)).toBe(40);
  });

  test('only the rows in view and one either side are built, and the first view puts the current row a third down', () => {
    const g = organiserGrid(Array.from({ length: 1000 }, () => A4), 150, 1000);
    // Scrolled to row 100's top: rows 99 to floor((24 + 24500 + 600 − 24) / 245) + 1 = 103.
    const built = builtCards(g, 24 + 245 * 100, 600);
    expect(built[0]).toBe(99 * 5);
    expect(built[built.length - 1]).toBe(103 * 5 + 4);
    expect(firstScroll(g, 52, 600)).toBe(24 + 10 * 245 - 200);
    expect(firstScroll(g, 1, 600)).toBe(0);
  });

  test('the insertion index follows the pointer and stays within the pages', () => {
    const g = organiserGrid(Array.from({ length: 7 }, () => A4), 150, 1000);
    expect(insertionIndex(g, g.left, 30)).toBe(0);
    expect(insertionIndex(g, g.left + 170 * 2, 30)).toBe(2);
    expect(insertionIndex(g, g.left + 170 * 5, 30)).toBe(5);
    expect(insertionIndex(g, 5000, 5000)).toBe(7);
  });
});

describe('organiser selection and drops', () => {
  const uids = [1, 2, 3, 4, 5, 6];
  test.each([
    ['plain press selects only the page', [2, 3], 0, 4, { ctrl: false, shift: false }, [5], 4, false],
    ['plain press on a selected page keeps the group until release', [2, 5], 0, 4, { ctrl: false, shift: false }, [2, 5], 4, true],
    ['Ctrl toggles', [2], 0, 3, { ctrl: true, shift: false }, [2, 4], 3, false],
    ['Shift selects the run from the anchor', [2], 1, 4, { ctrl: false, shift: true }, [2, 3, 4, 5], 1, false],
    ['Shift backwards from the anchor', [5], 4, 1, { ctrl: false, shift: true }, [2, 3, 4, 5], 4, false],
    ['Ctrl Shift adds the run', [6], 0, 1, { ctrl: true, shift: true }, [6, 1, 2], 0, false],
  ])('%s', (_, sel, anchor, index, keys, after, newAnchor, release) => {
    expect(pressSelection(uids, sel, anchor, index, keys)).toEqual({ sel: after, anchor: newAnchor, selectOnRelease: release });
  });

  test('two non-adjacent selected pages dragged to the front go first in page order', () => {
    const dragged = draggedPages(uids, [5, 2], 5);
    expect(dragged).toEqual([2, 5]);
    expect(dropOrder(uids, dragged, 0)).toEqual([2, 5, 1, 3, 4, 6]);
    expect(draggedPages(uids, [5, 2], 3)).toEqual([3]);
  });

  test.each([
    ['back in its own place', [3], 2],
    ['just after itself', [3], 3],
    ['a block dropped inside itself', [3, 4], 3],
  ])('a page dropped %s sends nothing', (_, dragged, index) => {
    expect(dropOrder(uids, dragged, index)).toBeNull();
  });

  test('dropping at the end and in the middle', () => {
    expect(dropOrder(uids, [1, 2], 6)).toEqual([3, 4, 5, 6, 1, 2]);
    expect(dropOrder(uids, [6], 2)).toEqual([1, 2, 6, 3, 4, 5]);
  });

  test('the toolbar counts the selection', () => {
    expect(selectionText(0, 10)).toBe('10 pages');
    expect(selectionText(3, 10)).toBe('3 of 10 selected');
    expect(selectionText(0, 1)).toBe('1 page');
  });
});
