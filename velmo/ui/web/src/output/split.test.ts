import { describe, expect, it } from 'vitest';
import { splitGroups } from './split';

const sheets = (n: number) => Array.from({ length: n }, (_, i) => ({ uid: 100 + i, label: null as string | null }));

describe('split groups', () => {
  it('splits 10 sheets every 3 into four files, the last holding one sheet', () => {
    expect(splitGroups('every', '3', sheets(10), [])).toEqual({ groups: [[0, 1, 2], [3, 4, 5], [6, 7, 8], [9]] });
  });

  it.each(['0', '2.5', '', '-1', 'x'])('refuses %j sheets per file', (text) => {
    expect(splitGroups('every', text, sheets(10), [])).toEqual({ error: 'Enter a whole number of sheets per file, 1 or more' });
  });

  it('makes one file per range, each through the sheet list rules', () => {
    expect(splitGroups('ranges', '1-3; 4, 6-5', sheets(6), [])).toEqual({ groups: [[0, 1, 2], [3], [4, 5]] });
    expect(splitGroups('ranges', '1-3, 9', sheets(6), [])).toEqual({ error: 'There are 6 sheets: 9 is outside them' });
    expect(splitGroups('ranges', ' ,; ', sheets(6), [])).toEqual({ error: 'Enter ranges like 1-3, 4, 5-8 (one file each)' });
  });

  it('makes one file of the selected sheets in document order', () => {
    expect(splitGroups('selection', '', sheets(6), [104, 101])).toEqual({ groups: [[1, 4]] });
    expect(splitGroups('selection', '', sheets(6), [])).toEqual({ error: 'Select sheets in the pages view first' });
  });
});
