// The annotation descriptions the page's gestures make, and the sizes the
// annotate tools work out: boxes and lines from a drag, ink simplified,
// resized boxes, signatures and own stamps. Pure, so they are tested alone.
import { simplify } from '@velmo/markup/geometry';
import type { Rect, Rgb, ToolState } from '../base/toolState';

export type Point = [number, number];
export type Spec = { kind: string } & Record<string, unknown>;

/** The box between two drag points, [x, y, w, h]. */
export const boxOf = (a: Point, b: Point): Rect => [Math.min(a[0], b[0]), Math.min(a[1], b[1]), Math.abs(b[0] - a[0]), Math.abs(b[1] - a[1])];

const BOX_TOOLS = new Set(['highlight', 'underline', 'strikeout', 'redact']);

/**
 * The description a drag from `a` to `b` makes with `tool`, or null when the
 * drag is too small: markup and redaction boxes under 3 units, shapes under 4,
 * lines shorter than 4.
 */
export function dragSpec(tool: string, a: Point, b: Point, s: ToolState): Spec | null {
  const box = boxOf(a, b);
  if (BOX_TOOLS.has(tool)) {
    if (box[2] < 3 || box[3] < 3) return null;
    if (tool === 'redact') {
      const label = s.redactLabel.trim();
      return label ? { kind: 'redact', rects: [box], label } : { kind: 'redact', rects: [box] };
    }
    const color: Rgb = tool === 'highlight' ? s.highlight : s.color;
    return { kind: 'markup', style: tool, rects: [box], color, opacity: s.opacity, text: null };
  }
  if (tool === 'line' || tool === 'arrow') {
    if (Math.hypot(b[0] - a[0], b[1] - a[1]) < 4) return null;
    const arrow = tool === 'arrow';
    return { kind: 'line', from: a, to: b, arrow, color: s.color, width: s.width, opacity: s.opacity, dash: s.dash, both: arrow && s.bothHeads };
  }
  if (tool === 'rect' || tool === 'ellipse') {
    if (box[2] < 4 || box[3] < 4) return null;
    return {
      kind: 'shape',
      ellipse: tool === 'ellipse',
      rect: box,
      color: s.color,
      fill: null,
      width: s.width,
      opacity: s.opacity,
      dash: s.dash,
      rounded: tool === 'rect' && s.rounded,
    };
  }
  return null;
}

const round2 = (v: number) => Math.round(v * 100) / 100;

/** Keeps the ends and every point farther than `tolerance` from its span's chord, to two decimals. */
export const simplifyStroke = (points: Point[], tolerance = 0.6): Point[] =>
  simplify(points, tolerance).map(([x, y]) => [round2(x), round2(y)]);

/** An ink description from the pointer's path; a single point gets a second one. */
export function inkSpec(points: Point[], s: ToolState): Spec {
  const path = points.length === 1 ? [points[0], [points[0][0] + 0.5, points[0][1] + 0.5] as Point] : points;
  return { kind: 'ink', strokes: [simplifyStroke(path)], color: s.color, width: s.width, opacity: s.opacity };
}

export type Corner = 'nw' | 'ne' | 'sw' | 'se';
export const MIN_SIDE = 6;

/**
 * The rectangle with `corner` dragged by (dx, dy): no side shorter than 6, the
 * opposite corner fixed. A stamp keeps its proportions: the larger scale of
 * the two applies to both sides.
 */
export function resizeRect(rect: Rect, corner: Corner, dx: number, dy: number, keepRatio: boolean): Rect {
  const [x, y, w, h] = rect;
  const west = corner === 'nw' || corner === 'sw';
  const north = corner === 'nw' || corner === 'ne';
  let nw = Math.max(MIN_SIDE, w + (west ? -dx : dx));
  let nh = Math.max(MIN_SIDE, h + (north ? -dy : dy));
  if (keepRatio && w > 0 && h > 0) {
    const scale = Math.max(nw / w, nh / h, MIN_SIDE / w, MIN_SIDE / h);
    nw = w * scale;
    nh = h * scale;
  }
  return [west ? x + w - nw : x, north ? y + h - nh : y, nw, nh];
}

/** A signature's or initials' size on the page, in points, rounded to 0.1. */
export function signatureSize(pixelsW: number, pixelsH: number, kind: 'signature' | 'initials'): { w: number; h: number } {
  const [boxW, boxH] = kind === 'signature' ? [170, 56] : [60, 40];
  let w = boxW;
  let h = (boxW * pixelsH) / pixelsW;
  if (h > boxH) {
    h = boxH;
    w = (boxH * pixelsW) / pixelsH;
  }
  return { w: Math.round(w * 10) / 10, h: Math.round(h * 10) / 10 };
}

/** A placed picture's size: at most 240 points wide, 0.75 points per pixel. */
export function pictureSize(pixelsW: number, pixelsH: number): { w: number; h: number } {
  const w = Math.min(240, pixelsW * 0.75);
  return { w, h: (w * pixelsH) / pixelsW };
}

/** A picture's `rect` centred on the point. */
export const centredRect = (at: Point, w: number, h: number): Rect => [at[0] - w / 2, at[1] - h / 2, w, h];

/** How far a callout drag must go to place its box; nearer, the box takes its usual place. */
const CALLOUT_DRAG = 12;

/**
 * Where a callout's box goes for a drag from `start` to `release`: the release
 * point, or 40 units right of and 36 above the start for a press that barely moved.
 */
export const calloutEnd = (start: Point, release: Point): Point =>
  Math.hypot(release[0] - start[0], release[1] - start[1]) > CALLOUT_DRAG ? release : [start[0] + 40, start[1] - 36];

/** The callout text editor's place for that drag: its text sits on the box end, its tip on the start. */
export function calloutPlace(start: Point, release: Point, fontSize: number): { at: Point; tip: Point } {
  const [x, y] = calloutEnd(start, release);
  return { at: [x, y - 0.6 * fontSize], tip: start };
}
