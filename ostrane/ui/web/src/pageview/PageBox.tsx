// One page of the page view: a white box of the page's size at the zoom, its
// bitmap drawn as sharp as the screen needs, and the search hits over it.
// A blurry bitmap of another width is shown at once while the sharp one comes.
// A page too large to hold whole at that sharpness (a big sheet zoomed in)
// keeps a whole bitmap of a bounded size and gets a sharp close-up of the part
// the pane shows over it.
import { useEffect, useRef, useState } from 'react';
import { notePagePainted } from '../base/actions';
import {
  bestBitmap,
  cachedBitmap,
  heldCloseUp,
  MAIN_BUDGET,
  requestBitmap,
  requestCloseUp,
  type BitmapEntry,
  type FindHit,
  type PageRef,
  type PixelRect,
} from '../base/bridge';
import { closeUpRect, needsCloseUp, widestWholeBitmap, type Box } from './closeUp';
import { bitmapWidth, widestBitmap } from './pageLayout';
import { RedactLayer } from '../redact/RedactLayer';
import { AnnotLayer } from '../annotate/AnnotLayer';
import { FormLayer } from '../forms/FormLayer';
import { docById, useStore } from '../base/store';
import { TextEditLayer } from '../textedit/TextEditLayer';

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
  /** What the pane shows of its scrolling content; without it the page is never drawn in close-ups. */
  view?: Box;
  /** False for a pane that only shows (the comparison): no form controls. */
  forms?: boolean;
  hits: FindHit[];
  focused: FindHit | null;
}

const NIGHT_FILTER = 'invert(0.88) hue-rotate(180deg)';

function drawInto(canvas: HTMLCanvasElement | null, entry: BitmapEntry): void {
  if (!canvas) return;
  canvas.width = entry.w;
  canvas.height = entry.h;
  canvas.getContext('2d')?.drawImage(entry.bmp, 0, 0);
}

/** The widths a page box asks for: its whole bitmap, and the sharp one when that comes in close-ups. */
function pictureWidths(page: PageRef, zoom: number, closeUps: boolean): { whole: number; sharp: number; closeUp: boolean } {
  const sharp = bitmapWidth(page.w * zoom, window.devicePixelRatio || 1);
  if (closeUps && needsCloseUp(page, sharp, MAIN_BUDGET)) return { whole: widestWholeBitmap(page, MAIN_BUDGET), sharp, closeUp: true };
  return { whole: Math.min(sharp, widestBitmap(page, MAIN_BUDGET)), sharp, closeUp: false };
}

/**
 * Paints the exact bitmap, or the best held one first and the exact one 90 ms
 * later. Under a close-up a held whole bitmap at least half as wide as the
 * whole one asked for is enough: the close-up brings the sharpness.
 */
function usePagePicture(props: PageBoxProps, width: number, closeUp: boolean, canvas: React.RefObject<HTMLCanvasElement | null>): boolean {
  const { doc, page, paint } = props;
  const [drawn, setDrawn] = useState(false);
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
    if (best && closeUp && best.w * 2 >= width) return;
    const ask = () =>
      void requestBitmap(doc, page, width, false, () => live).then((entry) => {
        if (live && entry) show(entry);
      });
    const timer = best ? setTimeout(ask, EXACT_WAIT_MS) : (ask(), undefined);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [doc, page.uid, page.rev, width, paint, closeUp]);
  return drawn;
}

interface ShownCloseUp {
  rev: number;
  width: number;
  rect: PixelRect;
}

/**
 * The sharp close-up over a page too large to hold whole: the held one that
 * covers the view at once, else any held one that shows part of it, and the
 * one that covers it asked 90 ms after the view last moved.
 */
function useCloseUp(props: PageBoxProps, sharp: number, wanted: PixelRect | null, canvas: React.RefObject<HTMLCanvasElement | null>): ShownCloseUp | null {
  const { doc, page, paint } = props;
  const [shown, setShown] = useState<ShownCloseUp | null>(null);
  const wantedKey = wanted ? `${wanted.x},${wanted.y},${wanted.w},${wanted.h}` : '';
  useEffect(() => {
    if (!paint || !wanted) return;
    let live = true;
    const show = (entry: BitmapEntry, rect: PixelRect) => {
      drawInto(canvas.current, entry);
      setShown({ rev: page.rev, width: sharp, rect });
    };
    const held = heldCloseUp(doc, page, sharp, wanted);
    if (held) show(held.held.entry, held.held.rect);
    if (held?.whole) return;
    const timer = setTimeout(
      () =>
        void requestCloseUp(doc, page, sharp, wanted, () => live).then((entry) => {
          if (live && entry) show(entry, wanted);
        }),
      EXACT_WAIT_MS,
    );
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [doc, page.uid, page.rev, sharp, wantedKey, paint]);
  return shown && shown.rev === page.rev && shown.width === sharp && wanted ? shown : null;
}

export function PageBox(props: PageBoxProps) {
  const { page, index, zoom, left, top, night, hits, focused, view } = props;
  const canvas = useRef<HTMLCanvasElement>(null);
  const closeUpCanvas = useRef<HTMLCanvasElement>(null);
  const w = page.w * zoom;
  const h = page.h * zoom;
  const { whole, sharp, closeUp } = pictureWidths(page, zoom, view !== undefined);
  const drawn = usePagePicture(props, whole, closeUp, canvas);
  const wanted = closeUp && view ? closeUpRect(page, sharp, { left, top, width: w, height: h }, view) : null;
  const shown = useCloseUp(props, sharp, wanted, closeUpCanvas);
  const editing = useStore((s) => s.mode === 'edit');
  const reading = useStore((s) => s.mode === 'read');
  const perPixel = w / sharp;
  return (
    <div
      className="page-box page-shadow-slices absolute overflow-hidden"
      data-page={index + 1}
      style={{ left, top, width: w, height: h, background: night ? '#16181d' : '#fff' }}
    >
      <canvas
        ref={canvas}
        className="page-canvas block"
        style={{ width: w, height: h, filter: night ? NIGHT_FILTER : undefined, visibility: drawn ? 'visible' : 'hidden' }}
      />
      {closeUp && (
        <canvas
          ref={closeUpCanvas}
          className="page-close-up absolute block pointer-events-none"
          style={
            shown
              ? {
                  left: shown.rect.x * perPixel,
                  top: shown.rect.y * perPixel,
                  width: shown.rect.w * perPixel,
                  height: shown.rect.h * perPixel,
                  filter: night ? NIGHT_FILTER : undefined,
                }
              : { display: 'none' }
          }
        />
      )}
      {!drawn && <span className="page-number absolute inset-0 flex items-center justify-center text-[#9aa3b2] text-[28px] font-semibold">{index + 1}</span>}
      {hits.map((hit, i) =>
        hit.rects.map((r, k) => (
          <div
            key={`${i}-${k}`}
            className={`find-hit absolute mix-blend-multiply pointer-events-none ${hit === focused ? 'focused bg-[rgba(40,85,249,0.38)] [outline:2px_solid_#2855f9]' : 'bg-[rgba(255,196,0,0.38)]'}`}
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
