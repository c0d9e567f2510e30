import { describe, expect, it } from 'vitest';
import {
  centredRect,
  dateSpec,
  displayName,
  inkBox,
  opacityChoice,
  pageFactor,
  pictureSize,
  readSavedSignatures,
  resizedRect,
  reviewStampBox,
  savedStamps,
  scaleOf,
  signatureSize,
  stampNameTaken,
  stampTextOf,
  stampTooltip,
  todayText,
  withSaved,
  type PlacedStamp,
  type SavedSignature,
} from './stampRules';

const A4 = { w: 595, h: 842 };
const A0 = { w: 2384, h: 3370 };
const A1 = { w: 1684, h: 2384 };

describe('page-size factor', () => {
  it('makes A4 the reference and grows with the sheet, within its limits', () => {
    expect(scaleOf(A4)).toBe(1);
    // A tick on an A0 sheet is larger than on A4 by f(A0) / f(A4).
    expect(scaleOf(A0)).toBeCloseTo(Math.hypot(2384, 3370) / 1000 / pageFactor(595, 842), 10);
    expect(pageFactor(100, 100)).toBe(0.8);
    expect(pageFactor(10000, 10000)).toBe(5);
  });

  it('is the same for a sheet turned a quarter, so a placement keeps its size on a turned page', () => {
    const upright = scaleOf(A1);
    const turned = scaleOf({ w: A1.h, h: A1.w });
    expect(turned).toBe(upright);
    // Centred on the click in the turned page's own display space.
    const r = centredRect([300, 200], 20 * turned, 10 * turned);
    expect([r[0] + r[2] / 2, r[1] + r[3] / 2]).toEqual([300, 200]);
  });
});

describe('stamp maker', () => {
  it('trims and upper-cases the text', () => expect(stampTextOf('  paid ')).toBe('PAID'));

  it.each([
    ['approved', [], null, true],
    ['PAID', [{ text: 'PAID', color: [1, 2, 3] }], null, true],
    ['PAID', [{ text: 'PAID', color: [1, 2, 3] }], 'PAID', false],
    ['FOR REVIEW', [{ text: 'PAID', color: [1, 2, 3] }], null, false],
  ] as const)('%s against %j (editing %s) is taken: %s', (typed, list, editing, taken) => {
    expect(stampNameTaken(stampTextOf(typed), list as never, editing)).toBe(taken);
  });

  it('replaces the edited stamp in place and appends a new one', () => {
    const list = [
      { text: 'A', color: [1, 1, 1] as [number, number, number] },
      { text: 'B', color: [2, 2, 2] as [number, number, number] },
    ];
    expect(savedStamps(list, { text: 'C', color: [3, 3, 3] }, 'A').map((s) => s.text)).toEqual(['C', 'B']);
    expect(savedStamps(list, { text: 'C', color: [3, 3, 3] }, null).map((s) => s.text)).toEqual(['A', 'B', 'C']);
  });
});

describe('review stamp box', () => {
  it('sizes the box from the sheet and the lines, centred on the click', () => {
    const box = reviewStampBox({ text: 'APPROVED', signed: true }, A4, [100, 200], '', '7 Mar 2025', null);
    const a = pageFactor(595, 842);
    expect(box.size).toBe(Math.round(5.5 * a * 10) / 10);
    expect(box.lineWidth).toBe(Math.max(1, Math.round(1.2 * a * 10) / 10));
    expect(box.lines).toEqual(['APPROVED', 'Reviewer · 7 Mar 2025']);
    const u = 'Reviewer · 7 Mar 2025'.length * box.size * 0.68;
    const p = 0.35 * box.size + box.lineWidth;
    expect(box.rect[2]).toBeCloseTo(1.04 * u + 2 * p + 2, 6);
    expect(box.rect[3]).toBeCloseTo(2 * 1.2 * box.size + 2 * p, 6);
    expect(box.rect[0] + box.rect[2] / 2).toBeCloseTo(100, 6);
    expect(box.rect[1] + box.rect[3] / 2).toBeCloseTo(200, 6);
  });

  it('has one line without name and date, and uses the measured width', () => {
    const box = reviewStampBox({ text: 'PAID', signed: false }, A1, [0, 0], 'Ana', 'x', (line, size) => line.length * size);
    expect(box.lines).toEqual(['PAID']);
    const p = 0.35 * box.size + box.lineWidth;
    expect(box.rect[2]).toBeCloseTo(1.04 * 4 * box.size + 2 * p + 2, 6);
  });
});

