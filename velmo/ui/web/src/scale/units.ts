// Lengths, areas and sheet scales as the page writes and reads them. The texts
// follow the back end's measurement rules, so a live label while drawing reads
// the same as the stored measurement that replaces it.
import type { Point } from '../engine';
import type { AreaUnit, LengthUnit } from '../store';

/** Millimetres per page point on a sheet printed at 1:1 (a point is 1/72 inch). */
export const PAPER_MM_PER_PT = 25.4 / 72;
export const MM_PER_FOOT = 304.8;
export const MM_PER_INCH = 25.4;

export interface SheetScale {
  mmPerPt: number;
  label: string;
}

/**
 * A number with comma thousands separators, a decimal point and exactly
 * `decimals` decimals. toFixed rounds the exact binary value with ties going to
 * the larger magnitude, i.e. halves away from zero on the absolute value.
 */
export function formatNumber(value: number, decimals: number): string {
  if (!Number.isFinite(value)) return '';
  const digits = Math.abs(value).toFixed(decimals);
  const point = digits.indexOf('.') < 0 ? digits.length : digits.indexOf('.');
  let grouped = '';
  for (let i = 0; i < point; i++) {
    if (i > 0 && (point - i) % 3 === 0) grouped += ',';
    grouped += digits[i];
  }
  grouped += digits.slice(point);
  // A negative value that rounds to zero shows no sign.
  return value < 0 && /[1-9]/.test(grouped) ? `-${grouped}` : grouped;
}

/** Feet, inches and eighths: 3810 mm is 12'-6". */
export function feetInchesText(mm: number): string {
  const eighths = Math.floor((mm / MM_PER_INCH) * 8 + 0.5);
  const mod = (a: number, b: number) => ((a % b) + b) % b;
  const feet = Math.floor(eighths / 96);
  const inches = Math.floor(mod(eighths, 96) / 8);
  const rest = mod(eighths, 8);
  if (rest === 0) return `${feet}'-${inches}"`;
  let num = rest;
  let den = 8;
  while (num % 2 === 0) {
    num /= 2;
    den /= 2;
  }
  return `${feet}'-${inches} ${num}/${den}"`;
}

export function formatLength(mm: number, unit: LengthUnit): string {
  switch (unit) {
    case 'cm':
      return `${formatNumber(mm / 10, 1)} cm`;
    case 'm':
      return `${formatNumber(mm / 1000, 2)} m`;
    case 'in':
      return `${formatNumber(mm / MM_PER_INCH, 2)}"`;
    case 'ft':
      return `${formatNumber(mm / MM_PER_FOOT, 2)}'`;
    case 'ftIn':
      return feetInchesText(mm);
    default:
      return `${formatNumber(mm, 0)} mm`;
  }
}

export function formatArea(mm2: number, unit: AreaUnit): string {
  switch (unit) {
    case 'mm2':
      return `${formatNumber(mm2, 0)} mm²`;
    case 'cm2':
      return `${formatNumber(mm2 / 100, 1)} cm²`;
    case 'in2':
      return `${formatNumber(mm2 / 645.16, 1)} in²`;
    case 'ft2':
      return `${formatNumber(mm2 / 92_903.04, 2)} ft²`;
    default:
      return `${formatNumber(mm2 / 1_000_000, 2)} m²`;
  }
}

/** "1:100" for a whole ratio (within 0.2 %), else the ratio with one decimal. */
export function scaleLabelFor(mmPerPt: number): string {
  const ratio = mmPerPt / PAPER_MM_PER_PT;
  const whole = Math.floor(ratio + 0.5);
  if (whole >= 1 && Math.abs(ratio - whole) / ratio < 0.002) return `1:${whole}`;
  return `1:${ratio.toFixed(1)}`;
}

/** Units a typed distance may name, in millimetres each. */
const UNIT_FACTORS: Record<string, number> = {
  mm: 1,
  cm: 10,
  m: 1000,
  km: 1_000_000,
  in: MM_PER_INCH,
  '"': MM_PER_INCH,
  ft: MM_PER_FOOT,
  "'": MM_PER_FOOT,
};

