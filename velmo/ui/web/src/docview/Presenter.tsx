// Presenting: one page at a time, fitted to the whole window on black, stepped
// with the keys or a click; Escape or F5 leaves on the page shown last.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import * as engine from '../engine';
import { HighlightFillView, MarkupView } from '../markup/shapes';
import { idOf } from '../markup/editing';
import { activeDoc, setState, useStore, type DocState } from '../store';
import { gotoPage, pageLabel } from '../view';
import { presenterScale, presenterSize } from './layout';
import { PAGE_FILTER } from './themes';
import './docview.css';

/** The note at the bottom right fades this long after the start. */
const NOTE_SHOWN = 2500;

const FORWARD = new Set(['ArrowRight', 'ArrowDown', 'PageDown', ' ', 'Enter', 'n']);
const BACK = new Set(['ArrowLeft', 'ArrowUp', 'PageUp', 'Backspace', 'p']);

/** The page a key goes to from `at` of `count` pages; `null` leaves; `at` itself does nothing. */
export function presenterKey(key: string, at: number, count: number): number | null {
  if (key === 'Escape' || key === 'F5') return null;
  if (FORWARD.has(key)) return Math.min(count - 1, at + 1);
  if (BACK.has(key)) return Math.max(0, at - 1);
  if (key === 'Home') return 0;
  if (key === 'End') return count - 1;
  return at;
}

/** A click in the left third goes back, anywhere else forward. */
export const presenterClick = (x: number, winW: number, at: number, count: number): number =>
  x < winW / 3 ? Math.max(0, at - 1) : Math.min(count - 1, at + 1);

function leave(page: number): void {
  setState({ presenting: false });
  if (engine.isDesktop) engine.setFullscreen(false).catch(() => {});
  gotoPage(page);
}

export function Presenter() {
  const presenting = useStore((s) => s.presenting);
  const doc = useStore(activeDoc);
  // With no active document the presenter is gone, and presenting with it.
  useEffect(() => {
    if (presenting && !doc) setState({ presenting: false });
  }, [presenting, doc]);
  if (!presenting || !doc || !doc.pages.length) return null;
  return <PresenterOf key={doc.id} doc={doc} />;
}

function useWindowSize() {
  const [size, setSize] = useState({ w: window.innerWidth, h: window.innerHeight });
  useEffect(() => {
    const onResize = () => setSize({ w: window.innerWidth, h: window.innerHeight });
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, []);
  return size;
}

function PresenterOf({ doc }: { doc: DocState }) {
  const [at, setAt] = useState(Math.min(doc.page, doc.pages.length - 1));
  const [note, setNote] = useState<'start' | 'faded' | 'stays'>('start');
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const theme = useStore((s) => s.pageTheme);
  const win = useWindowSize();
  const count = doc.pages.length;
  const index = Math.min(at, count - 1);
  const page = doc.pages[index];
  const { width, height, p } = presenterSize(page.w, page.h, win.w, win.h);
  const shownAt = useRef(index);
  shownAt.current = index;

  useEffect(() => {
    if (engine.isDesktop) engine.setFullscreen(true).catch(() => {});
    const timer = setTimeout(() => setNote((n) => (n === 'start' ? 'faded' : n)), NOTE_SHOWN);
    return () => clearTimeout(timer);
  }, []);

  // Every key reaches the presenter first and goes no further.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      e.preventDefault();
      e.stopImmediatePropagation();
      const next = presenterKey(e.key, shownAt.current, count);
      if (next === null) leave(shownAt.current);
      else setAt(next);
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [count]);

  // The page shown and the next one are wanted; the picture is drawn at its own resolution.
  useLayoutEffect(() => {
    engine.setWanted(doc.id, false, index + 1 < count ? [index, index + 1] : [index]);
    const s = presenterScale(page.w, page.h, p, window.devicePixelRatio || 1);
    const region = { scale: s, x: 0, y: 0, w: Math.ceil(page.w * s), h: Math.ceil(page.h * s) };
    let live = true;
    const canvas = canvasRef.current;
    if (canvas) canvas.hidden = true;
    void engine.render(doc.id, index, region, 'main').then((picture) => {
      if (!live || !picture || !canvas) return;
      canvas.width = picture.width;
      canvas.height = picture.height;
      canvas.getContext('2d')?.putImageData(picture, 0, 0);
      canvas.hidden = false;
    });
    return () => {
      live = false;
    };
  }, [doc.id, index, page.uid, page.rev, width]);

  const markups = useMemo(() => doc.markups.filter((m) => m.page === index), [doc.markups, index]);
  const k = width / page.w;
  const label = pageLabel(page, index);
  return (
    <div
      className="presenter"
      role="dialog"
      aria-label={`Presenting page ${index + 1} of ${count}`}
      data-testid="presenter"
      onClick={(e) => setAt(presenterClick(e.clientX, win.w, shownAt.current, count))}
      onContextMenu={(e) => e.preventDefault()}
      onPointerMove={() => setNote('stays')}
    >
      <div
        className="presenter-page"
        data-testid="presenter-page"
        style={{ left: (win.w - width) / 2, top: (win.h - height) / 2, width, height }}
      >
        <canvas
          ref={canvasRef}
          hidden
          style={{ width, height, filter: PAGE_FILTER[theme] === 'none' ? undefined : PAGE_FILTER[theme] }}
        />
        <svg className="docview-marks" style={{ mixBlendMode: 'multiply' }} aria-hidden>
          <g transform={`scale(${k})`}>
            {markups.map((m) => (
              <HighlightFillView key={idOf(m)} m={m} />
            ))}
          </g>
        </svg>
        <svg className="docview-marks" aria-hidden>
          <g transform={`scale(${k})`}>
            {markups.map((m) => (
              <MarkupView key={idOf(m)} m={m} interactive={false} />
            ))}
          </g>
        </svg>
      </div>
      <div className={`presenter-note${note === 'faded' ? ' faded' : ''}`}>{`${label} · ${index + 1} / ${count} · Esc to leave`}</div>
    </div>
  );
}
