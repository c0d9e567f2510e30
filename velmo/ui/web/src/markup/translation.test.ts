import { describe, expect, it } from 'vitest';
import type { Markup, Point, Rect } from '../engine';
import type { ShapePath, ShapeText } from './shapes';
import { isTranslation, keptAfterMove, linesUp, pathMovedBy, TranslationProofs, type SplitPicture } from './translation';
import { shapePath } from '../testing/shapePath';

// Shapes written the way the back end writes them: absolute commands, hundredths.
const n = (v: number) => String(Math.round(v * 100) / 100);
const boxPath = (x: number, y: number, w: number, h: number) =>
  `M${n(x)} ${n(y)}L${n(x + w)} ${n(y)}L${n(x + w)} ${n(y + h)}L${n(x)} ${n(y + h)}Z`;

const stroke = shapePath;

const label = (x: number, y: number, text: string): ShapeText => ({
  x,
  y,
  size: 10,
  text,
  color: [20, 20, 20],
  angle: 0,
  font: 'helvetica',
  bold: false,
  italic: false,
  opacity: 1,
});

/** A rectangle markup at (x, y) with a label under it, as the back end shapes one. */
function rect(id: number, x: number, y: number, text = '4.00 m', kind = 'rect'): Markup {
  return {
    id,
    kind,
    page: 0,
    bbox: [x - 0.5, y - 0.5, 41, 21],
    geom: { t: 'rect', r: [x, y, 40, 20] },
    shape: { paths: [stroke(boxPath(x, y, 40, 20))], texts: [label(x, y + 32, text)] },
  };
}

/** A callout: its box at (x, y) and a leader to the tip. */
function callout(id: number, x: number, y: number, tip: Point): Markup {
  const leader = `M${n(tip[0])} ${n(tip[1])}L${n(x)} ${n(y + 10)}`;
  const x0 = Math.min(x, tip[0]);
  const y0 = Math.min(y, tip[1]);
  return {
    id,
    kind: 'callout',
    page: 0,
    bbox: [x0, y0, Math.max(x + 60, tip[0]) - x0, Math.max(y + 20, tip[1]) - y0],
    geom: { t: 'box', r: [x, y, 60, 20], tip, knee: null },
    shape: { paths: [stroke(boxPath(x, y, 60, 20)), stroke(leader)], texts: [label(x + 4, y + 14, 'See')] },
  };
}

const D: Point = [13.37, -7.25];

