// The sheet's stored markups on canvases the size of the view: the highlight
// fills blended with multiply at the bottom, the other paths and texts above.
// Markups being dragged are painted once on canvases of their own, which the
// drag then only slides, so a move of thousands redraws nothing per step.
// When the back end's reply lines up with them, the slid picture stays as it
// is; just after the frame that shows it, each moved markup is proven to be
// its old self shifted (or the layer is painted afresh), and the two canvases
// become one again later, when the page is idle.
import { memo, useEffect, useLayoutEffect, useMemo, useRef, useState, type CSSProperties } from 'react';
import type { Markup, Point } from '../engine';
import type { ViewTransform } from '../store';
import { idOf } from './editing';
import { measuredBounds, paintHighlightFills, paintMarkups, PathCache, shownRect, type PaintOptions } from './markupPaint';
import { shapeOf } from './shapes';
import { keptAfterMove, linesUp, type MovedPairs, type SplitPicture, type TranslationProofs } from './translation';
import { fitCanvas, useBoxSize, useDevicePixelRatio } from './canvasBox';
import { afterFrame, whenIdle } from '../frames';

interface Props {
  /** The highlight fills rather than everything else. */
  fills: boolean;
  markups: Markup[];
  view: ViewTransform;
  cache: PathCache;
  proofs: TranslationProofs;
  dimId: number | null;
  /** The markups being dragged and how far, in page points. */
  movedIds: number[] | null;
  d: Point | null;
}

/** What a layer's canvases show: the staying markups and, slid by d, the moved ones. */
interface Painted {
  staying: Markup[];
  moving: Markup[];
  d: Point | null;
  look: string;
}

interface Layout {
  staying: Markup[];
  moving: Markup[];
  /** Set while the slid picture stands for the reply of a finished move. */
  keptD: Point | null;
}

/** New records of moved markups draw with the path objects of the old ones, shifted. */
function reusePaths(cache: PathCache, pairs: MovedPairs, d: Point) {
  for (const [old, next] of pairs) {
    const a = shapeOf(old).paths;
    const b = shapeOf(next).paths;
    for (let i = 0; i < a.length; i++) cache.movedFrom(a[i], b[i], d[0], d[1]);
  }
}

/** One empty list, so that a canvas with nothing on it is not cleared again and again. */
const NONE: Markup[] = [];

const still: CSSProperties = { position: 'absolute', inset: 0, width: '100%', height: '100%', pointerEvents: 'none' };
const multiply: CSSProperties = { ...still, mixBlendMode: 'multiply' };

/**
 * The markups a layer paints: the fills layer only the highlights, as the
 * same array while they are the same records, so a move of other markups
 * leaves that layer alone.
 */
function useLayerList(markups: Markup[], fills: boolean): Markup[] {
  const last = useRef<Markup[]>([]);
  return useMemo(() => {
    if (!fills) return markups;
    const next = markups.filter((m) => m.kind === 'highlight');
    const prev = last.current;
    if (next.length === prev.length && next.every((m, i) => m === prev[i])) return prev;
    last.current = next;
    return next;
  }, [markups, fills]);
}

/**
 * One layer of the stored markups: the highlight fills (blended with multiply)
 * or the other paths and texts. The dragged ones are on a canvas of their own.
 */
