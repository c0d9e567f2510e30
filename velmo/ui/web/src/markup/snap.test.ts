import { describe, expect, it } from 'vitest';
import { intersection, SnapIndex } from './snap';

const segs = (...list: number[][]) => new Float32Array(list.flat());

describe('snapping search', () => {
  // Zoom 1: a radius of 12 screen pixels is 12 points.
  const r = 12;
  const cases: { name: string; lines: number[][]; q: [number, number]; kind: string | null; p?: [number, number] }[] = [
    {
      name: 'an end 10 px away beats a crossing 2 px away',
      // Two lines crossing at (202, 202), 2 px from q; a third line ends at (208, 208), 10 px from q.
      lines: [[100, 202, 300, 202], [202, 100, 202, 300], [208, 208, 260, 208]],
      q: [202, 200],
      kind: 'end',
      p: [208, 208],
    },
    {
      name: 'a crossing within reach beats a midpoint and a line',
      lines: [[100, 200, 300, 200], [200, 100, 200, 300]],
      q: [203, 201],
      kind: 'cross',
      p: [200, 200],
    },
    { name: 'a midpoint 10 px away is out of reach (0.8 r)', lines: [[0, 200, 400, 220]], q: [200, 200], kind: null },
    { name: 'a midpoint 9 px away is caught', lines: [[0, 209, 400, 209]], q: [200, 200], kind: 'mid', p: [200, 209] },
    { name: 'a line must be within 7.2 px (0.6 r)', lines: [[0, 207, 400, 207]], q: [100, 200], kind: 'line', p: [100, 207] },
    { name: 'a line 7.5 px away is out of reach', lines: [[0, 207.5, 400, 207.5]], q: [100, 200], kind: null },
    { name: 'no linework, no catch', lines: [], q: [100, 100], kind: null },
  ];
  for (const c of cases) {
    it(c.name, () => {
      const index = new SnapIndex(segs(...c.lines), 595, 842);
      const hit = index.find(c.q, r);
      expect(hit?.kind ?? null).toBe(c.kind);
      if (c.p) {
        expect(hit!.p[0]).toBeCloseTo(c.p[0], 4);
        expect(hit!.p[1]).toBeCloseTo(c.p[1], 4);
      }
    });
  }

  it('the end wins at 10 px against a crossing at 2 px, also in the other order of segments', () => {
    const index = new SnapIndex(segs([210, 200, 260, 200], [100, 202, 300, 202], [202, 100, 202, 300]), 595, 842);
    const hit = index.find([202, 204], 12);
    // (210, 200) is √(64 + 16) ≈ 8.9 px away; the crossing (202, 202) 2 px.
    expect(hit).toEqual({ kind: 'end', p: [210, 200] });
  });

  it('crossings only among the first 160 candidates', () => {
    const lines: number[][] = [];
    for (let i = 0; i < 170; i++) lines.push([300, 300 + i * 0.001, 400, 300 + i * 0.001]);
    lines.push([320, 270, 320, 420]);
    const index = new SnapIndex(segs(...lines), 595, 842);
    // The vertical line is candidate 171; its crossings are not looked for, so the nearest is a line point.
    expect(index.find([320.5, 300.05], 12)?.kind).toBe('line');
  });

  it('with few candidates the same crossing is found', () => {
    const index = new SnapIndex(segs([300, 300, 400, 300], [320, 270, 320, 420]), 595, 842);
    expect(index.find([320.5, 300.05], 12)).toEqual({ kind: 'cross', p: [320, 300] });
  });

  it('a scan has an index of size 0 and never snaps', () => {
    const index = new SnapIndex(new Float32Array(0), 2384, 1684);
    expect(index.size).toBe(0);
    expect(index.find([10, 10], 100)).toBeNull();
  });
});

describe('segment crossings', () => {
  it.each([
    ['parallel', [0, 0, 10, 0], [0, 1, 10, 1], null],
    ['collinear overlapping', [0, 0, 10, 0], [5, 0, 15, 0], null],
    ['touching at an end', [0, 0, 10, 0], [10, 0, 10, 10], [10, 0]],
    ['apart', [0, 0, 10, 0], [20, -5, 20, 5], null],
    ['crossing', [0, 0, 10, 10], [0, 10, 10, 0], [5, 5]],
  ])('%s', (_, a, b, want) => {
    const got = intersection(a as number[], b as number[]);
    if (want === null) expect(got).toBeNull();
    else {
      expect(got![0]).toBeCloseTo((want as number[])[0], 9);
      expect(got![1]).toBeCloseTo((want as number[])[1], 9);
    }
  });
});

describe('the grid', () => {
  it('registers each segment once per cell it passes, and near() lists each once', () => {
    const index = new SnapIndex(segs([0, 8, 100, 8], [8, 0, 8, 100]), 200, 200);
    expect(index.cols).toBe(Math.ceil(200 / 16) + 2);
    expect(index.grid.get(index.key(0, 0))).toEqual([0, 1]);
    expect(index.grid.get(index.key(3, 0))).toEqual([0]);
    expect(index.near([8, 8], 20)).toEqual([0, 1]);
  });

  it('ignores linework far outside the sheet', () => {
    const index = new SnapIndex(segs([-500, -500, -400, -500]), 100, 100);
    expect(index.grid.size).toBe(0);
  });
});
