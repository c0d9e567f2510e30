// The page organiser: the active PDF's pages as a grid of thumbnails with the
// page tools above it. Pages are selected, dragged to a new place or onto
// another document's tab, and opened in the viewer with a double click.
import { memo, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { edit, plural } from '../base/actions';
import { openMenu } from '../base/menus';
import {
  builtCards,
  cardAt,
  cardPictureWidth,
  draggedPages,
  dropOrder,
  firstScroll,
  fittedSize,
  insertionIndex,
  organiserGrid,
  pressSelection,
  selectionText,
  type Grid,
} from './organiserLogic';
import { openPageMenu } from '../pages/pageMenu';
import { deletePages, duplicate, extractPages, hasPageClipboard, insertBlank, insertFilesChosen, pasteCopiedPages, rotate } from '../pages/pageTools';
import type { PageInfo } from '../base/bridge';
import { docById, patchDoc, setState, showToast, useStore, type Doc } from '../base/store';
import { Thumbnail, useWantedThumbnails } from '../pages/Thumbnail';
import { gotoPage } from '../base/view';

const DRAG_START_PX = 6;
const EDGE_PX = 48;
const SCROLL_STEP_PX = 14;

interface Drag {
  uids: number[];
  x: number;
  y: number;
  index: number;
}

interface Press {
  uid: number;
  x: number;
  y: number;
  selectOnRelease: boolean;
}

// A thin rule between groups of the page tools.
const DIVIDER = 'divider w-px h-5 bg-line mx-1';

function Tools({ doc }: { doc: Doc }) {
  const thumbSize = useStore((s) => s.thumbSize);
  const none = doc.sel.length === 0;
  const all = doc.sel.length === doc.pages.length;
  const button = (label: string, run: () => void, title?: string, disabled = false) => (
    <button type="button" className="m-btn" title={title ?? label} disabled={disabled} onClick={run}>
      {label}
    </button>
  );
  return (
    <div className="organiser-tools flex flex-wrap items-center gap-1 px-3 py-1.5 border-b border-line bg-surface" role="toolbar" aria-label="Page tools">
      {button('Blank page', () => void insertBlank(true), 'Insert a blank page after the selection')}
      {button('Insert file', () => void insertFilesChosen(), 'Insert PDFs or images after the selection')}
      <span className={DIVIDER} />
      {button('Rotate left', () => void rotate(-1), undefined, none)}
      {button('Rotate right', () => void rotate(1), undefined, none)}
      {button('Duplicate', () => void duplicate(), undefined, none)}
      {button('Delete', () => void deletePages(), undefined, none)}
      <span className={DIVIDER} />
      {button('Extract', () => void extractPages(), 'Save the selected pages as a new PDF', none)}
      {button('Split', () => setState({ dialog: 'split' }), 'Split this PDF into several files')}
      <span className="spring flex-1" />
      <span className="muted text-[12px] mr-1.5">{selectionText(doc.sel.length, doc.pages.length)}</span>
      {button(all ? 'Select none' : 'Select all', () => patchDoc(doc.id, { sel: all ? [] : doc.pages.map((p) => p.uid) }))}
      <input
        type="range"
        aria-label="Thumbnail size"
        min={90}
        max={280}
        step={10}
        value={thumbSize}
        onChange={(e) => setState({ thumbSize: Number(e.target.value) })}
      />
    </div>
  );
}

function canvasMenu(doc: Doc, x: number, y: number): void {
  openMenu({
    kind: 'pages-canvas',
    label: 'This PDF',
    x,
    y,
    items: [
      { id: 'paste-end', label: 'Paste pages at the end', hint: 'Ctrl V', disabled: !hasPageClipboard(), run: () => void pasteCopiedPages(doc, doc.pages.length) },
      { id: 'blank-end', label: 'Add a blank page at the end', run: () => void edit({ kind: 'insertBlank', at: doc.pages.length }, doc) },
      { id: 'file-end', label: 'Add pages from a file…', run: () => void insertFilesChosen(doc.pages.length, doc) },
      'separator',
      { id: 'select-all', label: 'Select all pages', hint: 'Ctrl A', run: () => patchDoc(doc.id, { sel: doc.pages.map((p) => p.uid) }) },
    ],
  });
}

/** Copies the dragged pages to the end of another open document. */
async function copyToTab(doc: Doc, targetId: number, uids: number[]): Promise<void> {
  const target = docById(targetId);
  if (!target) return;
  if (await edit({ kind: 'pastePages', from: doc.id, uids, at: target.pages.length }, target)) {
    showToast('success', `Copied ${plural(uids.length, 'page')} to ${target.name}`, undefined, {
      label: 'Go there',
      run: () => setState({ active: target.id, view: 'pdf' }),
    });
  }
}

export function Organiser({ doc }: { doc: Doc }) {
  const thumbSize = useStore((s) => s.thumbSize);
  const ref = useRef<HTMLDivElement>(null);
  const [view, setView] = useState({ top: 0, width: 0, height: 0 });
  const [drag, setDrag] = useState<Drag | null>(null);
  const press = useRef<Press | null>(null);
  const anchor = useRef<number | null>(null);
  const grid = useMemo(() => organiserGrid(doc.pages, thumbSize, view.width || 800), [doc.pages, thumbSize, view.width]);
  const uids = doc.pages.map((p) => p.uid);

  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const measure = () => setView({ top: el.scrollTop, width: el.clientWidth, height: el.clientHeight });
    measure();
    const g = organiserGrid(doc.pages, thumbSize, el.clientWidth);
    el.scrollTop = firstScroll(g, doc.page, el.clientHeight);
    if (!doc.sel.length && doc.pages[doc.page]) patchDoc(doc.id, { sel: [doc.pages[doc.page].uid] });
    measure();
    const watch = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(measure);
    watch?.observe(el);
    return () => watch?.disconnect();
  }, [doc.id]);

  const built = builtCards(grid, view.top, view.height || 800);
  useWantedThumbnails(doc.id, built.map((i) => doc.pages[i].uid));
  useEdgeScroll(ref, drag);

  const contentPoint = (clientX: number, clientY: number): [number, number] => {
    const el = ref.current!;
    const box = el.getBoundingClientRect();
    return [clientX - box.left + el.scrollLeft, clientY - box.top + el.scrollTop];
  };

  const onPointerDown = (e: React.PointerEvent) => {
    if (e.button !== 0) return;
    const cell = (e.target as Element).closest<HTMLElement>('[data-uid]');
    if (!cell) {
      patchDoc(doc.id, { sel: [] });
      return;
    }
    const index = Number(cell.dataset.index);
    const next = pressSelection(uids, doc.sel, anchor.current, index, { ctrl: e.ctrlKey || e.metaKey, shift: e.shiftKey });
    anchor.current = next.anchor;
    patchDoc(doc.id, { sel: next.sel });
    press.current = { uid: uids[index], x: e.clientX, y: e.clientY, selectOnRelease: next.selectOnRelease };
  };

  const onPointerMove = (e: React.PointerEvent) => {
    const p = press.current;
    if (!p) return;
    if (!drag && Math.hypot(e.clientX - p.x, e.clientY - p.y) < DRAG_START_PX) return;
    const [x, y] = contentPoint(e.clientX, e.clientY);
    if (!drag) {
      const moving = draggedPages(uids, doc.sel, p.uid);
      if (!doc.sel.includes(p.uid)) patchDoc(doc.id, { sel: moving });
      // Captured only once dragging, so that plain clicks and double clicks still reach their cell.
      ref.current?.setPointerCapture?.(e.pointerId);
      setDrag({ uids: moving, x: e.clientX, y: e.clientY, index: insertionIndex(grid, x, y) });
      return;
    }
    setDrag({ ...drag, x: e.clientX, y: e.clientY, index: insertionIndex(grid, x, y) });
  };

  const onPointerUp = (e: React.PointerEvent) => {
    const p = press.current;
    press.current = null;
    if (!drag) {
      if (p?.selectOnRelease) patchDoc(doc.id, { sel: [p.uid] });
      return;
    }
    setDrag(null);
    const tab = document.elementsFromPoint?.(e.clientX, e.clientY).find((el) => el.matches('[role=tab][data-doc]')) as HTMLElement | undefined;
    const target = tab ? Number(tab.dataset.doc) : null;
    if (target !== null && target !== doc.id) return void copyToTab(doc, target, drag.uids);
    if (tab) return;
    const order = dropOrder(uids, drag.uids, drag.index);
    if (order) void edit({ kind: 'reorder', order }, doc).then((ok) => ok && patchDoc(doc.id, { sel: drag.uids }));
  };

  const onContextMenu = (e: React.MouseEvent) => {
    e.preventDefault();
    const cell = (e.target as Element).closest<HTMLElement>('[data-uid]');
    if (!cell) return canvasMenu(doc, e.clientX, e.clientY);
    const uid = Number(cell.dataset.uid);
    const pages = doc.sel.includes(uid) ? uids.filter((u) => doc.sel.includes(u)) : [uid];
    if (!doc.sel.includes(uid)) patchDoc(doc.id, { sel: pages });
    openPageMenu(doc, pages, e.clientX, e.clientY);
  };

  const onDoubleClick = (e: React.MouseEvent) => {
    const cell = (e.target as Element).closest<HTMLElement>('[data-uid]');
    if (cell) gotoPage(Number(cell.dataset.index));
  };

  return (
    <div className="organiser flex-1 flex flex-col min-w-0 bg-canvas">
      <Tools doc={doc} />
      <div
        ref={ref}
        className="organiser-grid scroll-thin flex-1 overflow-auto relative select-none"
        role="listbox"
        aria-label="Pages"
        aria-multiselectable
        data-page-grid
        onScroll={(e) => {
          // Read now: the event's target is gone by the time the update runs.
          const top = e.currentTarget.scrollTop;
          setView((v) => ({ ...v, top }));
        }}
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={onPointerUp}
        onPointerCancel={() => {
          press.current = null;
          setDrag(null);
        }}
        onContextMenu={onContextMenu}
        onDoubleClick={onDoubleClick}
      >
        <div style={{ height: grid.height, position: 'relative' }}>
          {built.map((i) => (
            <Cell key={doc.pages[i].uid} docId={doc.id} page={doc.pages[i]} index={i} grid={grid} selected={doc.sel.includes(doc.pages[i].uid)} dragged={!!drag?.uids.includes(doc.pages[i].uid)} />
          ))}
          {drag && <InsertionBar grid={grid} index={drag.index} />}
        </div>
      </div>
      {drag && (
        <div className="drag-badge fixed z-50 pointer-events-none bg-blue-fill text-white text-[12px] font-semibold px-2 py-[3px] rounded-[10px]" style={{ left: drag.x + 14, top: drag.y + 14 }}>
          {drag.uids.length === 1 ? 'Move 1 page' : `Move ${drag.uids.length} pages`}
        </div>
      )}
    </div>
  );
}

