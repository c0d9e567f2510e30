import { describe, expect, it } from 'vitest';
import { parseSheets } from './reading';

const unlabelled = (n: number) => Array.from({ length: n }, () => ({ label: null as string | null }));

describe('parseSheets', () => {
  // Page 5 carries the label "2": a label wins over the number.
  const labelled = unlabelled(6).map((p, i) => (i === 4 ? { label: '2' } : p));
  it.each([
    ['2', labelled, { pages: [4] }],
    ['5-3', unlabelled(6), { pages: [2, 3, 4] }],
    ['7', unlabelled(6), { error: 'There are 6 sheets: 7 is outside them' }],
    ['1 to 3', unlabelled(6), { pages: [0, 1, 2] }],
    ['1\u20133', unlabelled(6), { pages: [0, 1, 2] }],
    ['1,,3;', unlabelled(6), { pages: [0, 2] }],
    ['3, 1-2, 2', unlabelled(6), { pages: [0, 1, 2] }],
    ['4-9', unlabelled(6), { error: 'There are 6 sheets: 4-9 is outside them' }],
    ['2, x', unlabelled(6), { error: '"x" isn\'t a sheet number or a sheet name' }],
    ['', unlabelled(6), { error: 'Type the sheets, like 1-3, 5' }],
  ])('%j gives %j', (text, pages, result) => expect(parseSheets(text, pages)).toEqual(result));
});
