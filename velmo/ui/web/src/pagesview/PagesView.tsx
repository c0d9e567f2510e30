// The pages view: every page of the document as a card in a grid, for choosing
// pages, dragging them into a new order and the page tools. It replaces the
// sheet while the store's `pagesView` is on.
import { memo, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import * as engine from '../engine';
import type { PageInfo } from '../engine';
import { PictureCache } from '../docview/pictureCache';
import { featureControl } from '../features';
import { installInsertFiles } from '../handover';
import { openMenu, type MenuEntry } from '../menuHost';
import { showPageMenu } from '../pageMenu';
import {
  clearPageSelection,
  clickPage,
  deletePages,
  duplicate,
  inDocOrder,
  insertBlank,
  insertFiles,
  moveBefore,
  pastePages,
  rotate,
  selectWhere,
  targetPages,
  usePageClip,
} from '../pages';
import { saveAsNewPdf } from '../output/split';
import { edit } from '../saving';
import { docById, setState, stillShows, toast, updateDoc, useStore, type DocState } from '../store';
import { bestHeldPicture, heldPicturesOf, pageLabel } from '../view';
import {
  builtCards,
  cardAt,
  cardPictureWidth,
  CARD_PICTURE_BUDGET,
  fittedSize,
  gridLayout,
  insertionIndex,
  type Grid,
} from './gridLayout';
import { leavePagesView, pagesKeyAction, togglePagesView } from './pagesViewActions';
import './pagesview.css';

/** Card pictures kept across openings of the view. */
export const cardPictures = new PictureCache(CARD_PICTURE_BUDGET);

/** Pointer travel that turns a press on a card into a drag. */
const DRAG_START = 6;
/** Distance from the top or bottom edge within which a drag scrolls the grid. */
const EDGE = 48;
const EDGE_STEP = 14;

interface Drag {
  pointer: number;
  index: number;
  sx: number;
  sy: number;
  /** The pages dragged once the pointer has moved far enough. */
  uids: number[] | null;
  x: number;
  y: number;
  at: number;
}

const sheetsWord = (n: number) => (n === 1 ? '1 sheet' : `${n} sheets`);

export function PagesView({ doc }: { doc: DocState }) {
  const scrollRef = useRef<HTMLDivElement>(null);
  const [view, setView] = useState({ w: 0, h: 0, top: 0 });
  const [drag, setDrag] = useState<Drag | null>(null);
  const dragRef = useRef<Drag | null>(null);
  dragRef.current = drag;
  const thumbSize = useStore((s) => s.thumbSize);
  const grid = useMemo(() => gridLayout(doc.pages, thumbSize, view.w), [doc.pages, thumbSize, view.w]);
  const built = useMemo(() => (view.w > 0 ? builtCards(grid, view.top, view.h) : []), [grid, view]);
  const selected = useMemo(() => new Set(doc.pageSel), [doc.pageSel]);
  const chosen = inDocOrder(doc, doc.pageSel);

  useLayoutEffect(() => {
    const el = scrollRef.current;
    if (!el) return;
    const measure = () =>
      setView((v) => (v.w === el.clientWidth && v.h === el.clientHeight ? v : { w: el.clientWidth, h: el.clientHeight, top: el.scrollTop }));
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    el.focus({ preventScroll: true });
    return () => observer.disconnect();
  }, []);

  // When the view first gets its width, the current page's row sits a third of the way down.
  const placed = useRef(false);
  useLayoutEffect(() => {
    const el = scrollRef.current;
    if (placed.current || !el || view.w <= 0) return;
    placed.current = true;
    const [, y] = cardAt(grid, Math.min(doc.page, Math.max(0, grid.count - 1)));
    el.scrollTop = Math.max(0, y - view.h / 3);
    setView((v) => ({ ...v, top: el.scrollTop }));
  }, [view.w, grid, doc.page, view.h]);

  const builtKey = built.join(',');
  useEffect(() => {
    engine.setWanted(doc.id, true, builtKey ? builtKey.split(',').map(Number) : []);
  }, [doc.id, builtKey]);

  // Files dropped on the view become pages after the selection.
  useEffect(() => installInsertFiles((paths) => void insertFiles(doc.id, undefined, paths)), [doc.id]);

  // Near the top or bottom edge a drag scrolls the grid, a little each frame.
  useEffect(() => {
    if (!drag?.uids) return;
    let frame = 0;
    const step = () => {
      const el = scrollRef.current;
      const d = dragRef.current;
      if (el && d?.uids) {
        const r = el.getBoundingClientRect();
        const dy = d.y - r.top < EDGE ? -EDGE_STEP : r.bottom - d.y < EDGE ? EDGE_STEP : 0;
        if (dy) el.scrollTop += dy;
      }
      frame = requestAnimationFrame(step);
    };
    frame = requestAnimationFrame(step);
    return () => cancelAnimationFrame(frame);
  }, [!!drag?.uids]);

  const contentPoint = (clientX: number, clientY: number): [number, number] => {
    const el = scrollRef.current!;
    const r = el.getBoundingClientRect();
    return [clientX - r.left + el.scrollLeft, clientY - r.top + el.scrollTop];
  };

  const onCardDown = (e: React.PointerEvent, index: number) => {
    if (e.button !== 0) return;
    e.stopPropagation();
    const uid = doc.pages[index].uid;
    const ctrl = e.ctrlKey || e.metaKey;
    // A plain press on a selected card keeps the selection, so several cards can be dragged.
    if (ctrl || e.shiftKey || !selected.has(uid)) clickPage(index, { ctrl, shift: e.shiftKey }, doc.id);
    e.currentTarget.setPointerCapture(e.pointerId);
    setDrag({ pointer: e.pointerId, index, sx: e.clientX, sy: e.clientY, uids: null, x: e.clientX, y: e.clientY, at: index });
  };

  const onPointerMove = (e: React.PointerEvent) => {
    const d = dragRef.current;
    if (!d || d.pointer !== e.pointerId) return;
    let uids = d.uids;
    if (!uids) {
      if (Math.abs(e.clientX - d.sx) < DRAG_START && Math.abs(e.clientY - d.sy) < DRAG_START) return;
      const now = docById(doc.id);
      if (!now) return;
      const uid = now.pages[d.index].uid;
      uids = now.pageSel.includes(uid) ? inDocOrder(now, now.pageSel) : [uid];
      if (!now.pageSel.includes(uid)) updateDoc(doc.id, { pageSel: [uid] });
    }
    const [x, y] = contentPoint(e.clientX, e.clientY);
    setDrag({ ...d, uids, x: e.clientX, y: e.clientY, at: insertionIndex(grid, x, y) });
  };

  const onPointerUp = (e: React.PointerEvent) => {
    const d = dragRef.current;
    if (!d || d.pointer !== e.pointerId) return;
    setDrag(null);
    if (!d.uids) {
      // A press that did not drag selects only the pressed card.
      if (!e.ctrlKey && !e.metaKey && !e.shiftKey) clickPage(d.index, { ctrl: false, shift: false }, doc.id);
      return;
    }
    const tab = document.elementFromPoint(e.clientX, e.clientY)?.closest<HTMLElement>('[data-tab-id]');
    if (tab) {
      const target = Number(tab.dataset.tabId);
      if (target !== doc.id) void copyToDocument(doc.id, target, d.uids);
      return;
    }
    const [x, y] = contentPoint(e.clientX, e.clientY);
    void moveBefore(insertionIndex(grid, x, y), doc.id, d.uids).then(() => {
      const now = docById(doc.id);
      if (now) updateDoc(doc.id, { pageSel: inDocOrder(now, d.uids!) });
    });
  };

  const onBackgroundDown = (e: React.PointerEvent) => {
    if (e.button === 0 && e.target === e.currentTarget.firstChild) clearPageSelection(doc.id);
    else if (e.button === 0 && e.target === e.currentTarget) clearPageSelection(doc.id);
  };

  const onBackgroundMenu = (e: React.MouseEvent) => {
    e.preventDefault();
    if ((e.target as Element).closest('[data-card]')) return;
    openMenu({ kind: 'pages-view', x: e.clientX, y: e.clientY, label: 'This drawing', items: backgroundMenu(doc) });
  };

  const dragging = drag?.uids ?? null;
  const dragged = useMemo(() => new Set(dragging ?? []), [dragging]);
  return (
    <div className="pages-view" data-pages-view="" data-testid="pages-view">
      <PageToolsBar doc={doc} chosen={chosen.length} />
      <div
        ref={scrollRef}
        className="pages-grid scroll-thin"
        role="listbox"
        aria-multiselectable="true"
        aria-label={`Pages of ${doc.name}`}
        tabIndex={0}
        onScroll={(e) => {
          const top = e.currentTarget.scrollTop;
          setView((v) => ({ ...v, top }));
        }}
        onKeyDown={(e) => {
          const run = pagesKeyAction(e.nativeEvent, doc.id);
          if (!run) return;
          e.preventDefault();
          e.stopPropagation();
          run();
        }}
        onPointerDown={onBackgroundDown}
        onPointerMove={onPointerMove}
        onPointerUp={onPointerUp}
        onPointerCancel={() => setDrag(null)}
        onContextMenu={onBackgroundMenu}
      >
        <div className="pages-grid-content" style={{ height: grid.height }}>
          {built.map((i) => (
            <Card
              key={`${doc.id}:${doc.pages[i].uid}`}
              doc={doc}
              index={i}
              page={doc.pages[i]}
              grid={grid}
              markups={doc.markups.reduce((n, m) => (m.page === i ? n + 1 : n), 0)}
              current={i === doc.page}
              selected={selected.has(doc.pages[i].uid)}
              dimmed={dragged.has(doc.pages[i].uid)}
              onDown={onCardDown}
            />
          ))}
          {dragging && <InsertLine grid={grid} at={drag!.at} />}
        </div>
      </div>
      {dragging && (
        <div className="pages-drag-label" style={{ left: drag!.x + 14, top: drag!.y + 14 }} role="status">
          {`Move ${sheetsWord(dragging.length)}`}
        </div>
      )}
    </div>
  );
}

/** Copies dragged pages to the end of another open document. */
async function copyToDocument(from: number, to: number, uids: number[]): Promise<void> {
  const target = docById(to);
  if (!target) return;
  const done = await edit({ kind: 'pastePages', from, uids, at: target.pages.length }, to);
  if (done)
    toast('success', `Copied ${sheetsWord(uids.length)} to ${target.name}`, 'Their markups came too.', {
      label: 'Go there',
      run: () => setState({ active: to }),
    });
}

function backgroundMenu(d: DocState): MenuEntry[] {
  const empty = usePageClip.getState().clip === null;
  return [
    { id: 'paste-end', label: 'Paste sheets at the end', hint: 'Ctrl V', disabled: empty, run: () => void pastePages(d.id, d.pages.length) },
    { id: 'blank-end', label: 'Add a blank page at the end', run: () => void insertBlank(d.id, d.pages.length) },
    { id: 'file-end', label: 'Add pages from a file…', run: () => void insertFiles(d.id, d.pages.length) },
    'separator',
    { id: 'select-all', label: 'Select all sheets', hint: 'Ctrl A', run: () => selectWhere('all', d.id) },
  ];
}

function InsertLine({ grid, at }: { grid: Grid; at: number }) {
  // The line stands in the gap before card `at`, or after the last card of its row.
  const atRowEnd = at > 0 && at % grid.columns === 0;
  const [x, y] = atRowEnd ? cardAt(grid, at - 1) : cardAt(grid, Math.min(at, Math.max(0, grid.count - 1)));
  const left = atRowEnd || at >= grid.count ? x + grid.thumbSize + 8 : x - 12;
  return <div className="pages-insert-line" data-testid="insert-line" data-at={at} style={{ left, top: y, height: grid.cellH }} />;
}

interface CardProps {
  doc: DocState;
  index: number;
  page: PageInfo;
  grid: Grid;
  markups: number;
  current: boolean;
  selected: boolean;
  dimmed: boolean;
  onDown: (e: React.PointerEvent, index: number) => void;
}

const Card = memo(function Card({ doc, index, page, grid, markups, current, selected, dimmed, onDown }: CardProps) {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const [painted, setPainted] = useState<string | null>(null);
  /** The held picture of the page (another view's, the rail's) drawn while its own renders. */
  const [standIn, setStandIn] = useState<string | null>(null);
  const [x, y] = cardAt(grid, index);
  const fitted = fittedSize(page, grid);
  const width = cardPictureWidth(fitted.w, window.devicePixelRatio || 1);
  const key = `${doc.id}:${page.uid}:${page.rev}:${width}`;
  const label = pageLabel(page, index);

  useLayoutEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas) return;
    const k = { doc: doc.id, uid: page.uid, rev: page.rev, width };
    const draw = (p: ImageData) => {
      canvas.width = p.width;
      canvas.height = p.height;
      canvas.getContext('2d')?.putImageData(p, 0, 0);
      setPainted(key);
    };
    const cached = cardPictures.get(k);
    if (cached) {
      draw(cached.bitmap as ImageData);
      return;
    }
    const held = bestHeldPicture(
      [
        ...cardPictures.entriesOf(doc.id, page.uid).map((e) => ({ rev: e.key.rev, width: e.picture.w, height: e.picture.h, picture: e.picture.bitmap as ImageData })),
        ...heldPicturesOf(doc.id, page.uid, { docView: true, sheet: true }),
      ],
      page,
      width,
    );
    if (held) {
      canvas.width = held.width;
      canvas.height = held.height;
      canvas.getContext('2d')?.putImageData(held.picture, 0, 0);
      setStandIn(`${doc.id}:${page.uid}:${held.rev}:${held.width}`);
    }
    let live = true;
    const region = { scale: width / page.w, x: 0, y: 0, w: width, h: Math.ceil((page.h * width) / page.w) };
    void engine.render(doc.id, index, region, 'thumb').then((picture) => {
      if (!picture || !stillShows(doc.id, index, page.uid, page.rev)) return;
      cardPictures.set(k, { bitmap: picture, w: picture.width, h: picture.height });
      if (live) draw(picture);
    });
    return () => {
      live = false;
    };
  }, [doc.id, index, key]);

  return (
    <div
      className={`page-card${current ? ' current' : ''}${selected ? ' selected' : ''}${dimmed ? ' dimmed' : ''}`}
      role="option"
      aria-selected={selected}
      aria-label={`Sheet ${label}`}
      aria-current={current ? 'page' : undefined}
      data-card={index}
      data-uid={page.uid}
      style={{ left: x, top: y, width: grid.thumbSize, height: grid.cellH }}
      onPointerDown={(e) => onDown(e, index)}
      onDoubleClick={() => leavePagesView(index)}
      onContextMenu={(e) => {
        e.preventDefault();
        e.stopPropagation();
        showPageMenu(doc.id, index, e.clientX, e.clientY);
      }}
    >
      <div className="page-card-picture" style={{ height: grid.cellH - 30 }}>
        <canvas
          ref={canvasRef}
          data-picture={painted === key ? painted : (standIn ?? undefined)}
          data-standin={painted !== key && standIn ? '' : undefined}
          hidden={painted !== key && !standIn?.startsWith(`${doc.id}:${page.uid}:`)}
          style={{ width: fitted.w, height: fitted.h }}
        />
        {markups > 0 && (
          <span className="page-card-badge" title={`${markups} ${markups === 1 ? 'markup' : 'markups'}`}>
            {markups}
          </span>
        )}
      </div>
      <span className="page-card-label">{label}</span>
    </div>
  );
});

