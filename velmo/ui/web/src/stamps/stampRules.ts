// The arithmetic of stamps and signatures: page-size factors, review-stamp
// boxes, signature sizing and trimming, resizing limits and the names shown
// for placed stamps. Pure, so it is tested without a page.
import type { Rect, Rgb } from '../engine';
import type { CustomStamp } from '../store';

export interface ReviewStamp {
  text: string;
  color: Rgb;
}

/** The built-in review stamps, in menu order. */
export const BUILT_IN_STAMPS: readonly ReviewStamp[] = [
  { text: 'APPROVED', color: [14, 159, 110] },
  { text: 'APPROVED AS NOTED', color: [14, 159, 110] },
  { text: 'REVIEWED', color: [37, 99, 235] },
  { text: 'REVISE AND RESUBMIT', color: [240, 100, 36] },
  { text: 'REJECTED', color: [229, 50, 45] },
  { text: 'FOR CONSTRUCTION', color: [24, 29, 40] },
  { text: 'NOT FOR CONSTRUCTION', color: [229, 50, 45] },
  { text: 'PRELIMINARY', color: [107, 114, 128] },
  { text: 'SUPERSEDED', color: [107, 114, 128] },
];

/** Colours offered for the user's own stamps; the first is the default. */
export const CUSTOM_COLORS: readonly Rgb[] = [
  [37, 99, 235],
  [14, 159, 110],
  [180, 83, 9],
  [229, 50, 45],
  [124, 58, 237],
  [24, 29, 40],
];

export const INK_COLORS: readonly string[] = ['#181D28', '#1e3a8a', '#2855F9'];
/** A handwriting face for typed signatures: the name the dialog shows and the family fontconfig knows it by. */
export interface HandwritingFont {
  name: string;
  family: string;
}

/** Debian's handwriting faces (installed with the app), in order; the first is the default. */
export const HANDWRITING_FONTS: readonly HandwritingFont[] = [
  { name: 'Dancing Script', family: 'Dancing Script' },
  { name: 'Kaushan Script', family: 'Kaushan Script' },
  { name: 'DKG Handwriting', family: 'DkgHandwriting' },
  { name: 'Breip', family: 'Breip' },
  { name: 'Femke Klaver', family: 'femkeklaver' },
];

export const MAX_STAMP_TEXT = 40;
export const MAX_SAVED_SIGNATURES = 6;

const round1 = (v: number) => Math.round(v * 10) / 10;

/** How much larger marks are drawn on a larger sheet; w and h in points. */
export const pageFactor = (w: number, h: number): number => Math.min(5, Math.max(0.8, Math.hypot(w, h) / 1000));

/** The page's factor relative to an A4 page, which is the reference size. */
export const scaleOf = (page: { w: number; h: number }): number => pageFactor(page.w, page.h) / pageFactor(595, 842);

// ---------------------------------------------------------------------------
// The stamp maker

export const stampTextOf = (typed: string): string => typed.trim().toUpperCase();

/** Whether the maker's text clashes with a built-in or another of the user's stamps. */
export function stampNameTaken(text: string, custom: readonly CustomStamp[], editing: string | null): boolean {
  if (!text) return false;
  if (BUILT_IN_STAMPS.some((s) => s.text === text)) return true;
  return custom.some((s) => s.text === text && s.text !== editing);
}

/** The user's list after saving: the edited stamp replaced in place, or the new one appended. */
export function savedStamps(custom: readonly CustomStamp[], stamp: CustomStamp, editing: string | null): CustomStamp[] {
  const at = editing === null ? -1 : custom.findIndex((s) => s.text === editing);
  if (at < 0) return [...custom, stamp];
  return custom.map((s, i) => (i === at ? stamp : s));
}

// ---------------------------------------------------------------------------
// Review stamps (markups)

/** Today in the en-AU form: day, short month, year ("7 Mar 2025"). */
export const reviewDate = (now: Date = new Date()): string =>
  now.toLocaleDateString('en-AU', { day: 'numeric', month: 'short', year: 'numeric' });

