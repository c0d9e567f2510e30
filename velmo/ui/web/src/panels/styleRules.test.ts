import { describe, expect, it } from 'vitest';
import {
  committedStepperValue,
  controlsFor,
  defaultStyle,
  displayUnit,
  FONT_RANGE,
  mixedMembers,
  parseHex,
  patchToPreset,
  presetOf,
  resolveStyle,
  sameStyle,
  stepperText,
  stylePatchFor,
  WIDTH_RANGE,
} from './styleRules';

const A1 = { w: 2384, h: 1684 };
const A4 = { w: 595, h: 842 };

describe('display unit and presets', () => {
  it('draws a preset alike on A1 and A4', () => {
    expect(displayUnit(A1)).toBeCloseTo(2.919, 3);
    expect(displayUnit(A4)).toBeCloseTo(1.031, 3);
    expect(resolveStyle('cloud', A1, { widthU: 0.5 }).width).toBeCloseTo(1.46, 2);
    expect(resolveStyle('cloud', A4, { widthU: 0.5 }).width).toBeCloseTo(0.52, 2);
  });

  it('keeps widths and text sizes in their ranges', () => {
    const huge = { w: 10_000, h: 10_000 };
    expect(resolveStyle('cloud', huge, { widthU: 100 }).width).toBe(50);
    expect(resolveStyle('text', A4, { fontU: 0.1 }).fontSize).toBe(4);
  });

  it('moves a fill and a text colour that matched the old colour along with it', () => {
    // A highlight's fill is its colour; an area's text colour is its colour.
    expect(resolveStyle('highlight', A4, { color: [37, 99, 235] }).fill).toEqual([37, 99, 235]);
    expect(resolveStyle('area', A4, { color: [37, 99, 235] }).textColor).toEqual([37, 99, 235]);
    // A fill of its own stays.
    expect(resolveStyle('cloud', A4, { fill: [14, 159, 110], color: [37, 99, 235] }).fill).toEqual([14, 159, 110]);
    expect(resolveStyle('cloud', A4, { fill: null }).fill).toBeNull();
  });

  it('gives each kind its built-in style', () => {
    expect(defaultStyle('length', A4)).toMatchObject({ color: [37, 99, 235], head: 'butt', tail: 'butt', textColor: [37, 99, 235] });
    expect(defaultStyle('highlight', A4)).toMatchObject({ color: [255, 212, 0], fill: [255, 212, 0], fillOpacity: 0.45 });
    expect(defaultStyle('text', A4).width).toBe(0);
    expect(defaultStyle('arrow', A4).tail).toBe('openArrow');
    expect(defaultStyle('callout', A4).head).toBe('openArrow');
    expect(resolveStyle('highlight', A4, { color: [37, 99, 235] }).fill).toEqual([37, 99, 235]);
  });

  it('round-trips a style through its preset and compares styles within 2 %', () => {
    const s = defaultStyle('area', A1);
    expect(sameStyle(resolveStyle('area', A1, presetOf(s, A1)), s)).toBe(true);
    expect(sameStyle({ ...s, width: s.width * 1.019 }, s)).toBe(true);
    expect(sameStyle({ ...s, width: s.width * 1.05 + 0.1 }, s)).toBe(false);
    expect(sameStyle({ ...s, fill: [1, 2, 3] }, s)).toBe(false);
    expect(patchToPreset({ width: 2.919 * 2, color: [1, 2, 3] }, A1)).toEqual({ widthU: 2, color: [1, 2, 3] });
  });
});

describe('editor controls', () => {
  it.each([
    [['cloud'], { width: true, ends: false, fill: true, cloud: true, rounded: false, text: false }],
    [['callout'], { arrowEnd: true, ends: false, align: true, text: true }],
    [['callout', 'line'], { arrowEnd: false, ends: true }],
    [['rect'], { rounded: true }],
    [['rect', 'ellipse'], { rounded: false }],
    [['highlight'], { highlight: true, width: false, opacity: false }],
    [['note'], { opacity: true, text: true, textColor: false, width: false }],
  ] as const)('%j shows %j', (kinds, shown) => {
    expect(controlsFor([...kinds])).toMatchObject(shown);
  });
});

