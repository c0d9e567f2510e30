// One page of the document view: its picture from the cache or the engine, the
// markups, links, text selection and search hits over it, and what a press on
// it does.
import { memo, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import * as engine from '../engine';
import type { Markup, PageLink, Rect } from '../engine';
import { notePagePainted } from '../actions';
import { findState } from '../find';
import { canvasReader, pickColorAt } from '../markup/eyedropper';
import { bboxOf, HighlightFillView, MarkupView } from '../markup/shapes';
import { idOf } from '../markup/editing';
import { showSheetMenu } from '../menus/sheetMenu';
import { FormLayer } from '../forms/FormLayer';
import { StampLayer } from '../stamps/StampLayer';
import { placeAt } from '../stamps/signing';
import { setSelection } from '../saving';
import { clearTextSel, dragRect, pageWords, selectText, SELECT_MIN_PX } from '../textSelection';
import { getState, setState, updateDoc, useStore, type DocState } from '../store';
import { bestHeldPicture, editInSheetView, followLink, heldPicturesOf, linkTitle, pageLabel, whenThumbnailHeld } from '../view';
import { bitmapWidth } from './layout';
import { pagePictures, type CachedPicture } from './pictureCache';
import { PAGE_BG, PAGE_FILTER } from './themes';

/** A placeholder stands in this long before the right width is asked for, so a continuous zoom settles first. */
const PLACEHOLDER_WAIT = 90;

export interface DocPageProps {
  doc: DocState;
  index: number;
  left: number;
  top: number;
  zoom: number;
  /** Only the main pane makes pages current. */
  second: boolean;
  /** Makes the page current without scrolling the pane to it. */
  makeCurrent: (index: number) => void;
}

const ratio = () => window.devicePixelRatio || 1;

const grow = (r: Rect, by: number): Rect => [r[0] - by, r[1] - by, r[2] + 2 * by, r[3] + 2 * by];

function DocPageOf({ doc, index, left, top, zoom, second, makeCurrent }: DocPageProps) {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const page = doc.pages[index];
  const theme = useStore((s) => s.pageTheme);
  const picking = useStore((s) => s.picking !== null);
  const placing = useStore((s) => s.placing !== null);
  const textSel = useStore((s) => s.textSel);
  const b = bitmapWidth(page.w, page.h, zoom, ratio());
  const [drawn, setDrawn] = useState<{ uid: number; rev: number; width: number } | null>(null);
  const [links, setLinks] = useState<PageLink[]>([]);
  const boxW = page.w * zoom;
  const boxH = page.h * zoom;

  // The picture: cached at this width, else a stand-in and a render.
  useLayoutEffect(() => {
    const key = { doc: doc.id, uid: page.uid, rev: page.rev, width: b };
    const draw = (p: CachedPicture, width: number, rev: number) => {
      const canvas = canvasRef.current;
      if (!canvas) return;
      canvas.width = p.w;
      canvas.height = p.h;
      canvas.getContext('2d', { willReadFrequently: true })?.putImageData(p.bitmap as ImageData, 0, 0);
      setDrawn({ uid: page.uid, rev, width });
    };
    const cached = pagePictures.get(key);
    if (cached) {
      draw(cached, b, page.rev);
      return;
    }
    const stand = pagePictures.placeholder(key);
    if (stand) draw(stand.picture, stand.key.width, stand.key.rev);
    // Nothing of this page in the view's own cache yet (its first opening):
    // the sheet view's picture or the rail's thumbnail shows meanwhile, also
    // one that arrives while this render runs, and the render is not held
    // back, as no zoom is settling.
    let ownShown = false;
    const showHeld = () => {
      const held = ownShown ? null : bestHeldPicture(heldPicturesOf(doc.id, page.uid, { docView: false, sheet: true }), page, b);
      if (held) draw({ bitmap: held.picture, w: held.width, h: held.height }, held.width, held.rev);
      return held !== null;
    };
    const stopWaiting = !stand && !showHeld() ? whenThumbnailHeld(doc.id, page.uid, () => showHeld() && stopWaiting()) : () => {};
    let live = true;
    const timer = setTimeout(
      async () => {
        const d = getState().docs.find((x) => x.id === doc.id);
        const at = d?.pages.findIndex((p) => p.uid === page.uid) ?? -1;
        if (at < 0) return;
        const region = { scale: b / page.w, x: 0, y: 0, w: b, h: Math.ceil((page.h * b) / page.w) };
        const picture = await engine.render(doc.id, at, region, 'main');
        if (!live || !picture) return;
        const entry = { bitmap: picture, w: picture.width, h: picture.height };
        pagePictures.set(key, entry);
        ownShown = true;
        stopWaiting();
        draw(entry, b, page.rev);
        notePagePainted(doc.id);
      },
      stand ? PLACEHOLDER_WAIT : 0,
    );
    return () => {
      live = false;
      clearTimeout(timer);
      stopWaiting();
    };
  }, [doc.id, page.uid, page.rev, b]);

  // Links follow the page's content.
  useEffect(() => {
    let live = true;
    setLinks([]);
    engine
      .pageLinks(doc.id, index)
      .then((found) => live && setLinks(found))
      .catch(() => {});
    return () => {
      live = false;
    };
  }, [doc.id, page.uid, page.rev]);

  const markups = useMemo(() => doc.markups.filter((m) => m.page === index), [doc.markups, index]);
  const selected = useMemo(() => {
    const chosen = new Set(doc.sel);
    return chosen.size ? markups.filter((m) => chosen.has(idOf(m))) : [];
  }, [markups, doc.sel]);
  const f = findState(doc);
  const hits = f ? f.hits.map((h, i) => ({ h, i })).filter(({ h }) => h.page === index) : [];
  const lines = textSel && textSel.doc === doc.id && textSel.page === index ? textSel.lines : [];
  const takesPointer = !picking && !placing;
  const label = pageLabel(page, index);

  // A text drag from the press point; the selection follows the pointer.
  const drag = useRef<{ id: number; from: engine.Point; sx: number; sy: number } | null>(null);
  const pagePoint = (e: React.PointerEvent): engine.Point => {
    const r = e.currentTarget.getBoundingClientRect();
    return [(e.clientX - r.left) / zoom, (e.clientY - r.top) / zoom];
  };
  const current = () => {
    if (!second) makeCurrent(index);
  };

  const onPointerDown = (e: React.PointerEvent) => {
    if (e.button !== 0) return;
    const at = pagePoint(e);
    if (picking) {
      e.preventDefault();
      const canvas = canvasRef.current;
      const read = canvas && canvas.width > 0 ? canvasReader(canvas) : null;
      const scale = canvas ? canvas.width / page.w : 1;
      pickColorAt(read, { zoom: 1, x: 0, y: 0 }, scale, at[0], at[1]);
      return;
    }
    if (placing) {
      e.preventDefault();
      current();
      void placeAt(doc, at, index);
      return;
    }
    const target = e.target as Element;
    const onMarkup = target.closest('[data-mid]');
    if (onMarkup) {
      const id = Number(onMarkup.getAttribute('data-mid'));
      const sel = getState().docs.find((x) => x.id === doc.id)?.sel ?? [];
      let next: number[];
      if (e.shiftKey || e.ctrlKey || e.metaKey) next = sel.includes(id) ? sel.filter((x) => x !== id) : [...sel, id];
      else next = sel.includes(id) ? sel : [id];
      current();
      setSelection(next);
      return;
    }
    const onLink = target.closest<HTMLElement>('[data-link]');
    if (onLink) {
      const link = links[Number(onLink.dataset.link)];
      if (link) followLink(link);
      return;
    }
    if (doc.sel.length) updateDoc(doc.id, { sel: [] });
    if (getState().stampSel !== null) setState({ stampSel: null });
    clearTextSel();
    current();
    e.currentTarget.setPointerCapture(e.pointerId);
    drag.current = { id: e.pointerId, from: at, sx: e.clientX, sy: e.clientY };
    // Asked now, so the words are there when the drag has moved far enough.
    void pageWords(doc.id, index);
  };

  const onPointerMove = (e: React.PointerEvent) => {
    const dr = drag.current;
    if (!dr || dr.id !== e.pointerId) return;
    const rect = dragRect(dr.from, pagePoint(e));
    if (rect[2] * zoom < SELECT_MIN_PX && rect[3] * zoom < SELECT_MIN_PX) return;
    void selectText(doc.id, index, rect);
  };

  const onPointerUp = (e: React.PointerEvent) => {
    if (drag.current?.id === e.pointerId) drag.current = null;
  };

  const onDoubleClick = (e: React.MouseEvent) => {
    const onMarkup = (e.target as Element).closest('[data-mid]');
    if (!onMarkup) return;
    const m = markups.find((x) => idOf(x) === Number(onMarkup.getAttribute('data-mid')));
    if (m && m.editable !== false) editInSheetView(idOf(m));
  };

  const onContextMenu = (e: React.MouseEvent) => {
    e.preventDefault();
    current();
    showSheetMenu(doc.id, index, e.clientX, e.clientY);
  };

  const shows = drawn !== null && drawn.uid === page.uid;
  return (
    <div
      className="docview-page sheet-shadow-slices"
      role="group"
      aria-label={`Page ${label}`}
      data-index={index}
      data-uid={page.uid}
      data-bitmap={b}
      data-drawn={shows ? `${drawn.rev}:${drawn.width}` : undefined}
      style={{ left, top, width: boxW, height: boxH, background: PAGE_BG[theme], cursor: picking || placing ? 'crosshair' : undefined }}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerUp}
      onPointerCancel={onPointerUp}
      onDoubleClick={onDoubleClick}
      onContextMenu={onContextMenu}
    >
      <canvas
        ref={canvasRef}
        className="docview-picture"
        hidden={!shows}
        style={{ width: boxW, height: boxH, filter: PAGE_FILTER[theme] === 'none' ? undefined : PAGE_FILTER[theme] }}
      />
      {!shows && <span className="docview-label">{label}</span>}
      <svg className="docview-marks" style={{ mixBlendMode: 'multiply' }} aria-hidden>
        <g transform={`scale(${zoom})`}>
          {markups.map((m) => (
            <HighlightFillView key={idOf(m)} m={m} />
          ))}
        </g>
      </svg>
      {takesPointer &&
        links.map((link, i) => (
          <div
            key={i}
            className="link-area"
            data-link={i}
            title={linkTitle(link, doc.pages, 'page')}
            style={{ left: link.rect[0] * zoom, top: link.rect[1] * zoom, width: link.rect[2] * zoom, height: link.rect[3] * zoom }}
          />
        ))}
      <svg className="docview-marks" data-testid="docview-markups">
        <g transform={`scale(${zoom})`}>
          {markups.map((m) => (
            <MarkupView key={idOf(m)} m={m} interactive={takesPointer} />
          ))}
        </g>
        <PageMarks zoom={zoom} lines={lines} hits={hits.map(({ h, i }) => ({ rects: h.rects, current: i === f!.index }))} />
        {selected.map((m) => (
          <SelectedBox key={idOf(m)} m={m} zoom={zoom} />
        ))}
      </svg>
      <StampLayer doc={doc} index={index} view={{ zoom, x: 0, y: 0 }} interactive={takesPointer} />
      <FormLayer doc={doc} index={index} view={{ zoom, x: 0, y: 0 }} live={takesPointer} />
    </div>
  );
}

