// When a page is drawn from a whole bitmap, and when from a whole bitmap held
// blurrier with a sharp close-up of the part in view over it. A large sheet at
// a high zoom would need a whole bitmap of hundreds of megabytes; the part a
// pane shows needs a few.
import type { PixelRect } from '../base/bridge';
import { widestBitmap } from './pageLayout';

/** A whole page may take a quarter of the main budget; past that the view shows close-ups. */
export const WHOLE_PAGE_SHARE = 4;
/** Close-ups reach this far past the pane (in bitmap pixels), so a short scroll stays sharp. */
export const CLOSE_UP_MARGIN = 128;
/** Their edges fall on this grid, so a view that moves a little asks for the same close-up again. */
export const CLOSE_UP_GRID = 256;
/** The back end draws a page at most this wide for a close-up, and a close-up at most this big a side. */
export const CLOSE_UP_MAX_WIDTH = 65536;
export const CLOSE_UP_MAX_SIDE = 8000;

interface Sized {
  w: number;
  h: number;
}

/** The widest whole bitmap of a page the view asks for; sharper than that comes in close-ups. */
export const widestWholeBitmap = (page: Sized, budget: number) => widestBitmap(page, budget / WHOLE_PAGE_SHARE);

export const needsCloseUp = (page: Sized, width: number, budget: number) => width > widestWholeBitmap(page, budget);

/** The page's height in pixels when drawn `width` wide, as the back end rounds it. */
export const pixelHeight = (page: Sized, width: number) => Math.round((page.h * width) / page.w);

/** A box in the pane's scrolling content, in CSS pixels. */
export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

const snapDown = (v: number) => Math.floor(v / CLOSE_UP_GRID) * CLOSE_UP_GRID;
const snapUp = (v: number) => Math.ceil(v / CLOSE_UP_GRID) * CLOSE_UP_GRID;

/**
 * The close-up of a page drawn `width` wide that covers what the view shows of
 * its box, with the margin, on the grid and within the page; null when none of
 * the page is in view.
 */
export function closeUpRect(page: Sized, width: number, box: Box, view: Box): PixelRect | null {
  const left = Math.max(view.left, box.left) - box.left;
  const top = Math.max(view.top, box.top) - box.top;
  const right = Math.min(view.left + view.width, box.left + box.width) - box.left;
  const bottom = Math.min(view.top + view.height, box.top + box.height) - box.top;
  if (right <= left || bottom <= top) return null;
  const s = width / box.width;
  const pageW = width;
  const pageH = pixelHeight(page, width);
  const x = Math.max(0, snapDown(left * s - CLOSE_UP_MARGIN));
  const y = Math.max(0, snapDown(top * s - CLOSE_UP_MARGIN));
  const w = Math.min(pageW, snapUp(right * s + CLOSE_UP_MARGIN), x + CLOSE_UP_MAX_SIDE) - x;
  const h = Math.min(pageH, snapUp(bottom * s + CLOSE_UP_MARGIN), y + CLOSE_UP_MAX_SIDE) - y;
  return w > 0 && h > 0 ? { x, y, w, h } : null;
}
