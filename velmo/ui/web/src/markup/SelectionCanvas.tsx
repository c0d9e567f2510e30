// The selection outlines of the sheet, on two canvases the size of the view:
// the outlines that stay, and those of the markups being dragged, which the
// drag only slides. Thousands of dashed outlines in the page's vector layer
// made the browser draw them again in every tile on every frame of a drag;
// on canvases they are drawn once and the compositor moves the picture. A
// canvas whose outlines are the ones wanted, all moved by one offset (a drag
// starting, a move's reply), is slid by that offset instead of drawn again.
import { memo, useLayoutEffect, useRef, type CSSProperties } from 'react';
import type { Point, Rect } from '../engine';
import type { ViewTransform } from '../store';
import { fitCanvas, useBoxSize, useDevicePixelRatio } from './canvasBox';

const ORANGE = '#F06424';
/** Screen pixels: how far the outline stands out from the box, its corner radius, pen width and dashes. */
const GROW = 4;
const RADIUS = 3;
const PEN = 1.5;
const DASHES = [5, 3];
/** Outlines of one size drawn twice or more are drawn once and copied; so many sizes at most are kept. */
const MOST_SPRITES = 512;
const LARGEST_SPRITE = 256 * 256;

/** An outline in device pixels: whole pixels, so that a copied outline lands exactly. */
type DeviceBox = [x: number, y: number, w: number, h: number];

function roundRectPath(ctx: CanvasRenderingContext2D, x: number, y: number, w: number, h: number, r: number) {
  // The same path as a rounded SVG rectangle, so the dashes start at the same place.
  ctx.moveTo(x + r, y);
  ctx.lineTo(x + w - r, y);
  ctx.arcTo(x + w, y, x + w, y + r, r);
  ctx.lineTo(x + w, y + h - r);
  ctx.arcTo(x + w, y + h, x + w - r, y + h, r);
  ctx.lineTo(x + r, y + h);
  ctx.arcTo(x, y + h, x, y + h - r, r);
  ctx.lineTo(x, y + r);
  ctx.arcTo(x, y, x + r, y, r);
  ctx.closePath();
}

function setPen(ctx: CanvasRenderingContext2D, dpr: number) {
  ctx.strokeStyle = ORANGE;
  ctx.lineWidth = PEN * dpr;
  ctx.setLineDash(DASHES.map((v) => v * dpr));
}

/** Pictures of one outline per size, for one device pixel ratio. */
export class OutlineSprites {
  private readonly sprites = new Map<string, HTMLCanvasElement | null>();
  private dpr = 0;

  /** The margin around an outline's box that its pen reaches, in device pixels. */
  static margin = (dpr: number) => Math.ceil((PEN * dpr) / 2) + 1;

  get(w: number, h: number, dpr: number): HTMLCanvasElement | null {
    if (dpr !== this.dpr || this.sprites.size >= MOST_SPRITES) {
      this.sprites.clear();
      this.dpr = dpr;
    }
    const key = `${w}x${h}`;
    let sprite = this.sprites.get(key);
    if (sprite === undefined) {
      sprite = w * h <= LARGEST_SPRITE ? drawSprite(w, h, dpr) : null;
      this.sprites.set(key, sprite);
    }
    return sprite;
  }
}

function drawSprite(w: number, h: number, dpr: number): HTMLCanvasElement | null {
  const m = OutlineSprites.margin(dpr);
  const sprite = document.createElement('canvas');
  sprite.width = w + 2 * m;
  sprite.height = h + 2 * m;
  const ctx = sprite.getContext('2d');
  if (!ctx) return null;
  setPen(ctx, dpr);
  ctx.beginPath();
  roundRectPath(ctx, m, m, w, h, RADIUS * dpr);
  ctx.stroke();
  return sprite;
}

