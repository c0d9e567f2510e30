// Selecting text on a page with the pointer, and marking it with the
// text-markup tools: a drag from one character to another selects the range
// between them, which is tinted and offered in the selection menu (or marked
// at once with a text-markup tool); with a tool in the drawing way, or off the
// text, a box is dragged instead. Outside Annotate the same layer follows the
// page's links. Coordinates are page units: pixels divided by the zoom.
import { useEffect, useReducer, useRef, useState, type ReactNode } from 'react';
import { inField } from '@velmo/textFields';
import type { PageRef } from '../base/bridge';
import { boxOf, type Point } from './annotShapes';
import { PageLinks } from '../pages/PageLinks';
import { pageText, type PageText } from '../base/pageText';
import { SelectionMenu } from './SelectionMenu';
import type { Doc } from '../base/store';
import { lineRects, nearestChar, onChar } from '../base/textGeometry';
import {
  addMark,
  announceSelection,
  boxMarkSpec,
  copyRange,
  rangeMarkSpec,
  selectionOwner,
  SMALLEST_SELECT_MOVE,
  TEXT_MARKUP_TOOLS,
  TEXT_SELECT_EVENT,
  type MarkStyle,
} from './textSelect';
import { toolState } from '../base/toolState';
import { DRAGGED_BOX } from './annotLook';

/** A selected range of the page's characters, for one revision of the page. */
export interface SelectedRange {
  rev: number;
  anchor: number;
  focus: number;
}

type TextGesture =
  | { kind: 'select'; tool: string; from: Point; moved: number }
  | { kind: 'box'; tool: MarkStyle; from: Point; to: Point };

/** The page's text once it has been read; null before that and when it cannot be read. */
function usePageText(doc: number, page: PageRef): PageText | null {
  const [text, setText] = useState<{ rev: number; text: PageText } | null>(null);
  useEffect(() => {
    let live = true;
    pageText(doc, page).then(
      (t) => live && setText({ rev: page.rev, text: t }),
      () => live && setText(null),
    );
    return () => {
      live = false;
    };
  }, [doc, page.uid, page.rev]);
  return text && text.rev === page.rev ? text.text : null;
}

