import { describe, expect, it } from 'vitest';
import type { Markup, Point } from '../engine';
import { HIT_WIDTH, markupAt, type PathProbe } from './markupPaint';
import type { ShapePath } from './shapes';
import { shapePath } from '../testing/shapePath';

// Exact point tests for straight-line paths ("M x y L x y … Z"), standing in
// for the browser canvas, which jsdom lacks. The Chromium end-to-end tests
// run the same rules on the real canvas.
function polylines(d: string): Point[][] {
  const out: Point[][] = [];
  for (const part of d.match(/[MLZ][^MLZ]*/g) ?? []) {
    const nums = part.slice(1).trim().split(/[\s,]+/).filter(Boolean).map(Number);
    if (part[0] === 'M') out.push([[nums[0], nums[1]]]);
    else if (part[0] === 'L') out[out.length - 1].push([nums[0], nums[1]]);
    else out[out.length - 1].push(out[out.length - 1][0]);
  }
  return out;
}

const lineProbe: PathProbe = {
  inFill: (path, [x, y]) => {
    let winding = 0;
    for (const line of polylines(path.d)) {
      const ring = [...line, line[0]];
      for (let i = 0; i + 1 < ring.length; i++) {
        const [[x0, y0], [x1, y1]] = [ring[i], ring[i + 1]];
        const side = (x1 - x0) * (y - y0) - (x - x0) * (y1 - y0);
        if (y0 <= y && y1 > y && side > 0) winding++;
        else if (y0 > y && y1 <= y && side < 0) winding--;
      }
    }
    return winding !== 0;
  },
  inStroke: (path, [x, y], width, round) =>
    polylines(path.d).some((line) =>
      line.slice(1).some(([x1, y1], i) => {
        const [x0, y0] = line[i];
        const len2 = (x1 - x0) ** 2 + (y1 - y0) ** 2;
        const t = ((x - x0) * (x1 - x0) + (y - y0) * (y1 - y0)) / len2;
        if (!round && (t < 0 || t > 1)) return false;
        const c = Math.max(0, Math.min(1, t));
        return Math.hypot(x - (x0 + c * (x1 - x0)), y - (y0 + c * (y1 - y0))) <= width / 2;
      }),
    ),
};

const path = shapePath;

const markup = (id: number, kind: string, bbox: number[], paths: ShapePath[]): Markup => ({
  id,
  kind,
  page: 0,
  bbox,
  shape: { paths, texts: [] },
});

// A horizontal line from (100, 100) to (300, 100), one point wide.
const line = markup(1, 'line', [99.5, 99.5, 201, 1], [path('M100 100L300 100')]);
// A highlight's fill over a word, with no stroke.
const highlight = markup(2, 'highlight', [400, 100, 120, 16], [path('M400 100L520 100L520 116L400 116Z', { stroke: null, width: 0, fill: [255, 220, 0], multiply: true })]);
// A text box with a frame: the words inside take the pointer through its box.
const frame = 'M600 100L700 100L700 140L600 140Z';
const text = markup(3, 'text', [600, 100, 100, 40], [path(frame)]);
// A rectangle with the same frame but no fill: only its edge takes the pointer.
const rect = markup(4, 'rect', [600, 200, 100, 40], [path('M600 200L700 200L700 240L600 240Z')]);
// A thick wall line, 30 points wide.
const wall = markup(5, 'polyline', [100, 385, 200, 30], [path('M100 400L300 400', { width: 30 })]);
// Two lines crossing at (200, 600): the second is drawn on top.
const under = markup(6, 'line', [100, 600, 200, 1], [path('M100 600L300 600')]);
const over = markup(7, 'line', [200, 500, 1, 200], [path('M200 500L200 700')]);

const all = [line, highlight, text, rect, wall, under, over];

describe('which markup the pointer is on', () => {
  const cases: [string, Point, number, number | null][] = [];
  for (const zoom of [1, 2.5]) {
    const px = (n: number) => n / zoom; // screen pixels as page points
    cases.push(
      [`on the stroke at zoom ${zoom}`, [200, 100], zoom, 1],
      [`6.5 screen px off the stroke at zoom ${zoom}`, [200, 100 + px(6.5)], zoom, 1],
      [`7 screen px above the stroke at zoom ${zoom}`, [200, 100 - px(7)], zoom, 1],
      [`7.5 screen px off the stroke at zoom ${zoom}`, [200, 100 + px(7.5)], zoom, null],
      [`10 screen px off the stroke at zoom ${zoom}`, [200, 100 - px(10)], zoom, null],
      [`past the butt end of the stroke at zoom ${zoom}`, [300 + px(2), 100], zoom, null],
    );
  }
  cases.push(
    ['inside a highlight fill', [460, 108], 1, 2],
    ['just outside a highlight fill', [460, 125], 1, null],
    ['inside a text box, away from its frame', [650, 120], 1, 3],
    ['inside a rectangle, away from its edge (no fill)', [650, 220], 1, null],
    ['on the rectangle’s edge', [650, 203], 1, 4],
    ['inside the painted width of a wide stroke', [200, 413], 1, 5],
    ['just outside the painted width of a wide stroke', [200, 416], 1, null],
    ['where two lines cross, the one drawn later', [200, 600], 1, 7],
    ['on the lower line only', [150, 600], 1, 6],
  );

  it.each(cases)('%s', (_name, p, zoom, want) => {
    const found = markupAt(all, p, zoom, lineProbe);
    expect(found?.id ?? null).toBe(want);
  });

  it('the hit stroke does not scale with the zoom', () => {
    // 10 page points off the line: inside the 14-pixel stroke only when zoomed out.
    for (const [zoom, want] of [[0.5, 1], [1, null], [4, null]] as const) {
      expect(markupAt(all, [200, 110], zoom, lineProbe)?.id ?? null).toBe(want);
    }
    expect(HIT_WIDTH).toBe(14);
  });

  it('a dragged markup takes the pointer where it is drawn, at its offset', () => {
    const offset = (m: Markup): Point | null => (m.id === 1 ? [0, 50] : null);
    expect(markupAt(all, [200, 150], 1, lineProbe, offset)?.id).toBe(1);
    expect(markupAt(all, [200, 100], 1, lineProbe, offset)).toBeNull();
  });

  it('an empty list or a markup without a shape takes nothing', () => {
    expect(markupAt([], [200, 100], 1, lineProbe)).toBeNull();
    expect(markupAt([{ id: 9, kind: 'rect', page: 0 }], [0, 0], 1, lineProbe)).toBeNull();
  });
});
