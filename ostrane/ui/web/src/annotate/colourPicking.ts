// Picking a colour from the page: while picking is on, a press on a page takes
// the colour of the drawn page's pixel under the pointer for the current tool.
import { canvasReader } from '@velmo/markup/canvasPixels';
import { pickColor, setTool, toolState, type Rgb } from '../base/toolState';

/** The canvas pixel under a point of the screen, for a canvas shown at `box` on the screen. */
export function canvasPixelAt(box: { left: number; top: number; width: number; height: number }, pixels: { width: number; height: number }, clientX: number, clientY: number): [number, number] {
  const x = Math.floor(((clientX - box.left) * pixels.width) / Math.max(1, box.width));
  const y = Math.floor(((clientY - box.top) * pixels.height) / Math.max(1, box.height));
  return [x, y];
}

/** The colour of the canvas under the pointer, or null outside its picture. */
export function colourUnder(canvas: HTMLCanvasElement, clientX: number, clientY: number): Rgb | null {
  if (canvas.width === 0 || canvas.height === 0) return null;
  const [x, y] = canvasPixelAt(canvas.getBoundingClientRect(), canvas, clientX, clientY);
  return canvasReader(canvas)(x, y);
}

/**
 * Ends a waiting pick with the colour of the page canvas under the press; a
 * press outside the drawn picture just ends picking. False when no pick waits,
 * so the press goes on to the tools.
 */
export function pickOnPage(canvas: HTMLCanvasElement | null, clientX: number, clientY: number): boolean {
  if (!toolState().picking) return false;
  const colour = canvas ? colourUnder(canvas, clientX, clientY) : null;
  if (colour) pickColor(colour);
  else setTool({ picking: false });
  return true;
}

/** The drawn page under an annotate layer. */
export const pageCanvasOf = (layer: HTMLElement | null): HTMLCanvasElement | null =>
  layer?.parentElement?.querySelector<HTMLCanvasElement>('canvas.page-canvas') ?? null;
