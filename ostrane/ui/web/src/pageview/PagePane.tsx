// One scrolling pane of the page view: the document's pages in their layout,
// only those near the viewport drawn. It fits the zoom to its size, keeps the
// reader's place when the zoom or layout changes, follows jumps and reports
// which pages it draws.
import { useEffect, useLayoutEffect, useMemo, useRef, useState, type RefObject } from 'react';
import type { FindHit } from '../base/bridge';
import { PageBox } from './PageBox';
import { pageViewMenu } from '../pages/pageMenu';
import { fitZoom, layoutPages, pageAt, type PageLayout } from './pageLayout';
import { onJump, patchDoc, useStore, type Doc, type Layout } from '../base/store';
import { ZOOM_MAX, ZOOM_MIN } from '../base/view';
import { reportPane, withdrawPane } from '../base/wanted';

interface PaneProps {
  doc: Doc;
  /** "main" follows jumps, fits the zoom and sets the current page; a second pane only shows. */
  pane: 'main' | 'second';
}

type Size = { width: number; height: number };

function usePaneSize(ref: RefObject<HTMLDivElement | null>): Size {
  const [size, setSize] = useState<Size>({ width: 0, height: 0 });
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const measure = () => setSize({ width: el.clientWidth, height: el.clientHeight });
    measure();
    if (typeof ResizeObserver === 'undefined') {
      window.addEventListener('resize', measure);
      return () => window.removeEventListener('resize', measure);
    }
    const watch = new ResizeObserver(measure);
    watch.observe(el);
    return () => watch.disconnect();
  }, [ref]);
  return size;
}

/** The zoom the document's fit asks for in this pane, or null without a fit. */
const fitFor = (doc: Doc, size: Size, layout: Layout) =>
  doc.fit && size.width ? fitZoom(doc.fit, size, doc.pages, doc.page, layout, [ZOOM_MIN, ZOOM_MAX]) : null;

/** Where a height of the pane lies: which page and how far down it, as a fraction. */
function placeAt(l: PageLayout, y: number): { page: number; frac: number } {
  const page = pageAt(l, y);
  const span = Math.max(1, l.bottoms[page] - l.tops[page]);
  return { page, frac: (y - l.tops[page]) / span };
}

function hitsByPage(hits: FindHit[] | undefined): Map<number, FindHit[]> {
  const by = new Map<number, FindHit[]>();
  for (const h of hits ?? []) by.set(h.page, [...(by.get(h.page) ?? []), h]);
  return by;
}

export function PagePane({ doc, pane }: PaneProps) {
  const layoutKind = useStore((s) => s.layout);
  const night = useStore((s) => s.night);
  const ref = useRef<HTMLDivElement>(null);
  const size = usePaneSize(ref);
  const [scroll, setScroll] = useState(0);
  const [scrollLeft, setScrollLeft] = useState(0);
  const main = pane === 'main';
  const layout = useMemo(() => layoutPages(doc.pages, doc.zoom, layoutKind), [doc.pages, doc.zoom, layoutKind]);

  // Fitting: the main pane sets the zoom its fit gives, before the pane is
  // painted, so that the first frame already shows the pages at that zoom
  // and asks for their pictures.
  const fitted = fitFor(doc, size, layoutKind);
  useLayoutEffect(() => {
    if (main && fitted !== null && Math.abs(fitted - doc.zoom) > 0.001) patchDoc(doc.id, { zoom: fitted });
  }, [main, fitted, doc.id, doc.zoom]);
  const drewBefore = useRef(false);
  const settled = fitted === null || Math.abs(fitted - doc.zoom) <= 0.001 || drewBefore.current;
  if (settled && size.width) drewBefore.current = true;

  const place = useKeepPlace(ref, doc, layout, layoutKind, size, settled);
  useJumps(ref, doc, layout, size, main, place);
  useCtrlWheel(ref, doc, place);

  // The pages near the viewport: half a pane above and below.
  const drawn = useMemo(() => {
    const out: number[] = [];
    const from = scroll - size.height / 2;
    const to = scroll + size.height * 1.5;
    for (let i = pageAt(layout, from); i < doc.pages.length && layout.tops[i] <= to; i++) out.push(i);
    return out;
  }, [layout, scroll, size.height, doc.pages.length]);

  const paneId = `${pane}`;
  const drawnUids = drawn.map((i) => doc.pages[i].uid).join(',');
  useEffect(() => {
    if (size.height) reportPane(paneId, doc.id, drawnUids ? drawnUids.split(',').map(Number) : []);
  }, [paneId, doc.id, drawnUids, size.height]);
  useEffect(() => () => withdrawPane(paneId), [paneId]);

  // The current page lies 30 % down the main pane.
  const onScroll = () => {
    const el = ref.current;
    if (!el) return;
    setScroll(el.scrollTop);
    setScrollLeft(el.scrollLeft);
    if (!main || place.current.jumping) {
      place.current.jumping = false;
      return;
    }
    const current = pageAt(layout, el.scrollTop + el.clientHeight * 0.3);
    if (current !== doc.page) patchDoc(doc.id, { page: current });
  };

  useEffect(() => {
    if (main && document.activeElement === document.body) ref.current?.focus({ preventScroll: true });
  }, [main, doc.id]);

  const hits = useMemo(() => hitsByPage(doc.search?.hits), [doc.search?.hits]);
  const focused = doc.search && doc.search.index >= 0 ? doc.search.hits[doc.search.index] : null;
  const width = Math.max(size.width, layout.rowWidth + 48);
  const centre = width / 2;
  const view = { left: scrollLeft, top: scroll, width: size.width, height: size.height };
  return (
    <div ref={ref} className="page-pane scroll-thin flex-1 min-h-0 overflow-auto [outline:none] [.page-pane+&]:border-t-2 [.page-pane+&]:border-line" tabIndex={-1} data-pane={pane} onScroll={onScroll} onContextMenu={(e) => pageViewMenu(e, doc)}>
      <div className="page-column relative" style={{ width, height: layout.height }}>
        {drawn.map((i) => (
          <PageBox
            key={doc.pages[i].uid}
            doc={doc.id}
            page={doc.pages[i]}
            index={i}
            zoom={doc.zoom}
            left={centre + layout.lefts[i]}
            top={layout.tops[i]}
            night={night}
            paint={settled}
            view={view}
            hits={hits.get(i) ?? []}
            focused={focused}
          />
        ))}
      </div>
    </div>
  );
}

