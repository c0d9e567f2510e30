// The markups over the sheet picture, and what the pointer does to them: the
// drawing tools make new ones, the select tool picks, moves and reshapes them.
// Gestures the layer does not take (pans, link clicks) go on to the sheet view.
import { noteDrawing } from '../drawingNow';
import { escapeWaiting } from '../keys';
import { markAreas } from '../redact/redaction';
import { useEffect, useMemo, useRef, useState } from 'react';
import { flushSync } from 'react-dom';
import * as engine from '../engine';
import type { Markup, Point, Rect } from '../engine';
import { addMarkups, moveMarkups, setGeom, setSelection } from '../saving';
import { getState, setState, toast, useStore, type DocState, type ViewTransform } from '../store';
import { wordLines } from '../view';
import {
  copySelection,
  cutSelection,
  deleteSelection,
  duplicateSelection,
  editWordsOf,
  hasMarkupClip,
  idOf,
  nudgeSelection,
  pageMarkups,
  pasteMarkups,
  selectAll,
  setTool,
  toolStyle,
} from './editing';
import { handlesOf, overlaps, rectOf, reshape, translate, type Geom } from './geometry';
import { areaText, lengthText, pathLength, polygonArea } from './labels';
import { railKeyAction } from '../pageMenu';
import { MarkupCanvas } from './MarkupCanvas';
import { canvasProbe, markupAt, PathCache, type PathProbe } from './markupPaint';
import { bboxOf, geomOf, HighlightFillView, MarkupView } from './shapes';
import { SNAP_CAPTIONS, snapIndexFor, snapStatus, type SnapHit, type SnapIndex } from './snap';
import { SelectionCanvas } from './SelectionCanvas';
import { TextEditor } from './TextEditor';
import { TranslationProofs } from './translation';
import * as tools from './tools';
import { MARKUP_TOOLS, MEASURE_TOOLS, SNAPPING_TOOLS, type Drawing, type NewDraft, type Outcome } from './tools';
import { later } from '../later';

// Finding a drawing's redaction marks reads every page; the first sheet does not wait for it.
const RedactMarks = later(() => import('../redact/RedactMarks'), (m) => m.RedactMarks);

const ORANGE = '#F06424';
const LABEL_BG = '#181D28';

interface PreviewRequest {
  draft: NewDraft;
  of: number | null;
}

/** One batch in flight; `key` is the current list's text, so asking again for the same list sends nothing. */
interface PreviewQueue {
  running: boolean;
  next: PreviewRequest[] | null;
  current: PreviewRequest[] | null;
  key: string;
}

type Drag =
  | { type: 'move'; id: number; start: Point; ids: number[]; moved: boolean; d: Point }
  | { type: 'handle'; id: number; markup: number; n: number; geom: Geom; kind: string; reshaped: Geom | null }
  | { type: 'box'; id: number; a: Point; b: Point };

interface MoveOffset {
  d: Point;
  ids: number[];
  list: Markup[];
}

interface Held {
  previews: Markup[];
  list: Markup[];
}

// Keys typed into a field, or into an open dialog or menu (a colour picker,
// say), belong there: the sheet's keys must not clear the selection under it.
// A row of the markups list walks the list with the arrow keys itself.
const keysBelongElsewhere = () =>
  !!(document.activeElement as HTMLElement | null)?.matches(
    'input, textarea, select, [contenteditable="true"], [role="dialog"] *, [role="menu"] *, [role="row"]',
  );

/** Keys the sheets rail takes for its page tools while it has the focus. */
function railTakes(e: KeyboardEvent): boolean {
  const active = getState().active;
  const inRail = !!(document.activeElement as HTMLElement | null)?.closest?.('.rail');
  return inRail && active !== null && railKeyAction(e, active) !== null;
}

// Word boxes of the last six sheets, for the text-markup tools.
const wordCache = new Map<string, Float32Array>();

