// What a text selection or a text-markup tool makes: the annotation that marks
// a range of characters or a dragged box, copying the selected text, and the
// window event that keeps one selection across all pages.
import { writeClipboardText } from '@velmo/output/clipboard';
import { edit } from '../base/actions';
import type { Point, Spec } from './annotShapes';
import { boxOf, dragSpec } from './annotShapes';
import type { PageText } from '../base/pageText';
import { showToast, toastError, type Doc } from '../base/store';
import { lineRects, rangeText, wordsInBox } from '../base/textGeometry';
import { defaultOpacity, type Rect, type ToolState } from '../base/toolState';

export const TEXT_MARKUP_TOOLS = new Set(['highlight', 'underline', 'strikeout', 'redact']);
export type MarkStyle = 'highlight' | 'underline' | 'strikeout' | 'redact';

/** A press released on its own character after less than this much movement selects nothing. */
export const SMALLEST_SELECT_MOVE = 2;

/** The event a page sends when a selection starts on it, so that the other pages drop theirs. */
export const TEXT_SELECT_EVENT = 'qz-text-select';
export const selectionOwner = (doc: number, uid: number) => `${doc}:${uid}`;

export function announceSelection(doc: number, uid: number): void {
  window.dispatchEvent(new CustomEvent(TEXT_SELECT_EVENT, { detail: selectionOwner(doc, uid) }));
}

const grown = (r: Rect, by: number): Rect => [r[0] - by, r[1] - by, r[2] + 2 * by, r[3] + 2 * by];

function redactSpec(rects: Rect[], s: Pick<ToolState, 'redactLabel'>): Spec {
  const label = s.redactLabel.trim();
  return label ? { kind: 'redact', rects, label } : { kind: 'redact', rects };
}

const colourFor = (style: string, s: Pick<ToolState, 'highlight' | 'color'>) => (style === 'highlight' ? s.highlight : s.color);

/** The annotation marking characters a..b in the style, or null when the range covers no box. */
export function rangeMarkSpec(style: MarkStyle, text: PageText, a: number, b: number, s: ToolState): Spec | null {
  const rects = lineRects(text, a, b);
  if (!rects.length) return null;
  // Redaction boxes reach a little past the letters so that no edge of a glyph survives.
  if (style === 'redact') return redactSpec(rects.map((r) => grown(r, 0.5)), s);
  return {
    kind: 'markup',
    style,
    rects,
    color: colourFor(style, s),
    opacity: s.opacityFor[style] ?? defaultOpacity(style),
    text: rangeText(text, a, b),
  };
}

/** The annotation a box dragged with a text-markup tool makes, or null when the box is too small. */
export function boxMarkSpec(tool: MarkStyle, from: Point, to: Point, text: PageText | null, s: ToolState): Spec | null {
  const spec = dragSpec(tool, from, to, s);
  if (!spec || tool === 'redact') return spec;
  // A markup box over words marks their lines, as a selection of them would.
  const words = text ? wordsInBox(text, boxOf(from, to)) : null;
  return words ? { ...spec, rects: words.rects, text: words.text } : spec;
}

/** Adds the annotation to the page; false when nothing was added. */
export async function addMark(doc: Doc, uid: number, spec: Spec | null): Promise<boolean> {
  if (!spec) return false;
  return edit({ kind: 'addAnnot', uid, spec }, doc);
}

/** Copies characters a..b and says so. */
export async function copyRange(text: PageText, a: number, b: number): Promise<void> {
  try {
    await writeClipboardText(rangeText(text, a, b));
  } catch (e) {
    toastError(e);
    return;
  }
  showToast('success', 'Copied');
}
