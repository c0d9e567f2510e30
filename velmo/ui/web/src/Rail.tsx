// The sheets rail: page thumbnails on the left, built only near the visible part.
// Sheets are selected here (click, Ctrl + click, Shift + click) for the page
// tools, which its context menu and keys offer.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import * as engine from './engine';
import type { Markup } from './engine';
import { paintPicture } from './paint';
import { railKeyAction, showPageMenu } from './pageMenu';
import { clickPage } from './pages';
import { stillShows, type DocState } from './store';
import { BookmarksTab, FilesTab, RailTabList, railTabs, type RailTab } from './RailLists';
import { gotoPage, pageLabel, railBoxes, railBuilt, railThumbs, thumbWidth, ThumbCache, type RailBox } from './view';

const MEASURES = new Set(['length', 'path', 'area', 'count', 'angle', 'radius']);

/** The open items of each page, counted in one pass over the markups. */
function openItemsByPage(markups: Markup[], pages: number): number[] {
  const counts = new Array<number>(pages).fill(0);
  for (const m of markups) {
    const page = m.page as number;
    if (page >= 0 && page < pages && m.status !== 'Resolved' && !MEASURES.has(String(m.kind))) counts[page]++;
  }
  return counts;
}

export function Rail({ doc }: { doc: DocState }) {
  const scrollRef = useRef<HTMLDivElement>(null);
  const [scroll, setScroll] = useState({ top: 0, height: 0 });
  const { boxes, height } = useMemo(() => railBoxes(doc.pages), [doc.pages]);
  const built = useMemo(() => railBuilt(boxes, scroll.top, scroll.height), [boxes, scroll]);
  const selected = useMemo(() => new Set(doc.pageSel), [doc.pageSel]);
  const openCounts = useMemo(() => openItemsByPage(doc.markups, doc.pages.length), [doc.markups, doc.pages.length]);
  const [tab, setTab] = useState<RailTab>('sheets');
  const [editingBookmarks, setEditingBookmarks] = useState(false);
  const tabs = railTabs(doc, editingBookmarks);
  const shown = tabs.includes(tab) ? tab : 'sheets';

  useLayoutEffect(() => {
    const el = scrollRef.current;
    if (!el) return;
    const measure = () => setScroll({ top: el.scrollTop, height: el.clientHeight });
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  const builtKey = built.join(',');
  useEffect(() => {
    // The set is reported again only when it changes.
    engine.setWanted(doc.id, true, builtKey ? builtKey.split(',').map(Number) : []);
  }, [doc.id, builtKey]);

  // The current page scrolls into view.
  useEffect(() => {
    const el = scrollRef.current;
    const box = boxes[doc.page];
    const p = doc.pages[doc.page];
    if (!el || !box || !p) return;
    if (box.top < el.scrollTop) el.scrollTop = box.top - 10;
    else {
      const bottom = box.top + (136 * p.h) / p.w + 40;
      if (bottom > el.scrollTop + el.clientHeight) el.scrollTop = bottom - el.clientHeight + 10;
    }
  }, [doc.page, boxes, doc.pages]);

  return (
    <aside
      className="rail"
      aria-label="Sheets"
      onKeyDown={(e) => {
        const run = railKeyAction(e.nativeEvent, doc.id);
        if (!run) return;
        e.preventDefault();
        e.stopPropagation();
        run();
      }}
    >
      <div className={`rail-head${tabs.length > 1 ? ' with-tabs' : ''}`}>
        {tabs.length > 1 ? <RailTabList tabs={tabs} shown={shown} onShow={setTab} /> : <span className="m-label">Sheets</span>}
        <span className="rail-count">
          {shown === 'bookmarks'
            ? doc.outline.length
            : shown === 'files'
              ? doc.attachments.length
              : doc.pageSel.length > 1
                ? `${doc.pageSel.length} of ${doc.pages.length} selected`
                : doc.pages.length}
        </span>
      </div>
      {shown === 'bookmarks' && <BookmarksTab doc={doc} editing={editingBookmarks} setEditing={setEditingBookmarks} />}
      {shown === 'files' && <FilesTab doc={doc} />}
      <div
        hidden={shown !== 'sheets'}
        ref={scrollRef}
        className="rail-scroll scroll-thin"
        onScroll={(e) => setScroll({ top: e.currentTarget.scrollTop, height: e.currentTarget.clientHeight })}
      >
        <div className="rail-strip" style={{ height }}>
          {built.map((i) => (
            <Thumb
              key={`${doc.id}:${doc.pages[i].uid}`}
              doc={doc}
              index={i}
              box={boxes[i]}
              open={openCounts[i]}
              selected={selected.has(doc.pages[i].uid)}
            />
          ))}
        </div>
      </div>
    </aside>
  );
}

interface ThumbProps {
  doc: DocState;
  index: number;
  box: RailBox;
  open: number;
  selected: boolean;
}

function Thumb({ doc, index, box, open, selected }: ThumbProps) {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const p = doc.pages[index];
  const d = thumbWidth(box, window.devicePixelRatio || 1);
  const current = index === doc.page;
  const label = pageLabel(p, index);

  // What the canvas holds; it shows only while that is this page as it is now.
  const [painted, setPainted] = useState<string | null>(null);
  const key = ThumbCache.key(doc.id, p.uid, p.rev, d);

  useLayoutEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas || d <= 0) return;
    const draw = (picture: ImageData) => {
      paintPicture(canvas, picture);
      setPainted(key);
    };
    const cached = railThumbs.get(key);
    if (cached) {
      draw(cached);
      return;
    }
    let live = true;
    const scale = d / p.w;
    void engine.render(doc.id, index, { scale, x: 0, y: 0, w: d, h: Math.ceil((p.h * d) / p.w) }, 'thumb').then((picture) => {
      if (!picture || !stillShows(doc.id, index, p.uid, p.rev)) return;
      railThumbs.add(key, picture);
      if (live) draw(picture);
    });
    return () => {
      live = false;
    };
  }, [doc.id, index, key, p.w, p.h, d]);

  return (
    <button
      type="button"
      className={`rail-thumb${current ? ' current' : ''}${selected ? ' selected' : ''}`}
      style={{ top: box.top, width: box.w }}
      aria-label={`Sheet ${label}`}
      aria-current={current ? 'page' : undefined}
      aria-pressed={selected}
      data-uid={p.uid}
      onClick={(e) => {
        const ctrl = e.ctrlKey || e.metaKey;
        clickPage(index, { ctrl, shift: e.shiftKey }, doc.id);
        if (!ctrl && !e.shiftKey) gotoPage(index);
      }}
      onContextMenu={(e) => {
        e.preventDefault();
        showPageMenu(doc.id, index, e.clientX, e.clientY);
      }}
    >
      <span className="rail-picture" style={{ width: box.w, height: box.h }}>
        <canvas
          ref={canvasRef}
          data-picture={painted ?? undefined}
          hidden={painted !== key}
          style={{ width: box.w, height: box.h }}
        />
        {open > 0 && (
          <span className="rail-badge" title={`${open} open item${open === 1 ? '' : 's'}`}>
            {open}
          </span>
        )}
      </span>
      <span className="rail-label">{label}</span>
    </button>
  );
}
