import { describe, expect, it } from 'vitest';
import type { Point } from '../engine';
import { calloutBox, isDegenerate, pasteStep, reshape, simplify, snapAngle, type Geom } from './geometry';
import * as tools from './tools';
import type { Context, Drawing, Outcome } from './tools';

const ctx = (over: Partial<Context> = {}): Context => ({
  page: 0,
  pageW: 842,
  zoom: 1,
  shift: false,
  words: () => [],
  ...over,
});

/** Runs a gesture: presses (p), moves (m), releases (u), keys (k), double clicks (dbl). */
function gesture(tool: string, steps: ([string, Point?] | [string, string])[], c = ctx()) {
  let d: Drawing | null = null;
  const outcomes: Outcome[] = [];
  for (const [what, arg] of steps) {
    let o: Outcome | null = null;
    if (what === 'p') o = tools.press(d, tool, arg as Point, arg as Point, c);
    else if (what === 'm') d = d && tools.move(d, arg as Point, arg as Point, c);
    else if (what === 'u') o = d && tools.release(d, c);
    else if (what === 'k') o = d && tools.key(d, arg as string, c);
    else if (what === 'dbl') o = tools.doubleClick(d, c);
    if (o) {
      outcomes.push(o);
      d = o.drawing;
    }
  }
  return {
    drawing: d,
    drafts: outcomes.flatMap((o) => (o.draft ? [o.draft] : [])),
    infos: outcomes.flatMap((o) => (o.info ? [o.info] : [])),
    calibrations: outcomes.flatMap((o) => (o.calibrate ? [o.calibrate] : [])),
  };
}

