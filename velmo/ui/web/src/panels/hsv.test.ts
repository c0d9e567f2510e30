import { expect, it } from 'vitest';
import { hsvToRgb, rgbToHsv, wheelAt, wheelKey, wheelPoint } from './hsv';
import { PALETTE } from '../store';

it.each(PALETTE.map((p) => [p.name, p.rgb] as const))('%s goes round HSV and back unchanged', (_, rgb) => {
  expect(hsvToRgb(rgbToHsv(rgb))).toEqual(rgb);
});

it.each([
  [[255, 0, 0], { h: 0, s: 1, v: 1 }],
  [[0, 255, 0], { h: 120, s: 1, v: 1 }],
  [[0, 0, 255], { h: 240, s: 1, v: 1 }],
  [[128, 128, 128], { h: 0, s: 0, v: 128 / 255 }],
  [[0, 0, 0], { h: 0, s: 0, v: 0 }],
] as const)('%j is %j', (rgb, hsv) => {
  const got = rgbToHsv([...rgb]);
  expect(got.h).toBeCloseTo(hsv.h, 6);
  expect(got.s).toBeCloseTo(hsv.s, 6);
  expect(got.v).toBeCloseTo(hsv.v, 6);
});

it('finds on the wheel the hue and strength it placed there', () => {
  const [x, y] = wheelPoint({ h: 217, s: 0.6, v: 1 }, 92);
  const back = wheelAt(x, y, 92);
  expect(back.h).toBeCloseTo(217, 6);
  expect(back.s).toBeCloseTo(0.6, 6);
  expect(wheelAt(500, 92, 92)).toEqual({ h: 0, s: 1 });
});

it.each([
  ['ArrowRight', false, { h: 2, s: 0.5 }],
  ['ArrowLeft', true, { h: 350, s: 0.5 }],
  ['ArrowUp', true, { h: 0, s: 0.6 }],
  ['ArrowDown', false, { h: 0, s: 0.48 }],
] as const)('%s (Shift %s) moves to %j', (key, shift, want) => {
  const got = wheelKey({ h: 0, s: 0.5, v: 1 }, key, shift)!;
  expect(got.h).toBeCloseTo(want.h, 6);
  expect(got.s).toBeCloseTo(want.s, 6);
  expect(wheelKey({ h: 0, s: 0.5, v: 1 }, 'a', false)).toBeNull();
});
