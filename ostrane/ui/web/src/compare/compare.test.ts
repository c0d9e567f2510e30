import { describe, expect, test } from 'vitest';
import { changeCountText, changePage, changeTarget, sideMarks, solidColour, type Change } from './compare';

const side = (page: number, boxes: [number, [number, number, number, number]][], text: string) => ({ page, boxes, text });

// An insert on the newer side's page 2 anchored after a word on the older side's page 1,
// a replace across both sides, and a delete on the older side's page 3.
const CHANGES: Change[] = [
  { kind: 'insert', a: null, b: side(1, [[1, [72, 300, 40, 12]]], 'brown'), anchor: side(0, [[0, [72, 290, 30, 12]]], 'quick') },
  { kind: 'replace', a: side(0, [[0, [10, 20, 30, 10]]], 'cat'), b: side(0, [[0, [10, 20, 34, 10]], [1, [5, 5, 5, 5]]], 'dog') },
  { kind: 'delete', a: side(2, [[2, [100, 700, 50, 12]]], 'old words'), b: null },
];

describe('comparison view', () => {
  test('the count says how many changes, and when the list was cut', () => {
    expect(changeCountText({ changes: CHANGES, truncated: false })).toBe('3 changes');
    expect(changeCountText({ changes: CHANGES.slice(0, 1), truncated: true })).toBe('1 change (first 5,000 shown)');
    expect(changeCountText({ changes: [], truncated: false })).toBe('0 changes');
  });

  test('a change is listed under the newer side\'s page, else the older side\'s', () => {
    expect(CHANGES.map(changePage)).toEqual([2, 1, 3]);
  });

  test('each side scrolls to its first box, or to the anchor where it has no text', () => {
    expect(changeTarget(CHANGES[0], 'b')).toEqual({ page: 1, top: 300 });
    expect(changeTarget(CHANGES[0], 'a')).toEqual({ page: 0, top: 290 });
    expect(changeTarget(CHANGES[2], 'a')).toEqual({ page: 2, top: 700 });
    expect(changeTarget(CHANGES[2], 'b')).toBeNull();
  });

  test('each side marks the rectangles of its own changes on their pages', () => {
    const newer = sideMarks(CHANGES, 'b');
    expect(newer.get(0)).toEqual([{ rect: [10, 20, 34, 10], change: 1 }]);
    expect(newer.get(1)?.map((m) => m.change)).toEqual([0, 1]);
    expect(newer.has(2)).toBe(false);
    expect([...sideMarks(CHANGES, 'a').keys()].sort()).toEqual([0, 2]);
  });

  test('the list dots use the change colours at full opacity', () => {
    expect(solidColour('rgba(29,122,70,.28)')).toBe('rgba(29,122,70,1)');
    expect(solidColour('rgba(214,138,0,.32)')).toBe('rgba(214,138,0,1)');
  });
});
