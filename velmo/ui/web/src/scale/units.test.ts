import { describe, expect, it } from 'vitest';
import {
  calibratedScale,
  depthText,
  distanceUnitFor,
  feetInchesText,
  formatArea,
  formatLength,
  liveMeasureText,
  parseDepth,
  parseDistance,
  PAPER_MM_PER_PT,
  SCALE_GROUPS,
  scaleLabelFor,
  spacedScaleLabel,
  unitPresetFor,
} from './units';

describe('calibration', () => {
  it('720 points known as 6000 mm is 1:23.6', () => {
    const s = calibratedScale(720, parseDistance('6000', 'mm'));
    expect(s?.mmPerPt).toBeCloseTo(8.3333333, 6);
    expect(s?.mmPerPt && s.mmPerPt / PAPER_MM_PER_PT).toBeCloseTo(23.622, 3);
    expect(s?.label).toBe('1:23.6');
  });

  it.each([
    ['a zero picked distance', 0, 6000],
    ['no distance', 720, null],
    ['a zero distance', 720, 0],
  ])('%s gives no scale', (_, points, mm) => {
    expect(calibratedScale(points, mm)).toBeNull();
  });

  it.each([
    [100 * PAPER_MM_PER_PT, '1:100'],
    [100.15 * PAPER_MM_PER_PT, '1:100'], // within 0.2 %
    [100.3 * PAPER_MM_PER_PT, '1:100.3'],
    [96 * PAPER_MM_PER_PT, '1:96'],
    [0.5 * PAPER_MM_PER_PT, '1:0.5'],
  ])('scaleLabelFor(%f) is %s', (mmPerPt, label) => {
    expect(scaleLabelFor(mmPerPt)).toBe(label);
  });
});

describe('parseDistance', () => {
  it.each<[string, Parameters<typeof parseDistance>[1], number | null]>([
    [`12'6"`, 'ft', 3810],
    [`12' 6"`, 'mm', 3810],
    [`12'-6 1/2"`, 'mm', 3822.7],
    ['12 ft 6 in', 'mm', 3810],
    ['12ft', 'mm', 3657.6],
    [`12'`, 'mm', 3657.6],
    ['12', 'ft', 3657.6],
    ['12', 'in', 304.8],
    ['1,250', 'mm', 1250],
    ['1,250,000', 'mm', 1_250_000],
    ['1,5 m', 'mm', 1500],
    ['0,25', 'm', 250],
    ['6 m', 'mm', 6000],
    ['  6000  ', 'mm', 6000],
    ['6', 'm', 6000],
    ['25 CM', 'mm', 250],
    ['2 km', 'mm', 2_000_000],
    ['10"', 'mm', 254],
    ['10 in', 'm', 254],
    ['1,5,0', 'mm', null],
    ['1,5055', 'mm', null],
    ['', 'mm', null],
    ['   ', 'mm', null],
    ['six metres', 'mm', null],
    ['-5', 'mm', null],
    ['5 yd', 'mm', null],
    [`12'6 1/0"`, 'mm', null],
    ["ft 6", 'mm', null],
  ])('%j with the unit %s is %s mm', (text, unit, mm) => {
    const got = parseDistance(text, unit);
    if (mm === null) expect(got).toBeNull();
    else expect(got).toBeCloseTo(mm, 6);
  });
});

