// Live labels of a drawing in progress: computed on the page so they follow the
// pointer without waiting for the back end. Until a sheet has a scale they read
// paper distances.
import type { Point } from '../engine';
import type { AreaUnit, LengthUnit } from '../store';
import { dist } from './geometry';

const MM_PER_POINT = 25.4 / 72;

const LENGTH: Record<LengthUnit, [number, string, number]> = {
  mm: [1, ' mm', 0],
  cm: [10, ' cm', 1],
  m: [1000, ' m', 3],
  in: [25.4, '"', 2],
  ft: [304.8, "'", 2],
  ftIn: [304.8, '', 0],
};

const AREA: Record<AreaUnit, [number, string, number]> = {
  mm2: [1, ' mm²', 0],
  cm2: [100, ' cm²', 2],
  m2: [1e6, ' m²', 3],
  in2: [645.16, ' in²', 2],
  ft2: [92903.04, ' ft²', 2],
};

const number = (v: number, decimals: number) =>
  v.toLocaleString('en-AU', { minimumFractionDigits: decimals, maximumFractionDigits: decimals });

/** A length in page points as text in the user's unit. */
export function lengthText(points: number, unit: LengthUnit): string {
  const mm = points * MM_PER_POINT;
  if (unit === 'ftIn') {
    const inches = Math.round(mm / 25.4);
    return `${Math.floor(inches / 12)}'-${inches % 12}"`;
  }
  const [per, suffix, decimals] = LENGTH[unit];
  return number(mm / per, decimals) + suffix;
}

export function areaText(points2: number, unit: AreaUnit): string {
  const [per, suffix, decimals] = AREA[unit];
  return number((points2 * MM_PER_POINT * MM_PER_POINT) / per, decimals) + suffix;
}

export const pathLength = (pts: Point[]): number => pts.slice(1).reduce((sum, p, i) => sum + dist(pts[i], p), 0);

/** Area of the polygon through the points (shoelace). */
export function polygonArea(pts: Point[]): number {
  let twice = 0;
  for (let i = 0; i < pts.length; i++) {
    const [x1, y1] = pts[i];
    const [x2, y2] = pts[(i + 1) % pts.length];
    twice += x1 * y2 - x2 * y1;
  }
  return Math.abs(twice) / 2;
}