/** Selected text lines and search hits, in page points scaled by the zoom. */
function PageMarks({ zoom, lines, hits }: { zoom: number; lines: Rect[]; hits: { rects: Rect[]; current: boolean }[] }) {
  const box = (r: Rect) => ({ x: r[0] * zoom, y: r[1] * zoom, width: Math.max(0, r[2] * zoom), height: Math.max(0, r[3] * zoom) });
  return (
    <g aria-hidden style={{ pointerEvents: 'none' }}>
      {lines.map((r, k) => (
        <rect key={`sel-${k}`} {...box(grow(r, 0.5))} className="text-sel" fill="rgba(37,99,235,0.28)" />
      ))}
      {hits.map((h, i) =>
        h.rects.map((r, k) => (
          <rect
            key={`${i}-${k}`}
            {...box(grow(r, 1))}
            className={h.current ? 'find-hit current' : 'find-hit'}
            fill={h.current ? 'rgba(240,100,36,0.35)' : 'rgba(255,196,0,0.4)'}
            stroke={h.current ? '#F06424' : 'none'}
            strokeWidth={2}
          />
        )),
      )}
    </g>
  );
}

function SelectedBox({ m, zoom }: { m: Markup; zoom: number }) {
  const [x, y, w, h] = bboxOf(m);
  return (
    <rect
      className="docview-selected"
      x={x * zoom - 4}
      y={y * zoom - 4}
      width={w * zoom + 8}
      height={h * zoom + 8}
      rx={3}
      fill="none"
      stroke="#F06424"
      strokeWidth={1.5}
      strokeDasharray="5 3"
      style={{ pointerEvents: 'none' }}
    />
  );
}

export const DocPage = memo(DocPageOf);