export interface ReviewStampBox {
  lines: string[];
  size: number;
  lineWidth: number;
  rect: Rect;
}

/**
 * The box of a review stamp centred on c. `measure` gives a line's width in
 * bold Arial at the font size; without it a line is 0.68 of the size per character.
 */
export function reviewStampBox(
  stamp: { text: string; signed: boolean },
  page: { w: number; h: number },
  c: [number, number],
  author: string,
  date: string,
  measure: ((line: string, size: number) => number) | null,
): ReviewStampBox {
  const a = pageFactor(page.w, page.h);
  const size = round1(5.5 * a);
  const lineWidth = Math.max(1, round1(1.2 * a));
  const lines = [stamp.text];
  if (stamp.signed) lines.push(`${author.trim() || 'Reviewer'} · ${date}`);
  const u = measure
    ? Math.max(...lines.map((l) => measure(l, size)))
    : Math.max(...lines.map((l) => l.length)) * size * 0.68;
  const p = 0.35 * size + lineWidth;
  const w = 1.04 * u + 2 * p + 2;
  const h = lines.length * 1.2 * size + 2 * p;
  return { lines, size, lineWidth, rect: [c[0] - w / 2, c[1] - h / 2, w, h] };
}

// ---------------------------------------------------------------------------
// Ticks, crosses and dates

const pad2 = (n: number) => String(n).padStart(2, '0');

/**
 * Today as two-digit day, two-digit month and four-digit year in the system's
 * order; the ISO date when that text holds anything but printable ASCII.
 */
export function todayText(now: Date = new Date(), locale?: string): string {
  const iso = `${now.getFullYear()}-${pad2(now.getMonth() + 1)}-${pad2(now.getDate())}`;
  let text: string;
  try {
    text = new Intl.DateTimeFormat(locale, { day: '2-digit', month: '2-digit', year: 'numeric' }).format(now);
  } catch {
    return iso;
  }
  return /^[\x20-\x7e]+$/.test(text) ? text : iso;
}

/** The description of a date stamp at c on a page of scale k. */
export const dateSpec = (c: [number, number], k: number, text: string) => ({
  kind: 'text',
  x: c[0],
  y: c[1] - 0.6 * 11 * k,
  text,
  size: 11 * k,
  color: [24, 29, 40] as Rgb,
  opacity: 1,
});

/** A rectangle of w × h centred on c. */
export const centredRect = (c: [number, number], w: number, h: number): Rect => [c[0] - w / 2, c[1] - h / 2, w, h];

// ---------------------------------------------------------------------------
// Signatures

export type SignKind = 'signature' | 'initials';

export interface SavedSignature {
  png: string;
  w: number;
  h: number;
  kind: SignKind;
}

const isSaved = (v: unknown): v is SavedSignature => {
  const o = v as Record<string, unknown> | null;
  return (
    !!o &&
    typeof o === 'object' &&
    typeof o.png === 'string' &&
    typeof o.w === 'number' &&
    typeof o.h === 'number' &&
    (o.kind === 'signature' || o.kind === 'initials')
  );
};

/** The stored list; missing or unreadable JSON counts as none. */
export function readSavedSignatures(text: string | null): SavedSignature[] {
  if (!text) return [];
  try {
    const v: unknown = JSON.parse(text);
    return Array.isArray(v) ? v.filter(isSaved).slice(0, MAX_SAVED_SIGNATURES) : [];
  } catch {
    return [];
  }
}

/** The list with a new entry first, keeping the newest six. */
export const withSaved = (list: readonly SavedSignature[], entry: SavedSignature): SavedSignature[] =>
  [entry, ...list].slice(0, MAX_SAVED_SIGNATURES);

/** Width and height limits in points. */
export const signLimits = (kind: SignKind): [number, number] => (kind === 'signature' ? [170, 56] : [60, 40]);

