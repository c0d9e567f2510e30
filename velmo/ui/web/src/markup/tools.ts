// The drawing tools: their table, and the small state machine each runs from
// the first press to a finished draft. Pure: the sheet's pointer layer feeds it
// page points and carries out what it answers (send drafts, show a message,
// open the words of a new box).
import type { Point, Rect } from '../engine';
import {
  calloutBox,
  corners,
  defaultTextBox,
  dist,
  isDegenerate,
  rectOf,
  simplify,
  snapAngle,
  squareCorner,
  type Geom,
} from './geometry';

export type Mode = 'select' | 'markup' | 'measure' | 'compare';

export interface ToolInfo {
  id: string;
  label: string;
  key: string;
  mode: Mode | null;
}

const tool = (id: string, label: string, key: string, mode: Mode | null): ToolInfo => ({ id, label, key, mode });

/** The markup tools in tool-bar order. */
export const MARKUP_TOOLS: readonly ToolInfo[] = [
  tool('cloud', 'Cloud', 'C', 'markup'),
  tool('callout', 'Callout', 'Q', 'markup'),
  tool('text', 'Text', 'T', 'markup'),
  tool('arrow', 'Arrow', 'A', 'markup'),
  tool('line', 'Line', 'L', 'markup'),
  tool('rect', 'Rectangle', 'R', 'markup'),
  tool('ellipse', 'Ellipse', 'E', 'markup'),
  tool('polyline', 'Polyline', 'I', 'markup'),
  tool('polygon', 'Polygon', 'G', 'markup'),
  tool('pen', 'Pen', 'P', 'markup'),
  tool('highlight', 'Highlight', 'H', 'markup'),
  tool('strike', 'Strike', '', 'markup'),
  tool('underline', 'Underline', 'U', 'markup'),
  tool('note', 'Note', 'N', 'markup'),
  tool('stamp', 'Stamp', 'B', 'markup'),
  tool('tick', 'Tick', '', 'markup'),
  tool('cross', 'Cross', '', 'markup'),
  tool('date', "Today's date", '', 'markup'),
];

/** Editing the drawing's own words: a markup-mode button after Sign, not a markup tool. */
export const EDIT_TEXT_TOOL: ToolInfo = tool('edittext', 'Edit text', '', 'markup');

/** The measuring tools in tool-bar order (calibrate has its own button). */
export const MEASURE_TOOLS: readonly ToolInfo[] = [
  tool('length', 'Length', 'D', 'measure'),
  tool('path', 'Polylength', 'Shift D', 'measure'),
  tool('area', 'Area', 'Shift A', 'measure'),
  tool('count', 'Count', 'K', 'measure'),
  tool('angle', 'Angle', 'Shift G', 'measure'),
  tool('radius', 'Radius', '', 'measure'),
];

export const isMarkupTool = (t: string): boolean => MARKUP_TOOLS.some((x) => x.id === t);
export const isMeasureTool = (t: string): boolean => t === 'calibrate' || MEASURE_TOOLS.some((x) => x.id === t);

/** Tools whose points catch on the drawing's lines. */
export const SNAPPING_TOOLS: ReadonlySet<string> = new Set([
  'length', 'path', 'area', 'count', 'angle', 'radius', 'calibrate',
  'line', 'arrow', 'polyline', 'polygon', 'cloud', 'rect',
]);

const BOX_TOOLS = new Set(['rect', 'ellipse', 'cloud', 'highlight', 'strike', 'underline', 'text', 'redact', 'redacttext']);
const LINE_TOOLS = new Set(['line', 'arrow', 'length', 'radius', 'calibrate']);
const POINTS_TOOLS = new Set(['polyline', 'polygon', 'path', 'area', 'count', 'angle']);
const TEXT_MARKUP_TOOLS = new Set(['highlight', 'strike', 'underline']);
/** Tools that follow the sheet's words, so the page's word boxes are read while one is chosen. */
export const WORD_TOOLS: ReadonlySet<string> = new Set([...TEXT_MARKUP_TOOLS, 'redacttext']);

export type Drawing =
  | { type: 'box'; tool: string; a: Point; b: Point }
  | { type: 'line'; tool: string; a: Point; b: Point; clicked: boolean }
  | { type: 'points'; tool: string; pts: Point[]; hover: Point }
  | { type: 'pen'; tool: 'pen'; pts: Point[] }
  | { type: 'callout'; tool: 'callout'; tip: Point; b: Point };

