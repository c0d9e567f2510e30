// An annotation being moved is shown by its own pixels, cut from the drawn
// page when the press takes it, so that it follows the pointer and stands at
// its new place the moment it is let go; the page's next render, with the
// move applied by PDFium, takes over from it.
import { bestBitmap, type PageRef } from '../base/bridge';
import type { Rect } from '../base/toolState';

/** Pixels cut from the drawn page, and where they lie against the annotation's rectangle, in page units. */
export interface AnnotPicture {
  canvas: HTMLCanvasElement;
  dx: number;
  dy: number;
  w: number;
  h: number;
}

export interface MovedPicture {
  id: string;
  /** Where it stands now, in page units. */
  rect: Rect;
  /** Its pixels as the page showed them, or null when the page was not drawn yet. */
  picture: AnnotPicture | null;
  /** The page revision the move started from; a later one holds the move. */
  from: number;
}

/** The annotation's pixels out of the page canvas, which shows a page of `pageW` × `pageH` units. */
export function cutPicture(canvas: HTMLCanvasElement | null, rect: Rect, pageW: number, pageH: number): AnnotPicture | null {
  if (!canvas || canvas.width === 0 || pageW <= 0 || pageH <= 0) return null;
  const sx = canvas.width / pageW;
  const sy = canvas.height / pageH;
  const left = Math.max(0, Math.floor(rect[0] * sx));
  const top = Math.max(0, Math.floor(rect[1] * sy));
  const right = Math.min(canvas.width, Math.ceil((rect[0] + rect[2]) * sx));
  const bottom = Math.min(canvas.height, Math.ceil((rect[1] + rect[3]) * sy));
  if (right <= left || bottom <= top) return null;
  const cut = document.createElement('canvas');
  cut.width = right - left;
  cut.height = bottom - top;
  cut.getContext('2d')?.drawImage(canvas, left, top, cut.width, cut.height, 0, 0, cut.width, cut.height);
  // The cut is whole pixels, so it reaches a little past the rectangle.
  return { canvas: cut, dx: left / sx - rect[0], dy: top / sy - rect[1], w: cut.width / sx, h: cut.height / sy };
}

/**
 * True once the page shows the move itself: its revision is past the one the
 * move started from, the annotation list held is of that revision, and the
 * page view holds a bitmap of it.
 */
export function moveLanded(moved: MovedPicture, doc: number, page: PageRef, listedRev: number | null): boolean {
  return page.rev !== moved.from && listedRev === page.rev && bestBitmap(doc, page, false) !== undefined;
}