export function MarkupLayer({ doc, view, space }: { doc: DocState; view: ViewTransform; space: boolean }) {
  const layerRef = useRef<HTMLDivElement>(null);
  const tool = useStore((s) => s.tool);
  const snapOn = useStore((s) => s.settings.snap);
  const units = useStore((s) => s.settings);
  const editing = useStore((s) => s.editing);
  // The scale dialog asking for the picked distance hides the calibrate hint.
  const calibrating = useStore((s) => s.dialog !== null);
  const [drawing, setDrawingState] = useState<Drawing | null>(null);
  const drawingRef = useRef<Drawing | null>(null);
  const [previews, setPreviews] = useState<Markup[]>([]);
  const [held, setHeld] = useState<Held | null>(null);
  const [move, setMove] = useState<MoveOffset | null>(null);
  const [reshaping, setReshaping] = useState<{ id: number; geom: Geom; kind: string } | null>(null);
  const [selBox, setSelBox] = useState<Rect | null>(null);
  const [hit, setHit] = useState<SnapHit | null>(null);
  const [index, setIndex] = useState<SnapIndex | null>(null);
  const drag = useRef<Drag | null>(null);
  const paths = useMemo(() => new PathCache(), []);
  const proofs = useMemo(() => new TranslationProofs(), []);
  const probeRef = useRef<PathProbe | null>(null);
  const queue = useRef<PreviewQueue>({ running: false, next: null, current: null, key: '' });

  const page = doc.pages[doc.page];
  const zoom = view.zoom;
  const setDrawing = (d: Drawing | null) => {
    drawingRef.current = d;
    noteDrawing(d !== null);
    setDrawingState(d);
  };

  const selected = doc.sel;
  const onPage = useMemo(() => pageMarkups(doc.markups, doc.page, doc.pages.length), [doc.markups, doc.page, doc.pages.length]);
  const single = selected.length === 1 ? onPage.find((m) => idOf(m) === selected[0]) : undefined;
  const snapWanted = snapOn && (SNAPPING_TOOLS.has(tool) || (tool === 'select' && !!single && SNAPPING_TOOLS.has(single.kind as string)));

  // The snap index of the sheet shown, while snapping can happen.
  useEffect(() => {
    setIndex(null);
    snapStatus.ready = false;
    if (!snapWanted || !page) return;
    let live = true;
    snapIndexFor(doc.id, doc.page, page, engine.pageVectors).then(
      (found) => {
        if (!live) return;
        setIndex(found);
        snapStatus.ready = true;
        snapStatus.segments = found.size;
      },
      (e) => {
        snapStatus.error = engine.errText(e);
      },
    );
    return () => {
      live = false;
    };
  }, [doc.id, doc.page, page?.uid, page?.rev, snapWanted]);

  // Word boxes for the tools that follow the sheet's text.
  const wordKey = page ? `${doc.id}:${page.uid}:${page.rev}` : '';
  useEffect(() => {
    if (!tools.WORD_TOOLS.has(tool) || !page || wordCache.has(wordKey)) return;
    engine
      .pageWords(doc.id, doc.page)
      .then((words) => {
        wordCache.set(wordKey, words);
        while (wordCache.size > 6) wordCache.delete(wordCache.keys().next().value as string);
      })
      .catch(() => {});
  }, [tool, wordKey]);

  // Another tool, page or document discards the drawing, its marker and any drag.
  useEffect(() => {
    setDrawing(null);
    setHit(null);
    requestPreviews([]);
    drag.current = null;
    setMove(null);
    setReshaping(null);
    setSelBox(null);
  }, [tool, doc.id, doc.page]);

  // Held previews and move offsets belong to the list they were made for.
  const heldShown = held && held.list === doc.markups ? held.previews : [];
  const moveShown = move && move.list === doc.markups ? move : null;

  const ctx = (shift = false): tools.Context => ({
    page: doc.page,
    pageW: page.w,
    zoom,
    shift,
    words: (r) => {
      const words = wordCache.get(wordKey);
      return words ? wordLines(words, r) : null;
    },
  });

  const pointOf = (e: { clientX: number; clientY: number }): Point => {
    const box = layerRef.current!.getBoundingClientRect();
    return [(e.clientX - box.left - view.x) / zoom, (e.clientY - box.top - view.y) / zoom];
  };

  /** The stored markup taking the pointer at a page point, as the hit rules give it. */
  const markupUnder = (q: Point): Markup | null => {
    if (!interactive) return null;
    if (!probeRef.current) {
      const ctx = document.createElement('canvas').getContext('2d');
      if (!ctx) return null;
      probeRef.current = canvasProbe(ctx, paths);
    }
    return markupAt(stored, q, zoom, probeRef.current, offsetOf);
  };

  /** The cursor over a markup says whether it can be dragged. */
  const showCursorFor = (m: Markup | null) => {
    const layer = layerRef.current;
    if (layer) layer.style.cursor = m ? (m.editable !== false ? 'move' : 'pointer') : '';
  };

  /** Where a raw point catches on the drawing for a tool (or a markup kind being reshaped), if it does. */
  const snapHitAt = (q: Point, alt: boolean, kind: string): SnapHit | null =>
    !snapOn || alt || !SNAPPING_TOOLS.has(kind) || !index ? null : index.find(q, 12 / zoom);

  /** The snapped form of a raw point, showing or hiding the snapping marker. */
  const snapped = (q: Point, alt: boolean, kind: string): Point => {
    const found = snapHitAt(q, alt, kind);
    setHit(found);
    return found ? found.p : q;
  };

  // ---------------------------------------------------------------------------
  // Previews: one batch in flight; only the newest list counts.

  function requestPreviews(list: PreviewRequest[]) {
    const qq = queue.current;
    const key = list.length ? JSON.stringify(list) : '';
    // The early pointer update has usually asked for this very list already.
    if (key && key === qq.key) return;
    qq.key = key;
    qq.current = list;
    if (!list.length) {
      qq.next = null;
      setPreviews([]);
      return;
    }
    if (qq.running) {
      qq.next = list;
      return;
    }
    void runPreviews(list);
  }

  async function runPreviews(list: PreviewRequest[]) {
    const qq = queue.current;
    const key = qq.key;
    qq.running = true;
    const answers = await Promise.all(
      list.map((r) =>
        engine.markupPreview(doc.id, { ...r.draft, style: toolStyle(r.draft.kind) }, r.of).catch(() => null),
      ),
    );
    qq.running = false;
    // The pointer may have come back to where this batch was asked for: then it still counts.
    const current = qq.key === key;
    // Put on the page within the answer's own task, so it is there for the coming frame.
    if (current) flushSync(() => setPreviews(answers.filter((m): m is Markup => !!m)));
    const next = qq.next;
    qq.next = null;
    if (next && next === qq.current && !current) void runPreviews(next);
  }

  const previewDrawing = (d: Drawing | null, shift = false) => {
    const draft = d && tools.previewDraft(d, ctx(shift));
    requestPreviews(draft ? [{ draft, of: null }] : []);
  };

  /** Keeps what is on screen until the reply's list arrives, so nothing flickers. */
  const holdPreviews = () => {
    setHeld({ previews: queue.current.current?.length ? previews : [], list: getState().docs.find((d) => d.id === doc.id)?.markups ?? [] });
    requestPreviews([]);
  };

  // ---------------------------------------------------------------------------
  // Carrying out what the drawing tools answer

  async function addDraft(nd: NewDraft, editWords: boolean) {
    const change = await addMarkups([{ ...nd, style: toolStyle(nd.kind) }]);
    if (!change?.created.length) return;
    if (editWords) editWordsOf(change.created[0], true);
    // A new note asks for its words in the review panel.
    if (nd.kind === 'note')
      requestAnimationFrame(() => document.querySelector<HTMLElement>('[data-review-comment]')?.focus());
  }

  function apply(o: Outcome, shift = false) {
    setDrawing(o.drawing);
    if (o.info) toast('info', o.info[0], o.info[1]);
    if (o.calibrate) setState({ calibrate: { doc: doc.id, page: doc.page, a: o.calibrate[0], b: o.calibrate[1] } });
    if (o.redact) void markAreas(doc, doc.page, o.redact);
    if (o.drawing) {
      previewDrawing(o.drawing, shift);
      return;
    }
    setHit(null);
    if (o.draft) {
      holdPreviews();
      void addDraft(o.draft, !!o.editWords);
    } else {
      requestPreviews([]);
    }
  }

  const refusedWhileLoading = (): boolean => {
    const load = doc.meta.load;
    if (load.state === 'loading') {
      toast('info', "Still reading this drawing's markups", 'Try again in a moment.');
      return true;
    }
    if (load.state === 'failed') {
      toast('info', 'Viewing only', `Velmo can't add markups to this drawing: ${load.reason ?? ''}`);
      return true;
    }
    return false;
  };

  // ---------------------------------------------------------------------------
  // Pointer

  const capture = (e: React.PointerEvent) => layerRef.current?.setPointerCapture(e.pointerId);

  const onPointerDown = (e: React.PointerEvent) => {
    if (e.button !== 0 || space || tool === 'pan' || editing !== null) return;
    const q = pointOf(e);
    if (tool === 'select') {
      selectPress(e, q);
      return;
    }
    if (tool === 'edittext' || tool === 'stamp' || tool === 'tick' || tool === 'cross' || tool === 'date') return;
    e.stopPropagation();
    e.preventDefault();
    if (!drawingRef.current && refusedWhileLoading()) return;
    const p = snapped(q, e.altKey, tool);
    const o = tools.press(drawingRef.current, tool, p, q, ctx(e.shiftKey));
    if (o.capture) capture(e);
    apply(o, e.shiftKey);
  };

  function selectPress(e: React.PointerEvent, q: Point) {
    const target = e.target as Element;
    const handle = target.closest('[data-handle]');
    const hitMarkup = handle ? null : markupUnder(q);
    if (handle && single) {
      e.stopPropagation();
      capture(e);
      const n = Number(handle.getAttribute('data-handle'));
      const geom = (previews.find((m) => idOf(m) === idOf(single))?.geom as Geom | undefined) ?? geomOf(single);
      drag.current = { type: 'handle', id: e.pointerId, markup: idOf(single), n, geom, kind: single.kind as string, reshaped: null };
      return;
    }
    if (hitMarkup) {
      e.stopPropagation();
      capture(e);
      const id = idOf(hitMarkup);
      const sel = doc.sel;
      let next: number[];
      if (e.shiftKey || e.ctrlKey || e.metaKey) next = sel.includes(id) ? sel.filter((x) => x !== id) : [...sel, id];
      else next = sel.includes(id) ? sel : [id];
      if (next !== sel) setSelection(next);
      const editable = new Set(onPage.filter((m) => m.editable !== false).map(idOf));
      drag.current = { type: 'move', id: e.pointerId, start: q, ids: next.filter((x) => editable.has(x)), moved: false, d: [0, 0] };
      return;
    }
    if (e.shiftKey) {
      e.stopPropagation();
      capture(e);
      drag.current = { type: 'box', id: e.pointerId, a: q, b: q };
      setSelBox(rectOf(q, q));
    }
  }

  const onPointerMove = (e: React.PointerEvent) => {
    const q = pointOf(e);
    const dr = drag.current;
    if (dr && dr.id === e.pointerId) {
      dragMove(dr, q, e);
      return;
    }
    const d = drawingRef.current;
    if (!d) {
      if (tool === 'select') showCursorFor(markupUnder(q));
      else if (tool !== 'pan' && !space) snapped(q, e.altKey, tool);
      return;
    }
    const p = snapped(q, e.altKey, d.tool);
    const next = tools.move(d, p, q, ctx(e.shiftKey));
    if (next !== d) {
      setDrawing(next);
      previewDrawing(next, e.shiftKey);
    }
  };

  // Chromium hands moves to the page at the start of a frame, so an answer asked
  // for then can only be drawn a frame later. Its raw updates come as the input
  // arrives: they ask for the same preview early, and the move that follows finds
  // it asked for already. Everything else stays with the move.
  const onRawUpdate = (e: PointerEvent) => {
    const q = pointOf(e);
    const dr = drag.current;
    if (dr) {
      if (dr.id === e.pointerId && dr.type === 'handle') {
        const found = snapHitAt(q, e.altKey, dr.kind);
        requestPreviews([reshapeRequest(dr, reshape(dr.geom, dr.n, found ? found.p : q, e.shiftKey))]);
      }
      return;
    }
    const d = drawingRef.current;
    if (!d) return;
    const found = snapHitAt(q, e.altKey, d.tool);
    const next = tools.move(d, found ? found.p : q, q, ctx(e.shiftKey));
    if (next !== d) previewDrawing(next, e.shiftKey);
  };
  const rawUpdate = useRef(onRawUpdate);
  rawUpdate.current = onRawUpdate;
  useEffect(() => {
    const layer = layerRef.current;
    if (!layer || !('onpointerrawupdate' in window)) return;
    const listener = (e: Event) => rawUpdate.current(e as PointerEvent);
    layer.addEventListener('pointerrawupdate', listener);
    return () => layer.removeEventListener('pointerrawupdate', listener);
  }, []);

  const reshapeRequest = (dr: Extract<Drag, { type: 'handle' }>, geom: Geom): PreviewRequest => ({
    draft: { kind: dr.kind, page: doc.page, geom },
    of: dr.markup,
  });

  function dragMove(dr: Drag, q: Point, e: React.PointerEvent) {
    if (dr.type === 'move') {
      dr.d = [q[0] - dr.start[0], q[1] - dr.start[1]];
      if (Math.hypot(dr.d[0], dr.d[1]) * zoom > 3) dr.moved = true;
      if (!dr.moved || !dr.ids.length) return;
      setMove({ d: dr.d, ids: dr.ids, list: doc.markups });
      // Callouts move their box and knee but keep the tip; the back end draws that.
      const callouts = onPage.filter((m) => dr.ids.includes(idOf(m)) && m.kind === 'callout' && geomOf(m).t === 'box');
      requestPreviews(
        callouts.map((m) => {
          const g = geomOf(m) as Extract<Geom, { t: 'box' }>;
          const moved = translate(g, dr.d[0], dr.d[1]);
          return { draft: { kind: 'callout', page: doc.page, geom: moved }, of: idOf(m) };
        }),
      );
    } else if (dr.type === 'handle') {
      const p = snapped(q, e.altKey, dr.kind);
      dr.reshaped = reshape(dr.geom, dr.n, p, e.shiftKey);
      setReshaping({ id: dr.markup, geom: dr.reshaped, kind: dr.kind });
      requestPreviews([reshapeRequest(dr, dr.reshaped)]);
    } else {
      dr.b = q;
      setSelBox(rectOf(dr.a, q));
    }
  }

  const onPointerUp = (e: React.PointerEvent) => {
    const dr = drag.current;
    if (dr && dr.id === e.pointerId) {
      drag.current = null;
      dragEnd(dr);
      return;
    }
    const d = drawingRef.current;
    if (d && e.button === 0) apply(tools.release(d, ctx(e.shiftKey)), e.shiftKey);
  };

  function dragEnd(dr: Drag) {
    if (dr.type === 'move') {
      if (!dr.moved || !dr.ids.length) return;
      const list = doc.markups;
      setMove({ d: dr.d, ids: dr.ids, list });
      holdPreviews();
      void moveMarkups(dr.ids, dr.d[0], dr.d[1]).finally(() => setMove((m) => (m?.list === list ? null : m)));
    } else if (dr.type === 'handle') {
      setReshaping(null);
      setHit(null);
      if (dr.reshaped) {
        holdPreviews();
        void setGeom(dr.markup, dr.reshaped);
      } else requestPreviews([]);
    } else {
      setSelBox(null);
      const r = rectOf(dr.a, dr.b);
      if (r[2] * zoom <= 3 && r[3] * zoom <= 3) return;
      const sel = getState().docs.find((x) => x.id === doc.id)?.sel ?? [];
      const add = onPage.filter((m) => !sel.includes(idOf(m)) && overlaps(bboxOf(m), r)).map(idOf);
      if (add.length) setSelection([...sel, ...add]);
    }
  }

  const onPointerCancel = (e: React.PointerEvent) => {
    const dr = drag.current;
    if (dr && dr.id === e.pointerId) {
      cancelDrag();
      return;
    }
    const d = drawingRef.current;
    if (d && tools.lostOnCancel(d)) apply({ drawing: null });
  };

  function cancelDrag() {
    drag.current = null;
    setMove(null);
    setReshaping(null);
    setSelBox(null);
    setHit(null);
    requestPreviews([]);
  }

  const onDoubleClick = (e: React.MouseEvent) => {
    const d = drawingRef.current;
    if (d) {
      const o = tools.doubleClick(d, ctx(e.shiftKey));
      if (o) apply(o);
      return;
    }
    if (tool !== 'select') return;
    if ((e.target as Element).closest('[data-handle]')) return;
    const m = markupUnder(pointOf(e));
    if (m && (m.kind === 'text' || m.kind === 'callout') && m.editable !== false) editWordsOf(idOf(m), false);
  };

  // ---------------------------------------------------------------------------
  // Keys: taken before the page's other shortcuts while the sheet is in use.

  const keyState = useRef({ apply, cancelDrag, ctx, tool });
  keyState.current = { apply, cancelDrag, ctx, tool };
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      // The presenter, over the sheet, takes its own keys.
      if (keysBelongElsewhere() || getState().editing !== null || getState().presenting || railTakes(e)) return;
      const k = keyState.current;
      const d = drawingRef.current;
      const stop = () => {
        e.preventDefault();
        e.stopImmediatePropagation();
      };
      if (d) {
        const o = tools.key(d, e.key, k.ctx(e.shiftKey));
        if (o) {
          stop();
          k.apply(o);
        } else if (['Delete', 'ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown'].includes(e.key)) stop();
        return;
      }
      if (drag.current && e.key === 'Escape') {
        stop();
        k.cancelDrag();
        return;
      }
      // A colour pick, a placement, a dialog or a floating panel waiting over the
      // sheet is what Escape ends first; the page's key handler does that.
      if (e.key === 'Escape' && escapeWaiting()) return;
      // Escape with no end picked yet gives up calibrating.
      if (e.key === 'Escape' && k.tool === 'calibrate' && getState().dialog === null) {
        stop();
        setTool(getState().lastMeasure);
        return;
      }
      const run = selectionKey(e, k.tool);
      if (run) {
        stop();
        run();
      }
    };
    window.addEventListener('keydown', onKey, true);
    return () => {
      window.removeEventListener('keydown', onKey, true);
      noteDrawing(false);
    };
  }, []);

  // ---------------------------------------------------------------------------
  // Drawing

  const previewsShown = [...previews, ...heldShown.filter((h) => !previews.some((p) => idOf(p) === idOf(h)))];
  // Only previews of stored markups replace them; the preview of a new drawing
  // leaves the stored list as it is, so 5,000 markups are not walked per move.
  const pageIds = useMemo(() => new Set(onPage.map(idOf)), [onPage]);
  const replacedKey = previewsShown
    .map(idOf)
    .filter((id) => pageIds.has(id))
    .join(',');
  const interactive = tool === 'select' && !space && editing === null;
  useEffect(() => {
    if (!interactive) showCursorFor(null);
  }, [interactive]);
  const moveIds = useMemo(() => new Set(moveShown?.ids ?? []), [moveShown]);
  const offsetOf = (m: Markup): Point | null => (moveIds.has(idOf(m)) ? moveShown!.d : null);
  // Drawn again only when the page's markups, the replaced ones or the move change,
  // so pointer moves while drawing touch only the previews and marks.
  const stored = useMemo(() => {
    const replaced = new Set(replacedKey ? replacedKey.split(',').map(Number) : []);
    return onPage.filter((m) => !replaced.has(idOf(m)));
  }, [onPage, replacedKey]);
  const pagePreviews = previewsShown.filter((m) => m.page === doc.page);
  const selectedOnPage = useMemo(() => {
    const chosen = new Set(selected);
    return chosen.size ? onPage.filter((m) => chosen.has(idOf(m))) : [];
  }, [onPage, selected]);
  // The outlines of the dragged markups slide with the drag; the outline
  // canvases keep a slid picture that still shows the boxes wanted.
  const movedIds = moveShown?.ids ?? null;
  const moveD = moveShown?.d ?? null;
  const previewKey = previewsShown.map((p) => `${idOf(p)}:${bboxOf(p).join(' ')}`).join(',');
  const outlineBoxes = useMemo(() => {
    const moved = new Set(movedIds ?? []);
    const boxes: { staying: Rect[]; moving: Rect[] } = { staying: [], moving: [] };
    for (const m of selectedOnPage) {
      const preview = previewsShown.find((p) => idOf(p) === idOf(m));
      (!preview && moved.has(idOf(m)) ? boxes.moving : boxes.staying).push(bboxOf(preview ?? m));
    }
    return boxes;
  }, [selectedOnPage, movedIds, previewKey]);
  const sx = (p: Point): Point => [view.x + p[0] * zoom, view.y + p[1] * zoom];
  const transform = `translate(${view.x} ${view.y}) scale(${zoom})`;
  const pointerLive = tool !== 'pan' && !space;

  return (
    <div
      ref={layerRef}
      className="markup-layer"
      data-testid="markup-layer"
      style={{ pointerEvents: pointerLive ? 'auto' : 'none' }}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerUp}
      onPointerCancel={onPointerCancel}
      onDoubleClick={onDoubleClick}
    >
      <MarkupCanvas fills markups={stored} view={view} cache={paths} proofs={proofs} dimId={null} movedIds={movedIds} d={moveD} />
      {pagePreviews.some((m) => m.kind === 'highlight') && (
        <svg className="markup-svg" style={{ mixBlendMode: 'multiply' }} aria-hidden>
          <g transform={transform}>
            {pagePreviews.filter((m) => m.kind === 'highlight').map((m, i) => (
              <HighlightFillView key={`p${i}`} m={m} />
            ))}
          </g>
        </svg>
      )}
      <MarkupCanvas fills={false} markups={stored} view={view} cache={paths} proofs={proofs} dimId={reshaping?.id ?? null} movedIds={movedIds} d={moveD} />
      <svg className="markup-svg" data-testid="markups">
        <g transform={transform}>
          <g data-previews="">
            {pagePreviews.map((m, i) => (
              <MarkupView key={`p${i}`} m={m} interactive={false} />
            ))}
          </g>
        </g>
        {reshaping && !previews.some((m) => idOf(m) === reshaping.id) && (
          <Outline geom={reshaping.geom} kind={reshaping.kind} sx={sx} />
        )}
        <RedactMarks doc={doc} x={view.x} y={view.y} zoom={zoom} />
        {drawing && <DrawingMarks d={drawing} hasPreview={previews.length > 0} sx={sx} ctx={ctx()} units={units} />}
      </svg>
      <SelectionCanvas staying={outlineBoxes.staying} moving={outlineBoxes.moving} slide={moveD} settled={!moveD} view={view} />
      <svg className="markup-svg">
        {single && single.editable !== false && !moveShown && interactive && (
          <Handles
            geom={
              reshaping?.id === idOf(single)
                ? reshaping.geom
                : ((previewsShown.find((p) => idOf(p) === idOf(single))?.geom as Geom | undefined) ?? geomOf(single))
            }
            kind={single.kind as string}
            sx={sx}
          />
        )}
        {selBox && (
          <rect
            x={sx([selBox[0], selBox[1]])[0]}
            y={sx([selBox[0], selBox[1]])[1]}
            width={selBox[2] * zoom}
            height={selBox[3] * zoom}
            fill="rgba(240,100,36,0.08)"
            stroke={ORANGE}
            strokeWidth={1}
            strokeDasharray="4 3"
            pointerEvents="none"
          />
        )}
        {hit && <SnapMarker hit={hit} at={sx(hit.p)} />}
      </svg>
      {typeof editing === 'number' && <TextEditor doc={doc} view={view} id={editing} />}
      {tool === 'calibrate' && !calibrating && (
        <div className="calibrate-hint" data-testid="calibrate-hint" role="status">
          {tools.calibrateHint(drawing)}
        </div>
      )}
    </div>
  );
}

