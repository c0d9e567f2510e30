// Markup styles on the page: the built-in style of each kind, presets kept per
// display unit so a style looks alike on small and large sheets, which editor
// controls a set of kinds needs, and the rules of typed numbers and colours.
import type { Rgb } from '../engine';

export type LineType = 'solid' | 'dashed' | 'dotted' | 'dashDot' | 'longDash';
export type LineEnd =
  | 'none'
  | 'openArrow'
  | 'closedArrow'
  | 'rOpenArrow'
  | 'rClosedArrow'
  | 'circle'
  | 'square'
  | 'diamond'
  | 'butt'
  | 'slash';
export type FontId = 'helvetica' | 'times' | 'courier';
export type Align = 'left' | 'center' | 'right';

export interface Style {
  color: Rgb;
  width: number;
  opacity: number;
  fill: Rgb | null;
  fillOpacity: number;
  fontSize: number;
  textColor: Rgb;
  line: LineType;
  head: LineEnd;
  tail: LineEnd;
  font: FontId;
  bold: boolean;
  italic: boolean;
  align: Align;
  cloud: number;
  rounded: boolean;
}

/** A style change: some members of a style. */
export type StyleChange = Partial<Style>;

/** A tool or saved style: widths and text sizes per display unit. */
export type Preset = Partial<Omit<Style, 'width' | 'fontSize'>> & { widthU?: number; fontU?: number };

export const LINE_TYPES: readonly { id: LineType; label: string; dash: string | null }[] = [
  { id: 'solid', label: 'Solid', dash: null },
  { id: 'dashed', label: 'Dashed', dash: '6 4' },
  { id: 'dotted', label: 'Dotted', dash: '0 4' },
  { id: 'dashDot', label: 'Dash dot', dash: '8 3 0 3' },
  { id: 'longDash', label: 'Long dash', dash: '14 5' },
];

export const LINE_ENDS: readonly { id: LineEnd; label: string }[] = [
  { id: 'none', label: 'None' },
  { id: 'openArrow', label: 'Open arrow' },
  { id: 'closedArrow', label: 'Closed arrow' },
  { id: 'rOpenArrow', label: 'Reverse open arrow' },
  { id: 'rClosedArrow', label: 'Reverse closed arrow' },
  { id: 'circle', label: 'Circle' },
  { id: 'square', label: 'Square' },
  { id: 'diamond', label: 'Diamond' },
  { id: 'butt', label: 'Bar' },
  { id: 'slash', label: 'Slash' },
];

export const FONTS: readonly { id: FontId; label: string; css: string }[] = [
  { id: 'helvetica', label: 'Helvetica', css: 'Arial, Helvetica, sans-serif' },
  { id: 'times', label: 'Times', css: '"Times New Roman", Times, serif' },
  { id: 'courier', label: 'Courier', css: '"Courier New", Courier, monospace' },
];

export const ALIGNS: readonly { id: Align; label: string }[] = [
  { id: 'left', label: 'Left' },
  { id: 'center', label: 'Centre' },
  { id: 'right', label: 'Right' },
];

export const KIND_LABELS: Record<string, string> = {
  cloud: 'Cloud',
  callout: 'Callout',
  text: 'Text box',
  arrow: 'Arrow',
  line: 'Line',
  rect: 'Rectangle',
  ellipse: 'Ellipse',
  polyline: 'Polyline',
  polygon: 'Polygon',
  pen: 'Pen',
  highlight: 'Highlight',
  note: 'Note',
  length: 'Length',
  path: 'Polylength',
  area: 'Area',
  count: 'Count',
  angle: 'Angle',
  radius: 'Radius',
  strike: 'Strikethrough',
  underline: 'Underline',
};

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));
const round3 = (v: number) => Math.round(v * 1000) / 1000;

/** How much larger marks are drawn on a page: 1 near A4, about 2.9 on A1. */
export const displayUnit = (page: { w: number; h: number }): number => clamp(Math.hypot(page.w, page.h) / 1000, 0.8, 5);

