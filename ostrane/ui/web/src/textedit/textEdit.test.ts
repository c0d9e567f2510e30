import { describe, expect, it } from 'vitest';
import { caretPoint, lineOf, nearestPosition, wordAround, wordStep, type TextEditLayout } from './textEdit';

// Two lines: "ab" at y 10–20 with stops 0, 5, 10; "cde" at y 30–40 with stops 0, 4, 8, 12.
const layout: TextEditLayout = {
  uid: 1,
  text: 'ab cde',
  lines: [
    { start: 0, end: 2, xs: [0, 5, 10], top: 10, bottom: 20 },
    { start: 3, end: 6, xs: [0, 4, 8, 12], top: 30, bottom: 40 },
  ],
  rect: [0, 10, 12, 30],
  font: 'Helvetica',
  substitute: null,
  fit: null,
};

describe('caret positions', () => {
  it.each([
    ['inside the first line', 6, 15, undefined, 1],
    ['nearest stop wins, the first on a tie', 2.5, 15, undefined, 0],
    ['below every line: the last line', 11, 100, undefined, 6],
    ['between the lines: the nearer one', 4.2, 27, undefined, 4],
    ['a given line, whatever y', 9, 0, 1, 5],
  ])('%s', (_, x, y, line, want) => {
    expect(nearestPosition(layout, x, y, line)).toBe(want);
  });

  it('no lines: position 0', () => {
    expect(nearestPosition({ ...layout, lines: [] }, 50, 50)).toBe(0);
  });

  it('draws the caret on the line that holds it, clamped to its stops', () => {
    expect(caretPoint(layout, 2)).toEqual({ x: 10, top: 10, bottom: 20 });
    expect(caretPoint(layout, 5)).toEqual({ x: 8, top: 30, bottom: 40 });
    // Past every line's end: the last line, its last stop.
    expect(lineOf(layout, 9)).toBe(1);
    expect(caretPoint(layout, 9)).toEqual({ x: 12, top: 30, bottom: 40 });
  });
});

describe('word steps', () => {
  const chars = [...'gate  valve 12'];
  it.each([
    [0, true, 6],
    [4, true, 6],
    [6, true, 12],
    [14, false, 12],
    [12, false, 6],
    [6, false, 0],
    [0, false, 0],
    [14, true, 14],
  ])('from %i rightwards %s goes to %i', (from, right, want) => {
    expect(wordStep(chars, from, right)).toBe(want);
  });
});

describe('wordAround', () => {
  const chars = [...'Is this nonsense  like'];
  it.each([
    [10, [8, 16]], // inside "nonsense"
    [8, [8, 16]], // at its start
    [16, [8, 16]], // right after it
    [17, [16, 18]], // between the two spaces after it: the blanks
    [0, [0, 2]],
    [22, [18, 22]], // at the end: the last word
  ] as [number, [number, number]][])('at %i gives %j', (pos, want) => {
    expect(wordAround(chars, pos)).toEqual(want);
  });
});