describe('drawing gestures', () => {
  it('a text click makes the sheet-width box: 120 wide on an 842 sheet, 333.76 on a 2384 sheet', () => {
    for (const [w, want] of [[842, 120], [2384, 333.76]]) {
      const { drafts } = gesture('text', [['p', [50, 60]], ['u']], ctx({ pageW: w }));
      expect(drafts).toHaveLength(1);
      const r = (drafts[0].geom as { r: number[] }).r;
      expect(r[0]).toBe(50);
      expect(r[1]).toBe(60);
      expect(r[2]).toBeCloseTo(want, 6);
      expect(r[3]).toBe(10);
      expect(drafts[0].text).toBe('');
    }
  });

  it.each([
    ['a polygon with two points and Enter', 'polygon', 'A polygon needs at least 3 points'],
    ['an area with two points and Enter', 'area', 'An area needs at least 3 points'],
  ])('%s says so and adds nothing', (_, tool, title) => {
    const { drafts, infos, drawing } = gesture(tool, [['p', [10, 10]], ['p', [100, 10]], ['k', 'Enter']]);
    expect(drafts).toEqual([]);
    expect(drawing).toBeNull();
    expect(infos).toEqual([[title, 'Click each corner, then double-click or press Enter on the last one.']]);
  });

  it('a polygon with three points and Enter is added', () => {
    const { drafts } = gesture('polygon', [['p', [10, 10]], ['p', [100, 10]], ['p', [100, 100]], ['k', 'Enter']]);
    expect(drafts[0].geom).toEqual({ t: 'poly', pts: [[10, 10], [100, 10], [100, 100]] });
  });

  it('a rectangle 3 px wide and 50 high is thin: nothing', () => {
    expect(gesture('rect', [['p', [10, 10]], ['m', [13, 60]], ['u']]).drafts).toEqual([]);
    expect(gesture('rect', [['p', [10, 10]], ['m', [40, 60]], ['u']]).drafts[0].geom).toEqual({ t: 'rect', r: [10, 10, 30, 50] });
  });

  it('a line clicked twice runs from the first click to the second; Shift puts it on 15°', () => {
    const plain = gesture('line', [['p', [10, 10]], ['u'], ['m', [100, 30]], ['p', [100, 30]]]);
    expect(plain.drafts[0].geom).toEqual({ t: 'poly', pts: [[10, 10], [100, 30]] });
    const shifted = gesture('line', [['p', [0, 0]], ['u'], ['p', [100, 3]]], ctx({ shift: true }));
    const b = (shifted.drafts[0].geom as { pts: Point[] }).pts[1];
    expect(b[1]).toBeCloseTo(0, 9);
    expect(b[0]).toBeCloseTo(Math.hypot(100, 3), 9);
  });

  it('a length drag is added at once', () => {
    const { drafts } = gesture('length', [['p', [10, 10]], ['m', [200, 10]], ['u']]);
    expect(drafts).toEqual([{ kind: 'length', page: 0, geom: { t: 'poly', pts: [[10, 10], [200, 10]] } }]);
  });

  it('count: each click counts, a double click ends without a duplicate, Escape keeps the points', () => {
    const dbl = gesture('count', [['p', [10, 10]], ['p', [10, 10]], ['p', [50, 50]], ['p', [50, 50]], ['dbl']]);
    expect((dbl.drafts[0].geom as { pts: Point[] }).pts).toEqual([[10, 10], [10, 10], [50, 50]]);
    const esc = gesture('count', [['p', [10, 10]], ['p', [20, 20]], ['p', [30, 30]], ['k', 'Escape']]);
    expect((esc.drafts[0].geom as { pts: Point[] }).pts).toHaveLength(3);
  });

  it('an angle ends at its third click', () => {
    const { drafts } = gesture('angle', [['p', [0, 0]], ['p', [100, 0]], ['p', [100, 100]]]);
    expect(drafts).toHaveLength(1);
  });

  it('Backspace drops the last polyline point; Escape discards the polyline', () => {
    const back = gesture('polyline', [['p', [0, 0]], ['p', [50, 0]], ['p', [50, 50]], ['k', 'Backspace'], ['k', 'Enter']]);
    expect((back.drafts[0].geom as { pts: Point[] }).pts).toEqual([[0, 0], [50, 0]]);
    const esc = gesture('polyline', [['p', [0, 0]], ['p', [50, 0]], ['k', 'Escape']]);
    expect(esc.drafts).toEqual([]);
    expect(esc.drawing).toBeNull();
  });

  it('a second press within 3 px of the last point is ignored', () => {
    const { drawing } = gesture('polyline', [['p', [0, 0]], ['p', [2, 0]]]);
    expect(drawing && drawing.type === 'points' && drawing.pts).toEqual([[0, 0]]);
  });

  it('strike over a page without text explains itself; highlight falls back to the rectangle', () => {
    expect(gesture('strike', [['p', [0, 0]], ['m', [50, 50]], ['u']]).infos[0]).toEqual([
      'No text there',
      "Drag across the drawing's text to strike it through. Scanned sheets have no text to follow.",
    ]);
    expect(gesture('highlight', [['p', [0, 0]], ['m', [50, 50]], ['u']]).drafts[0].geom).toEqual({ t: 'quads', rects: [[0, 0, 50, 50]] });
    const lines = gesture('underline', [['p', [0, 0]], ['m', [50, 50]], ['u']], ctx({ words: () => [[1, 2, 30, 8]] }));
    expect(lines.drafts[0].geom).toEqual({ t: 'quads', rects: [[1, 2, 30, 8]] });
  });

  it('a cancelled pointer loses boxes and dragged lines but not points or click-mode lines', () => {
    expect(tools.lostOnCancel({ type: 'box', tool: 'rect', a: [0, 0], b: [1, 1] })).toBe(true);
    expect(tools.lostOnCancel({ type: 'line', tool: 'line', a: [0, 0], b: [0, 0], clicked: true })).toBe(false);
    expect(tools.lostOnCancel({ type: 'points', tool: 'polygon', pts: [[0, 0]], hover: [0, 0] })).toBe(false);
  });
});

describe('geometry', () => {
  it('a clicked callout at zoom 2 on A4: 110 wide, 20 high, 20 right of the tip, centred 30 above it', () => {
    expect(calloutBox([100, 200], [100, 200], 595, 2)).toEqual([120, 160, 110, 20]);
  });

  it('15° steps keep the distance', () => {
    const p = snapAngle([0, 0], [10, 1]);
    expect(Math.hypot(p[0], p[1])).toBeCloseTo(Math.hypot(10, 1), 9);
    expect(p[1]).toBeCloseTo(0, 9);
  });

  it('dragging handle 0 of a rectangle past its far corner flips it, normalised', () => {
    expect(reshape({ t: 'rect', r: [10, 10, 20, 20] }, 0, [40, 50], false)).toEqual({ t: 'rect', r: [30, 30, 10, 20] });
    expect(reshape({ t: 'rect', r: [10, 10, 20, 20] }, 0, [30, 30], false)).toEqual({ t: 'rect', r: [30, 30, 2, 2] });
  });

  it('a text box keeps at least 20 × 20 points; its tip moves freely', () => {
    const box = { t: 'box' as const, r: [0, 0, 100, 50] as [number, number, number, number], tip: [-20, -20] as Point, knee: null };
    expect(reshape(box, 2, [5, 5], false)).toMatchObject({ r: [0, 0, 20, 20] });
    expect(reshape(box, 100, [-80, 3], false)).toMatchObject({ tip: [-80, 3] });
  });

  it('the paste step of an A4 page is 12 × its display unit (12.37 points)', () => {
    expect(pasteStep(595, 842)).toBeCloseTo(12.37, 2);
    expect(2 * pasteStep(595, 842)).toBeCloseTo(24.74, 2);
  });

  it('pen paths keep the points that matter', () => {
    const pts: Point[] = [[0, 0], [1, 0.1], [2, -0.1], [3, 0], [3, 5]];
    expect(simplify(pts, 0.6)).toEqual([[0, 0], [3, 0], [3, 5]]);
  });
});