const RED: Rgb = [229, 50, 45];
const BLUE: Rgb = [37, 99, 235];

export function defaultStyle(kind: string, page: { w: number; h: number }): Style {
  const u = displayUnit(page);
  const s: Style = {
    color: RED,
    width: Math.max(0.8 * u, 0.5),
    opacity: 1,
    fill: null,
    fillOpacity: 0.25,
    fontSize: clamp(4.5 * u, 7, 40),
    textColor: RED,
    line: 'solid',
    head: 'none',
    tail: 'none',
    font: 'helvetica',
    bold: false,
    italic: false,
    align: 'left',
    cloud: 1,
    rounded: false,
  };
  switch (kind) {
    case 'highlight':
      Object.assign(s, { color: [255, 212, 0], fill: [255, 212, 0], fillOpacity: 0.45 });
      break;
    case 'note':
      s.color = [240, 100, 36];
      break;
    case 'length':
    case 'path':
      Object.assign(s, { color: BLUE, head: 'butt', tail: 'butt' });
      break;
    case 'area':
      Object.assign(s, { color: [14, 159, 110], fillOpacity: 0.18 });
      break;
    case 'count':
      s.color = [192, 38, 211];
      break;
    case 'angle':
    case 'radius':
      s.color = BLUE;
      break;
    case 'arrow':
      s.tail = 'openArrow';
      break;
    case 'callout':
      s.head = 'openArrow';
      break;
    case 'text':
      s.width = 0;
      break;
  }
  s.textColor = s.color;
  return s;
}

const sameColor = (a: Rgb | null | undefined, b: Rgb | null | undefined): boolean =>
  a === b || (!!a && !!b && a[0] === b[0] && a[1] === b[1] && a[2] === b[2]);

const COPIED = ['opacity', 'fillOpacity', 'line', 'head', 'tail', 'font', 'bold', 'italic', 'align', 'cloud', 'rounded'] as const;

/** The style a tool draws with: the built-in style with the preset applied. */
export function resolveStyle(kind: string, page: { w: number; h: number }, preset?: Preset | null): Style {
  const s = defaultStyle(kind, page);
  if (!preset) return s;
  const u = displayUnit(page);
  if (preset.color) {
    if (sameColor(s.fill, s.color)) s.fill = preset.color;
    if (sameColor(s.textColor, s.color)) s.textColor = preset.color;
    s.color = preset.color;
  }
  if (preset.widthU !== undefined) s.width = clamp(preset.widthU * u, 0, 50);
  if (preset.fontU !== undefined) s.fontSize = clamp(preset.fontU * u, 4, 144);
  for (const k of COPIED) if (preset[k] !== undefined) (s as unknown as Record<string, unknown>)[k] = preset[k];
  if ('fill' in preset) s.fill = preset.fill ?? null;
  if (preset.textColor) s.textColor = preset.textColor;
  if (kind === 'highlight' && preset.color) s.fill = preset.color;
  return s;
}

/** A full preset of a style on a page. */
// ---------------------------------------------------------------------------
// Presets read from the settings file, which may have been edited by hand: a
// member of the wrong type is left out, so the tool falls back to its own
// value for it. Ranges are kept where the style is used.

const isRgb = (v: unknown): v is Rgb =>
  Array.isArray(v) && v.length === 3 && v.every((c) => Number.isInteger(c) && c >= 0 && c <= 255);
const isNumber = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const isIn = (list: readonly { id: string }[]) => (v: unknown) => typeof v === 'string' && list.some((e) => e.id === v);
const isBoolean = (v: unknown): v is boolean => typeof v === 'boolean';

const PRESET_MEMBERS: Record<string, (v: unknown) => boolean> = {
  color: isRgb,
  opacity: isNumber,
  fill: (v) => v === null || isRgb(v),
  fillOpacity: isNumber,
  textColor: isRgb,
  line: isIn(LINE_TYPES),
  head: isIn(LINE_ENDS),
  tail: isIn(LINE_ENDS),
  font: isIn(FONTS),
  bold: isBoolean,
  italic: isBoolean,
  align: isIn(ALIGNS),
  cloud: isNumber,
  rounded: isBoolean,
  widthU: isNumber,
  fontU: isNumber,
};