/** Ctrl+C copies and Escape clears while a selection is shown. */
function useSelectionKeys(active: boolean, copy: () => void, clear: () => void): void {
  const latest = useRef({ copy, clear });
  latest.current = { copy, clear };
  useEffect(() => {
    if (!active) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') latest.current.clear();
      else if ((e.ctrlKey || e.metaKey) && !e.altKey && !e.shiftKey && e.key.toLowerCase() === 'c' && !inField()) latest.current.copy();
      else return;
      // The selection answers these keys before the window's own shortcuts.
      e.preventDefault();
      e.stopPropagation();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [active]);
}

/** A selection on another page clears this one. */
function useOnlySelection(doc: number, uid: number, clear: () => void): void {
  useEffect(() => {
    const mine = selectionOwner(doc, uid);
    const onSelect = (e: Event) => {
      if ((e as CustomEvent<string>).detail !== mine) clear();
    };
    window.addEventListener(TEXT_SELECT_EVENT, onSelect);
    return () => window.removeEventListener(TEXT_SELECT_EVENT, onSelect);
  }, [doc, uid]);
}

export interface TextSelection {
  /** Starts a selection or a markup box at the point; false when the press is not the layer's. */
  press: (at: Point, tool: string) => boolean;
  move: (at: Point) => boolean;
  release: () => boolean;
  clear: () => void;
  /** The tinted selection, the live box and the selection menu. */
  overlay: ReactNode;
}

export function useTextSelection(doc: Doc, page: PageRef, zoom: number, canvasOf: () => HTMLCanvasElement | null): TextSelection {
  const text = usePageText(doc.id, page);
  // The gesture and selection live in refs, so that pointer events arriving
  // faster than the page redraws see what the last one left.
  const gestureRef = useRef<TextGesture | null>(null);
  const selectionRef = useRef<SelectedRange | null>(null);
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  const setGesture = (g: TextGesture | null) => {
    gestureRef.current = g;
    redraw();
  };
  const setSelection = (sel: SelectedRange | null) => {
    selectionRef.current = sel;
    redraw();
  };
  const gesture = gestureRef.current;
  const selection = selectionRef.current;
  const shown = selection && selection.rev === page.rev && text ? selection : null;

  const clear = () => selectionRef.current && setSelection(null);
  useOnlySelection(doc.id, page.uid, clear);
  useSelectionKeys(!!shown && !gesture, () => shown && text && void copyRange(text, shown.anchor, shown.focus), clear);

  const press = (at: Point, tool: string): boolean => {
    const markup = TEXT_MARKUP_TOOLS.has(tool);
    const i = text ? nearestChar(text, at[0], at[1]) : -1;
    const onText = i >= 0 && onChar(text!, i, at[0], at[1]);
    const drawn = tool === 'redact' ? !onText : !onText || toolState().markupMode === 'draw';
    clear();
    if (markup && drawn) {
      setGesture({ kind: 'box', tool: tool as MarkStyle, from: at, to: at });
      return true;
    }
    if (i < 0) return false;
    announceSelection(doc.id, page.uid);
    selectionRef.current = { rev: page.rev, anchor: i, focus: i };
    setGesture({ kind: 'select', tool, from: at, moved: 0 });
    return true;
  };

  const move = (at: Point): boolean => {
    const g = gestureRef.current;
    if (!g) return false;
    if (g.kind === 'box') g.to = at;
    else if (text) {
      g.moved = Math.max(g.moved, Math.hypot(at[0] - g.from[0], at[1] - g.from[1]));
      const i = nearestChar(text, at[0], at[1]);
      if (i >= 0 && selectionRef.current) selectionRef.current = { ...selectionRef.current, focus: i };
    }
    redraw();
    return true;
  };

  const release = (): boolean => {
    const g = gestureRef.current;
    const sel = selectionRef.current;
    if (!g) return false;
    gestureRef.current = null;
    if (g.kind === 'box') {
      redraw();
      void addMark(doc, page.uid, boxMarkSpec(g.tool, g.from, g.to, text, toolState()));
      return true;
    }
    if (!sel || !text) return redraw(), true;
    if (sel.anchor === sel.focus && g.moved < SMALLEST_SELECT_MOVE) {
      setSelection(null);
    } else if (TEXT_MARKUP_TOOLS.has(g.tool)) {
      setSelection(null);
      void addMark(doc, page.uid, rangeMarkSpec(g.tool as MarkStyle, text, sel.anchor, sel.focus, toolState()));
    } else redraw();
    return true;
  };

  const rects = shown && text ? lineRects(text, shown.anchor, shown.focus) : [];
  const px = (r: [number, number, number, number]) => ({ left: r[0] * zoom, top: r[1] * zoom, width: r[2] * zoom, height: r[3] * zoom });
  const overlay = (
    <>
      {rects.map((r, k) => (
        <div key={`sel-${k}`} className="text-sel absolute pointer-events-none bg-[color-mix(in_srgb,var(--blue)_25%,transparent)]" style={px(r)} />
      ))}
      {gesture?.kind === 'box' && <div className={`markup-box-preview ${gesture.tool} absolute pointer-events-none ${BOX_LOOK[gesture.tool] ?? BOX_LOOK.default}`} style={{ ...px(boxOf(gesture.from, gesture.to)), ...boxTint(gesture.tool) }} />}
      {shown && text && rects.length > 0 && !gesture && (
        <SelectionMenu doc={doc} page={page} zoom={zoom} text={text} selection={shown} rects={rects} canvasOf={canvasOf} done={clear} />
      )}
    </>
  );
  return { press, move, release, clear, overlay };
}

/** The live box of a highlight shows its colour and strength; the others a faint dashed box. */
// A box dragged over a scan: a highlight shows in its own colour, a redaction in red, others in the accent.
const BOX_LOOK: Record<string, string> = {
  highlight: 'border-none',
  redact: 'border border-dashed border-[#c4302b] bg-[#c4302b14]',
  default: DRAGGED_BOX,
};

function boxTint(tool: MarkStyle): React.CSSProperties {
  if (tool !== 'highlight') return {};
  const s = toolState();
  return { background: `rgb(${s.highlight.join(',')})`, opacity: s.opacity };
}

/** The page's canvas, found from an element inside its page box. */
export const canvasNear = (el: HTMLElement | null) => el?.closest('.page-box')?.querySelector<HTMLCanvasElement>('canvas.page-canvas') ?? null;

/** Outside Annotate: text is selected and copied, and links are followed. */
export function ReadingLayer({ doc, page, zoom, mode }: { doc: Doc; page: PageRef; zoom: number; mode: string }) {
  const layer = useRef<HTMLDivElement>(null);
  const sel = useTextSelection(doc, page, zoom, () => canvasNear(layer.current));
  const pointAt = (e: React.PointerEvent): Point => {
    const box = layer.current!.getBoundingClientRect();
    return [(e.clientX - box.left) / zoom, (e.clientY - box.top) / zoom];
  };
  return (
    <div
      ref={layer}
      className="text-layer absolute inset-0 cursor-text"
      data-testid="text-layer"
      onPointerDown={(e) => {
        if (e.button !== 0) return;
        if (sel.press(pointAt(e), 'select')) layer.current?.setPointerCapture?.(e.pointerId);
      }}
      onPointerMove={(e) => sel.move(pointAt(e))}
      onPointerUp={() => sel.release()}
    >
      <PageLinks doc={doc} page={page} zoom={zoom} mode={mode} />
      {sel.overlay}
    </div>
  );
}
