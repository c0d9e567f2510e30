// The rail at the left of the page view: page thumbnails, bookmarks and the
// files attached to the PDF.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { useReply } from './useReply';
import { AttachmentsPanel } from './AttachmentsPanel';
import { BookmarksPanel } from './BookmarksPanel';
import { invoke, isDesktop } from '../base/bridge';
import { Icon } from '../base/Icon';
import { openPageMenu } from './pageMenu';
import { labelsInUse, madeThumbs, railClick, railColumn, RAIL_FRAME, RAIL_THUMB_W, scrollToShow } from './railLayout';
import type { PageLabels } from './railActions';
import { Thumbnail, useWantedThumbnails } from './Thumbnail';
import { activeDoc, jumpTo, patchDoc, setState, useStore, type Doc } from '../base/store';

// The rail's tabs: small capitals, underlined in the accent while chosen.
const RAIL_TAB = 'rail-tab border-0 border-b-2 border-transparent bg-transparent text-muted text-[10px] font-bold tracking-[0.03em] cursor-pointer aria-pressed:text-blue-text aria-pressed:border-blue';

export function PagesRail() {
  const doc = useStore(activeDoc);
  const tab = useStore((s) => s.railTab);
  if (!doc) return null;
  const tabButton = (id: 'pages' | 'bookmarks', text: string) => (
    <button type="button" aria-pressed={tab === id} className={`${RAIL_TAB} px-[5px] pt-1.5 pb-[7px]`} onClick={() => setState({ railTab: id })}>
      {text}
    </button>
  );
  return (
    <aside className={RAIL_FRAME} aria-label="Pages rail">
      <div className="rail-tabs flex items-center gap-0 px-1 pt-1.5 pb-0 border-b border-line" role="group" aria-label="Rail">
        {tabButton('pages', 'PAGES')}
        {tabButton('bookmarks', 'BOOKMARKS')}
        <span className="rail-tabs-spring flex-1" />
        <button
          type="button"
          aria-pressed={tab === 'files'}
          aria-label="Attachments"
          title="Files attached to this PDF"
          className={`${RAIL_TAB} icon flex flex-none px-[3px] pt-1 pb-[5px]`}
          onClick={() => setState({ railTab: 'files' })}
        >
          <Icon name="clip" size={16} />
        </button>
      </div>
      {tab === 'pages' && <ThumbColumn doc={doc} />}
      {tab === 'bookmarks' && <BookmarksPanel doc={doc} />}
      {tab === 'files' && <AttachmentsPanel doc={doc} />}
    </aside>
  );
}

/** Every page's label when labels are in use, else null; asked again when the pages or history change. */
function usePageLabels(doc: Doc): string[] | null {
  const key = [doc.id, doc.undoLabel, doc.redoLabel, doc.canUndo, doc.pages.length].join('|');
  const ask = () =>
    isDesktop
      ? invoke<PageLabels>('page_labels', { doc: doc.id }).then(([ranges, texts]) => (labelsInUse(ranges, texts) ? texts : null))
      : Promise.resolve(null);
  return useReply(ask, () => null, key);
}

function ThumbColumn({ doc }: { doc: Doc }) {
  const ref = useRef<HTMLDivElement>(null);
  const [view, setView] = useState({ top: 0, height: 0 });
  const column = useMemo(() => railColumn(doc.pages), [doc.pages]);
  const labels = usePageLabels(doc);
  useLayoutEffect(() => {
    const el = ref.current;
    if (el) setView({ top: el.scrollTop, height: el.clientHeight });
  }, []);
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    const to = scrollToShow(column, doc.page, el.scrollTop, el.clientHeight);
    if (to !== null) el.scrollTop = to;
  }, [doc.page, column]);
  const made = madeThumbs(column, view.top, view.height || 800);
  useWantedThumbnails(doc.id, made.map((i) => doc.pages[i].uid));
  const bitmapWidth = Math.round(RAIL_THUMB_W * Math.min(2, window.devicePixelRatio || 1));
  const uids = doc.pages.map((p) => p.uid);

  const onClick = (e: React.MouseEvent, i: number) => {
    const next = railClick(uids, doc.sel, i, { ctrl: e.ctrlKey || e.metaKey, shift: e.shiftKey });
    patchDoc(doc.id, { sel: next.sel });
    if (next.show) jumpTo(doc.id, i);
  };
  const onMenu = (e: React.MouseEvent, i: number) => {
    e.preventDefault();
    const uid = uids[i];
    const sel = doc.sel.includes(uid) ? doc.pages.filter((p) => doc.sel.includes(p.uid)).map((p) => p.uid) : [uid];
    if (!doc.sel.includes(uid)) patchDoc(doc.id, { sel });
    openPageMenu(doc, sel, e.clientX, e.clientY);
  };
  return (
    <div ref={ref} className="rail-thumbs scroll-thin flex-1 overflow-y-auto overflow-x-hidden" onScroll={(e) => setView({ top: e.currentTarget.scrollTop, height: e.currentTarget.clientHeight })}>
      <div style={{ height: column.height, position: 'relative' }}>
        {made.map((i) => {
          const page = doc.pages[i];
          const current = i === doc.page;
          const selected = doc.sel.includes(page.uid);
          return (
            <button
              key={page.uid}
              type="button"
              className={`rail-thumb absolute left-7 w-28 p-0 border-0 bg-transparent flex flex-col items-center text-muted cursor-pointer${current ? ' current' : ''}${selected ? ' selected' : ''}`}
              style={{ top: column.tops[i] }}
              aria-label={`Go to page ${i + 1}`}
              data-page={i + 1}
              onClick={(e) => onClick(e, i)}
              onContextMenu={(e) => onMenu(e, i)}
            >
              <span className={`rail-thumb-frame block bg-white [box-shadow:var(--page-shadow)] rounded-[2px] outline-offset-2${current ? ' [outline:3px_solid_var(--blue)]' : selected ? ' [outline:3px_solid_color-mix(in_srgb,var(--blue)_90%,transparent)]' : ''}`}>
                <Thumbnail doc={doc.id} page={page} bitmapWidth={bitmapWidth} width={RAIL_THUMB_W} height={column.heights[i]} />
              </span>
              <span className={`rail-thumb-label h-[34px] leading-[30px] text-[12px]${current ? ' font-bold text-blue-text' : ''}`}>{labels?.[i] ?? String(i + 1)}</span>
            </button>
          );
        })}
      </div>
    </div>
  );
}
