// The document view: every page of a document in one vertical scroll, one or
// two pages a row, with a zoom of its own that can follow the pane's width or
// the current page's height. The second pane of the split view is the same
// pane with `second` set: it follows the main pane's zoom and never moves the
// current page.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { notePlace } from '../actions';
import { cancelPicking } from '../markup/eyedropper';
import { getState, onFocusRect, updateDoc, useStore, type DocState } from '../store';
import { DocPage } from './DocPage';
import {
  anchoredScrollTop,
  computeLayout,
  contentWidth,
  fitZoom,
  pageAtY,
  relayoutScrollTop,
  storedZoom,
  visiblePages,
  wheelZoom,
  type DocLayout,
  type DocPageLayout,
} from './layout';
import { forgetVisible, reportVisible } from './wanted';
import './docview.css';

export { computeLayout } from './layout';
export { forgetPictures } from './pictureCache';

interface Remembered {
  zoom: number;
  top: number;
  layout: DocPageLayout;
  layoutName: DocLayout;
  /** A pointer y inside the pane that the next zoom change keeps in place. */
  anchor: number | null;
  /** The page the pane last went to; none at first. */
  lastPage: number | null;
  /** The page 30 % down the pane when last looked at; only its changes move the current page. */
  at30: number | null;
}

export function DocumentView({ doc, second = false }: { doc: DocState; second?: boolean }) {
  const paneRef = useRef<HTMLDivElement>(null);
  const [size, setSize] = useState({ w: 0, h: 0 });
  const [scrollTop, setScrollTop] = useState(0);
  const [settled, setSettled] = useState(false);
  const layoutName = useStore((s) => s.docLayout);
  const presenting = useStore((s) => s.presenting);
  const zoom = doc.dzoom.zoom;
  const fit = doc.dzoom.fit;
  const sizes = useMemo(() => doc.pages.map((p) => [p.w, p.h] as [number, number]), [doc.pages]);
  const layout = useMemo(() => computeLayout(sizes, zoom, layoutName), [sizes, zoom, layoutName]);
  const remembered = useRef<Remembered | null>(null);
  const paneName = second ? 'second' : 'main';

  useLayoutEffect(() => {
    const el = paneRef.current;
    if (!el) return;
    const measure = () => setSize((old) => (old.w === el.clientWidth && old.h === el.clientHeight ? old : { w: el.clientWidth, h: el.clientHeight }));
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  // The fit (main pane only): stored as the document's zoom, the fit kept.
  const fitted = !second && fit !== null ? fitZoom({ fit, paneW: size.w, paneH: size.h, layout: layoutName, sizes, current: doc.page }) : null;
  useEffect(() => {
    if (fitted !== null && Math.abs(fitted - zoom) > 0.001) updateDoc(doc.id, { dzoom: { zoom: fitted, fit } });
  }, [doc.id, fitted, zoom, fit]);
  const fitSettled = second || fitted === null || Math.abs(fitted - zoom) <= 0.001;
  useEffect(() => {
    if (fitSettled && size.w > 0) setSettled(true);
  }, [fitSettled, size.w]);

  // Keeps the reader's place across zoom and layout changes, and goes to the current page.
  useLayoutEffect(() => {
    const el = paneRef.current;
    if (!el || size.w <= 0) return;
    const before = remembered.current;
    if (!before) {
      remembered.current = { zoom, top: el.scrollTop, layout, layoutName, anchor: null, lastPage: null, at30: null };
    } else if (before.zoom !== zoom) {
      el.scrollTop = anchoredScrollTop(before.layout, before.zoom, layout, zoom, sizes, before.top, before.anchor, size.h);
    } else if (before.layoutName !== layoutName) {
      el.scrollTop = relayoutScrollTop(before.layout, layout, before.top);
    }
    const r = remembered.current!;
    r.zoom = zoom;
    r.layout = layout;
    r.layoutName = layoutName;
    r.anchor = null;
    if (!second && settled && fitSettled && sizes.length && doc.page !== r.lastPage) {
      const at = Math.min(doc.page, sizes.length - 1);
      el.scrollTop = Math.max(0, layout.tops[at] - 12);
      r.lastPage = doc.page;
    }
    r.top = el.scrollTop;
    r.at30 = pageAtY(layout, el.scrollTop + 0.3 * size.h);
    setScrollTop(el.scrollTop);
  }, [zoom, layout, layoutName, size.w, size.h, settled, fitSettled, doc.page, sizes, second]);

  const makeCurrent = useCallback(
    (index: number) => {
      const d = getState().docs.find((x) => x.id === doc.id);
      if (!d || d.page === index) return;
      if (remembered.current) remembered.current.lastPage = index;
      updateDoc(doc.id, { page: index, view: null });
      notePlace(doc.id, false);
    },
    [doc.id],
  );

  const onScroll = () => {
    const el = paneRef.current;
    if (!el) return;
    setScrollTop(el.scrollTop);
    const r = remembered.current;
    if (r) r.top = el.scrollTop;
    // The page 30 % down the pane becomes the current page.
    if (second || !r || r.lastPage === null) return;
    const at = pageAtY(layout, el.scrollTop + 0.3 * el.clientHeight);
    if (at === r.at30) return;
    r.at30 = at;
    const d = getState().docs.find((x) => x.id === doc.id);
    if (d && at !== d.page) makeCurrent(at);
  };

  // Ctrl + wheel zooms about the pointer; any other wheel scrolls natively.
  useEffect(() => {
    const el = paneRef.current;
    if (!el) return;
    const onWheel = (e: WheelEvent) => {
      if (!e.ctrlKey) return;
      e.preventDefault();
      const d = getState().docs.find((x) => x.id === doc.id);
      if (!d) return;
      const z = wheelZoom(d.dzoom.zoom, e.deltaY);
      if (z === d.dzoom.zoom) return;
      const r = remembered.current;
      if (r) {
        r.anchor = e.clientY - el.getBoundingClientRect().top;
        r.top = el.scrollTop;
      }
      updateDoc(doc.id, { dzoom: { zoom: storedZoom(z), fit: null } });
    };
    el.addEventListener('wheel', onWheel, { passive: false });
    return () => el.removeEventListener('wheel', onWheel);
  }, [doc.id]);

  // A rectangle to show (main pane only): scrolled to the pane's middle, no zoom change.
  useEffect(() => {
    if (second) return;
    return onFocusRect((req) => {
      const el = paneRef.current;
      if (req.doc !== doc.id || !el || layout.tops[req.page] === undefined) return;
      const [, ry, , rh] = req.rect;
      el.scrollTop = Math.max(0, layout.tops[req.page] + (ry + rh / 2) * zoom - el.clientHeight / 2);
      if (remembered.current) {
        remembered.current.lastPage = req.page;
        remembered.current.top = el.scrollTop;
      }
    });
  }, [doc.id, layout, zoom, second]);

  // The main pane takes the keyboard focus when nothing has it.
  useEffect(() => {
    if (second) return;
    const active = document.activeElement;
    if (!active || active === document.body) paneRef.current?.focus({ preventScroll: true });
  }, [doc.id, second]);

  // Escape gives up a waiting colour pick before any other key handler sees it.
  const picking = useStore((s) => s.picking !== null);
  useEffect(() => {
    if (second || !picking) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      e.stopImmediatePropagation();
      cancelPicking();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [picking, second]);

  const built = useMemo(
    () => (settled && size.w > 0 ? visiblePages(layout, scrollTop, size.h) : []),
    [settled, size.w, size.h, layout, scrollTop],
  );
  const builtKey = built.join(',');
  useEffect(() => {
    if (!settled) return;
    reportVisible(doc.id, paneName, builtKey ? builtKey.split(',').map(Number) : [], presenting);
  }, [doc.id, paneName, builtKey, settled, presenting]);
  useEffect(() => () => forgetVisible(doc.id, paneName), [doc.id, paneName]);

  const width = contentWidth(layout, size.w);
  return (
    <div
      ref={paneRef}
      className={`docview-pane${second ? ' second' : ''}`}
      role="region"
      aria-label={`${doc.name}, document view`}
      data-testid={second ? 'docview-second' : 'docview'}
      data-zoom={zoom}
      tabIndex={second ? undefined : 0}
      onScroll={onScroll}
    >
      <div className="docview-content" style={{ width, height: layout.height }}>
        {built.map((i) => (
          <DocPage
            key={`${doc.id}:${doc.pages[i].uid}`}
            doc={doc}
            index={i}
            left={width / 2 + layout.xs[i]}
            top={layout.tops[i]}
            zoom={zoom}
            second={second}
            makeCurrent={makeCurrent}
          />
        ))}
      </div>
    </div>
  );
}
