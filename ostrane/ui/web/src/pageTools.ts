// Page changes of the active document: each is one undoable edit.
import { errText, invoke, isDesktop } from './bridge';
import { edit, plural, undoAction } from './actions';
import { activeDoc, docById, getState, patchDoc, showToast, type Doc } from './store';

/** In the Pages mode the selected pages in page order, otherwise the current page. */
export function targetUids(doc: Doc | null = activeDoc()): number[] {
  if (!doc) return [];
  if (getState().mode === 'pages') return doc.pages.filter((p) => doc.sel.includes(p.uid)).map((p) => p.uid);
  const page = doc.pages[doc.page];
  return page ? [page.uid] : [];
}

export function setSelection(uids: number[]): void {
  const doc = activeDoc();
  if (doc) patchDoc(doc.id, { sel: uids });
}

export const rotate = (quarterTurns: number) => edit({ kind: 'rotate', uids: targetUids(), quarterTurns });
export const duplicate = () => edit({ kind: 'duplicate', uids: targetUids() });

export async function deletePages(): Promise<void> {
  const doc = activeDoc();
  const uids = targetUids(doc);
  if (!doc) return;
  if (!uids.length) return void showToast('info', 'Select pages first');
  if (uids.length === doc.pages.length) {
    showToast('info', 'A PDF needs at least one page', 'Keep one page, or close the file instead.');
    return;
  }
  if (await edit({ kind: 'delete', uids }, doc)) {
    showToast('info', uids.length === 1 ? 'Page deleted' : `${uids.length} pages deleted`, undefined, undoAction());
  }
}

export const insertFiles = (paths: string[], at: number) => edit({ kind: 'insertFiles', paths, at });

interface OutlineItem {
  id?: number;
  title: string;
  page: number | null;
  open: boolean;
  children: OutlineItem[];
}

export async function bookmarkHere(): Promise<void> {
  const doc = activeDoc();
  if (!doc || !isDesktop) return;
  let tree: OutlineItem[];
  try {
    tree = await invoke<OutlineItem[]>('outline_tree', { doc: doc.id });
  } catch {
    showToast('error', "Couldn't read the bookmarks");
    return;
  }
  const n = doc.page + 1;
  const items = [...tree, { title: `Page ${n}`, page: doc.page, open: false, children: [] }];
  if (await edit({ kind: 'setOutline', items }, doc)) {
    showToast('success', `Bookmarked page ${n}`, 'Rename it in the Bookmarks tab.', undoAction());
  }
}

// ---------------------------------------------------------------------------
// The page clipboard: pages copied or cut, pasted into this or another PDF.

interface PageClip {
  doc: number;
  uids: number[];
  cut: boolean;
  marker: string;
  written: boolean;
}

let clip: PageClip | null = null;

/** "page 3", "pages 2-5" or "4 pages" for a set of pages in page order. */
export function pageWords(doc: Doc, uids: number[]): string {
  const numbers = doc.pages.flatMap((p, i) => (uids.includes(p.uid) ? [i + 1] : []));
  if (numbers.length === 1) return `page ${numbers[0]}`;
  const run = numbers.every((n, i) => i === 0 || n === numbers[i - 1] + 1);
  return run && numbers.length ? `pages ${numbers[0]}-${numbers[numbers.length - 1]}` : plural(numbers.length, 'page');
}

export function copyPages(doc: Doc, uids: number[], cut: boolean): void {
  if (!uids.length) return;
  const words = pageWords(doc, uids);
  const marker = `Ostrane: ${words} of ${doc.name} (${Date.now().toString(36)})`;
  const record: PageClip = { doc: doc.id, uids: doc.pages.filter((p) => uids.includes(p.uid)).map((p) => p.uid), cut, marker, written: false };
  clip = record;
  navigator.clipboard
    ?.writeText(marker)
    .then(() => (record.written = true))
    .catch(() => {});
  const title = `${cut ? 'Cut' : 'Copied'} ${words}`;
  showToast('info', title.charAt(0).toUpperCase() + title.slice(1), 'Paste into this or another open PDF with Ctrl+V.');
}

export const hasPageClipboard = () => clip !== null;
export const clipboardMarkerWritten = () => clip?.written ?? false;
export const clipboardHoldsMarker = (text: string) => clip !== null && text === clip.marker;

export function pasteIndex(doc: Doc): number {
  if (getState().mode === 'pages') {
    const last = doc.pages.reduce((at, p, i) => (doc.sel.includes(p.uid) ? i : at), -1);
    return last >= 0 ? last + 1 : doc.pages.length;
  }
  return Math.min(doc.page + 1, doc.pages.length);
}

export async function pasteCopiedPages(doc: Doc, index: number): Promise<void> {
  const record = clip;
  if (!record) return;
  const source = docById(record.doc);
  if (!source) {
    clip = null;
    showToast('info', 'Nothing to paste', 'The document you copied from was closed.');
    return;
  }
  if (source.id === doc.id && record.cut) {
    const stay = doc.pages.filter((p) => !record.uids.includes(p.uid));
    const before = Math.min(index, stay.length);
    const order = [...stay.slice(0, before), ...doc.pages.filter((p) => record.uids.includes(p.uid)), ...stay.slice(before)];
    if (await edit({ kind: 'reorder', order: order.map((p) => p.uid) }, doc)) clip = null;
    return;
  }
  if (!(await edit({ kind: 'pastePages', from: source.id, uids: record.uids, at: index }, doc))) return;
  if (record.cut) {
    clip = null;
    await edit({ kind: 'delete', uids: record.uids }, source);
  }
}

/** A pasted picture: a new page in the Pages mode, else handed to the placing tool. */
export async function pasteImage(doc: Doc, file: File, fallback: (file: File) => void): Promise<void> {
  if (getState().mode !== 'pages') return fallback(file);
  const at = pasteIndex(doc);
  try {
    const data = await new Promise<string>((resolve, reject) => {
      const reader = new FileReader();
      reader.onload = () => resolve(String(reader.result));
      reader.onerror = () => reject(reader.error);
      reader.readAsDataURL(file);
    });
    if (await edit({ kind: 'insertImageData', data, at }, doc)) {
      showToast('success', `Pasted the picture as page ${at + 1}`, undefined, undoAction());
    }
  } catch (e) {
    showToast('error', "That didn't work", errText(e));
  }
}
