/**
 * Puts a rendered picture on a canvas, resizing it to the picture.
 *
 * Page canvases only ever receive whole pictures, never drawing, so they ask
 * for a canvas kept in ordinary memory: the web view takes a sheet-sized
 * picture into one in a few milliseconds, where a GPU-backed canvas spends
 * up to a hundred on its first picture.
 */
export function paintPicture(canvas: HTMLCanvasElement | null, picture: ImageData): void {
  if (!canvas) return;
  canvas.width = picture.width;
  canvas.height = picture.height;
  canvas.getContext('2d', { willReadFrequently: true })?.putImageData(picture, 0, 0);
}