/** Where a box's outline lands on the canvas, in device pixels, with the box shifted by `shift` page points. */
export function outlineOnCanvas(b: Rect, view: ViewTransform, dpr: number, shift: Point | null): DeviceBox {
  const [sx, sy] = shift ?? [0, 0];
  const x = view.x + (b[0] + sx) * view.zoom - GROW;
  const y = view.y + (b[1] + sy) * view.zoom - GROW;
  return [
    Math.round(x * dpr),
    Math.round(y * dpr),
    Math.max(1, Math.round((b[2] * view.zoom + 2 * GROW) * dpr)),
    Math.max(1, Math.round((b[3] * view.zoom + 2 * GROW) * dpr)),
  ];
}

/** Whether an outline reaches into a canvas of w × h device pixels. */
const reaches = ([x, y, w, h]: DeviceBox, cw: number, ch: number, m: number) =>
  x - m < cw && y - m < ch && x + w + m > 0 && y + h + m > 0;

/** Draws the outlines of `boxes` (page points, shifted by `shift`); answers how many reach the canvas. */
export function paintOutlines(
  ctx: CanvasRenderingContext2D,
  boxes: readonly Rect[],
  view: ViewTransform,
  dpr: number,
  shift: Point | null,
  sprites: OutlineSprites,
): number {
  const { width: cw, height: ch } = ctx.canvas;
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.clearRect(0, 0, cw, ch);
  const m = OutlineSprites.margin(dpr);
  const shown: DeviceBox[] = [];
  const sizes = new Map<string, number>();
  for (const b of boxes) {
    const o = outlineOnCanvas(b, view, dpr, shift);
    if (!reaches(o, cw, ch, m)) continue;
    shown.push(o);
    const key = `${o[2]}x${o[3]}`;
    sizes.set(key, (sizes.get(key) ?? 0) + 1);
  }
  // Sizes seen once are drawn directly, in one path.
  let direct = false;
  setPen(ctx, dpr);
  ctx.beginPath();
  for (const [x, y, w, h] of shown) {
    const sprite = (sizes.get(`${w}x${h}`) ?? 0) > 1 ? sprites.get(w, h, dpr) : null;
    if (sprite) ctx.drawImage(sprite, x - m, y - m);
    else {
      roundRectPath(ctx, x, y, w, h, RADIUS * dpr);
      direct = true;
    }
  }
  if (direct) ctx.stroke();
  return shown.length;
}

const still: CSSProperties = { position: 'absolute', inset: 0, width: '100%', height: '100%', pointerEvents: 'none' };

/** What a canvas shows: `boxes` drawn for one look of the view. */
interface Picture {
  boxes: readonly Rect[];
  look: string;
}

/** How far a box may be from where a picture shows it, in page points, and still count as there. */
const SLACK = 1e-3;

/**
 * The offset (page points) by which `picture` shows `boxes`: every box is the
 * drawn one moved by the same offset. Null when they differ in any other way,
 * or when, with the picture slid by `total` (page points), an outline that was
 * beyond the canvas when drawn would come into view, for it was never drawn.
 */
export function offsetShowing(
  picture: Picture,
  boxes: readonly Rect[],
  look: string,
  total: (offset: Point) => Point,
  comesIn: (b: Rect, slid: Point) => boolean,
): Point | null {
  if (picture.look !== look || picture.boxes.length !== boxes.length || !boxes.length) return null;
  const [a0, b0] = [picture.boxes[0], boxes[0]];
  const offset: Point = [b0[0] - a0[0], b0[1] - a0[1]];
  for (let i = 0; i < boxes.length; i++) {
    const [a, b] = [picture.boxes[i], boxes[i]];
    if (a === b && offset[0] === 0 && offset[1] === 0) continue;
    if (
      Math.abs(b[0] - a[0] - offset[0]) > SLACK ||
      Math.abs(b[1] - a[1] - offset[1]) > SLACK ||
      Math.abs(b[2] - a[2]) > SLACK ||
      Math.abs(b[3] - a[3]) > SLACK
    )
      return null;
  }
  const slid = total(offset);
  if ((slid[0] || slid[1]) && picture.boxes.some((b) => comesIn(b, slid))) return null;
  return offset;
}