function PageToolsBar({ doc, chosen }: { doc: DocState; chosen: number }) {
  const thumbSize = useStore((s) => s.thumbSize);
  const n = doc.pages.length;
  const none = chosen === 0;
  const all = chosen === n;
  const button = (label: string, title: string, run: () => void, disabled = false) => (
    <button type="button" className="m-btn sm" title={title} disabled={disabled} onClick={run}>
      {label}
    </button>
  );
  return (
    <div className="pages-toolbar" role="toolbar" aria-label="Page tools">
      {button('Sheet', 'Back to the sheet (Esc)', () => togglePagesView(false))}
      <span className="toolbar-sep" />
      {button('Blank page', 'Insert a blank page after the selection', () => void insertBlank(doc.id))}
      {button('Insert file', 'Insert PDFs or pictures after the selection', () => void insertFiles(doc.id))}
      {button('Rotate left', 'Rotate left (Ctrl+[)', () => void rotate(-1, doc.id), none)}
      {button('Rotate right', 'Rotate right (Ctrl+])', () => void rotate(1, doc.id), none)}
      {button('Duplicate', 'Duplicate (Ctrl+D)', () => void duplicate(doc.id), none)}
      {button('Delete', 'Delete (Del)', () => void deletePages(doc.id), none)}
      <span className="toolbar-sep" />
      <button type="button" className="m-btn sm" {...featureControl('exportPages', 'Save the selected sheets as a new PDF', () => void saveAsNewPdf(doc.id, targetPages(doc)))}>
        Extract
      </button>
      <button type="button" className="m-btn sm" {...featureControl('split', 'Split this PDF into several files', () => setState({ dialog: 'split' }))}>
        Split
      </button>
      <span className="pages-count" role="status">
        {none ? `${n} sheets` : `${chosen} of ${n} selected`}
      </span>
      {button(all ? 'Select none' : 'Select all', all ? 'Select none' : 'Select all (Ctrl+A)', () =>
        all ? clearPageSelection(doc.id) : selectWhere('all', doc.id),
      )}
      <label className="pages-size">
        Card size
        <input
          type="range"
          min={90}
          max={320}
          step={10}
          value={thumbSize}
          onChange={(e) => setState({ thumbSize: Number(e.target.value) })}
        />
      </label>
    </div>
  );
}
