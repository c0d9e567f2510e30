import { describe, expect, it } from 'vitest';
import type { PageText } from './pageText';
import { boundsOf, lineRects, nearestChar, onChar, rangeText, wordsInBox } from './textGeometry';
import type { Rect } from './toolState';

/** Characters laid out from their boxes; a null box is a generated one (0 × 0). */
function laid(chars: string, boxes: (Rect | null)[]): PageText {
  return { chars, boxes: boxes.map((b) => b ?? [0, 0, 0, 0]) };
}

/** A line of `chars` at (x, y), each 6 wide and 10 high, one after another. */
function line(chars: string, x: number, y: number): Rect[] {
  return Array.from(chars, (_, i) => [x + 6 * i, y, 6, 10] as Rect);
}

// "ab" on one line, "cd" on the next, and "e" far along the first line.
const twoLines = laid('ab\r\ncd', [...line('ab', 10, 100), null, null, ...line('cd', 10, 120)]);

describe('nearestChar', () => {
  it.each([
    ['inside a box', 17, 105, 1],
    ['left of the line', 0, 104, 0],
    ['between lines, nearer the upper one', 12, 111, 0],
    ['below the lower line', 20, 140, 5],
    ['a vertical gap weighs four times a horizontal one', 40, 112, 1],
  ])('%s', (_, x, y, want) => {
    expect(nearestChar(twoLines, x, y)).toBe(want);
  });

  it('finds nothing without boxes, and skips boxless characters', () => {
    expect(nearestChar(laid('', []), 5, 5)).toBe(-1);
    expect(nearestChar(laid(' ', [null]), 0, 0)).toBe(-1);
  });

  it('counts a point as on text within 3 units of the box', () => {
    expect(onChar(twoLines, 0, 7, 100)).toBe(true);
    expect(onChar(twoLines, 0, 6.9, 97.9)).toBe(false);
    expect(onChar(twoLines, 2, 10, 100)).toBe(false);
  });
});

describe('lineRects', () => {
  it.each<[string, PageText, number, number, Rect[]]>([
    ['a range over two lines gives two rectangles', twoLines, 0, 5, [[10, 100, 12, 10], [10, 120, 12, 10]]],
    ['either order', twoLines, 5, 0, [[10, 100, 12, 10], [10, 120, 12, 10]]],
    ['boxless characters alone give none', twoLines, 2, 3, []],
    // Two words 20 apart on one line: a gap wider than twice the height (10) splits them.
    ['a gap over twice the height starts a new rectangle', laid('ab', [[10, 100, 6, 10], [37, 100, 6, 10]]), 0, 1, [[10, 100, 6, 10], [37, 100, 6, 10]]],
    ['a gap of exactly twice the height does not', laid('ab', [[10, 100, 6, 10], [36, 100, 6, 10]]), 0, 1, [[10, 100, 32, 10]]],
    ['a character far back on the same height starts a new rectangle', laid('ab', [[100, 100, 6, 10], [10, 100, 6, 10]]), 0, 1, [[100, 100, 6, 10], [10, 100, 6, 10]]],
    ['a taller character on the line joins it', laid('aB', [[10, 100, 6, 10], [16, 96, 8, 16]]), 0, 1, [[10, 96, 14, 16]]],
    ['indexes past the end are ignored', twoLines, 4, 99, [[10, 120, 12, 10]]],
  ])('%s', (_, text, a, b, want) => {
    expect(lineRects(text, a, b)).toEqual(want);
  });
});

describe('rangeText and wordsInBox', () => {
  it('turns CR LF into LF and trims', () => {
    expect(rangeText(twoLines, 5, 0)).toBe('ab\ncd');
    expect(rangeText(laid(' x ', [null, [0, 0, 5, 5], null]), 0, 2)).toBe('x');
  });

  it('indexes by character, not by UTF-16 unit', () => {
    const text = laid('𝐀bc', line('𝐀bc', 0, 0));
    expect(rangeText(text, 1, 2)).toBe('bc');
  });

  it('gives the words whose centres lie in the box, their lines and their text', () => {
    const page = laid('one two\r\nsix', [...line('one two', 10, 100), null, null, ...line('six', 34, 120)]);
    // Covers "two" (x 34..52) on the first line, not the blank before it, and "six" below it.
    const found = wordsInBox(page, [32, 95, 40, 40]);
    expect(found).toEqual({ rects: [[34, 100, 18, 10], [34, 120, 18, 10]], text: 'two six' });
  });

  it('finds nothing in an empty box; a boxless character ends a run', () => {
    expect(wordsInBox(twoLines, [200, 200, 10, 10])).toBeNull();
    const spaced = laid('a b', [[0, 0, 6, 10], null, [12, 0, 6, 10]]);
    expect(wordsInBox(spaced, [0, 0, 20, 10])).toEqual({ rects: [[0, 0, 6, 10], [12, 0, 6, 10]], text: 'a b' });
  });

  it('bounds rectangles with a margin', () => {
    expect(boundsOf([[10, 100, 12, 10], [10, 120, 30, 10]], 2)).toEqual([8, 98, 34, 34]);
  });
});