describe('dates', () => {
  const day = new Date(2025, 2, 7);
  it('uses the ISO date where the system text is not plain ASCII', () => {
    expect(todayText(day, 'ar-EG')).toBe('2025-03-07');
    expect(todayText(day, 'fa-IR')).toBe('2025-03-07');
  });
  it('uses two-digit day and month in the system order', () => {
    expect(todayText(day, 'en-GB')).toBe('07/03/2025');
    expect(todayText(day, 'en-US')).toBe('03/07/2025');
  });
  it('places the date text 0.6 of its size above the click', () => {
    const spec = dateSpec([50, 100], 2, '07/03/2025');
    expect(spec).toEqual({ kind: 'text', x: 50, y: 100 - 13.2, text: '07/03/2025', size: 22, color: [24, 29, 40], opacity: 1 });
  });
});

describe('signatures', () => {
  it.each([
    ['signature', 400, 100, { w: 170, h: 42.5 }],
    ['signature', 100, 400, { w: 14, h: 56 }],
    ['initials', 300, 100, { w: 60, h: 20 }],
    ['initials', 100, 100, { w: 40, h: 40 }],
  ] as const)('a %s of %d × %d px is %j pt', (kind, w, h, size) => {
    expect(signatureSize(kind, w, h)).toEqual(size);
  });

  it('trims to the ink plus 6 px, clamped to the canvas', () => {
    const W = 200;
    const H = 100;
    // Ink only in the bottom-right corner, two pixels from the edges.
    const alpha = (x: number, y: number) => (x >= 190 && x <= 197 && y >= 90 && y <= 97 ? 255 : 0);
    expect(inkBox(alpha, W, H)).toEqual([184, 84, 16, 16]);
    // Faint pixels (alpha 8 or less) are not ink.
    expect(inkBox(() => 8, W, H)).toBeNull();
    expect(inkBox((x, y) => (x === 50 && y === 50 ? 9 : 0), W, H)).toEqual([44, 44, 13, 13]);
  });

  it('keeps six saved signatures, newest first; the seventh drops the oldest', () => {
    let list: SavedSignature[] = [];
    for (let i = 1; i <= 7; i++) list = withSaved(list, { png: `p${i}`, w: 1, h: 1, kind: 'signature' });
    expect(list.map((s) => s.png)).toEqual(['p7', 'p6', 'p5', 'p4', 'p3', 'p2']);
  });

  it('reads unreadable or wrong stored values as none', () => {
    expect(readSavedSignatures(null)).toEqual([]);
    expect(readSavedSignatures('{not json')).toEqual([]);
    expect(readSavedSignatures('{"png":"x"}')).toEqual([]);
    expect(readSavedSignatures('[{"png":"x","w":1,"h":2,"kind":"initials"},{"png":1}]')).toEqual([
      { png: 'x', w: 1, h: 2, kind: 'initials' },
    ]);
  });

  it('sizes a picked picture at 0.75 pt per pixel, at most 240 pt wide', () => {
    expect(pictureSize(200, 100)).toEqual({ w: 150, h: 75 });
    expect(pictureSize(1000, 500)).toEqual({ w: 240, h: 120 });
  });
});

describe('placed stamps', () => {
  const stamp = (over: Partial<PlacedStamp>): PlacedStamp => ({
    id: 'zk-1-2',
    kind: 'image',
    label: 'Signature',
    rect: [0, 0, 10, 10],
    opacity: 1,
    author: '',
    modified: '',
    resizable: true,
    ...over,
  });

  it('names stamps for their controls and tooltips', () => {
    expect(displayName(stamp({ kind: 'text', label: '07/03/2025' }))).toBe('date');
    expect(displayName(stamp({ label: 'Image' }))).toBe('picture');
    expect(displayName(stamp({ label: 'Tick' }))).toBe('tick');
    expect(stampTooltip(stamp({ label: 'Image', author: 'Ana' }))).toBe('Picture · Ana. Drag to move, corner to resize, Delete to remove.');
    expect(stampTooltip(stamp({ kind: 'text', label: '07/03/2025', resizable: false }))).toBe('07/03/2025. Drag to move, Delete to remove.');
  });

  it.each([
    [1, 100],
    [0.502, 50],
    [0.75, 75],
    [0.1, 25],
    [0, 25],
  ])('opacity %d shows as %d %%', (o, pct) => expect(opacityChoice(o)).toBe(pct));

  it('resizes uniformly about the top-left and stops at 8 pt on the shorter side', () => {
    expect(resizedRect([5, 5, 20, 10], -1000, -1000)).toEqual([5, 5, 16, 8]);
    expect(resizedRect([5, 5, 20, 10], 20, 0)).toEqual([5, 5, 40, 20]);
    expect(resizedRect([5, 5, 20, 10], 0, 5)).toEqual([5, 5, 30, 15]);
  });
});
