// Reading single pixels of a drawn picture, for picking a colour from it.
import type { Rgb } from '../engine';

/** Reads one pixel of a picture: red, green and blue, or null outside it. */
export type PixelReader = (x: number, y: number) => Rgb | null;

export function canvasReader(canvas: HTMLCanvasElement): PixelReader {
  const ctx = canvas.getContext('2d', { willReadFrequently: true });
  return (x, y) => {
    if (!ctx || x < 0 || y < 0 || x >= canvas.width || y >= canvas.height) return null;
    const d = ctx.getImageData(x, y, 1, 1).data;
    return [d[0], d[1], d[2]];
  };
}
