// Hue, strength (saturation) and brightness (value) of a colour, for the
// colour wheel: hue in degrees, the other two from 0 to 1.
import type { Rgb } from '../engine';

export interface Hsv {
  h: number;
  s: number;
  v: number;
}

export function rgbToHsv([r, g, b]: Rgb): Hsv {
  const R = r / 255;
  const G = g / 255;
  const B = b / 255;
  const max = Math.max(R, G, B);
  const min = Math.min(R, G, B);
  const d = max - min;
  let h = 0;
  if (d > 0) {
    if (max === R) h = 60 * (((G - B) / d) % 6);
    else if (max === G) h = 60 * ((B - R) / d + 2);
    else h = 60 * ((R - G) / d + 4);
  }
  return { h: (h + 360) % 360, s: max === 0 ? 0 : d / max, v: max };
}

export function hsvToRgb({ h, s, v }: Hsv): Rgb {
  const c = v * s;
  const hh = (((h % 360) + 360) % 360) / 60;
  const x = c * (1 - Math.abs((hh % 2) - 1));
  const [r, g, b] =
    hh < 1 ? [c, x, 0] : hh < 2 ? [x, c, 0] : hh < 3 ? [0, c, x] : hh < 4 ? [0, x, c] : hh < 5 ? [x, 0, c] : [c, 0, x];
  const m = v - c;
  return [r, g, b].map((u) => Math.round((u + m) * 255)) as Rgb;
}

/** The wheel's point for a colour: hue by angle (0° to the right, anticlockwise), strength by distance. */
export function wheelPoint({ h, s }: Hsv, radius: number): [number, number] {
  const a = (h * Math.PI) / 180;
  return [radius + Math.cos(a) * s * radius, radius - Math.sin(a) * s * radius];
}

/** The hue and strength under a point of the wheel; points outside count at its rim. */
export function wheelAt(x: number, y: number, radius: number): { h: number; s: number } {
  const dx = x - radius;
  const dy = radius - y;
  const h = ((Math.atan2(dy, dx) * 180) / Math.PI + 360) % 360;
  return { h, s: Math.min(1, Math.hypot(dx, dy) / radius) };
}

/** A key on the wheel: left and right turn the hue by 2° (10 with Shift), up and down the strength by 2 points (10). */
export function wheelKey(hsv: Hsv, key: string, shift: boolean): Hsv | null {
  const step = shift ? 10 : 2;
  switch (key) {
    case 'ArrowLeft':
      return { ...hsv, h: (hsv.h - step + 360) % 360 };
    case 'ArrowRight':
      return { ...hsv, h: (hsv.h + step) % 360 };
    case 'ArrowUp':
      return { ...hsv, s: Math.min(1, hsv.s + step / 100) };
    case 'ArrowDown':
      return { ...hsv, s: Math.max(0, hsv.s - step / 100) };
  }
  return null;
}
