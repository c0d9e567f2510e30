// The sheet's stored markups on canvases the size of the view: the highlight
// fills blended with multiply at the bottom, the other paths and texts above.
// Markups being dragged are painted once on canvases of their own, which the
// drag then only slides, so a move of thousands redraws nothing per step.
import { memo, useEffect, useLayoutEffect, useMemo, useRef, useState, type CSSProperties } from 'react';
import type { Markup, Point } from '../engine';
import type { ViewTransform } from '../store';
import { idOf } from './editing';
import { paintHighlightFills, paintMarkups, PathCache, type PaintOptions } from './markupPaint';

const ratio = () => window.devicePixelRatio || 1;

interface Props {
  /** The highlight fills rather than everything else. */
  fills: boolean;
  markups: Markup[];
  view: ViewTransform;
  cache: PathCache;
  dimId: number | null;
  /** The markups being dragged and how far, in page points. */
  movedIds: number[] | null;
  d: Point | null;
}

const still: CSSProperties = { position: 'absolute', inset: 0, width: '100%', height: '100%', pointerEvents: 'none' };
const multiply: CSSProperties = { ...still, mixBlendMode: 'multiply' };

/** The canvas's size in CSS pixels, kept to the box it fills. */
function useBoxSize(ref: React.RefObject<HTMLDivElement | null>): { width: number; height: number } {
  const [size, setSize] = useState({ width: 0, height: 0 });
  useLayoutEffect(() => {
    const box = ref.current!;
    const measure = () => setSize({ width: box.clientWidth, height: box.clientHeight });
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(box);
    return () => observer.disconnect();
  }, []);
  return size;
}

function fit(canvas: HTMLCanvasElement, o: PaintOptions) {
  const w = Math.max(1, Math.round(o.width * o.ratio));
  const h = Math.max(1, Math.round(o.height * o.ratio));
  if (canvas.width !== w) canvas.width = w;
  if (canvas.height !== h) canvas.height = h;
  return canvas.getContext('2d');
}

/**
 * One layer of the stored markups: the highlight fills (blended with multiply)
 * or the other paths and texts. The dragged ones are on a canvas of their own.
 */
export const MarkupCanvas = memo(function MarkupCanvas({ fills, markups, view, cache, dimId, movedIds, d }: Props) {
  const boxRef = useRef<HTMLDivElement>(null);
  const stayingRef = useRef<HTMLCanvasElement>(null);
  const movingRef = useRef<HTMLCanvasElement>(null);
  const { width, height } = useBoxSize(boxRef);
  const [dpr, setDpr] = useState(ratio);

  // A window moved to another screen changes the device pixel ratio.
  useEffect(() => {
    const query = matchMedia(`(resolution: ${dpr}dppx)`);
    const changed = () => setDpr(ratio());
    query.addEventListener('change', changed);
    return () => query.removeEventListener('change', changed);
  }, [dpr]);

  const [staying, moving] = useMemo(() => {
    if (!movedIds?.length) return [markups, []];
    const ids = new Set(movedIds);
    return [markups.filter((m) => !ids.has(idOf(m))), markups.filter((m) => ids.has(idOf(m)))];
  }, [markups, movedIds]);

  const { zoom, x, y } = view;
  const paint = (canvas: HTMLCanvasElement, list: Markup[]) => {
    const o: PaintOptions = { view: { zoom, x, y }, ratio: dpr, width, height, dimId };
    const ctx = fit(canvas, o);
    if (!ctx) return;
    if (fills) paintHighlightFills(ctx, list, cache, o);
    else canvas.dataset.painted = String(paintMarkups(ctx, list, cache, o));
  };
  useLayoutEffect(() => paint(stayingRef.current!, staying), [staying, zoom, x, y, dpr, width, height, dimId, cache]);
  useLayoutEffect(() => paint(movingRef.current!, moving), [moving, zoom, x, y, dpr, width, height, dimId, cache]);

  // An empty canvas is left out of the picture, so the compositor does not blend it every frame.
  const paints = (list: Markup[]) => (fills ? list.some((m) => m.kind === 'highlight') : list.length > 0);
  const stayingShown = useMemo(() => paints(staying), [staying, fills]);
  const movingShown = useMemo(() => paints(moving), [moving, fills]);
  const look = fills ? multiply : still;
  const slide = d && moving.length ? `translate(${d[0] * zoom}px, ${d[1] * zoom}px)` : undefined;
  const name = fills ? 'markup-fills' : 'markup-canvas';
  return (
    <div ref={boxRef} style={still} aria-hidden>
      <canvas ref={stayingRef} className={name} data-testid={name} data-markups={markups.length} hidden={!stayingShown} style={look} />
      <canvas ref={movingRef} className={name} data-moving="" hidden={!movingShown} style={{ ...look, transform: slide }} />
    </div>
  );
});