interface PlaceMemory {
  layout: PageLayout;
  kind: Layout;
  zoom: number;
  /** A height in the pane to keep still at the next zoom change (the pointer's, for Ctrl+wheel). */
  anchor: number | null;
  /** The next scroll event comes from a jump and leaves the current page alone. */
  jumping: boolean;
  /** The remembered page of a newly shown document still has to be scrolled to. */
  opening: boolean;
}

/** Keeps the same spot under the anchor across zoom changes and the top page across layout changes. */
function useKeepPlace(
  ref: RefObject<HTMLDivElement | null>,
  doc: Doc,
  layout: PageLayout,
  kind: Layout,
  size: Size,
  settled: boolean,
): RefObject<PlaceMemory> {
  const memory = useRef<PlaceMemory>({ layout, kind, zoom: doc.zoom, anchor: null, jumping: false, opening: doc.page > 0 });
  useLayoutEffect(() => {
    const el = ref.current;
    const m = memory.current;
    if (!el) return;
    const scrollTo = (top: number) => {
      m.jumping = true;
      el.scrollTop = Math.max(0, top);
    };
    if (m.opening && size.height) {
      scrollTo(layout.tops[doc.page] - 12);
      if (settled) m.opening = false;
    } else if (m.kind !== kind) {
      const top = pageAt(m.layout, el.scrollTop + 24);
      scrollTo(layout.tops[top] - 12);
    } else if (m.zoom !== doc.zoom && doc.fit === 'page') {
      // Fitted to the page: the current page is shown whole, not the old middle kept.
      scrollTo(layout.tops[doc.page] - 12);
    } else if (m.zoom !== doc.zoom && !(el.scrollTop === 0 && m.anchor === null)) {
      const anchor = m.anchor ?? el.clientHeight / 2;
      const at = placeAt(m.layout, el.scrollTop + anchor);
      const span = layout.bottoms[at.page] - layout.tops[at.page];
      scrollTo(layout.tops[at.page] + at.frac * span - anchor);
    }
    m.anchor = null;
    m.layout = layout;
    m.kind = kind;
    m.zoom = doc.zoom;
  }, [layout, kind, doc.zoom, size.height, settled]);
  return memory;
}

/** The main pane scrolls to the pages other views ask for. */
function useJumps(
  ref: RefObject<HTMLDivElement | null>,
  doc: Doc,
  layout: PageLayout,
  size: Size,
  main: boolean,
  place: RefObject<PlaceMemory>,
): void {
  const latest = useRef({ layout, size, zoom: doc.zoom });
  latest.current = { layout, size, zoom: doc.zoom };
  useEffect(() => {
    if (!main) return;
    return onJump((id, page, y) => {
      const el = ref.current;
      if (id !== doc.id || !el) return;
      const { layout: l, size: s, zoom } = latest.current;
      const top = l.tops[page];
      if (top === undefined) return;
      place.current.jumping = true;
      place.current.opening = false;
      el.scrollTop = Math.max(0, y === undefined ? top - 12 : top + y * zoom - s.height / 3);
      patchDoc(doc.id, { page });
    });
  }, [main, doc.id]);
}

/** Ctrl+wheel zooms around the pointer instead of zooming the web view. */
function useCtrlWheel(ref: RefObject<HTMLDivElement | null>, doc: Doc, place: RefObject<PlaceMemory>): void {
  const zoom = useRef(doc.zoom);
  zoom.current = doc.zoom;
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    const onWheel = (e: WheelEvent) => {
      if (!e.ctrlKey) return;
      e.preventDefault();
      const next = Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, zoom.current * Math.exp(-0.0022 * e.deltaY)));
      place.current.anchor = e.clientY - el.getBoundingClientRect().top;
      patchDoc(doc.id, { zoom: next, fit: null });
    };
    el.addEventListener('wheel', onWheel, { passive: false });
    return () => el.removeEventListener('wheel', onWheel);
  }, [doc.id]);
}
