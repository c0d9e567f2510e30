// Pictures on the system clipboard: a part of a drawn page, or a whole page
// drawn at 150 dpi, ready to paste into an email, a chat or a document.
import { writeClipboardPng } from '@velmo/output/clipboard';
import { requestBitmap, type PageRef } from '../base/bridge';
import { showToast, toastError, type Doc } from '../base/store';
import type { Rect } from '../base/toolState';

export const PAGE_PICTURE_DPI = 150;

/** The canvas as a PNG, or null when the window cannot make one. */
function pngOf(canvas: HTMLCanvasElement): Promise<Blob | null> {
  return new Promise((resolve) => {
    try {
      canvas.toBlob((blob) => resolve(blob), 'image/png');
    } catch {
      resolve(null);
    }
  });
}

/** Copies the PNG and says so with the label ("page 2", "the selection"). */
export async function copyImage(picture: Blob | null, label: string): Promise<boolean> {
  if (!picture) {
    showToast('error', "Couldn't copy the picture");
    return false;
  }
  try {
    await writeClipboardPng(picture);
  } catch (e) {
    toastError(e);
    return false;
  }
  showToast('success', `Copied ${label} as a picture`, 'Paste it into an email, a chat or a document.');
  return true;
}

/** The pixels of the area (page units) cut out of the drawn page, at the canvas's own resolution. */
export function cutFromCanvas(canvas: HTMLCanvasElement, pageWidth: number, area: Rect): Promise<Blob | null> {
  const scale = canvas.width / pageWidth;
  const x = Math.max(0, Math.floor(area[0] * scale));
  const y = Math.max(0, Math.floor(area[1] * scale));
  const w = Math.min(canvas.width, Math.ceil((area[0] + area[2]) * scale)) - x;
  const h = Math.min(canvas.height, Math.ceil((area[1] + area[3]) * scale)) - y;
  if (w <= 0 || h <= 0) return Promise.resolve(null);
  const out = document.createElement('canvas');
  out.width = w;
  out.height = h;
  const g = out.getContext('2d');
  if (!g) return Promise.resolve(null);
  g.drawImage(canvas, x, y, w, h, 0, 0, w, h);
  return pngOf(out);
}

/** The pixel width of a page drawn at 150 dpi. */
export const pagePictureWidth = (page: Pick<PageRef, 'w'>) => Math.round((page.w * PAGE_PICTURE_DPI) / 72);

/** Draws the page at 150 dpi and copies it as "page <n>". */
export async function copyPageImage(doc: Doc, uid: number): Promise<boolean> {
  const index = doc.pages.findIndex((p) => p.uid === uid);
  const page = doc.pages[index];
  const bitmap = page ? await requestBitmap(doc.id, page, pagePictureWidth(page), false) : null;
  if (!bitmap) {
    showToast('error', "Couldn't draw the page");
    return false;
  }
  const canvas = document.createElement('canvas');
  canvas.width = bitmap.w;
  canvas.height = bitmap.h;
  const g = canvas.getContext('2d');
  if (g) g.drawImage(bitmap.bmp, 0, 0);
  return copyImage(g ? await pngOf(canvas) : null, `page ${index + 1}`);
}