// -----------------------------------------------------------------------------
// Keys of the selection and the tools

const TOOL_KEYS = new Map<string, string>([
  ['v', 'select'],
  ...[...MARKUP_TOOLS, ...MEASURE_TOOLS]
    .filter((t) => t.key)
    .map((t): [string, string] => [t.key.startsWith('Shift ') ? `S${t.key.slice(6).toLowerCase()}` : t.key.toLowerCase(), t.id]),
]);

const hasChosenMarkups = (): boolean => !!getState().docs.find((x) => x.id === getState().active)?.sel.length;

function selectionKey(e: KeyboardEvent, tool: string): (() => void) | null {
  const ctrl = e.ctrlKey || e.metaKey;
  const key = e.key.length === 1 ? e.key.toLowerCase() : e.key;
  if (ctrl && !e.altKey && !e.shiftKey) {
    // Without chosen markups Ctrl+C is left to the text selection.
    if (key === 'c') return hasChosenMarkups() ? () => void copySelection() : null;
    if (key === 'x') return () => void cutSelection();
    if (key === 'v' && hasMarkupClip()) return () => void pasteMarkups();
    if (key === 'd') return () => void duplicateSelection();
    if (key === 'a' && tool === 'select') return selectAll;
    return null;
  }
  if (ctrl || e.altKey) return null;
  const d = getState().docs.find((x) => x.id === getState().active);
  const hasSel = !!d?.sel.length;
  // A selected placed stamp takes Delete first (the stamp layer deletes it).
  if (hasSel && !getState().stampSel && (key === 'Delete' || key === 'Backspace')) return () => void deleteSelection();
  const arrows: Record<string, Point> = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };
  if (hasSel && arrows[key]) return () => nudgeSelection(arrows[key][0], arrows[key][1], e.shiftKey);
  // Reading aloud, a text selection, a selected stamp and the find bar are what Escape ends before the markups.
  const s = getState();
  const before = s.reading || s.textSel || s.stampSel || s.find;
  if (key === 'Escape' && hasSel && d && !before) return () => setSelection([]);
  const toolId = TOOL_KEYS.get(e.shiftKey ? `S${key}` : key);
  if (toolId && d) return () => setTool(toolId);
  return null;
}

