import { describe, expect, it } from 'vitest';
import { calloutEnd, calloutPlace, dragSpec, inkSpec, pictureSize, resizeRect, signatureSize, simplifyStroke, type Point } from './annotShapes';
import { NAME_TAKEN, stampNameProblem } from './stamps';
import { toolState } from '../base/toolState';

describe('drags become descriptions', () => {
  it('drops boxes and lines that are too small', () => {
    const s = toolState();
    expect(dragSpec('highlight', [10, 10], [12, 20], s)).toBeNull(); // 2 × 10
    expect(dragSpec('redact', [10, 10], [20, 12.5], s)).toBeNull();
    expect(dragSpec('rect', [10, 10], [13.9, 40], s)).toBeNull();
    expect(dragSpec('line', [0, 0], [2, 3], s)).toBeNull();
    expect(dragSpec('highlight', [10, 10], [13, 13], s)).toMatchObject({ kind: 'markup', style: 'highlight', rects: [[10, 10, 3, 3]], color: s.highlight });
  });

  it('carries the tool state into the record', () => {
    const s = { ...toolState(), dash: 'dotted' as const, bothHeads: true, rounded: true, redactLabel: '  Gone ' };
    expect(dragSpec('arrow', [0, 0], [10, 0], s)).toMatchObject({ kind: 'line', arrow: true, both: true, dash: 'dotted' });
    expect(dragSpec('line', [0, 0], [10, 0], s)).toMatchObject({ arrow: false, both: false });
    expect(dragSpec('rect', [20, 20], [0, 0], s)).toMatchObject({ kind: 'shape', ellipse: false, rect: [0, 0, 20, 20], rounded: true, fill: null });
    expect(dragSpec('ellipse', [0, 0], [20, 20], s)).toMatchObject({ ellipse: true, rounded: false });
    expect(dragSpec('redact', [0, 0], [20, 20], s)).toEqual({ kind: 'redact', rects: [[0, 0, 20, 20]], label: 'Gone' });
  });

  it('simplifies ink and gives a single point a second one', () => {
    const wobble: Point[] = [[0, 0], [1, 0.1], [2, -0.1], [3, 0], [4, 5], [5, 0.004]];
    expect(simplifyStroke(wobble)).toEqual([[0, 0], [3, 0], [4, 5], [5, 0]]);
    expect(inkSpec([[1, 1]], toolState()).strokes).toEqual([[[1, 1], [1.5, 1.5]]]);
  });
});

describe('callout drags', () => {
  it.each([
    ['a long drag ends at the release', [100, 200], [160, 120], [160, 120]],
    ['a drag back and up-left also counts', [100, 200], [80, 210], [80, 210]],
    ['a press without movement takes the usual place', [100, 200], [100, 200], [140, 164]],
    ['a drag of exactly 12 units is still a press', [100, 200], [112, 200], [140, 164]],
    ['just over 12 units is a drag', [100, 200], [100, 212.01], [100, 212.01]],
    ['a short slant under 12 is a press', [100, 200], [107, 209], [140, 164]],
  ] as [string, Point, Point, Point][])('%s', (_, start, release, end) => {
    expect(calloutEnd(start, release)).toEqual(end);
  });

  it('opens the editor above the box end by 0.6 of the font size, the tip at the press', () => {
    expect(calloutPlace([100, 200], [160, 120], 20)).toEqual({ at: [160, 108], tip: [100, 200] });
    const click = calloutPlace([50, 60], [51, 61], 10);
    expect(click.tip).toEqual([50, 60]);
    expect(click.at[0]).toBe(90);
    expect(click.at[1]).toBeCloseTo(18);
  });
});

describe('sizes', () => {
  it('keeps a resized stamp in proportion with sides of at least 6', () => {
    expect(resizeRect([10, 10, 40, 20], 'se', 40, 0, true)).toEqual([10, 10, 80, 40]);
    expect(resizeRect([10, 10, 40, 20], 'nw', 10, 10, true)).toEqual([20, 15, 30, 15]); // the larger scale, 0.75, for both
    expect(resizeRect([10, 10, 40, 20], 'nw', 10, 0, true)).toEqual([10, 10, 40, 20]);
    const tiny = resizeRect([10, 10, 40, 20], 'se', -100, -100, true);
    expect(Math.min(tiny[2], tiny[3])).toBeCloseTo(6);
    expect(tiny[2] / tiny[3]).toBeCloseTo(2);
    expect(resizeRect([10, 10, 40, 20], 'nw', 100, 100, false)).toEqual([44, 24, 6, 6]);
  });

  it('fits signatures and pictures', () => {
    expect(signatureSize(800, 400, 'signature')).toEqual({ w: 112, h: 56 });
    expect(signatureSize(800, 400, 'initials')).toEqual({ w: 60, h: 30 });
    expect(signatureSize(1000, 100, 'signature')).toEqual({ w: 170, h: 17 });
    expect(pictureSize(4000, 3000)).toEqual({ w: 240, h: 180 });
  });

  it('refuses an own stamp named like a built-in one', () => {
    expect(stampNameProblem('paid')).toBe(NAME_TAKEN);
    expect(stampNameProblem(' NOT APPROVED ')).toBe(NAME_TAKEN);
    expect(stampNameProblem('For review')).toBeNull();
  });
});
