import { describe, expect, it } from 'vitest';
import { OVERSCAN, rowWindow, scrollToShow } from './rowWindow';

// The palette's own measures: rows of 34 px under 4 px of padding, 380 px shown.
const ROW = 34;
const PAD = 4;
const VIEW = 380;

describe('rowWindow', () => {
  it.each([
    ['an empty list', 0, 0, 0, { first: 0, end: 0 }],
    ['a list shorter than the view', 5, 0, 0, { first: 0, end: 5 }],
    // 380 px show rows 0 … 11 (the twelfth in part), then the overscan.
    ['the top of a long list', 143, 0, 0, { first: 0, end: 12 + OVERSCAN }],
    // Scrolled to row 50's top (4 + 50 * 34): rows 50 … 61 show.
    ['the middle of a long list', 143, PAD + 50 * ROW, 50, { first: 50 - OVERSCAN, end: 62 + OVERSCAN }],
    ['the bottom of a long list', 143, PAD + 143 * ROW + PAD - VIEW, 142, { first: 131 - OVERSCAN, end: 143 }],
    ['a highlight above the rows shown', 143, PAD + 50 * ROW, 3, { first: 3, end: 62 + OVERSCAN }],
    ['a highlight below the rows shown', 143, 0, 100, { first: 0, end: 101 }],
  ])('draws the rows that show and the highlighted one, for %s', (_case, count, scrollTop, keep, drawn) => {
    expect(rowWindow(count, ROW, PAD, scrollTop, VIEW, keep)).toEqual(drawn);
  });

  it('draws every row that shows, whatever the offset', () => {
    for (let scrollTop = 0; scrollTop <= PAD * 2 + 143 * ROW - VIEW; scrollTop += 7) {
      const { first, end } = rowWindow(143, ROW, PAD, scrollTop, VIEW, 0);
      const firstShown = Math.floor(Math.max(0, scrollTop - PAD) / ROW);
      const lastShown = Math.min(142, Math.floor((scrollTop + VIEW - PAD - 1) / ROW));
      expect(first <= firstShown && end > lastShown, `offset ${scrollTop}: ${first} … ${end}`).toBe(true);
    }
  });
});

describe('scrollToShow', () => {
  it.each([
    ['a row in view stays put', 3, 0, 0],
    ['a row in view of a scrolled list stays put', 20, 600, 600],
    ['a row above the view comes to the top', 2, 600, PAD + 2 * ROW],
    ['a row below the view comes to the bottom', 11, 0, PAD + 12 * ROW - VIEW],
    ['a row cut at the bottom comes whole', 12, PAD + ROW, PAD + 13 * ROW - VIEW],
    ['the first row of a scrolled list', 0, 300, PAD],
  ])('%s', (_case, index, scrollTop, wanted) => {
    const got = scrollToShow(index, ROW, PAD, scrollTop, VIEW);
    expect(got).toBe(wanted);
    // The row shows whole at the new offset.
    const top = PAD + index * ROW;
    expect(top >= got && top + ROW <= got + VIEW).toBe(true);
  });
});