/** The units the calibrate form offers; ft stands for feet and inches. */
export type DistanceUnit = 'mm' | 'm' | 'ft' | 'in';

const DEFAULT_FACTORS: Record<DistanceUnit, number> = { mm: 1, m: 1000, ft: MM_PER_FOOT, in: MM_PER_INCH };

const NUMBER = String.raw`(\d+(?:\.\d+)?|\.\d+)`;
const FEET_INCHES = new RegExp(
  String.raw`^${NUMBER}\s*(?:'|ft)\s*-?\s*(?:${NUMBER}?(?:\s+(\d+)\s*/\s*(\d+))?\s*(?:"|in)?)?$`,
);
const WITH_UNIT = new RegExp(String.raw`^${NUMBER}\s*(mm|cm|km|m|in|"|ft|')?$`);

/** Typed marks that stand for the foot and inch marks. */
const normaliseMarks = (text: string): string => text.replace(/[’′‘]/g, "'").replace(/[”″“]/g, '"');

/**
 * A typed distance in millimetres, or null when the text is not one: "6000",
 * "6 m", "12'6"", "12 ft 6 1/2 in", "1,250" (thousands) or "1,5 m" (a decimal comma).
 */
export function parseDistance(text: string, unit: DistanceUnit): number | null {
  let t = normaliseMarks(text.trim().toLowerCase());
  const thousands = /^\d{1,3}(?:,\d{3})+(?!\d)/.exec(t);
  if (thousands) t = thousands[0].replace(/,/g, '') + t.slice(thousands[0].length);
  else t = t.replace(/^(\d+),(\d{1,2})(?!\d)/, '$1.$2');
  if (t === '' || t.includes(',')) return null;

  if (t.includes("'") || t.includes('ft')) {
    const m = FEET_INCHES.exec(t);
    if (!m) return null;
    const feet = Number(m[1]);
    const inches = m[2] === undefined ? 0 : Number(m[2]);
    let fraction = 0;
    if (m[3] !== undefined) {
      const den = Number(m[4]);
      if (den === 0) return null;
      fraction = Number(m[3]) / den;
    }
    return feet * MM_PER_FOOT + (inches + fraction) * MM_PER_INCH;
  }
  const m = WITH_UNIT.exec(t);
  if (!m) return null;
  const factor = m[2] === undefined ? DEFAULT_FACTORS[unit] : UNIT_FACTORS[m[2]];
  return Number(m[1]) * factor;
}

/** The calibrate form's unit list starts at the unit nearest the user's length unit. */
export function distanceUnitFor(lengthUnit: LengthUnit): DistanceUnit {
  if (lengthUnit === 'ftIn' || lengthUnit === 'ft') return 'ft';
  if (lengthUnit === 'in' || lengthUnit === 'm') return lengthUnit;
  return 'mm';
}

export const distanceBetween = (a: Point, b: Point): number => Math.hypot(b[0] - a[0], b[1] - a[1]);

/** The scale that makes `points` page points measure `mm` millimetres, or null without one. */
export function calibratedScale(points: number, mm: number | null): SheetScale | null {
  if (mm === null || !(mm > 0) || !(points > 0)) return null;
  const mmPerPt = mm / points;
  return { mmPerPt, label: scaleLabelFor(mmPerPt) };
}

function pathLength(pts: Point[]): number {
  let sum = 0;
  for (let i = 1; i < pts.length; i++) sum += distanceBetween(pts[i - 1], pts[i]);
  return sum;
}

function shoelace(pts: Point[]): number {
  let twice = 0;
  for (let i = 0; i < pts.length; i++) {
    const [x0, y0] = pts[i];
    const [x1, y1] = pts[(i + 1) % pts.length];
    twice += x0 * y1 - x1 * y0;
  }
  return Math.abs(twice) / 2;
}

