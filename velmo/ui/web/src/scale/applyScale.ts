// Setting and clearing sheet scales. Scales live in the back end's markup
// store, so every change is an undoable step and the page never edits them.
import { cmd, undo } from '../saving';
import { getState, toast, type DocState } from '../store';
import type { SheetScale } from './units';

/** The sheet scale of a page, as the store holds it. */
export function sheetScaleOf(doc: DocState, page = doc.page): SheetScale | null {
  const s = doc.scales[page] as Partial<SheetScale> | null | undefined;
  return s && typeof s.mmPerPt === 'number' && typeof s.label === 'string' ? { mmPerPt: s.mmPerPt, label: s.label } : null;
}

/** A page's label, or its 1-based number when the document gives it none. */
export function sheetLabel(doc: DocState, page = doc.page): string {
  return doc.pages[page]?.label || String(page + 1);
}

/**
 * Sets (or with null clears) the scale of the given pages; with `rescale` the
 * measurements already on them follow.
 */
export async function applyScale(pages: number[], scale: SheetScale | null, rescale = true): Promise<boolean> {
  const docId = getState().active;
  const change = await cmd({ kind: 'setScale', pages, scale: scale && { mmPerPt: scale.mmPerPt, label: scale.label }, rescale }, docId);
  if (!change) return false;
  const title = scale ? `Scale set to ${scale.label}` : 'Scale cleared';
  toast('success', title, pages.length > 1 ? `${pages.length} sheets` : undefined, { label: 'Undo', run: () => void undo() });
  return true;
}
