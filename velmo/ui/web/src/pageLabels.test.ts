import { describe, expect, it } from 'vitest';
import type { LabelRange } from './engine';
import { labelsPreview, labelUnder, letters, nextRange, rangesToSend, roman } from './pageLabels';
import { parseSheets } from './reading';

const range = (start: number, style: string, prefix: string, first: number): LabelRange => ({ start, style, prefix, first });

describe('labels under ranges', () => {
  it.each([
    [1994, 'mcmxciv'],
    [4, 'iv'],
    [49, 'xlix'],
  ])('%i in roman numerals is %s', (n, text) => expect(roman(n)).toBe(text));

  it.each([
    [1, 'a'],
    [26, 'z'],
    [27, 'aa'],
    [28, 'bb'],
    [53, 'aaa'],
  ])('%i in letters is %s', (n, text) => expect(letters(n)).toBe(text));

  it('a range from the third page in lower-case roman: pages before it keep their numbers', () => {
    const ranges = [range(2, 'r', '', 1)];
    expect([0, 1, 2, 3, 4].map((i) => labelUnder(ranges, i))).toEqual(['1', '2', 'i', 'ii', 'iii']);
  });

  it('prefix A- from 101 names A-101, A-102 …; the preview shows 12 and the last', () => {
    const ranges = [range(0, 'D', 'A-', 101)];
    expect(labelsPreview(ranges, 3)).toBe('Sheets: A-101, A-102, A-103');
    expect(labelsPreview(ranges, 20)).toBe(
      'Sheets: A-101, A-102, A-103, A-104, A-105, A-106, A-107, A-108, A-109, A-110, A-111, A-112, … A-120',
    );
    expect(labelUnder([range(0, '', 'Cover', 1)], 0)).toBe('Cover');
    expect(labelUnder([range(0, 'A', 'App-', 1), range(3, 'D', '', 1)], 4)).toBe('2');
  });

  it('the untouched default range is sent as no labels; a new range starts after the largest start', () => {
    expect(rangesToSend([range(0, 'D', '', 1)])).toEqual([]);
    expect(rangesToSend([range(0, 'D', 'A-', 1)])).toEqual([range(0, 'D', 'A-', 1)]);
    expect(nextRange([range(0, 'D', '', 1), range(3, 'r', '', 1)], 10)).toEqual(range(4, 'D', '', 1));
    expect(nextRange([range(0, 'D', '', 1), range(4, 'r', '', 1)], 5)).toEqual(range(4, 'D', '', 1));
  });
});

describe('typed sheet lists', () => {
  const pages = [{ label: null }, { label: 'A-101' }, { label: null }, { label: 'a-103' }, { label: null }];
  it.each([
    ['1-3, 5', { pages: [0, 1, 2, 4] }],
    ['a-101; 4 to 2', { pages: [1, 2, 3] }],
    ['A-103, 1\u20132', { pages: [0, 1, 3] }],
    [' , ;', { error: 'Type the sheets, like 1-3, 5' }],
    ['2, 6', { error: 'There are 5 sheets: 6 is outside them' }],
    ['0-2', { error: 'There are 5 sheets: 0-2 is outside them' }],
    ['B-7', { error: '"B-7" isn\'t a sheet number or a sheet name' }],
  ])('%j gives %j', (text, result) => expect(parseSheets(text, pages)).toEqual(result));
});
