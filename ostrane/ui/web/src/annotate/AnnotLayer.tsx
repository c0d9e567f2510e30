// The annotate layer over a drawn page: it turns pointer gestures into
// annotation descriptions (boxes, lines, ink, notes, text, stamps, ticks and
// crosses, dates and waiting pictures), and selects, moves and resizes the
// page's annotations. Coordinates are page units: pixels divided by the zoom.
import { memo, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { edit } from '../base/actions';
import { type PageRef } from '../base/bridge';
import { pageAnnots } from './annotCache';
import { cutPicture, moveLanded, type AnnotPicture, type MovedPicture } from './movedAnnot';
import { pageCanvasOf, pickOnPage } from './colourPicking';
import { calloutEnd, calloutPlace, centredRect, dragSpec, inkSpec, resizeRect, type Corner, type Point, type Spec } from './annotShapes';
import { EditorBox, editorFor, saveEditor, type Editor } from './AnnotEditor';
import { profileName } from '../forms/profile';
import { stampPicture, symbolPicture } from './stamps';
import { showToast, useStore, type Doc } from '../base/store';
import { TEXT_MARKUP_TOOLS } from './textSelect';
import { canvasNear, ReadingLayer, useTextSelection } from './TextSelectLayer';
import { setTool, toolState, useTool, type AnnotInfo, type Rect } from '../base/toolState';
import { DRAGGED_BOX } from './annotLook';

// A selected box's corner handles, each pointing the way it resizes.
const HANDLE: Record<Corner, string> = {
  nw: '-left-[5px] -top-[5px] cursor-nwse-resize',
  ne: '-right-[5px] -top-[5px] cursor-nesw-resize',
  sw: '-left-[5px] -bottom-[5px] cursor-nesw-resize',
  se: '-right-[5px] -bottom-[5px] cursor-nwse-resize',
};

interface LayerProps {
  doc: Doc;
  page: PageRef;
  zoom: number;
}

const DRAG_TOOLS = new Set(['rect', 'ellipse', 'line', 'arrow']);
const CORNERS: Corner[] = ['nw', 'ne', 'sw', 'se'];

/** The pointer over the page: a picture being placed, a box to choose, text to mark, or a shape to draw. */
function layerCursor(tool: string, placing: boolean): string {
  if (placing) return 'cursor-copy';
  if (tool === 'select') return 'cursor-default';
  return TEXT_MARKUP_TOOLS.has(tool) ? 'cursor-text' : 'cursor-crosshair';
}
const hex = (c: number[]) => `#${c.map((v) => v.toString(16).padStart(2, '0')).join('')}`;

/**
 * A comment without a name is known by its place on the page ("#2") until its
 * first change gives it one; the selection follows it to that name, or it
 * would lose its outline while the keys still act on it.
 */
function followRenamed(uid: number, before: AnnotInfo[], now: AnnotInfo[]): void {
  const sel = toolState().selected;
  if (!sel || sel.uid !== uid || !sel.id.startsWith('#') || !before.length || now.some((a) => a.id === sel.id)) return;
  const known = new Set(before.map((a) => a.id));
  const named = now.filter((a) => !known.has(a.id));
  if (named.length === 1) setTool({ selected: { ...sel, id: named[0].id, info: { ...sel.info, id: named[0].id } } });
}

/**
 * The selection stands where a move or a resize left its annotation, so that
 * the arrow keys go on from there and not from where it was picked up.
 */
function selectionAt(uid: number, id: string, rect: Rect): void {
  const sel = toolState().selected;
  if (sel && sel.uid === uid && sel.id === id) setTool({ selected: { ...sel, info: { ...sel.info, rect } } });
}

/** What the layer holds of the page's annotations: the list and the page revision it describes. */
interface Listed {
  rev: number | null;
  list: AnnotInfo[];
}

/**
 * The page's annotations, from the listing kept per page revision: a list is
 * only ever shown for the revision it was read at, and asked again when the
 * revision changes.
 */
function useAnnots(doc: number, page: PageRef): Listed {
  const [listed, setListed] = useState<Listed>({ rev: null, list: [] });
  const last = useRef(listed.list);
  useEffect(() => {
    let live = true;
    const rev = page.rev;
    pageAnnots(doc, page)
      .then((found) => {
        if (!live) return;
        followRenamed(page.uid, last.current, found);
        last.current = found;
        setListed({ rev, list: found });
      })
      .catch(() => live && setListed({ rev, list: [] }));
    return () => {
      live = false;
    };
  }, [doc, page.uid, page.rev]);
  return listed;
}

const add = (doc: Doc, uid: number, spec: Spec) => edit({ kind: 'addAnnot', uid, spec }, doc);

function placePending(doc: Doc, uid: number, at: Point): void {
  const s = toolState();
  const pending = s.pending!;
  setTool({ pending: null, tool: 'select' });
  const spec = { kind: 'image', rect: centredRect(at, pending.w, pending.h), png: pending.png, label: pending.label, opacity: s.opacityFor.image ?? 1 };
  void add(doc, uid, spec).then((ok) => {
    const others = doc.pages.filter((p) => p.uid !== uid);
    if (!ok || others.length === 0 || (pending.label !== 'Signature' && pending.label !== 'Initials')) return;
    const n = others.length;
    showToast('success', `${pending.label} placed`, `Put the same ${pending.label.toLowerCase()} in the same spot on the other ${n} page${n === 1 ? '' : 's'}?`, {
      label: 'Every page',
      run: () => void edit({ kind: 'addAnnots', items: others.map((p) => [p.uid, spec]) }, doc),
    });
  });
}

/** What a click with a placing tool adds at the point. */
async function clickSpec(tool: string, at: Point): Promise<Spec | null> {
  const s = toolState();
  const picture = (p: { png: string; w: number; h: number }, label: string): Spec => ({
    kind: 'image',
    rect: centredRect(at, p.w, p.h),
    png: p.png,
    label,
    opacity: s.opacity,
  });
  if (tool === 'check') return picture(symbolPicture('✔', hex(s.color), s.fontSize + 2), 'Tick');
  if (tool === 'cross') return picture(symbolPicture('✖', hex(s.color), s.fontSize + 2), 'Cross');
  if (tool === 'stamp') return picture(stampPicture(s.stamp, await profileName()), `Stamp: ${s.stamp}`);
  if (tool === 'date') {
    const text = new Date().toLocaleDateString(undefined, { day: '2-digit', month: '2-digit', year: 'numeric' });
    return { kind: 'text', x: at[0], y: at[1] - 0.6 * s.fontSize, text, size: s.fontSize, color: s.color, opacity: s.opacity };
  }
  return null;
}

type Gesture =
  | { kind: 'box'; tool: string; from: Point; to: Point }
  | { kind: 'callout'; from: Point; to: Point }
  | { kind: 'ink'; points: Point[] }
  | { kind: 'move'; info: AnnotInfo; from: Point; to: Point; picture: AnnotPicture | null }
  | { kind: 'resize'; info: AnnotInfo; corner: Corner; from: Point; to: Point };

/**
 * Sends what the gesture made. A move gives the rectangle it was let go at,
 * for the layer to show it there until the page's render holds it.
 */
function finishGesture(doc: Doc, uid: number, g: Exclude<Gesture, { kind: 'callout' }>): Promise<boolean> | null {
  if (g.kind === 'box') {
    const spec = dragSpec(g.tool, g.from, g.to, toolState());
    if (spec) void add(doc, uid, spec);
  } else if (g.kind === 'ink') {
    void add(doc, uid, inkSpec(g.points, toolState()));
  } else {
    const dx = g.to[0] - g.from[0];
    const dy = g.to[1] - g.from[1];
    if (Math.hypot(dx, dy) < 1.5) return null;
    const [x, y, w, h] = g.info.rect;
    const rect: Rect = g.kind === 'move' ? [x + dx, y + dy, w, h] : resizeRect(g.info.rect, g.corner, dx, dy, g.info.kind === 'stamp');
    return edit({ kind: 'updateAnnot', uid, id: g.info.id, rect }, doc);
  }
  return null;
}

/** Where a gesture shows its annotation while it runs. */
function liveRect(g: Gesture): Rect | null {
  if (g.kind === 'move') {
    const [x, y, w, h] = g.info.rect;
    return [x + g.to[0] - g.from[0], y + g.to[1] - g.from[1], w, h];
  }
  if (g.kind === 'resize') return resizeRect(g.info.rect, g.corner, g.to[0] - g.from[0], g.to[1] - g.from[1], g.info.kind === 'stamp');
  if (g.kind === 'box') return [Math.min(g.from[0], g.to[0]), Math.min(g.from[1], g.to[1]), Math.abs(g.to[0] - g.from[0]), Math.abs(g.to[1] - g.from[1])];
  return null;
}

export function AnnotLayer(props: LayerProps) {
  const mode = useStore((s) => s.mode);
  return mode === 'annotate' ? <ActiveLayer {...props} /> : <ReadingLayer {...props} mode={mode} />;
}

function ActiveLayer({ doc, page, zoom }: LayerProps) {
  const tool = useTool((s) => s.tool);
  const selected = useTool((s) => s.selected);
  const pending = useTool((s) => s.pending);
  const listed = useAnnots(doc.id, page);
  const [gesture, setGesture] = useState<Gesture | null>(null);
  const [moved, setMoved] = useState<MovedPicture | null>(null);
  // A moved annotation is where it was let go until the list of the page's
  // next revision says where PDFium put it.
  const annots = moved && listed.rev !== null && listed.rev === moved.from ? withRect(listed.list, moved.id, moved.rect) : listed.list;
  useEffect(() => {
    if (!moved) return;
    let frame = 0;
    const check = () => {
      if (moveLanded(moved, doc.id, page, listed.rev)) setMoved(null);
      else frame = requestAnimationFrame(check);
    };
    check();
    return () => cancelAnimationFrame(frame);
  }, [moved, doc.id, page.uid, page.rev, listed.rev]);
  const [editor, setEditor] = useState<Editor | null>(null);
  const layer = useRef<HTMLDivElement>(null);
  const textSel = useTextSelection(doc, page, zoom, () => canvasNear(layer.current));

  const pointAt = (e: React.PointerEvent): Point => {
    const box = layer.current!.getBoundingClientRect();
    return [(e.clientX - box.left) / zoom, (e.clientY - box.top) / zoom];
  };
  // Only the list of the page as it is now is hit: until an edit's new list
  // comes, a press takes nothing rather than what the page no longer holds.
  const hitAt = (p: Point) =>
    listed.rev !== page.rev
      ? undefined
      : [...annots].reverse().find((a) => p[0] >= a.rect[0] && p[0] <= a.rect[0] + a.rect[2] && p[1] >= a.rect[1] && p[1] <= a.rect[1] + a.rect[3]);

  const press = (e: React.PointerEvent) => {
    if (e.button !== 0 || editor) return;
    if (pickOnPage(pageCanvasOf(layer.current), e.clientX, e.clientY)) return;
    const at = pointAt(e);
    layer.current?.setPointerCapture?.(e.pointerId);
    if (toolState().pending) return placePending(doc, page.uid, at);
    if (tool === 'select') {
      const hit = hitAt(at);
      setTool({ selected: hit ? { uid: page.uid, id: hit.id, info: hit } : null });
      // Its pixels are cut on the first move: a press that only selects reads none.
      if (hit?.movable) setGesture({ kind: 'move', info: hit, from: at, to: at, picture: null });
      if (!hit) textSel.press(at, tool);
      return;
    }
    setTool({ selected: null });
    if (TEXT_MARKUP_TOOLS.has(tool)) return void textSel.press(at, tool);
    if (DRAG_TOOLS.has(tool)) setGesture({ kind: 'box', tool, from: at, to: at });
    else if (tool === 'draw') setGesture({ kind: 'ink', points: [at] });
    else if (tool === 'note' || tool === 'text' || tool === 'callout') {
      // The press must not take the focus from the editor it opens.
      e.preventDefault();
      if (tool === 'note') setEditor({ kind: 'note', at });
      else if (tool === 'text') setEditor({ kind: 'text', at: [at[0], at[1] - 0.6 * toolState().fontSize] });
      else setGesture({ kind: 'callout', from: at, to: at });
    }
    else void clickSpec(tool, at).then((spec) => spec && add(doc, page.uid, spec));
  };
  const moveTo = (e: React.PointerEvent) => {
    if (textSel.move(pointAt(e)) || !gesture) return;
    const at = pointAt(e);
    if (gesture.kind === 'move' && !gesture.picture) {
      const picture = cutPicture(pageCanvasOf(layer.current), gesture.info.rect, page.w, page.h);
      return setGesture({ ...gesture, to: at, picture });
    }
    setGesture(gesture.kind === 'ink' ? { ...gesture, points: [...gesture.points, at] } : { ...gesture, to: at });
  };
  const release = () => {
    if (textSel.release()) return;
    // The callout's box is placed by the drag; its text is typed once it is.
    if (gesture?.kind === 'callout') setEditor({ kind: 'callout', ...calloutPlace(gesture.from, gesture.to, toolState().fontSize) });
    else if (gesture) {
      const sent = finishGesture(doc, page.uid, gesture);
      if (sent && (gesture.kind === 'move' || gesture.kind === 'resize')) {
        const { id, rect: before } = gesture.info;
        selectionAt(page.uid, id, liveRect(gesture)!);
        void sent.then((ok) => !ok && selectionAt(page.uid, id, before));
      }
      if (sent && gesture.kind === 'move') {
        const shown: MovedPicture = { id: gesture.info.id, rect: liveRect(gesture)!, picture: gesture.picture, from: page.rev };
        setMoved(shown);
        void sent.then((ok) => !ok && setMoved((now) => (now === shown ? null : now)));
      }
    }
    setGesture(null);
  };
  const openEditorOn = (e: React.MouseEvent) => {
    if (editor) return;
    const box = layer.current!.getBoundingClientRect();
    const hit = hitAt([(e.clientX - box.left) / zoom, (e.clientY - box.top) / zoom]);
    const opened = hit && editorFor(hit);
    if (opened) setEditor(opened);
  };
  const startResize = (e: React.PointerEvent, info: AnnotInfo, corner: Corner) => {
    e.stopPropagation();
    const at = pointAt(e);
    layer.current?.setPointerCapture?.(e.pointerId);
    setGesture({ kind: 'resize', info, corner, from: at, to: at });
  };

  const live = gesture ? liveRect(gesture) : null;
  const chosen = selected && selected.uid === page.uid ? annots.find((a) => a.id === selected.id) : undefined;
  const shown = live && (gesture?.kind === 'move' || gesture?.kind === 'resize') ? live : chosen?.rect;
  const px = (r: Rect) => ({ left: r[0] * zoom, top: r[1] * zoom, width: r[2] * zoom, height: r[3] * zoom });
  return (
    <div
      ref={layer}
      className={`annot-layer tool-${tool}${pending ? ' placing' : ''} absolute inset-0 ${layerCursor(tool, !!pending)}`}
      data-testid="annot-layer"
      data-rev={listed.rev ?? undefined}
      onPointerDown={press}
      onPointerMove={moveTo}
      onPointerUp={release}
      onDoubleClick={openEditorOn}
    >
      <AnnotBoxes annots={listed.list} zoom={zoom} />
      {gesture?.kind === 'move' && live && <MovedImage id={gesture.info.id} picture={gesture.picture} rect={live} zoom={zoom} placed={false} />}
      {!gesture && moved && <MovedImage id={moved.id} picture={moved.picture} rect={moved.rect} zoom={zoom} placed />}
      {gesture?.kind === 'box' && live && <div className={`annot-preview absolute ${DRAGGED_BOX}`} style={px(live)} />}
      {gesture?.kind === 'callout' && <CalloutPreview tip={gesture.from} end={calloutEnd(gesture.from, gesture.to)} zoom={zoom} />}
      {textSel.overlay}
      {gesture?.kind === 'ink' && (
        <svg className="annot-ink-preview absolute inset-0 pointer-events-none" width="100%" height="100%">
          <polyline points={gesture.points.map(([x, y]) => `${x * zoom},${y * zoom}`).join(' ')} fill="none" stroke={hex(toolState().color)} strokeWidth={toolState().width * zoom} />
        </svg>
      )}
      {chosen && shown && (
        <div className="annot-selected absolute [outline:2px_solid_var(--blue)] pointer-events-none" style={px(shown)}>
          {chosen.resizable === true &&
            CORNERS.map((c) => <span key={c} className={`annot-handle ${c} absolute w-2 h-2 bg-white border border-blue pointer-events-auto ${HANDLE[c]}`} data-handle={c} onPointerDown={(e) => startResize(e, chosen, c)} />)}
        </div>
      )}
      {editor && (
        <EditorBox
          editor={editor}
          zoom={zoom}
          done={(text) => {
            saveEditor(doc, page.uid, editor, text);
            setEditor(null);
          }}
        />
      )}
    </div>
  );
}

const withRect = (list: AnnotInfo[], id: string, rect: Rect) => list.map((a) => (a.id === id ? { ...a, rect } : a));

/**
 * The annotations' hit areas; thousands of them, drawn again only when the
 * list or the zoom changes, in a box of their own so that a frame or a moved
 * picture beside them does not lay them all out again.
 */
const AnnotBoxes = memo(function AnnotBoxes({ annots, zoom }: { annots: AnnotInfo[]; zoom: number }) {
  return (
    <div className="annot-boxes absolute inset-0 [contain:strict]">
      {annots.map((a) => (
        <div
          key={a.id}
          className="annot-box absolute"
          data-annot={a.id}
          data-kind={a.kind}
          style={{ left: a.rect[0] * zoom, top: a.rect[1] * zoom, width: a.rect[2] * zoom, height: a.rect[3] * zoom }}
        />
      ))}
    </div>
  );
});

/** A moved annotation's own pixels where it now stands. */
function MovedImage(props: { id: string; picture: AnnotPicture | null; rect: Rect; zoom: number; placed: boolean }) {
  const { id, picture, rect, zoom, placed } = props;
  const box = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    if (box.current && picture) box.current.replaceChildren(picture.canvas);
  }, [picture]);
  if (!picture) return null;
  const style = { left: (rect[0] + picture.dx) * zoom, top: (rect[1] + picture.dy) * zoom, width: picture.w * zoom, height: picture.h * zoom };
  return <div ref={box} className="annot-moved absolute pointer-events-none [&>canvas]:block [&>canvas]:w-full [&>canvas]:h-full" data-annot={id} data-placed={placed || undefined} style={style} />;
}

/** A callout being dragged: the leader from its tip, with a dot there, to the dashed box its text goes in. */
function CalloutPreview({ tip, end, zoom }: { tip: Point; end: Point; zoom: number }) {
  const colour = hex(toolState().color);
  const [tx, ty] = [tip[0] * zoom, tip[1] * zoom];
  const [ex, ey] = [end[0] * zoom, end[1] * zoom];
  return (
    <svg className="annot-callout-preview absolute inset-0 pointer-events-none overflow-visible" data-testid="callout-preview" width="100%" height="100%">
      <line x1={tx} y1={ty} x2={ex} y2={ey} stroke={colour} strokeWidth={1.5} />
      <circle cx={tx} cy={ty} r={3} fill={colour} />
      <rect x={ex} y={ey - 0.6 * toolState().fontSize * zoom} width={90} height={22} fill="none" stroke={colour} strokeDasharray="4 3" />
    </svg>
  );
}
