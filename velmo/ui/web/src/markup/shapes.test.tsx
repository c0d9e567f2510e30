import { describe, expect, it } from 'vitest';
import { handlesOf } from './geometry';
import { markupsSvg } from './shapes';

const path = (over: Record<string, unknown> = {}) => ({
  d: 'M0 0L10 0',
  stroke: [229, 50, 45],
  width: 2,
  fill: null,
  opacity: 1,
  fillOpacity: 0.25,
  multiply: false,
  dash: null,
  round: false,
  ...over,
});

const text = {
  x: 5,
  y: 9,
  size: 12,
  text: 'A & <B> "C"',
  color: [0, 0, 0],
  angle: 30,
  font: 'times',
  bold: true,
  italic: true,
  opacity: 0.5,
};

describe('markups as SVG text', () => {
  it('writes paths and texts with their paint, escaping values and leaving out absent attributes', () => {
    const svg = markupsSvg([{ id: 1, shape: { paths: [path({ dash: [4, 2] })], texts: [text] } }], false);
    expect(svg).toBe(
      '<path d="M0 0L10 0" fill="none" stroke="rgb(229 50 45)" stroke-width="2" stroke-opacity="1" ' +
        'stroke-linecap="butt" stroke-linejoin="miter" stroke-dasharray="4 2"/>' +
        '<text x="5" y="9" font-size="12" fill="rgb(0 0 0)" fill-opacity="0.5" ' +
        'font-family="&quot;Times New Roman&quot;, Times, serif" font-weight="700" font-style="italic" ' +
        'transform="rotate(30 5 9)" style="white-space:pre">A &amp; &lt;B&gt; &quot;C&quot;</text>',
    );
  });

  it('keeps multiply paths (highlight fills) apart from the others', () => {
    const m = { id: 1, shape: { paths: [path(), path({ multiply: true, fill: [255, 212, 0], stroke: null })], texts: [text] } };
    expect(markupsSvg([m], true)).toBe('<path d="M0 0L10 0" fill="rgb(255 212 0)" fill-opacity="0.25"/>');
    expect(markupsSvg([m], false)).not.toContain('rgb(255 212 0)');
  });

  it('a path without a stroke width has no stroke', () => {
    expect(markupsSvg([{ id: 1, shape: { paths: [path({ width: 0, fill: [1, 2, 3] })], texts: [] } }], false)).toContain(
      'fill="rgb(1 2 3)" fill-opacity="0.25" stroke="none"',
    );
  });
});

describe('handles', () => {
  it.each([
    ['a rectangle has eight', { t: 'rect', r: [0, 0, 10, 10] }, 'rect', 8],
    ['a callout box has eight and its tip', { t: 'box', r: [0, 0, 10, 10], tip: [20, 20], knee: null }, 'callout', 9],
    ['a highlight of one rectangle has eight', { t: 'quads', rects: [[0, 0, 5, 5]] }, 'highlight', 8],
    ['a highlight of several has none', { t: 'quads', rects: [[0, 0, 5, 5], [0, 9, 5, 5]] }, 'highlight', 0],
    ['a count of 60 points has 60', { t: 'poly', pts: Array.from({ length: 60 }, (_, i) => [i, 0]) }, 'count', 60],
    ['a count of 61 points has none', { t: 'poly', pts: Array.from({ length: 61 }, (_, i) => [i, 0]) }, 'count', 0],
    ['a pen stroke has none', { t: 'ink', strokes: [[[0, 0], [5, 5]]] }, 'pen', 0],
  ])('%s', (_, geom, kind, n) => {
    expect(handlesOf(geom as never, kind as string)).toHaveLength(n as number);
  });
});
