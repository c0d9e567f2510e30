import { describe, expect, it } from 'vitest';
import { copyScale, copyTarget, markupArea } from './copy';
import { newDocState } from '../store';

const a1 = { w: 2384, h: 1684 };
const near = (got: number[], want: number[]) => {
  expect(got).toHaveLength(want.length);
  got.forEach((v, i) => expect(v).toBeCloseTo(want[i], 6));
};

describe('what a copy takes', () => {
  it('grows the markups’ box by 1 % of the longer side and keeps it on the page', () => {
    const grow = 23.84;
    near(markupArea([[100, 200, 50, 40], [300, 100, 10, 10]], a1), [100 - grow, 100 - grow, 210 + 2 * grow, 140 + 2 * grow]);
    near(markupArea([[0, 0, 10, 10]], a1), [0, 0, 10 + grow, 10 + grow]);
    near(markupArea([[a1.w, a1.h, 0, 0]], a1), [a1.w - grow, a1.h - grow, grow, grow]);
  });

  it('keeps a picture of an A1 sheet at 150 dpi to 16 megapixels', () => {
    const s = copyScale(a1.w, a1.h, false);
    expect(a1.w * s * a1.h * s).toBeCloseTo(16_000_000, -2);
    expect(copyScale(200, 100, true)).toBeCloseTo(300 / 72);
  });

  it('names the selected text, the selected markups or the sheet', () => {
    const d = {
      ...newDocState({ id: 3, path: '/d/S.pdf', name: 'S.pdf', pages: [{ uid: 1, ...a1, label: 'A-101', rev: 0 }], openMs: 1, encrypted: false, guard: null }),
      markups: [{ id: 7, page: 0, bbox: [10, 10, 5, 5] }, { id: 8, page: 0, bbox: [40, 40, 5, 5] }],
    };
    expect(copyTarget(d, { textSel: null }).what).toBe('sheet A-101');
    expect(copyTarget(d, { textSel: { doc: 3, page: 0, rect: [1, 2, 3, 4], lines: [] } })).toEqual({ clip: [1, 2, 3, 4], what: 'the selected text' });
    expect(copyTarget({ ...d, sel: [7] }, { textSel: null }).what).toBe('the selected area');
    expect(copyTarget({ ...d, sel: [7, 8] }, { textSel: { doc: 9, page: 0, rect: [1, 2, 3, 4], lines: [] } }).what).toBe('the area of 2 markups');
  });
});
