import { beforeEach, describe, expect, it } from 'vitest';
import type { PageText } from '../base/pageText';
import { boxMarkSpec, rangeMarkSpec } from './textSelect';
import { resetTools, setTool, toolState, type Rect } from '../base/toolState';

/** "Site plan" on one line and "rev C" below it, each character 6 × 10. */
const chars = 'Site plan\r\nrev C';
const boxes: Rect[] = [
  ...Array.from('Site plan', (_, i) => [10 + 6 * i, 100, 6, 10] as Rect),
  [0, 0, 0, 0],
  [0, 0, 0, 0],
  ...Array.from('rev C', (_, i) => [10 + 6 * i, 120, 6, 10] as Rect),
];
const page: PageText = { chars, boxes };

beforeEach(() => resetTools());

describe('marking a range of text', () => {
  it('highlights two lines as two rectangles with the remembered opacity and the text', () => {
    setTool({ opacity: 0.9 });
    setTool({ highlight: [1, 2, 3], opacityFor: { highlight: 0.3 } });
    expect(rangeMarkSpec('highlight', page, 0, chars.length - 1, toolState())).toEqual({
      kind: 'markup',
      style: 'highlight',
      rects: [[10, 100, 54, 10], [10, 120, 30, 10]],
      color: [1, 2, 3],
      opacity: 0.3,
      text: 'Site plan\nrev C',
    });
  });

  it.each([
    ['highlight', 0.45, [255, 214, 0]],
    ['underline', 1, [220, 38, 38]],
    ['strikeout', 1, [220, 38, 38]],
  ] as const)('%s without a remembered opacity takes %s and its colour', (style, opacity, color) => {
    expect(rangeMarkSpec(style, page, 5, 8, toolState())).toMatchObject({ style, opacity, color, text: 'plan', rects: [[40, 100, 24, 10]] });
  });

  it('grows redaction rectangles by half a unit and gives the trimmed label, or none', () => {
    setTool({ redactLabel: '  [name] ' });
    expect(rangeMarkSpec('redact', page, 11, 13, toolState())).toEqual({ kind: 'redact', rects: [[9.5, 119.5, 19, 11]], label: '[name]' });
    setTool({ redactLabel: '   ' });
    expect(rangeMarkSpec('redact', page, 11, 13, toolState())).toEqual({ kind: 'redact', rects: [[9.5, 119.5, 19, 11]] });
  });

  it('marks nothing for a range of boxless characters', () => {
    expect(rangeMarkSpec('highlight', page, 9, 10, toolState())).toBeNull();
  });
});

describe('marking a dragged box', () => {
  it.each<[string, [number, number], [number, number]]>([
    ['2 × 10', [100, 100], [102, 110]],
    ['10 × 2', [100, 100], [110, 102]],
  ])('a box of %s adds nothing', (_, from, to) => {
    expect(boxMarkSpec('highlight', from, to, page, toolState())).toBeNull();
    expect(boxMarkSpec('redact', from, to, page, toolState())).toBeNull();
  });

  it("a 3 × 3 box over a character's centre marks that word's line", () => {
    // The centre of "p" (index 5) is at (43, 105).
    expect(boxMarkSpec('underline', [42, 104], [45, 107], page, toolState())).toMatchObject({
      kind: 'markup',
      style: 'underline',
      rects: [[40, 100, 6, 10]],
      text: 'p',
    });
  });

  it('a box over words marks their lines with the current opacity; over nothing the box itself', () => {
    setTool({ opacity: 0.6 });
    expect(boxMarkSpec('strikeout', [0, 95], [200, 135], page, toolState())).toMatchObject({
      rects: [[10, 100, 54, 10], [10, 120, 30, 10]],
      opacity: 0.6,
      text: 'Site plan rev C',
    });
    expect(boxMarkSpec('highlight', [300, 300], [340, 320], page, toolState())).toMatchObject({ rects: [[300, 300, 40, 20]], text: null });
  });

  it('a redaction box is the box, even over words', () => {
    expect(boxMarkSpec('redact', [0, 95], [200, 135], page, toolState())).toEqual({ kind: 'redact', rects: [[0, 95, 200, 40]] });
  });
});