const isRecord = (v: unknown): v is Record<string, unknown> => v !== null && typeof v === 'object' && !Array.isArray(v);

/** The members of a stored preset that have their type; null when it is not an object. */
export function readPreset(raw: unknown): Preset | null {
  if (!isRecord(raw)) return null;
  const out: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(raw)) if (PRESET_MEMBERS[key]?.(value)) out[key] = value;
  return out as Preset;
}

/** A stored map of tool to preset, without the entries that are not presets. */
export function readPresets(raw: unknown): Record<string, Preset> {
  const out: Record<string, Preset> = {};
  if (!isRecord(raw)) return out;
  for (const [tool, value] of Object.entries(raw)) {
    const preset = readPreset(value);
    if (preset) out[tool] = preset;
  }
  return out;
}

export function presetOf(style: Style, page: { w: number; h: number }): Preset {
  const u = displayUnit(page);
  const { width, fontSize, ...rest } = style;
  return { ...rest, widthU: round3(width / u), fontU: round3(fontSize / u) };
}

/** A style change in preset form: width and text size per display unit. */
export function patchToPreset(change: StyleChange, page: { w: number; h: number }): Preset {
  const u = displayUnit(page);
  const { width, fontSize, ...rest } = change;
  const out: Preset = { ...rest };
  if (width !== undefined) out.widthU = round3(width / u);
  if (fontSize !== undefined) out.fontU = round3(fontSize / u);
  return out;
}

const near = (a: number, b: number) => Math.abs(a - b) <= 0.02 * Math.max(1, Math.abs(b));

/** Two styles look alike: the same colours and kinds of line, sizes within 2 %. */
export function sameStyle(a: Style, b: Style): boolean {
  return (
    sameColor(a.color, b.color) &&
    sameColor(a.fill, b.fill) &&
    sameColor(a.textColor, b.textColor) &&
    near(a.width, b.width) &&
    near(a.opacity, b.opacity) &&
    near(a.fillOpacity, b.fillOpacity) &&
    near(a.fontSize, b.fontSize) &&
    near(a.cloud, b.cloud) &&
    a.line === b.line &&
    a.head === b.head &&
    a.tail === b.tail &&
    a.font === b.font &&
    a.bold === b.bold &&
    a.italic === b.italic &&
    a.align === b.align &&
    !!a.rounded === !!b.rounded
  );
}

// ---------------------------------------------------------------------------
// Which controls the editor shows for a set of kinds

const WIDTH_KINDS = ['cloud', 'rect', 'ellipse', 'line', 'arrow', 'polyline', 'polygon', 'pen', 'text', 'callout', 'length', 'path', 'area', 'angle', 'radius'];
const END_KINDS = ['line', 'arrow', 'polyline', 'length', 'path'];
const FILL_KINDS = ['cloud', 'rect', 'ellipse', 'polygon', 'area', 'text', 'callout'];
const TEXT_KINDS = ['text', 'callout', 'length', 'path', 'area', 'count', 'note', 'angle', 'radius'];

export interface Controls {
  width: boolean;
  ends: boolean;
  arrowEnd: boolean;
  opacity: boolean;
  fill: boolean;
  highlight: boolean;
  text: boolean;
  align: boolean;
  textColor: boolean;
  cloud: boolean;
  rounded: boolean;
}