describe('calibrating from two picked points', () => {
  // At zoom 2, 4 screen pixels are 2 page points.
  const c = ctx({ zoom: 2 });
  it.each([
    ['a drag', [['p', [10, 10]], ['m', [60, 10]], ['u']], [[[10, 10], [60, 10]]]],
    ['two clicks', [['p', [10, 10]], ['u'], ['m', [40, 50]], ['p', [40, 50]], ['u']], [[[10, 10], [40, 50]]]],
    ['two clicks 3 px apart', [['p', [10, 10]], ['u'], ['p', [11.5, 10]], ['u']], []],
    ['a drag of 3 px, then a click 3 px on', [['p', [10, 10]], ['m', [11.5, 10]], ['u'], ['p', [11, 11]]], []],
    ['a first click, then Escape and a click', [['p', [10, 10]], ['u'], ['k', 'Escape'], ['p', [60, 10]], ['u']], []],
  ] as const)('%s', (_, steps, want) => {
    const run = gesture('calibrate', steps as unknown as Parameters<typeof gesture>[1], c);
    expect(run.calibrations).toEqual(want);
    // Calibrating never adds a markup.
    expect(run.drafts).toEqual([]);
  });

  it('the hint says which end to pick next', () => {
    const hints = [tools.calibrateHint(null)];
    let d: Drawing | null = tools.press(null, 'calibrate', [10, 10], [10, 10], c).drawing;
    hints.push(tools.calibrateHint(d));
    d = tools.release(d!, c).drawing;
    hints.push(tools.calibrateHint(d));
    d = tools.key(d!, 'Escape', c)!.drawing;
    hints.push(tools.calibrateHint(d));
    expect(hints).toEqual([
      'Click one end of a dimension you know · Esc to cancel',
      'Release on the other end of the dimension · Esc to start again',
      'Click the other end of the dimension · Esc to start again',
      'Click one end of a dimension you know · Esc to cancel',
    ]);
  });
});

describe('geometry that draws nothing is never sent', () => {
  it.each([
    ['length', { t: 'poly', pts: [[10, 10]] }, true],
    ['length', { t: 'poly', pts: [[10, 10], [10, 10]] }, true],
    ['length', { t: 'poly', pts: [[10, 10], [20, 10]] }, false],
    ['path', { t: 'poly', pts: [] }, true],
    ['polygon', { t: 'poly', pts: [[0, 0], [5, 5], [5, 5]] }, true],
    ['area', { t: 'poly', pts: [[0, 0], [5, 5], [0, 9]] }, false],
    ['count', { t: 'poly', pts: [[3, 3]] }, false],
    ['count', { t: 'poly', pts: [] }, true],
    ['pen', { t: 'ink', strokes: [] }, true],
    ['pen', { t: 'ink', strokes: [[[1, 1]], [[2, 2], [2, 2]]] }, true],
    ['pen', { t: 'ink', strokes: [[[1, 1]], [[2, 2], [3, 2]]] }, false],
    ['highlight', { t: 'quads', rects: [] }, true],
    ['strike', { t: 'quads', rects: [[0, 0, 10, 2]] }, false],
    ['rect', { t: 'rect', r: [0, 0, 0, 0] }, false],
  ] as const)('%s %j: %s', (kind, geom, degenerate) => {
    expect(isDegenerate(kind, geom as Geom)).toBe(degenerate);
  });

  it('a polygon whose last click repeats a corner still needs three corners', () => {
    const d: Drawing = { type: 'points', tool: 'polygon', pts: [[0, 0], [50, 0], [50, 0]], hover: [50, 0] };
    const o = tools.finishPoints(d as Extract<Drawing, { type: 'points' }>, ctx());
    expect(o.draft).toBeUndefined();
    expect(o.info?.[0]).toBe('A polygon needs at least 3 points');
  });
});