// -----------------------------------------------------------------------------
// Screen-space marks: outlines, handles, live labels and the snapping marker

type ToScreen = (p: Point) => Point;

const dashed = { fill: 'none', stroke: ORANGE, strokeWidth: 1.5, strokeDasharray: '6 4', pointerEvents: 'none' as const };

function Outline({ geom, kind, sx, red }: { geom: Geom; kind: string; sx: ToScreen; red?: boolean }) {
  const style = red ? { ...dashed, stroke: '#C4302B' } : dashed;
  const line = (pts: Point[]) => pts.map((p) => sx(p).join(',')).join(' ');
  const rect = (r: Rect, key?: number) => {
    const [x0, y0] = sx([r[0], r[1]]);
    const [x1, y1] = sx([r[0] + r[2], r[1] + r[3]]);
    return <rect key={key} x={x0} y={y0} width={x1 - x0} height={y1 - y0} {...style} />;
  };
  switch (geom.t) {
    case 'rect': {
      if (kind !== 'ellipse') return rect(geom.r);
      const [x0, y0] = sx([geom.r[0], geom.r[1]]);
      const [x1, y1] = sx([geom.r[0] + geom.r[2], geom.r[1] + geom.r[3]]);
      return <ellipse cx={(x0 + x1) / 2} cy={(y0 + y1) / 2} rx={(x1 - x0) / 2} ry={(y1 - y0) / 2} {...style} />;
    }
    case 'quads':
      return <g>{geom.rects.map((r, i) => rect(r, i))}</g>;
    case 'poly':
      if (kind === 'count') return <g>{geom.pts.map((p, i) => <circle key={i} cx={sx(p)[0]} cy={sx(p)[1]} r={6} {...style} />)}</g>;
      return <polyline points={line(geom.pts)} {...style} />;
    case 'ink':
      return <g>{geom.strokes.map((s, i) => <polyline key={i} points={line(s)} {...style} />)}</g>;
    case 'point':
      return <circle cx={sx(geom.p)[0]} cy={sx(geom.p)[1]} r={8} {...style} />;
    case 'box': {
      const r = geom.r;
      const from = geom.knee ?? geom.tip;
      if (!from || !geom.tip) return rect(r);
      const cx = r[0] + r[2] / 2;
      const cy = r[1] + r[3] / 2;
      const dx = from[0] - cx;
      const dy = from[1] - cy;
      const side: Point =
        Math.abs(dx) * r[3] > Math.abs(dy) * r[2] ? [dx < 0 ? r[0] : r[0] + r[2], cy] : [cx, dy < 0 ? r[1] : r[1] + r[3]];
      const leader = geom.knee ? [geom.tip, geom.knee, side] : [geom.tip, side];
      return (
        <g>
          {rect(r)}
          <polyline points={line(leader)} {...style} />
        </g>
      );
    }
  }
}