describe('texts', () => {
  it.each<[number, Parameters<typeof formatLength>[1], string]>([
    [1234567.4, 'mm', '1,234,567 mm'],
    [1500, 'cm', '150.0 cm'],
    [4000, 'm', '4.00 m'],
    [254, 'in', '10.00"'],
    [3810, 'ft', `12.50'`],
    [3810, 'ftIn', `12'-6"`],
    [3822.7, 'ftIn', `12'-6 1/2"`],
    [3813.175, 'ftIn', `12'-6 1/8"`],
    [0, 'mm', '0 mm'],
    [-0.2, 'mm', '0 mm'],
  ])('formatLength(%f, %s) is %s', (mm, unit, text) => {
    expect(formatLength(mm, unit)).toBe(text);
  });

  it('feet-inches rounds to the nearest eighth', () => {
    expect(feetInchesText(304.8 * 3 + 25.4 * 11.97)).toBe(`4'-0"`);
  });

  it.each<[number, Parameters<typeof formatArea>[1], string]>([
    [2_500_000, 'm2', '2.50 m²'],
    [1234, 'mm2', '1,234 mm²'],
    [1234, 'cm2', '12.3 cm²'],
    [645.16 * 3, 'in2', '3.0 in²'],
    [92_903.04 * 1500, 'ft2', '1,500.00 ft²'],
  ])('formatArea(%f, %s) is %s', (mm2, unit, text) => {
    expect(formatArea(mm2, unit)).toBe(text);
  });

  const units = { lengthUnit: 'mm', areaUnit: 'm2' } as const;
  it.each([
    ['length at 1:1', 'length', [[0, 0], [72, 0]], null, '25 mm'],
    ['path at 1:100', 'path', [[0, 0], [72, 0], [72, 72]], { mmPerPt: 100 * PAPER_MM_PER_PT }, '5,080 mm'],
    ['area of two points', 'area', [[0, 0], [72, 0]], null, ''],
    ['area at 1:1000', 'area', [[0, 0], [72, 0], [72, 72], [0, 72]], { mmPerPt: 1000 * PAPER_MM_PER_PT }, '645.16 m²'],
    ['count', 'count', [[0, 0], [1, 1], [2, 2]], null, '3'],
  ] as const)('live label of %s', (_, kind, pts, scale, text) => {
    expect(liveMeasureText(kind, pts.map((p) => [p[0], p[1]]), scale, units)).toBe(text);
  });
});

describe('presets and units', () => {
  it('lists the standard scales in their groups and order', () => {
    expect(SCALE_GROUPS.map((g) => [g.name, g.presets.length])).toEqual([
      ['Metric', 16],
      ['Architectural', 11],
      ['Engineering', 7],
    ]);
    const quarter = SCALE_GROUPS[1].presets.find((p) => p.ratio === 48);
    expect(quarter?.label).toBe(`1/4" = 1'-0"`);
    expect(quarter?.mmPerPt).toBeCloseTo(16.9333333, 6);
    expect(SCALE_GROUPS[1].presets[9].label).toBe(`1 1/2" = 1'-0"`);
    expect(SCALE_GROUPS[2].presets[0].label).toBe(`1" = 10'`);
    expect(SCALE_GROUPS[0].presets.map((p) => p.label).slice(-3)).toEqual(['1:2000', '1:2500', '1:5000']);
  });

  it('the Units list shows "mm · m²" for cm and in', () => {
    expect(unitPresetFor('cm').label).toBe('mm · m²');
    expect(unitPresetFor('in').label).toBe('mm · m²');
    expect(unitPresetFor('ftIn').label).toBe('ft-in · ft²');
  });

  it.each([
    ['ftIn', 'ft'],
    ['ft', 'ft'],
    ['in', 'in'],
    ['m', 'm'],
    ['cm', 'mm'],
    ['mm', 'mm'],
  ] as const)('the calibrate unit for %s starts at %s', (length, unit) => {
    expect(distanceUnitFor(length)).toBe(unit);
  });

  it('writes the top bar label with a spaced colon', () => {
    expect(spacedScaleLabel('1:100')).toBe('1 : 100');
  });
});

describe('depth for volume', () => {
  it.each([
    ['0,2', 'm', 200],
    ['0.15', 'm', 150],
    ['1', 'ft', 304.8],
    ['abc', 'm', 0],
    ['-1', 'm', 0],
    ['0', 'm', 0],
    ['', 'ft', 0],
  ] as const)('%j in %s is %f mm', (text, unit, mm) => {
    expect(parseDepth(text, unit)).toBeCloseTo(mm, 6);
  });

  it('shows the depth in the field unit, 3 decimals', () => {
    expect(depthText(304.8, 'ft')).toBe('1');
    expect(depthText(123.4567, 'm')).toBe('0.123');
    expect(depthText(null, 'm')).toBe('');
  });
});
