// One page of the page view: a white box of the page's size at the zoom, its
// bitmap drawn as sharp as the screen needs, and the search hits over it.
// A blurry bitmap of another width is shown at once while the sharp one comes.
import { useEffect, useRef, useState } from 'react';
import { notePagePainted } from './actions';
import { bestBitmap, cachedBitmap, MAIN_BUDGET, requestBitmap, type BitmapEntry, type FindHit, type PageRef } from './bridge';
import { bitmapWidth, widestBitmap } from './pageLayout';
import { RedactLayer } from './RedactLayer';
import { AnnotLayer } from './AnnotLayer';
import { FormLayer } from './FormLayer';
import { docById, useStore } from './store';
import { TextEditLayer } from './TextEditLayer';

export const EXACT_WAIT_MS = 90;

interface PageBoxProps {
  doc: number;
  page: PageRef;
  index: number;
  zoom: number;
  left: number;
  top: number;
  night: boolean;
  /** False while the zoom is still settling to its fit: nothing is asked then. */
  paint: boolean;
  /** False for a pane that only shows (the comparison): no form controls. */
  forms?: boolean;
  hits: FindHit[];
  focused: FindHit | null;
}

function drawInto(canvas: HTMLCanvasElement | null, entry: BitmapEntry): void {
  if (!canvas) return;
  canvas.width = entry.w;
  canvas.height = entry.h;
  canvas.getContext('2d')?.drawImage(entry.bmp, 0, 0);
}

/** Paints the exact bitmap, or the best held one first and the exact one 90 ms later. */
function usePagePicture(props: PageBoxProps, canvas: React.RefObject<HTMLCanvasElement | null>): boolean {
  const { doc, page, zoom, paint } = props;
  const [drawn, setDrawn] = useState(false);
  const width = Math.min(bitmapWidth(page.w * zoom, window.devicePixelRatio || 1), widestBitmap(page, MAIN_BUDGET));
  useEffect(() => {
    if (!paint) return;
    let live = true;
    const show = (entry: BitmapEntry) => {
      drawInto(canvas.current, entry);
      setDrawn(true);
      notePagePainted(doc);
    };
    const exact = cachedBitmap(doc, page, width, false);
    if (exact) {
      show(exact);
      return;
    }
    const best = bestBitmap(doc, page, false);
    if (best) show(best);
    const ask = () =>
      void requestBitmap(doc, page, width, false, () => live).then((entry) => {
        if (live && entry) show(entry);
      });
    const timer = best ? setTimeout(ask, EXACT_WAIT_MS) : (ask(), undefined);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [doc, page.uid, page.rev, width, paint]);
  return drawn;
}

export function PageBox(props: PageBoxProps) {
  const { page, index, zoom, left, top, night, hits, focused } = props;
  const canvas = useRef<HTMLCanvasElement>(null);
  const drawn = usePagePicture(props, canvas);
  const editing = useStore((s) => s.mode === 'edit');
  const reading = useStore((s) => s.mode === 'read');
  const w = page.w * zoom;
  const h = page.h * zoom;
  return (
    <div
      className="page-box page-shadow"
      data-page={index + 1}
      style={{ left, top, width: w, height: h, background: night ? '#16181d' : '#fff' }}
    >
      <canvas
        ref={canvas}
        className="page-canvas"
        style={{ width: w, height: h, filter: night ? 'invert(0.88) hue-rotate(180deg)' : undefined, visibility: drawn ? 'visible' : 'hidden' }}
      />
      {!drawn && <span className="page-number">{index + 1}</span>}
      {hits.map((hit, i) =>
        hit.rects.map((r, k) => (
          <div
            key={`${i}-${k}`}
            className={hit === focused ? 'find-hit focused' : 'find-hit'}
            style={{ left: r[0] * zoom - 1, top: r[1] * zoom - 1, width: r[2] * zoom + 2, height: r[3] * zoom + 2 }}
          />
        )),
      )}
      <RedactLayer page={page} zoom={zoom} />
      <PageAnnotLayer doc={props.doc} page={page} zoom={zoom} />
      {editing && <TextEditLayer doc={props.doc} uid={page.uid} rev={page.rev} zoom={zoom} />}
      {reading && props.forms !== false && <FormLayer doc={props.doc} page={page} zoom={zoom} />}
    </div>
  );
}

function PageAnnotLayer({ doc, page, zoom }: { doc: number; page: PageRef; zoom: number }) {
  const open = useStore((s) => docById(doc, s));
  return open ? <AnnotLayer doc={open} page={page} zoom={zoom} /> : null;
}