export function controlsFor(kinds: string[]): Controls {
  const any = (list: string[]) => kinds.some((k) => list.includes(k));
  const ends = any(END_KINDS);
  return {
    width: any(WIDTH_KINDS),
    ends,
    arrowEnd: !ends && kinds.includes('callout'),
    opacity: any([...WIDTH_KINDS, 'note', 'count', 'strike', 'underline']),
    fill: any(FILL_KINDS),
    highlight: kinds.includes('highlight'),
    text: any(TEXT_KINDS),
    align: any(['text', 'callout']),
    textColor: any(['text', 'callout', 'length', 'path', 'area', 'angle', 'radius']),
    cloud: kinds.includes('cloud'),
    rounded: kinds.length > 0 && kinds.every((k) => k === 'rect'),
  };
}

// ---------------------------------------------------------------------------
// Typed values

export interface StepperRange {
  min: number;
  max: number;
  step: number;
}

export const WIDTH_RANGE: StepperRange = { min: 0, max: 50, step: 0.25 };
export const FONT_RANGE: StepperRange = { min: 4, max: 144, step: 1 };

/** What a stepper shows: two decimals for steps below 1, else a whole number. */
export const stepperText = (value: number, range: StepperRange): string =>
  range.step < 1 ? value.toFixed(2) : String(Math.round(value));

/**
 * A typed stepper value: rounded to a multiple of 0.05 (or 1), kept in range
 * and to two decimals. Null when it is not a number or does not change the
 * value, so nothing is sent.
 */
export function committedStepperValue(text: string, current: number, range: StepperRange): number | null {
  const t = text.trim().replace(',', '.');
  if (!/^[+-]?(\d+\.?\d*|\.\d+)$/.test(t)) return null;
  const grain = range.step < 1 ? 0.05 : 1;
  const v = Math.round(clamp(Math.round(Number(t) / grain) * grain, range.min, range.max) * 100) / 100;
  return Math.abs(v - current) > 0.000001 ? v : null;
}

/** "#aabbcc", "aabbcc" or "#abc" as a colour; null for anything else. */
export function parseHex(text: string): Rgb | null {
  let t = text.trim().replace(/^#/, '');
  if (/^[0-9a-f]{3}$/i.test(t)) t = t.replace(/./g, (c) => c + c);
  if (!/^[0-9a-f]{6}$/i.test(t)) return null;
  return [0, 2, 4].map((i) => parseInt(t.slice(i, i + 2), 16)) as Rgb;
}

export const hexText = (c: Rgb | null): string =>
  c ? `#${c.map((v) => v.toString(16).padStart(2, '0')).join('')}`.toUpperCase() : 'none';

/** Members whose value differs between the first style and any other. */
export function mixedMembers(styles: Style[]): Set<keyof Style> {
  const mixed = new Set<keyof Style>();
  const first = styles[0];
  if (!first) return mixed;
  for (const key of Object.keys(first) as (keyof Style)[]) {
    const a = first[key];
    for (let i = 1; i < styles.length; i++)
      if (!sameAsJson(styles[i][key], a)) {
        mixed.add(key);
        break;
      }
  }
  return mixed;
}

/** A plain value as JSON writes it: missing and non-finite numbers become null. */
const jsonPlain = (v: unknown): unknown => (v === undefined || (typeof v === 'number' && !Number.isFinite(v)) ? null : v);

/**
 * Whether two style values read the same as JSON. Plain values and lists of
 * them (colours) are compared directly, since a selection of thousands would
 * otherwise write each value out thousands of times.
 */
function sameAsJson(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (Array.isArray(a) && Array.isArray(b)) {
    if (a.length !== b.length) return false;
    for (let i = 0; i < a.length; i++) if (!sameAsJson(a[i], b[i])) return false;
    return true;
  }
  const pa = jsonPlain(a);
  const pb = jsonPlain(b);
  if (typeof pa !== 'object' && typeof pb !== 'object') return pa === pb;
  if (pa === null && pb === null) return true;
  return JSON.stringify(pa ?? null) === JSON.stringify(pb ?? null);
}

/** A change as the update command carries it: no fill travels as an empty list. */
export function stylePatchFor(change: StyleChange): Record<string, unknown> {
  const out: Record<string, unknown> = { ...change };
  if ('fill' in change && change.fill === null) out.fill = [];
  return out;
}