function Handles({ geom, kind, sx }: { geom: Geom; kind: string; sx: ToScreen }) {
  const common = { fill: '#fff', stroke: ORANGE, strokeWidth: 2, style: { pointerEvents: 'all' as const } };
  return (
    <g className="handles">
      {handlesOf(geom, kind).map(({ n, p }) => {
        const [x, y] = sx(p);
        const round = geom.t === 'poly' || n >= 100;
        return round ? (
          <circle key={n} data-handle={n} cx={x} cy={y} r={5.5} {...common} style={{ ...common.style, cursor: 'move' }} />
        ) : (
          <rect
            key={n}
            data-handle={n}
            x={x - 5}
            y={y - 5}
            width={10}
            height={10}
            rx={2}
            {...common}
            style={{ ...common.style, cursor: n === 0 || n === 2 ? 'nwse-resize' : 'nesw-resize' }}
          />
        );
      })}
    </g>
  );
}

function LiveLabel({ at, text }: { at: Point; text: string }) {
  const [x, y] = at;
  return (
    <g className="live-label" pointerEvents="none">
      <rect x={x + 14} y={y - 30} width={7.2 * text.length + 16} height={22} rx={5} fill={LABEL_BG} />
      <text x={x + 22} y={y - 14} fill="#fff" fontSize={13} fontWeight={600}>
        {text}
      </text>
    </g>
  );
}

