// Picking a colour from the sheet: while a pick waits, a left press on the
// sheet takes the colour of the sheet picture's pixel under the pointer.
import type { Rgb } from '../engine';
import { colorHex, getState, setState, toast, type ViewTransform } from '../store';

export interface Picking {
  apply: (color: Rgb) => void;
}

export const pickingNow = (): Picking | null => {
  const p = getState().picking as Picking | null;
  return p && typeof p.apply === 'function' ? p : null;
};

export const startPicking = (apply: (color: Rgb) => void): void => setState({ picking: { apply } satisfies Picking });
export const cancelPicking = (): void => setState({ picking: null });

/** Reads one pixel of a picture: red, green and blue, or null outside it. */
export type PixelReader = (x: number, y: number) => Rgb | null;

/**
 * The colour under a point of the sheet view (x, y relative to its top-left
 * corner): the pixel of the main picture, drawn at `scale` pixels per point.
 */
export function colorAt(read: PixelReader, view: ViewTransform, scale: number, x: number, y: number): Rgb | null {
  const px = Math.floor(((x - view.x) / view.zoom) * scale);
  const py = Math.floor(((y - view.y) / view.zoom) * scale);
  return read(px, py);
}

export function canvasReader(canvas: HTMLCanvasElement): PixelReader {
  const ctx = canvas.getContext('2d', { willReadFrequently: true });
  return (x, y) => {
    if (!ctx || x < 0 || y < 0 || x >= canvas.width || y >= canvas.height) return null;
    const d = ctx.getImageData(x, y, 1, 1).data;
    return [d[0], d[1], d[2]];
  };
}

/** Ends the waiting pick with the colour under the point, or cancels it when there is none. */
export function pickColorAt(read: PixelReader | null, view: ViewTransform, scale: number, x: number, y: number): Rgb | null {
  const picking = pickingNow();
  cancelPicking();
  const color = picking && read ? colorAt(read, view, scale, x, y) : null;
  if (!picking || !color) return null;
  picking.apply(color);
  toast('success', 'Colour picked', colorHex(color).toUpperCase());
  return color;
}