describe('typed values', () => {
  it.each([
    ['80', 1, WIDTH_RANGE, 50],
    ['-3', 1, WIDTH_RANGE, 0],
    ['1.23', 1, WIDTH_RANGE, 1.25],
    ['1,5', 1, WIDTH_RANGE, 1.5],
    ['thick', 1, WIDTH_RANGE, null],
    ['', 1, WIDTH_RANGE, null],
    ['1.01', 1, WIDTH_RANGE, null], // rounds to the value it has
    ['200', 12, FONT_RANGE, 144],
    ['2', 12, FONT_RANGE, 4],
    ['12.4', 10, FONT_RANGE, 12],
  ] as const)('%j typed over %f gives %s', (text, current, range, value) => {
    expect(committedStepperValue(text, current, range)).toBe(value);
  });

  it('shows steppers with two decimals below a step of 1', () => {
    expect([stepperText(1.5, WIDTH_RANGE), stepperText(12.4, FONT_RANGE)]).toEqual(['1.50', '12']);
  });

  it.each([
    ['#2563eb', [37, 99, 235]],
    ['2563EB', [37, 99, 235]],
    ['#abc', [170, 187, 204]],
    ['GG12', null],
    ['#12345', null],
    ['', null],
  ] as const)('hex %j is %j', (text, rgb) => {
    expect(parseHex(text)).toEqual(rgb);
  });

  it('marks members that differ between the selected styles, and sends no fill as an empty list', () => {
    const a = defaultStyle('cloud', A4);
    expect([...mixedMembers([a, { ...a, width: 3 }, a])]).toEqual(['width']);
    expect(stylePatchFor({ fill: null })).toEqual({ fill: [] });
    expect(stylePatchFor({ color: [1, 2, 3] })).toEqual({ color: [1, 2, 3] });
  });

  // A member is mixed when its values read differently as JSON.
  it.each([
    ['the same colour in another list', { color: [10, 20, 30] }, { color: [10, 20, 30] }, []],
    ['another colour', { color: [10, 20, 30] }, { color: [10, 20, 31] }, ['color']],
    ['no fill, as null or left out', { fill: null }, { fill: undefined }, []],
    ['no fill against a fill', { fill: null }, { fill: [1, 2, 3] }, ['fill']],
    ['a width that is not a number reads as null', { width: Number.NaN }, { width: null }, []],
    ['zero and minus zero', { cloud: 0 }, { cloud: -0 }, []],
    ['a number against its text', { fontSize: 12 }, { fontSize: '12' }, ['fontSize']],
    ['true against false', { bold: true }, { bold: false }, ['bold']],
  ] as const)('mixed members: %s', (_name, x, y, want) => {
    const a = defaultStyle('cloud', A4);
    const styles = [{ ...a, ...x }, { ...a, ...y }, { ...a, ...x }] as unknown as Parameters<typeof mixedMembers>[0];
    expect([...mixedMembers(styles)]).toEqual(want);
  });
});

describe('colour panel placement', () => {
  it.each([
    ['below the button', { left: 100, top: 100, bottom: 130 }, { left: 100, top: 136 }],
    ['kept inside the right edge', { left: 1300, top: 100, bottom: 130 }, { left: 1440 - 232 - 8, top: 136 }],
    ['above when it does not fit below', { left: 100, top: 700, bottom: 730 }, { left: 100, top: 700 - 6 - 400 }],
  ])('%s', async (_, button, place) => {
    const { panelPlace } = await import('./StyleEditor');
    expect(panelPlace(button, { width: 232, height: 400 }, { width: 1440, height: 900 })).toEqual(place);
  });
});