export interface NewDraft {
  kind: string;
  page: number;
  geom: Geom;
  text?: string;
}

/** What the sheet knows while a gesture runs. */
export interface Context {
  page: number;
  pageW: number;
  zoom: number;
  shift: boolean;
  /** Word lines under a rectangle, from the page's word boxes; null while they are not known. */
  words: (r: Rect) => Rect[] | null;
}

export interface Outcome {
  drawing: Drawing | null;
  /** Set when the drawing needs its pointer captured. */
  capture?: boolean;
  draft?: NewDraft;
  /** The words of the added box go into editing at once. */
  editWords?: boolean;
  /** An info message: title and body. */
  info?: [string, string];
  /** Calibration of the two points of a line. */
  calibrate?: [Point, Point];
  /** Areas to mark for redaction on the page. */
  redact?: Rect[];
}

const keep = (drawing: Drawing | null): Outcome => ({ drawing });

/** Screen pixels between two page points. */
const px = (a: Point, b: Point, ctx: Context) => dist(a, b) * ctx.zoom;

/**
 * A left press with a drawing tool. p is the snapped page point, q the raw one.
 * Tools placed by their own Parts (stamps, text editing) are not handled here.
 */
export function press(drawing: Drawing | null, toolId: string, p: Point, q: Point, ctx: Context): Outcome {
  if (BOX_TOOLS.has(toolId)) return { drawing: { type: 'box', tool: toolId, a: p, b: p }, capture: true };
  if (LINE_TOOLS.has(toolId)) {
    if (drawing?.type === 'line' && drawing.clicked) {
      return finishLine({ ...drawing, b: ctx.shift ? snapAngle(drawing.a, p) : p }, ctx);
    }
    return { drawing: { type: 'line', tool: toolId, a: p, b: p, clicked: false }, capture: true };
  }
  if (POINTS_TOOLS.has(toolId)) {
    if (drawing?.type !== 'points') return keep({ type: 'points', tool: toolId, pts: [p], hover: p });
    const last = drawing.pts[drawing.pts.length - 1];
    const next = ctx.shift ? snapAngle(last, p) : p;
    if (toolId !== 'count' && px(next, last, ctx) < 3) return keep(drawing);
    const grown: Drawing = { ...drawing, pts: [...drawing.pts, next], hover: next };
    return toolId === 'angle' && grown.pts.length === 3 ? finishPoints(grown, ctx) : keep(grown);
  }
  if (toolId === 'pen') return { drawing: { type: 'pen', tool: 'pen', pts: [q] }, capture: true };
  if (toolId === 'callout') return { drawing: { type: 'callout', tool: 'callout', tip: p, b: p }, capture: true };
  if (toolId === 'note') return { drawing: null, draft: { kind: 'note', page: ctx.page, geom: { t: 'point', p: q } } };
  return keep(drawing);
}

export function move(drawing: Drawing, p: Point, q: Point, ctx: Context): Drawing {
  switch (drawing.type) {
    case 'box':
      return { ...drawing, b: ctx.shift ? squareCorner(drawing.a, p) : p };
    case 'line':
      return { ...drawing, b: ctx.shift ? snapAngle(drawing.a, p) : p };
    case 'points': {
      const last = drawing.pts[drawing.pts.length - 1];
      return { ...drawing, hover: ctx.shift ? snapAngle(last, p) : p };
    }
    case 'pen': {
      const last = drawing.pts[drawing.pts.length - 1];
      return px(q, last, ctx) > 1.5 ? { ...drawing, pts: [...drawing.pts, q] } : drawing;
    }
    case 'callout':
      return { ...drawing, b: p };
  }
}

export function release(drawing: Drawing, ctx: Context): Outcome {
  switch (drawing.type) {
    case 'box':
      return releaseBox(drawing, ctx);
    case 'line':
      if (px(drawing.a, drawing.b, ctx) < 4) return keep({ ...drawing, clicked: true });
      return finishLine(drawing, ctx);
    case 'pen':
      if (drawing.pts.length < 2) return keep(null);
      return {
        drawing: null,
        draft: { kind: 'pen', page: ctx.page, geom: { t: 'ink', strokes: [simplify(drawing.pts, 0.6 / ctx.zoom)] } },
      };
    case 'callout':
      return {
        drawing: null,
        draft: {
          kind: 'callout',
          page: ctx.page,
          geom: { t: 'box', r: calloutBox(drawing.tip, drawing.b, ctx.pageW, ctx.zoom), tip: drawing.tip, knee: null },
          text: '',
        },
        editWords: true,
      };
    case 'points':
      return keep(drawing);
  }
}