interface CellProps {
  docId: number;
  page: PageInfo;
  index: number;
  grid: Grid;
  selected: boolean;
  dragged: boolean;
}

/** Redrawn only when its document, page record, place, size, selection or drag state changes. */
const Cell = memo(function Cell({ docId, page, index, grid, selected, dragged }: CellProps) {
  const [x, y] = cardAt(grid, index);
  const size = fittedSize(page, grid);
  const w = Math.round(size.w);
  const h = Math.round(size.h);
  const bitmapWidth = cardPictureWidth(w, window.devicePixelRatio || 1);
  return (
    <div
      role="option"
      aria-selected={selected}
      aria-label={`Page ${index + 1}`}
      className={`organiser-cell absolute flex flex-col items-center cursor-grab${selected ? ' selected' : ''}`}
      data-uid={page.uid}
      data-index={index}
      data-page-cell
      style={{ left: x, top: y, width: grid.thumbSize, height: grid.cellH, opacity: dragged ? 0.35 : undefined }}
    >
      <div className="organiser-picture flex items-center justify-center w-full" style={{ height: grid.cellH - 30 }}>
        <span className={`sheet page-shadow block bg-white rounded-[2px]${selected ? ' [outline:3px_solid_var(--blue)] outline-offset-2' : ''}`} style={{ width: w, height: h }}>
          <Thumbnail doc={docId} page={page} bitmapWidth={bitmapWidth} width={w} height={h} />
        </span>
      </div>
      <span className={`organiser-label h-[30px] leading-[30px] text-[12px] ${selected ? 'font-bold text-blue-text' : 'text-muted'}`}>{index + 1}</span>
    </div>
  );
});