export const MarkupCanvas = memo(function MarkupCanvas({ fills, markups: all, view, cache, proofs, dimId, movedIds, d }: Props) {
  const boxRef = useRef<HTMLDivElement>(null);
  const stayingRef = useRef<HTMLCanvasElement>(null);
  const movingRef = useRef<HTMLCanvasElement>(null);
  const { width, height } = useBoxSize(boxRef);
  const dpr = useDevicePixelRatio();
  const markups = useLayerList(all, fills);

  const { zoom, x, y } = view;
  const options: PaintOptions = { view: { zoom, x, y }, ratio: dpr, width, height, dimId };
  // The canvases' picture holds only while it is painted for the same view.
  const look = `${zoom} ${x} ${y} ${dpr} ${width} ${height} ${dimId}`;
  const painted = useRef<Painted>({ staying: [], moving: [], d: null, look: '' });
  // The lists whose kept picture was proven right, refused, and folded back into one paint.
  const [proven, setProven] = useState<Markup[] | null>(null);
  const [refused, setRefused] = useState<Markup[] | null>(null);
  const [folded, setFolded] = useState<Markup[] | null>(null);
  // The split picture a kept list is still to be proven against.
  const unproven = useRef<SplitPicture | null>(null);

  const layout = useMemo((): Layout => {
    if (movedIds?.length) {
      const ids = new Set(movedIds);
      const [staying, moving] = [markups.filter((m) => !ids.has(idOf(m))), markups.filter((m) => ids.has(idOf(m)))];
      return { staying: staying.length ? staying : NONE, moving: moving.length ? moving : NONE, keptD: null };
    }
    const last = painted.current;
    if (folded !== markups && refused !== markups && last.d && last.look === look) {
      // The staying canvas measures texts in the fonts it draws them with.
      const measure = stayingRef.current?.getContext('2d');
      const measured = measure ? (m: Markup) => measuredBounds(m, measure) : undefined;
      const split = { staying: last.staying, moving: last.moving, d: last.d, shown: shownRect(options), fills, measured, proofs };
      if (linesUp(split, markups)) {
        unproven.current = split;
        return { staying: last.staying, moving: last.moving, keptD: last.d };
      }
    }
    return { staying: markups, moving: NONE, keptD: null };
  }, [markups, movedIds, look, folded, refused, cache, proofs]);
  const { staying, moving, keptD } = layout;
  const slideD = keptD ?? (d && moving.length ? d : null);

  const paint = (canvas: HTMLCanvasElement, list: Markup[]) => {
    const ctx = fitCanvas(canvas, options.width, options.height, options.ratio);
    if (!ctx) return;
    if (fills) paintHighlightFills(ctx, list, cache, options);
    else canvas.dataset.painted = String(paintMarkups(ctx, list, cache, options));
  };
  useLayoutEffect(() => {
    paint(stayingRef.current!, staying);
    painted.current.staying = staying;
    painted.current.look = look;
  }, [staying, look, cache]);
  useLayoutEffect(() => {
    paint(movingRef.current!, moving);
    painted.current.moving = moving;
    painted.current.look = look;
  }, [moving, look, cache]);
  // Where the moved markups' canvas is slid to, for the reply that ends the move.
  useLayoutEffect(() => {
    painted.current.d = slideD;
  });

  // The kept picture is on screen from the reply's first frame on; the proof
  // that it is the reply's own picture comes right after that frame. Proven,
  // the new records take the old path objects, shifted.
  useEffect(() => {
    const split = unproven.current;
    if (!keptD || !split) return;
    return afterFrame(() => {
      unproven.current = null;
      const pairs = keptAfterMove(split, markups);
      if (!pairs) return setRefused(markups);
      reusePaths(cache, pairs, split.d);
      setProven(markups);
    });
  }, [keptD, markups]);

  // A proven split picture is folded back into one paint once the page is idle.
  useEffect(() => {
    if (!keptD || proven !== markups) return;
    return whenIdle(() => setFolded(markups));
  }, [keptD, proven, markups]);

  // An empty canvas is left out of the picture, so the compositor does not blend it every frame.
  const paints = (list: Markup[]) => (fills ? list.some((m) => m.kind === 'highlight') : list.length > 0);
  const stayingShown = useMemo(() => paints(staying), [staying, fills]);
  const movingShown = useMemo(() => paints(moving), [moving, fills]);
  const blend = fills ? multiply : still;
  const slide = slideD ? `translate(${slideD[0] * zoom}px, ${slideD[1] * zoom}px)` : undefined;
  const name = fills ? 'markup-fills' : 'markup-canvas';
  return (
    <div ref={boxRef} style={still} aria-hidden>
      <canvas ref={stayingRef} className={name} data-testid={name} data-markups={all.length} hidden={!stayingShown} style={blend} />
      <canvas
        ref={movingRef}
        className={name}
        data-moving=""
        data-kept={keptD ? '' : undefined}
        hidden={!movingShown}
        style={{ ...blend, transform: slide }}
      />
    </div>
  );
});
