// Copying a sheet to the clipboard: the selected text's area, the area of the
// selected markups, or the whole sheet, as a PNG picture or as its text.
import * as engine from '../engine';
import { errText, type Rect } from '../engine';
import { idOf } from '../markup/editing';
import { bboxOf } from '../markup/shapes';
import { activeDoc, getState, toast, type AppState, type DocState } from '../store';
import { pageLabel } from '../view';
import { writeClipboardPng, writeClipboardText } from './clipboard';
import { overlaysFor } from './overlays';

export interface CopyTarget {
  clip: Rect | null;
  /** How the toast names it: "the selected text", "the selected area", "sheet A-101". */
  what: string;
}

/** The union of the markups' boxes grown by 1 % of the page's longer side, kept on the page, at least 1 pt each way. */
export function markupArea(boxes: readonly Rect[], page: { w: number; h: number }): Rect {
  const grow = Math.max(page.w, page.h) * 0.01;
  const x0 = Math.max(0, Math.min(...boxes.map((b) => b[0])) - grow);
  const y0 = Math.max(0, Math.min(...boxes.map((b) => b[1])) - grow);
  const x1 = Math.min(page.w, Math.max(...boxes.map((b) => b[0] + b[2])) + grow);
  const y1 = Math.min(page.h, Math.max(...boxes.map((b) => b[1] + b[3])) + grow);
  const w = Math.max(1, x1 - x0);
  const h = Math.max(1, y1 - y0);
  return [Math.min(x0, page.w - w), Math.min(y0, page.h - h), w, h];
}

/** What a copy takes from the active sheet. */
export function copyTarget(d: DocState, s: Pick<AppState, 'textSel'>): CopyTarget {
  if (s.textSel && s.textSel.doc === d.id && s.textSel.page === d.page) return { clip: s.textSel.rect, what: 'the selected text' };
  const sel = new Set(d.sel);
  const chosen = d.markups.filter((m) => m.page === d.page && sel.has(idOf(m)));
  if (chosen.length) {
    const page = d.pages[d.page];
    return {
      clip: markupArea(chosen.map(bboxOf), page),
      what: chosen.length === 1 ? 'the selected area' : `the area of ${chosen.length} markups`,
    };
  }
  return { clip: null, what: `sheet ${pageLabel(d.pages[d.page], d.page)}` };
}

/** Pixels per point of a copied picture: sharp, but never above 16 megapixels. */
export function copyScale(w: number, h: number, clipped: boolean): number {
  return Math.min(engine.pictureScale(w, h, clipped ? 300 : 150), Math.sqrt(16_000_000 / (w * h)));
}

/** Copies the selected text's area, the selected markups' area or the sheet as a PNG picture. */
export async function copyPicture(): Promise<boolean> {
  const d = activeDoc(getState());
  if (!d) return false;
  const { clip, what } = copyTarget(d, getState());
  try {
    const page = d.pages[d.page];
    const [w, h] = clip ? [clip[2], clip[3]] : [page.w, page.h];
    const scale = copyScale(w, h, clip !== null);
    const overlays = await overlaysFor(d, d.page, scale, clip);
    const png = await engine.pagePicture(d.id, d.page, scale, clip, overlays, 'png');
    await writeClipboardPng(png);
  } catch (e) {
    toast('error', "Couldn't copy the picture", errText(e));
    return false;
  }
  toast('success', `Copied ${what} as a picture`, 'Paste it into an email, a chat or a report.');
  return true;
}

/** The text a copy takes: the selected text line by line, else the text inside the clip, else the sheet's text. */
async function textOf(d: DocState, s: Pick<AppState, 'textSel'>, clip: Rect | null): Promise<string> {
  const sel = s.textSel;
  if (sel && sel.doc === d.id && sel.page === d.page && sel.lines.length) {
    // The highlighted line boxes, not the dragged rectangle: a flat drag along a line still covers its words.
    const lines = await Promise.all(sel.lines.map((line) => engine.textIn(d.id, d.page, line)));
    return lines.map((t) => t.trim()).join('\n');
  }
  return clip ? engine.textIn(d.id, d.page, clip) : engine.pageText(d.id, d.page);
}

/**
 * Copies the selected text, the text under the selected markups' area, or the
 * whole sheet's text; Ctrl+C over a text selection, the palette and the sheet
 * menu all come here.
 */
export async function copyText(): Promise<boolean> {
  const s = getState();
  const d = activeDoc(s);
  if (!d) return false;
  const { clip, what } = copyTarget(d, s);
  let text: string;
  try {
    text = await textOf(d, s, clip);
  } catch (e) {
    toast('error', "Couldn't copy the text", errText(e));
    return false;
  }
  if (!text.trim()) {
    toast('info', 'No text there', 'This part of the drawing has no text layer (a scan, or lines only).');
    return false;
  }
  try {
    await writeClipboardText(text);
  } catch (e) {
    toast('error', "Couldn't copy the text", errText(e));
    return false;
  }
  toast('success', `Copied the text of ${what}`, `${text.length.toLocaleString('en-AU')} characters.`);
  return true;
}