function InsertionBar({ grid, index }: { grid: Grid; index: number }) {
  const atRowEnd = index > 0 && index % grid.columns === 0;
  const [x, y] = atRowEnd ? cardAt(grid, index - 1) : cardAt(grid, Math.min(index, grid.count));
  const left = atRowEnd ? x + grid.thumbSize + 8 : x - 12;
  return <div className="insertion-bar absolute w-[3px] bg-blue rounded-[2px] pointer-events-none" style={{ left, top: y, height: grid.cellH - 30 }} />;
}

/** While dragging near the top or bottom edge the grid scrolls by 14 px a frame. */
function useEdgeScroll(ref: React.RefObject<HTMLDivElement | null>, drag: Drag | null): void {
  const latest = useRef(drag);
  latest.current = drag;
  const dragging = drag !== null;
  useEffect(() => {
    if (!dragging) return;
    let frame = 0;
    const step = () => {
      const el = ref.current;
      const d = latest.current;
      if (el && d) {
        const box = el.getBoundingClientRect();
        if (d.y < box.top + EDGE_PX) el.scrollTop -= SCROLL_STEP_PX;
        else if (d.y > box.bottom - EDGE_PX) el.scrollTop += SCROLL_STEP_PX;
      }
      frame = requestAnimationFrame(step);
    };
    frame = requestAnimationFrame(step);
    return () => cancelAnimationFrame(frame);
  }, [dragging]);
}
