import { describe, expect, test } from 'vitest';
import { formatRanges, parseRanges, presetScope, scopePages, splitGroups } from './pageRanges';

const pages = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, i) => from - 1 + i);

describe('page-range text', () => {
  test.each([
    ['2-', [pages(2, 10)]],
    ['-3', [pages(1, 3)]],
    ['7', [[6]]],
    [' 1 - 2 ;; 4,', [[0, 1], [3]]],
    ['8-10, 1-3, 2', [pages(8, 10), pages(1, 3), [1]]],
    ['1-10', [pages(1, 10)]],
    ['3-3', [[2]]],
  ])('%j on 10 pages gives the ranges in the order written', (text, ranges) => {
    expect(parseRanges(text, 10)).toEqual({ ranges });
  });

  test.each([
    ['5-3', '"5-3" is backwards: write it as 3-5'],
    ['0', '"0" is outside pages 1-10'],
    ['4-11', '"4-11" is outside pages 1-10'],
    ['11-', '"11-" is outside pages 1-10'],
    ['12-0', '"12-0" is outside pages 1-10'],
    ['a', '"a" isn\'t a page or range'],
    ['-', '"-" isn\'t a page or range'],
    ['1--3', '"1--3" isn\'t a page or range'],
    [',;, ;', 'Enter at least one page or range'],
    ['', 'Enter at least one page or range'],
    ['2, 9-4, x', '"9-4" is backwards: write it as 4-9'],
  ])('%j on 10 pages is refused: %s', (text, error) => {
    expect(parseRanges(text, 10)).toEqual({ error });
  });

  test('the formatter writes sorted distinct runs, and the picker yields their union', () => {
    expect(formatRanges([7, 0, 2, 1, 4, 2])).toBe('1-3, 5, 8');
    expect(formatRanges([])).toBe('');
    expect(scopePages(false, '5-6, 1-2, 2-5', 10)).toEqual({ pages: pages(1, 6) });
    expect(scopePages(true, 'ignored', 3)).toEqual({ pages: [0, 1, 2] });
    expect(scopePages(false, 'x', 3)).toEqual({ error: '"x" isn\'t a page or range' });
  });

  test.each([
    [[0, 1, 2], 3, { all: true, text: '' }],
    [[], 3, { all: true, text: '' }],
    [null, 3, { all: true, text: '' }],
    [[2, 0], 5, { all: false, text: '1, 3' }],
  ])('preset %j of %i pages opens the picker as %j', (preset, total, scope) => {
    expect(presetScope(preset, total)).toEqual(scope);
  });
});

describe('split groups', () => {
  test('every 3 of 10 pages makes 3, 3, 3 and 1', () => {
    const made = splitGroups('every', ' 3 ', 10, []);
    expect('groups' in made && made.groups.map((g) => g.length)).toEqual([3, 3, 3, 1]);
    expect('groups' in made && made.groups[3]).toEqual([9]);
  });

  test.each(['', '0', '1.5', 'two', '-2'])('every %j pages is refused', (text) => {
    expect(splitGroups('every', text, 10, [])).toEqual({ error: 'Enter a whole number of pages per file, 1 or more' });
  });

  test('ranges make one file each, in the order written; the selection one file in page order', () => {
    expect(splitGroups('ranges', '4-5, 1', 6, [])).toEqual({ groups: [[3, 4], [0]] });
    expect(splitGroups('ranges', '9', 6, [])).toEqual({ error: '"9" is outside pages 1-6' });
    expect(splitGroups('selected', '', 6, [4, 1])).toEqual({ groups: [[1, 4]] });
    expect(splitGroups('selected', '', 6, [])).toEqual({ error: 'Select pages in the grid first' });
  });
});