/** A picture of pw × ph pixels sized to the kind's limits, in points rounded to 0.1. */
export function signatureSize(kind: SignKind, pw: number, ph: number): { w: number; h: number } {
  const [maxW, maxH] = signLimits(kind);
  let w = maxW;
  let h = (maxW * ph) / pw;
  if (h > maxH) {
    h = maxH;
    w = (maxH * pw) / ph;
  }
  return { w: round1(w), h: round1(h) };
}

/**
 * The box [x, y, w, h] in pixels of the ink (alpha above 8) plus a 6 px margin
 * clamped to the canvas; null when there is no ink.
 */
export function inkBox(alpha: (x: number, y: number) => number, width: number, height: number): Rect | null {
  let x0 = width;
  let y0 = height;
  let x1 = -1;
  let y1 = -1;
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      if (alpha(x, y) <= 8) continue;
      if (x < x0) x0 = x;
      if (x > x1) x1 = x;
      if (y < y0) y0 = y;
      if (y > y1) y1 = y;
    }
  }
  if (x1 < 0) return null;
  const left = Math.max(0, x0 - 6);
  const top = Math.max(0, y0 - 6);
  const right = Math.min(width, x1 + 1 + 6);
  const bottom = Math.min(height, y1 + 1 + 6);
  return [left, top, right - left, bottom - top];
}

/** Whether a photo pixel is paper, which becomes transparent. */
export const isPaper = (r: number, g: number, b: number): boolean => 0.3 * r + 0.59 * g + 0.11 * b > 215;

/** The pen width after one move: speed v in px/ms, pressure when the pen has one. */
export function nextPenWidth(previous: number, v: number, pressure: number | null): number {
  const aim = pressure !== null ? 1.2 + 2.4 * pressure : 3.4 - Math.min(2, 1.4 * v);
  return 0.6 * previous + 0.4 * aim;
}

/** Size of a picked picture in points: at most 240 wide, 0.75 pt per pixel. */
export function pictureSize(pw: number, ph: number): { w: number; h: number } {
  const w = Math.min(240, pw * 0.75);
  return { w, h: (w * ph) / pw };
}

/** The size a picture is drawn at so that its longer side is at most `limit` pixels. */
export function fitPixels(pw: number, ph: number, limit: number): { w: number; h: number } {
  const k = Math.min(1, limit / Math.max(pw, ph));
  return { w: Math.max(1, Math.round(pw * k)), h: Math.max(1, Math.round(ph * k)) };
}

// ---------------------------------------------------------------------------
// Placed stamps

export interface PlacedStamp {
  id: string;
  kind: string;
  label: string;
  rect: Rect;
  opacity: number;
  author: string;
  modified: string;
  resizable: boolean;
}

/** The name used in the stamp's controls: "date", "picture" or the label in lower case. */
export function displayName(s: Pick<PlacedStamp, 'kind' | 'label'>): string {
  if (s.kind === 'text') return 'date';
  if (s.label === 'Image') return 'picture';
  return s.label.toLowerCase();
}

export function stampTooltip(s: PlacedStamp): string {
  const name = s.kind === 'text' ? s.label : s.label === 'Image' ? 'Picture' : s.label;
  return `${name}${s.author ? ` · ${s.author}` : ''}. Drag to move${s.resizable ? ', corner to resize' : ''}, Delete to remove.`;
}

/** The opacity list's current choice in percent. */
export const opacityChoice = (opacity: number): number => Math.round(opacity * 4) * 25 || 25;

/** The box after dragging the resize handle by (dx, dy): scaled about its top-left, never below 8 pt on its shorter side. */
export function resizedRect(r: Rect, dx: number, dy: number): Rect {
  const [x, y, w, h] = r;
  const k = Math.max((w + dx) / w, (h + dy) / h, 8 / Math.min(w, h));
  return [x, y, w * k, h * k];
}

export const movedRect = (r: Rect, dx: number, dy: number): Rect => [r[0] + dx, r[1] + dy, r[2], r[3]];

/** The "(s)" of a count. */
export const plural = (n: number, word: string): string => `${n} ${word}${n === 1 ? '' : 's'}`;