describe('whether a reply is the old markup moved', () => {
  const was = rect(1, 100.123, 200.456);
  const cases: [string, Markup, Markup, boolean][] = [
    ['moved by d', was, rect(1, 100.123 + D[0], 200.456 + D[1]), true],
    ['the same place (not moved by d)', was, rect(1, 100.123, 200.456), false],
    ['moved by another amount', was, rect(1, 100.123 + D[0] + 0.5, 200.456 + D[1]), false],
    ['moved, but its label changed', was, rect(1, 100.123 + D[0], 200.456 + D[1], '4.10 m'), false],
    ['moved, but another kind', was, rect(1, 100.123 + D[0], 200.456 + D[1], '4.00 m', 'cloud'), false],
    ['another markup', was, rect(2, 100.123 + D[0], 200.456 + D[1]), false],
    ['a callout moved whole, tip too', callout(3, 300, 300, [250, 400]), callout(3, 300 + D[0], 300 + D[1], [250 + D[0], 400 + D[1]]), true],
    ['a callout whose tip stayed', callout(3, 300, 300, [250, 400]), callout(3, 300 + D[0], 300 + D[1], [250, 400]), false],
  ];
  it.each(cases)('%s', (_name, old, next, want) => {
    expect(isTranslation(old, next, D)).toBe(want);
  });

  it('a label turned by the last bits of its angle, worked out again, still counts as moved', () => {
    const turned = (m: Markup, angle: number) => {
      const copy = structuredClone(m);
      (copy.shape as { texts: ShapeText[] }).texts[0].angle = angle;
      return copy;
    };
    const moved = rect(1, 100.123 + D[0], 200.456 + D[1]);
    expect(isTranslation(turned(was, 5.389431817763625), turned(moved, 5.389431817763615), D)).toBe(true);
    expect(isTranslation(turned(was, 5.389), turned(moved, 5.4), D)).toBe(false);
  });

  it('a box moved by d whose path stayed behind, or changed its look, is not', () => {
    const moved = rect(1, 100.123 + D[0], 200.456 + D[1]);
    const pathStayed = { ...moved, shape: { ...(moved.shape as object), paths: (was.shape as { paths: ShapePath[] }).paths } };
    expect(isTranslation(was, pathStayed, D)).toBe(false);
    const wider = structuredClone(moved);
    (wider.shape as { paths: ShapePath[] }).paths[0].width = 2;
    expect(isTranslation(was, wider, D)).toBe(false);
    const dashed = structuredClone(moved);
    (dashed.shape as { paths: ShapePath[] }).paths[0].dash = [4, 2];
    expect(isTranslation(was, dashed, D)).toBe(false);
    const bigger = structuredClone(moved);
    (bigger.bbox as Rect)[2] += 1;
    expect(isTranslation(was, bigger, D)).toBe(false);
  });

  const paths: [string, string, string, boolean][] = [
    ['lines and a close', 'M10 20L30 40Z', 'M23.37 12.75L43.37 32.75Z', true],
    ['a curve', 'M0 0C1 2 3 4 5 6', 'M13.37 -7.25C14.37 -5.25 16.37 -3.25 18.37 -1.25', true],
    ['each end rounded to hundredths its own way', 'M10.004 20', 'M23.38 12.75', true],
    ['horizontal and vertical runs', 'M0 0H10V10', 'M13.37 -7.25H23.37V2.75', true],
    ['one number off by a tenth', 'M10 20L30 40', 'M23.37 12.75L43.47 32.75', false],
    ['another command', 'M10 20L30 40', 'M23.37 12.75C43.37 32.75', false],
    ['one point more', 'M10 20L30 40', 'M23.37 12.75L43.37 32.75L0 0', false],
    ['relative commands are not proven', 'm10 20l20 20', 'm23.37 12.75l20 20', false],
    ['arcs are not proven', 'M0 0A5 5 0 0 1 10 0', 'M13.37 -7.25A5 5 0 0 1 23.37 -7.25', false],
    ['commas, signs, leading points and exponents', 'M-1,+.5 L1e1,2E-1', 'M12.37 -6.75L23.37 -7.05', true],
    ['numbers before any command', '10 20', '23.37 12.75', false],
    ['text that is not path data', 'M10 20L3x 4', 'M23.37 12.75L16.37x -3.25', false],
  ];
  it.each(paths)('path data: %s', (_name, a, b, want) => {
    expect(pathMovedBy(a, b, D[0], D[1])).toBe(want);
  });
});