interface Props {
  /** Boxes in page points: those drawn where they are, and those slid by `slide`. */
  staying: Rect[];
  moving: Rect[];
  slide: Point | null;
  /** No drag is running: every outline must show, including those a slide brings into view. */
  settled: boolean;
  view: ViewTransform;
}

export const SelectionCanvas = memo(function SelectionCanvas({ staying, moving, slide, settled, view }: Props) {
  const boxRef = useRef<HTMLDivElement>(null);
  const canvases = [useRef<HTMLCanvasElement>(null), useRef<HTMLCanvasElement>(null)];
  const pictures = useRef<(Picture | null)[]>([null, null]);
  const sprites = useRef(new OutlineSprites()).current;
  const { width, height } = useBoxSize(boxRef);
  const dpr = useDevicePixelRatio();
  const look = `${view.zoom} ${view.x} ${view.y} ${dpr} ${width} ${height}`;

  const draw = (canvas: HTMLCanvasElement, boxes: readonly Rect[], shift: Point | null) => {
    const ctx = fitCanvas(canvas, width, height, dpr);
    canvas.dataset.outlines = String(ctx ? paintOutlines(ctx, boxes, view, dpr, shift, sprites) : 0);
  };

  useLayoutEffect(() => {
    const [cw, ch, m] = [Math.max(1, Math.round(width * dpr)), Math.max(1, Math.round(height * dpr)), OutlineSprites.margin(dpr)];
    // While a drag runs, outlines from beyond the view may come in late, as the markups do.
    const comesIn = (b: Rect, slid: Point) =>
      settled && !reaches(outlineOnCanvas(b, view, dpr, null), cw, ch, m) && reaches(outlineOnCanvas(b, view, dpr, slid), cw, ch, m);
    const wanted: { boxes: Rect[]; d: Point; moving: boolean }[] = [
      { boxes: moving, d: slide ?? [0, 0], moving: true },
      { boxes: staying, d: [0, 0], moving: false },
    ];
    // First the canvases that already show what is wanted, then the others on what is left.
    const slots = wanted.map(() => ({ slot: -1, offset: null as Point | null }));
    const taken = new Set<number>();
    wanted.forEach(({ boxes, d }, k) => {
      const total = (o: Point): Point => [o[0] + d[0], o[1] + d[1]];
      for (let slot = 0; slot < 2; slot++) {
        const picture = pictures.current[slot];
        const offset = picture && !taken.has(slot) ? offsetShowing(picture, boxes, look, total, comesIn) : null;
        if (!offset) continue;
        slots[k] = { slot, offset };
        taken.add(slot);
        return;
      }
    });
    wanted.forEach(({ boxes, d, moving: isMoving }, k) => {
      let { slot, offset } = slots[k];
      if (slot < 0) slot = [0, 1].find((s) => !taken.has(s))!;
      taken.add(slot);
      const canvas = canvases[slot].current!;
      let shift: Point = offset ? [offset[0] + d[0], offset[1] + d[1]] : d;
      if (!offset && boxes.length) {
        // Drawn anew: a settled slide in place, a running drag's where the drag began.
        const drawn = settled && (shift[0] || shift[1]) ? shift : null;
        draw(canvas, boxes, drawn);
        const at = (b: Rect): Rect => (drawn ? [b[0] + drawn[0], b[1] + drawn[1], b[2], b[3]] : b);
        pictures.current[slot] = { boxes: drawn ? boxes.map(at) : boxes, look };
        if (drawn) shift = [0, 0];
      } else if (!boxes.length) pictures.current[slot] = null;
      canvas.hidden = !boxes.length;
      canvas.style.transform = shift[0] || shift[1] ? `translate(${shift[0] * view.zoom}px, ${shift[1] * view.zoom}px)` : '';
      canvas.toggleAttribute('data-moving', isMoving && boxes.length > 0);
    });
  });

  return (
    <div ref={boxRef} style={still} aria-hidden>
      {canvases.map((ref, i) => (
        <canvas key={i} ref={ref} className="selection-outlines" hidden style={{ ...still, willChange: 'transform' }} />
      ))}
    </div>
  );
});