function DrawingMarks({
  d,
  hasPreview,
  sx,
  ctx,
  units,
}: {
  d: Drawing;
  hasPreview: boolean;
  sx: ToScreen;
  ctx: tools.Context;
  units: { lengthUnit: Parameters<typeof lengthText>[1]; areaUnit: Parameters<typeof areaText>[1] };
}) {
  const outline = tools.outlineGeom(d, ctx);
  const red = d.tool === 'redact' || d.tool === 'redacttext';
  const always = d.tool === 'calibrate' || d.tool === 'text' || red;
  const marks = [];
  if (always || !hasPreview) marks.push(<Outline key="o" geom={outline} kind={d.tool} sx={sx} red={red} />);
  if (d.type === 'line' && d.tool === 'length' && !hasPreview) {
    marks.push(<LiveLabel key="l" at={sx(d.b)} text={lengthText(Math.hypot(d.b[0] - d.a[0], d.b[1] - d.a[1]), units.lengthUnit)} />);
  }
  if (d.type === 'points') {
    const at = sx(d.hover ?? d.pts[d.pts.length - 1]);
    if (d.tool === 'count') {
      marks.push(<LiveLabel key="l" at={at} text={`${d.pts.length} counted`} />);
      if (hasPreview) {
        marks.push(
          <circle key="c" cx={at[0]} cy={at[1]} r={6} fill="none" stroke={ORANGE} strokeWidth={1.5} strokeDasharray="4 3" pointerEvents="none" />,
        );
      }
    } else if (!hasPreview && (d.tool === 'path' || d.tool === 'area')) {
      const pts = [...d.pts, d.hover];
      const text = d.tool === 'path' ? lengthText(pathLength(pts), units.lengthUnit) : areaText(polygonArea(pts), units.areaUnit);
      marks.push(<LiveLabel key="l" at={at} text={text} />);
    }
  }
  return <g className="drawing-marks">{marks}</g>;
}