describe('whether the slid picture stands for the reply', () => {
  const shown: Rect = [0, 0, 2000, 1500];
  // A row of markups; the odd ones are dragged by d.
  const list = [rect(1, 100, 100), rect(2, 400, 100), rect(3, 700, 100), rect(4, 1000, 100)];
  const movedOf = (m: Markup, d: Point = D) => {
    const [x, y] = (m.geom as { r: number[] }).r;
    return rect(m.id as number, x + d[0], y + d[1]);
  };
  const split = (more: Partial<SplitPicture> = {}): SplitPicture => ({
    staying: [list[0], list[2]],
    moving: [list[1], list[3]],
    d: D,
    shown,
    fills: false,
    ...more,
  });
  const reply = [list[0], movedOf(list[1]), list[2], movedOf(list[3])];

  it('keeps the picture when the staying records are untouched and the moved ones moved by d', () => {
    const pairs = keptAfterMove(split(), reply);
    expect(pairs?.map(([old, next]) => [old.id, next.id])).toEqual([
      [2, 2],
      [4, 4],
    ]);
  });

  const cases: [string, SplitPicture, Markup[]][] = [
    ['a staying markup came back as a new record', split(), [structuredClone(list[0]), ...reply.slice(1)]],
    ['one moved markup went elsewhere', split(), [list[0], movedOf(list[1], [D[0] + 3, D[1]]), list[2], movedOf(list[3])]],
    ['a markup was added', split(), [...reply, rect(5, 1300, 100)]],
    ['a moved markup was removed', split(), reply.slice(0, 3)],
    ['nothing was dragged', split({ moving: [], staying: list }), list],
    // Markup 3 is drawn after markup 2 and is where 2 lands: the canvases would stack them the other way.
    ['a later staying markup lies under a moved one', split({ d: [300, 0] }), [list[0], movedOf(list[1], [300, 0]), list[2], movedOf(list[3], [300, 0])]],
    // Markup 4 reached past the canvas's right edge, so it was not painted whole, and it slides into view.
    [
      'a moved markup slides in from beyond the canvas',
      split({ staying: list.slice(0, 3), moving: [list[3]], shown: [0, 0, 1020, 1500], d: [-100, 0] }),
      [...list.slice(0, 3), movedOf(list[3], [-100, 0])],
    ],
  ];
  it.each(cases)('paints afresh when %s', (_name, s, next) => {
    expect(keptAfterMove(s, next)).toBeNull();
  });

  it('an earlier staying markup under a moved one is fine: a fresh paint puts it below too', () => {
    // Markup 2 lands on markup 1 (drawn before it); 3 and 4 are far away.
    const d: Point = [-300, 0];
    const s = split({ staying: [list[0]], moving: [list[1]], d });
    expect(keptAfterMove(s, [list[0], movedOf(list[1], d)])).not.toBeNull();
  });

  it('highlight fills blend canvas by canvas, so any staying highlight touching a moved one repaints', () => {
    const hl = (m: Markup): Markup => ({ ...m, kind: 'highlight' });
    const d: Point = [-300, 0];
    const fills = split({ staying: [hl(list[0])], moving: [hl(list[1])], d, fills: true });
    const moved = hl(movedOf(list[1], d));
    expect(keptAfterMove(fills, [fills.staying[0], moved])).toBeNull();
    // Far apart they are fine.
    const apart = split({ staying: [hl(list[0])], moving: [hl(list[3])], fills: true });
    expect(keptAfterMove(apart, [apart.staying[0], hl(movedOf(list[3]))])).not.toBeNull();
  });

  it('a markup whose rough bound reaches past the edge is measured before the picture is given up', () => {
    // The view starts at y 50; markup 1's label could reach 70 points above its box, so past it.
    const d: Point = [0, 30];
    const s = split({ staying: list.slice(1), moving: [list[0]], shown: [0, 50, 2000, 1500], d });
    const next = [movedOf(list[0], d), ...list.slice(1)];
    expect(keptAfterMove(s, next)).toBeNull();
    // Measured, it keeps to its box, which stays clear of the strip the slid canvas leaves bare.
    const measured = (m: Markup) => m.bbox as Rect;
    expect(keptAfterMove({ ...s, measured }, next)).not.toBeNull();
    // A box that really reaches past the edge is still given up.
    const reaching = (m: Markup): Rect => [(m.bbox as Rect)[0], 40, 41, 81];
    expect(keptAfterMove({ ...s, measured: reaching }, next)).toBeNull();
  });

  it.each<[string, Markup[], boolean]>([
    ['the staying records and the moved ids in order', reply, true],
    ['moved records that are not translations (proven later)', [list[0], movedOf(list[1], [1, 1]), list[2], list[3]], true],
    ['a staying record replaced', [{ ...list[0] }, movedOf(list[1]), list[2], movedOf(list[3])], false],
    ['the moved ones in another order', [list[0], movedOf(list[3]), list[2], movedOf(list[1])], false],
    ['one markup fewer', [list[0], movedOf(list[1]), list[2]], false],
    ['a moved one twice', [list[0], movedOf(list[1]), list[2], movedOf(list[1]), movedOf(list[3])], false],
  ])('lines up with the split picture: %s', (_name, next, lines) => {
    expect(linesUp(split(), next)).toBe(lines);
  });

  it('the layers share their proofs: each answer is what isTranslation gives, for that old record and that d', () => {
    const proofs = new TranslationProofs();
    const moved = movedOf(list[1]);
    expect(keptAfterMove(split({ proofs }), reply)).toEqual(keptAfterMove(split(), reply));
    // The same new record asked of another old one, or of another d, is proven anew.
    expect(proofs.isTranslation(list[1], moved, D)).toBe(true);
    expect(proofs.isTranslation(list[2], moved, D)).toBe(false);
    expect(proofs.isTranslation(list[1], moved, [D[0] + 1, D[1]])).toBe(false);
    expect(proofs.isTranslation(list[1], moved, D)).toBe(true);
  });

  it('a moved markup that stays out of view need not have been painted', () => {
    const s = split({ staying: list.slice(0, 3), moving: [list[3]], shown: [0, 0, 900, 1500] });
    // Markup 4 at x 1000 is beyond the canvas before and after the move.
    expect(keptAfterMove(s, [...list.slice(0, 3), movedOf(list[3])])).not.toBeNull();
  });
});