function releaseBox(d: Extract<Drawing, { type: 'box' }>, ctx: Context): Outcome {
  const r = rectOf(d.a, d.b);
  const tiny = r[2] * ctx.zoom < 4 && r[3] * ctx.zoom < 4;
  const thin = r[2] * ctx.zoom < 4 || r[3] * ctx.zoom < 4;
  const add = (kind: string, geom: Geom, text?: string): Outcome => ({
    drawing: null,
    draft: { kind, page: ctx.page, geom, ...(text !== undefined && { text }) },
    ...(text !== undefined && { editWords: true }),
  });
  if (d.tool === 'text') {
    return add('text', { t: 'box', r: tiny ? defaultTextBox(d.a, ctx.pageW) : r, tip: null, knee: null }, '');
  }
  if (tiny) return keep(null);
  if (d.tool === 'redact') return thin ? keep(null) : { drawing: null, redact: [r] };
  if (d.tool === 'redacttext') {
    const words = (ctx.words(r) ?? []).map((w): Rect => [w[0] - 0.5, w[1] - 0.5, w[2] + 1, w[3] + 1]);
    if (words.length) return { drawing: null, redact: words };
    return {
      drawing: null,
      info: [
        'No text there',
        'Drag across the sheet\'s own text, or choose Area to mark any part of the sheet. Scanned sheets have no text until it is recognised.',
      ],
    };
  }
  if (TEXT_MARKUP_TOOLS.has(d.tool)) {
    const lines = ctx.words(r) ?? [];
    if (lines.length) return add(d.tool, { t: 'quads', rects: lines });
    if (d.tool === 'highlight') return thin ? keep(null) : add('highlight', { t: 'quads', rects: [r] });
    const verb = d.tool === 'strike' ? 'strike it through' : 'underline it';
    return {
      drawing: null,
      info: ['No text there', `Drag across the drawing's text to ${verb}. Scanned sheets have no text to follow.`],
    };
  }
  if (thin) return keep(null);
  if (d.tool === 'cloud') return add('cloud', { t: 'poly', pts: corners(r) });
  return add(d.tool, { t: 'rect', r });
}

function finishLine(d: Extract<Drawing, { type: 'line' }>, ctx: Context): Outcome {
  if (px(d.a, d.b, ctx) < 4) return keep(null);
  if (d.tool === 'calibrate') return { drawing: null, calibrate: [d.a, d.b] };
  return { drawing: null, draft: { kind: d.tool, page: ctx.page, geom: { t: 'poly', pts: [d.a, d.b] } } };
}

const CLICK_CORNERS = 'Click each corner, then double-click or press Enter on the last one.';

/** Ends a points drawing (Enter, double click, the third point of an angle). */
export function finishPoints(d: Extract<Drawing, { type: 'points' }>, ctx: Context): Outcome {
  if (isDegenerate(d.tool, { t: 'poly', pts: d.pts })) {
    if (d.tool === 'area') return { drawing: null, info: ['An area needs at least 3 points', CLICK_CORNERS] };
    if (d.tool === 'polygon') return { drawing: null, info: ['A polygon needs at least 3 points', CLICK_CORNERS] };
    if (d.tool === 'angle')
      return { drawing: null, info: ['An angle needs 3 points', 'Click an end, the corner, then the other end.'] };
    return keep(null);
  }
  return { drawing: null, draft: { kind: d.tool, page: ctx.page, geom: { t: 'poly', pts: d.pts } } };
}

/** A double click: the second press of a count added a duplicate point, which goes. */
export function doubleClick(drawing: Drawing | null, ctx: Context): Outcome | null {
  if (drawing?.type !== 'points') return null;
  let pts = drawing.pts;
  if (drawing.tool === 'count' && pts.length >= 2 && px(pts[pts.length - 1], pts[pts.length - 2], ctx) < 3) {
    pts = pts.slice(0, -1);
  }
  return finishPoints({ ...drawing, pts }, ctx);
}

