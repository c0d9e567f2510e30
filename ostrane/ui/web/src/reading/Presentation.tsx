// Full-screen presentation: one page at a time on black, fitted to the
// screen, moved with keys and clicks; leaving returns the view to that page.
import { useEffect, useRef, useState } from 'react';
import { bestBitmap, requestBitmap, setWanted, type PageRef } from '../base/bridge';
import { stopPresenting } from './presenting';
import { activeDoc, jumpTo, useStore, type Doc } from '../base/store';
import { resendWanted } from '../base/wanted';

export const HINT_MS = 2500;

const FORWARD = new Set(['ArrowRight', 'ArrowDown', 'PageDown', ' ', 'Enter', 'n']);
const BACK = new Set(['ArrowLeft', 'ArrowUp', 'PageUp', 'Backspace', 'p']);

/** The page's displayed size on a screen: the smaller ratio, floored to whole pixels. */
export function presentedSize(page: { w: number; h: number }, screen: { width: number; height: number }) {
  const scale = Math.min(screen.width / page.w, screen.height / page.h);
  return { width: Math.floor(page.w * scale), height: Math.floor(page.h * scale) };
}

/** Where a key moves from page `at` of `count`; the same page at both ends. */
export function presentationStep(key: string, at: number, count: number): number | 'leave' | null {
  if (key === 'Escape' || key === 'F5') return 'leave';
  if (FORWARD.has(key)) return Math.min(count - 1, at + 1);
  if (BACK.has(key)) return Math.max(0, at - 1);
  if (key === 'Home') return 0;
  if (key === 'End') return count - 1;
  return null;
}

export function Presentation() {
  const presenting = useStore((s) => s.presenting);
  const doc = useStore(activeDoc);
  return presenting && doc ? <Show doc={doc} /> : null;
}

function usePresentedPage(doc: Doc, page: PageRef, next: PageRef | undefined, canvas: React.RefObject<HTMLCanvasElement | null>) {
  const screen = { width: window.innerWidth, height: window.innerHeight };
  const size = presentedSize(page, screen);
  const ratio = window.devicePixelRatio || 1;
  useEffect(() => {
    let live = true;
    setWanted(doc.id, false, next ? [page.uid, next.uid] : [page.uid]);
    const draw = (e: { bmp: ImageBitmap; w: number; h: number }) => {
      const c = canvas.current;
      if (!c || !live) return;
      c.width = e.w;
      c.height = e.h;
      c.getContext('2d')?.drawImage(e.bmp, 0, 0);
    };
    const held = bestBitmap(doc.id, page, false);
    if (held) draw(held);
    void requestBitmap(doc.id, page, Math.round(size.width * ratio), false, () => live).then((e) => {
      if (!e || !live) return;
      draw(e);
      if (next) void requestBitmap(doc.id, next, Math.round(presentedSize(next, screen).width * ratio), false, () => live);
    });
    return () => {
      live = false;
    };
  }, [doc.id, page.uid, page.rev, size.width]);
  return size;
}

function Show({ doc }: { doc: Doc }) {
  const [at, setAt] = useState(Math.min(doc.page, doc.pages.length - 1));
  const [hint, setHint] = useState(true);
  const canvas = useRef<HTMLCanvasElement>(null);
  const shown = useRef(at);
  shown.current = at;
  const size = usePresentedPage(doc, doc.pages[at], doc.pages[at + 1], canvas);
  const count = doc.pages.length;

  const leave = () => {
    void stopPresenting();
    resendWanted();
    jumpTo(doc.id, shown.current);
  };
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      e.preventDefault();
      e.stopPropagation();
      const step = presentationStep(e.key, shown.current, count);
      if (step === 'leave') leave();
      else if (step !== null) setAt(step);
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [count]);
  useEffect(() => {
    if (!hint) return;
    const timer = setTimeout(() => setHint(false), HINT_MS);
    return () => clearTimeout(timer);
  }, [hint]);

  return (
    <div
      className="presentation fixed inset-0 z-100 flex items-center justify-center bg-black cursor-none"
      role="dialog"
      aria-label={`Presenting page ${at + 1} of ${count}`}
      onPointerMove={() => setHint(true)}
      onClick={(e) => setAt(e.clientX < window.innerWidth / 3 ? Math.max(0, at - 1) : Math.min(count - 1, at + 1))}
      onContextMenu={(e) => e.preventDefault()}
    >
      <canvas ref={canvas} className="page-canvas" style={{ width: size.width, height: size.height }} />
      <div className={`presentation-hint absolute right-5 bottom-4 px-2.5 py-1 rounded-md bg-[#0009] text-white text-[13px] [transition:opacity_0.4s]${hint ? '' : ' faded opacity-0'}`}>{`${at + 1} / ${count} · Esc to leave`}</div>
    </div>
  );
}