function SnapMarker({ hit, at }: { hit: SnapHit; at: Point }) {
  const [x, y] = at;
  const style = { fill: 'none', stroke: ORANGE, strokeWidth: 2 };
  const caption = SNAP_CAPTIONS[hit.kind];
  return (
    <g className="snap-marker" data-kind={hit.kind} pointerEvents="none">
      {hit.kind === 'end' && <rect x={x - 6} y={y - 6} width={12} height={12} {...style} />}
      {hit.kind === 'cross' && <path d={`M${x - 6} ${y - 6}L${x + 6} ${y + 6}M${x + 6} ${y - 6}L${x - 6} ${y + 6}`} {...style} />}
      {hit.kind === 'mid' && <path d={`M${x} ${y - 7}L${x + 7} ${y + 5}L${x - 7} ${y + 5}Z`} {...style} />}
      {hit.kind === 'line' && <circle cx={x} cy={y} r={5} {...style} />}
      <g transform={`translate(${x + 10} ${y + 12})`}>
        <rect width={6.4 * caption.length + 12} height={18} rx={4} fill={LABEL_BG} />
        <text x={6} y={13} fill="#fff" fontSize={11} fontFamily="Segoe UI, sans-serif">
          {caption}
        </text>
      </g>
    </g>
  );
}