/** The label under the pointer while a measurement is drawn; the sheet scale only, never a viewport's. */
export function liveMeasureText(
  kind: string,
  pts: Point[],
  scale: { mmPerPt: number } | null,
  units: { lengthUnit: LengthUnit; areaUnit: AreaUnit },
): string {
  const w = scale?.mmPerPt ?? PAPER_MM_PER_PT;
  if (kind === 'count') return String(pts.length);
  if (kind === 'area') return pts.length >= 3 ? formatArea(shoelace(pts) * w * w, units.areaUnit) : '';
  return formatLength(pathLength(pts) * w, units.lengthUnit);
}

// ---------------------------------------------------------------------------
// Standard drawing scales

export interface ScalePreset extends SheetScale {
  ratio: number;
}

export interface ScaleGroup {
  name: string;
  presets: ScalePreset[];
}

const preset = (label: string, ratio: number): ScalePreset => ({ label, ratio, mmPerPt: ratio * PAPER_MM_PER_PT });

const METRIC = [1, 2, 5, 10, 20, 25, 50, 100, 200, 250, 500, 1000, 1250, 2000, 2500, 5000];
const ARCHITECTURAL: [string, number][] = [
  ['1/16', 192],
  ['3/32', 128],
  ['1/8', 96],
  ['3/16', 64],
  ['1/4', 48],
  ['3/8', 32],
  ['1/2', 24],
  ['3/4', 16],
  ['1', 12],
  ['1 1/2', 8],
  ['3', 4],
];
const ENGINEERING: [number, number][] = [
  [10, 120],
  [20, 240],
  [30, 360],
  [40, 480],
  [50, 600],
  [60, 720],
  [100, 1200],
];

export const SCALE_GROUPS: readonly ScaleGroup[] = [
  { name: 'Metric', presets: METRIC.map((n) => preset(`1:${n}`, n)) },
  { name: 'Architectural', presets: ARCHITECTURAL.map(([paper, n]) => preset(`${paper}" = 1'-0"`, n)) },
  { name: 'Engineering', presets: ENGINEERING.map(([feet, n]) => preset(`1" = ${feet}'`, n)) },
];

export const UNIT_PRESETS: readonly { label: string; lengthUnit: LengthUnit; areaUnit: AreaUnit }[] = [
  { label: 'mm · m²', lengthUnit: 'mm', areaUnit: 'm2' },
  { label: 'm · m²', lengthUnit: 'm', areaUnit: 'm2' },
  { label: 'ft-in · ft²', lengthUnit: 'ftIn', areaUnit: 'ft2' },
  { label: 'ft · ft²', lengthUnit: 'ft', areaUnit: 'ft2' },
];

/** The Units list's entry for a length unit; cm and in show the first entry. */
export const unitPresetFor = (lengthUnit: LengthUnit) =>
  UNIT_PRESETS.find((p) => p.lengthUnit === lengthUnit) ?? UNIT_PRESETS[0];

/** A scale label as the top bar shows it: "1 : 100". */
export const spacedScaleLabel = (label: string): string => label.replace(':', ' : ');

// ---------------------------------------------------------------------------
// Depth of an area, for its volume

export const depthUnitFor = (lengthUnit: LengthUnit): 'ft' | 'm' =>
  lengthUnit === 'in' || lengthUnit === 'ft' || lengthUnit === 'ftIn' ? 'ft' : 'm';

/** The depth field's text: millimetres in feet or metres, 3 decimals, empty without a depth. */
export function depthText(mm: number | null | undefined, unit: 'ft' | 'm'): string {
  if (!mm || !(mm > 0)) return '';
  const shown = mm / (unit === 'ft' ? MM_PER_FOOT : 1000);
  return String(Math.round(shown * 1000) / 1000);
}

/** A committed depth in millimetres; 0 (no depth) for anything but a positive number. */
export function parseDepth(text: string, unit: 'ft' | 'm'): number {
  const t = text.trim().replace(',', '.');
  const n = /^[+-]?(\d+\.?\d*|\.\d+)(e[+-]?\d+)?$/i.test(t) ? Number(t) : NaN;
  return Number.isFinite(n) && n > 0 ? n * (unit === 'ft' ? MM_PER_FOOT : 1000) : 0;
}