/** Keys while a drawing runs; null when the key means nothing to it. */
export function key(drawing: Drawing, name: string, ctx: Context): Outcome | null {
  if (name === 'Escape') {
    return drawing.type === 'points' && drawing.tool === 'count' ? finishPoints(drawing, ctx) : keep(null);
  }
  if (drawing.type !== 'points') return null;
  if (name === 'Enter') return finishPoints(drawing, ctx);
  if (name === 'Backspace') {
    const pts = drawing.pts.slice(0, -1);
    return keep(pts.length ? { ...drawing, pts } : null);
  }
  return null;
}

/** The calibrate tool's hint over the sheet, by how far the pick has come. */
export function calibrateHint(drawing: Drawing | null): string {
  if (drawing?.type !== 'line' || drawing.tool !== 'calibrate') return 'Click one end of a dimension you know · Esc to cancel';
  return drawing.clicked
    ? 'Click the other end of the dimension · Esc to start again'
    : 'Release on the other end of the dimension · Esc to start again';
}

/** Whether a cancelled pointer (taken away by the system) ends the drawing. */
export const lostOnCancel = (d: Drawing): boolean => d.type !== 'points' && !(d.type === 'line' && d.clicked);

const dropRepeats = (pts: Point[]): Point[] =>
  pts.filter((p, i) => i === 0 || p[0] !== pts[i - 1][0] || p[1] !== pts[i - 1][1]);

/** What the back end is asked to draw for the drawing as it stands. */
export function previewDraft(d: Drawing, ctx: Context): NewDraft | null {
  const draft = (kind: string, geom: Geom, text?: string): NewDraft => ({
    kind,
    page: ctx.page,
    geom,
    ...(text !== undefined && { text }),
  });
  switch (d.type) {
    case 'box': {
      const r = rectOf(d.a, d.b);
      if (r[2] <= 0 || r[3] <= 0 || d.tool === 'redact' || d.tool === 'redacttext') return null;
      if (d.tool === 'cloud') return draft('cloud', { t: 'poly', pts: corners(r) });
      if (TEXT_MARKUP_TOOLS.has(d.tool)) {
        const lines = ctx.words(r) ?? [];
        if (lines.length) return draft(d.tool, { t: 'quads', rects: lines });
        return d.tool === 'highlight' ? draft('highlight', { t: 'quads', rects: [r] }) : null;
      }
      if (d.tool === 'text') return draft('text', { t: 'box', r, tip: null, knee: null }, '');
      return draft(d.tool, { t: 'rect', r });
    }
    case 'line':
      if (d.tool === 'calibrate' || (d.a[0] === d.b[0] && d.a[1] === d.b[1])) return null;
      return draft(d.tool, { t: 'poly', pts: [d.a, d.b] });
    case 'points': {
      const pts = dropRepeats(d.tool === 'count' ? d.pts : [...d.pts, d.hover]);
      return pts.length >= (d.tool === 'count' ? 1 : 2) ? draft(d.tool, { t: 'poly', pts }) : null;
    }
    case 'pen':
      return d.pts.length >= 2 ? draft('pen', { t: 'ink', strokes: [d.pts] }) : null;
    case 'callout':
      return draft(
        'callout',
        { t: 'box', r: calloutBox(d.tip, d.b, ctx.pageW, ctx.zoom), tip: d.tip, knee: null },
        '',
      );
  }
}

/** The geometry of the drawing's dashed outline, shown while no preview stands for it. */
export function outlineGeom(d: Drawing, ctx: Context): Geom {
  switch (d.type) {
    case 'box': {
      const r = rectOf(d.a, d.b);
      return d.tool === 'cloud' ? { t: 'poly', pts: [...corners(r), corners(r)[0]] } : { t: 'rect', r };
    }
    case 'line':
      return { t: 'poly', pts: [d.a, d.b] };
    case 'points': {
      const pts = d.tool === 'count' ? d.pts : [...d.pts, d.hover];
      return { t: 'poly', pts: d.tool === 'polygon' || d.tool === 'area' ? [...pts, pts[0]] : pts };
    }
    case 'pen':
      return { t: 'ink', strokes: [d.pts] };
    case 'callout':
      return { t: 'poly', pts: [d.tip, d.b] };
  }
  void ctx;
}
