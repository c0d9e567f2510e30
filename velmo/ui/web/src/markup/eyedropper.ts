// Picking a colour from the sheet: while a pick waits, a left press on the
// sheet takes the colour of the sheet picture's pixel under the pointer.
import type { Rgb } from '../engine';
import { colorHex, getState, setState, toast, type ViewTransform } from '../store';
import type { PixelReader } from './canvasPixels';

export { canvasReader, type PixelReader } from './canvasPixels';

export interface Picking {
  apply: (color: Rgb) => void;
}

export const pickingNow = (): Picking | null => {
  const p = getState().picking as Picking | null;
  return p && typeof p.apply === 'function' ? p : null;
};

export const startPicking = (apply: (color: Rgb) => void): void => setState({ picking: { apply } satisfies Picking });
export const cancelPicking = (): void => setState({ picking: null });


/**
 * The colour under a point of the sheet view (x, y relative to its top-left
 * corner): the pixel of the main picture, drawn at `scale` pixels per point.
 */
export function colorAt(read: PixelReader, view: ViewTransform, scale: number, x: number, y: number): Rgb | null {
  const px = Math.floor(((x - view.x) / view.zoom) * scale);
  const py = Math.floor(((y - view.y) / view.zoom) * scale);
  return read(px, py);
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
