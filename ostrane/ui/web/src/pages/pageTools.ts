// Page changes of the active document: each is one undoable edit.
import { fileName, replacePdfEnding } from '@velmo/paths';
import { inFolder, stemOf } from '@velmo/output/names';
import { errText, exportPages, invoke, isDesktop, openDialog, saveDialog, type FileFilter } from '../base/bridge';
import { edit, plural, undoAction } from '../base/actions';
import { activeDoc, docById, getState, patchDoc, setState, showToast, type Doc } from '../base/store';

const PDF_FILTER: FileFilter = { name: 'PDF', extensions: ['pdf'] };
const PDF_AND_PICTURES: FileFilter = { name: 'PDF and images', extensions: ['pdf', 'png', 'jpg', 'jpeg', 'tif', 'tiff', 'webp', 'bmp', 'gif'] };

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

/** Page indexes of the uids, in page order. */
export const indexesOf = (doc: Doc, uids: readonly number[]): number[] => doc.pages.flatMap((p, i) => (uids.includes(p.uid) ? [i] : []));

/** The index after the last of the pages, or the end when there are none. */
export function afterLast(doc: Doc, uids: readonly number[]): number {
  const at = indexesOf(doc, uids);
  return at.length ? at[at.length - 1] + 1 : doc.pages.length;
}

export function insertBlank(after = true, doc: Doc | null = activeDoc(), uids: number[] = targetUids(doc)): Promise<boolean> {
  if (!doc) return Promise.resolve(false);
  const at = indexesOf(doc, uids);
  const index = !at.length ? doc.pages.length : after ? at[at.length - 1] + 1 : at[0];
  return edit({ kind: 'insertBlank', at: index }, doc);
}

/** Asks for PDFs or pictures and inserts them at `at`, else after the target pages, else at the end. */
export async function insertFilesChosen(at?: number, doc: Doc | null = activeDoc()): Promise<void> {
  if (!doc || !isDesktop) return;
  const picked = await openDialog({ multiple: true, filters: [PDF_AND_PICTURES] }).catch(() => null);
  const paths = picked === null ? [] : Array.isArray(picked) ? picked : [picked];
  if (!paths.length) return;
  const index = at ?? afterLast(doc, targetUids(doc));
  setState({ busy: 'Inserting…' });
  try {
    if (await edit({ kind: 'insertFiles', paths, at: index }, doc)) {
      showToast('success', paths.length === 1 ? `Inserted ${fileName(paths[0])}` : `Inserted ${paths.length} files`);
    }
  } finally {
    setState({ busy: null });
  }
}

/** The order with the pages moved, as a block, to the start or the end; null when nothing would move. */
export function orderMoved(doc: Doc, uids: readonly number[], where: 'start' | 'end'): number[] | null {
  const moved = doc.pages.filter((p) => uids.includes(p.uid)).map((p) => p.uid);
  const rest = doc.pages.filter((p) => !uids.includes(p.uid)).map((p) => p.uid);
  const order = where === 'start' ? [...moved, ...rest] : [...rest, ...moved];
  return order.every((u, i) => u === doc.pages[i].uid) ? null : order;
}

export async function moveTo(where: 'start' | 'end', doc: Doc, uids: number[]): Promise<void> {
  const order = orderMoved(doc, uids, where);
  if (order) await edit({ kind: 'reorder', order }, doc);
}

export async function replaceWithFile(doc: Doc, uids: number[]): Promise<void> {
  const words = pageWords(doc, uids);
  const picked = await openDialog({ title: `Replace ${words} with…`, filters: [PDF_FILTER] }).catch(() => null);
  const path = Array.isArray(picked) ? picked[0] : picked;
  if (!path) return;
  if (await edit({ kind: 'replacePages', uids, path }, doc)) {
    showToast('success', `Replaced ${words}`, undefined, undoAction());
  }
}

// ---------------------------------------------------------------------------
// New PDFs from pages

const folderOf = (path: string) => path.slice(0, Math.max(0, path.lastIndexOf('/')));

async function chooseFolder(title: string): Promise<string | null> {
  const picked = await openDialog({ directory: true, title }).catch(() => null);
  return (Array.isArray(picked) ? picked[0] : picked) ?? null;
}

/** The uids of the pages, in page order. */
const inPageOrder = (doc: Doc, uids: readonly number[]) => doc.pages.filter((p) => uids.includes(p.uid)).map((p) => p.uid);

export async function extractPages(doc: Doc | null = activeDoc()): Promise<void> {
  if (!doc || !isDesktop) return;
  const uids = targetUids(doc);
  if (!uids.length) return void showToast('info', 'Select pages first');
  const what = uids.length === 1 ? `page ${indexesOf(doc, uids)[0] + 1}` : `${uids.length} pages`;
  const dest = await saveDialog({ defaultPath: replacePdfEnding(doc.path, ` (${what}).pdf`), filters: [PDF_FILTER] }).catch(() => null);
  if (!dest) return;
  try {
    await exportPages(doc.id, uids, dest);
    showToast('success', 'Pages extracted', fileName(dest));
  } catch (e) {
    showToast('error', 'Could not extract', errText(e));
  }
}

/** The page menu's "Save … as a new PDF…". */
export async function saveAsNewPdf(doc: Doc, uids: number[]): Promise<void> {
  const proposed = inFolder(folderOf(doc.path), `${stemOf(doc.name)} (${pageWords(doc, uids)}).pdf`);
  const dest = await saveDialog({ defaultPath: proposed, filters: [PDF_FILTER] }).catch(() => null);
  if (!dest) return;
  try {
    await exportPages(doc.id, inPageOrder(doc, uids), dest);
    showToast('success', 'Saved as a new PDF', dest);
  } catch (e) {
    showToast('error', 'Could not save', errText(e));
  }
}

const padded = (n: number, count: number) => String(n).padStart(String(count).length, '0');

/** Writes each group in turn under a free name in the folder; the first failure stops the rest. */
async function writeGroups(doc: Doc, dir: string, groups: number[][], nameOf: (i: number) => string): Promise<string | null> {
  for (const [i, group] of groups.entries()) {
    try {
      const proposed = inFolder(dir, nameOf(i));
      const path = await invoke<string>('unique_path', { path: proposed });
      await exportPages(doc.id, inPageOrder(doc, group), path);
    } catch (e) {
      return errText(e);
    }
  }
  return null;
}

/** One new PDF per group of uids, named "<name> part <i>.pdf" in a folder the user chooses. */
export async function splitInto(groups: number[][], doc: Doc | null = activeDoc()): Promise<void> {
  if (!doc || !groups.length || !isDesktop) return;
  const dir = await chooseFolder('Choose a folder for the split files');
  if (!dir) return;
  const n = groups.length;
  setState({ busy: `Splitting into ${n} files…` });
  const failed = await writeGroups(doc, dir, groups, (i) => `${stemOf(doc.name)} part ${padded(i + 1, n)}.pdf`);
  setState({ busy: null, dialog: null });
  if (failed !== null) showToast('error', 'Split stopped', failed);
  else showToast('success', `Split into ${n} files`, dir);
}

/** The page menu's "Save each page as a separate PDF…". */
export async function saveEach(doc: Doc, uids: number[]): Promise<void> {
  const dir = await chooseFolder('Choose a folder for the separate PDFs');
  if (!dir) return;
  const pages = indexesOf(doc, uids);
  setState({ busy: `Saving ${pages.length} PDFs…` });
  const name = (i: number) => `${stemOf(doc.name)} p${padded(pages[i] + 1, doc.pages.length)}.pdf`;
  const failed = await writeGroups(doc, dir, pages.map((i) => [doc.pages[i].uid]), name);
  setState({ busy: null });
  if (failed !== null) showToast('error', 'Stopped saving', failed);
  else showToast('success', `Saved ${pages.length} separate PDFs`, dir);
}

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

/** Pages wider than tall get a quarter turn right, in one edit. */
export async function uprightLandscape(doc: Doc | null = activeDoc()): Promise<void> {
  if (!doc) return;
  const uids = doc.pages.filter((p) => p.w > p.h).map((p) => p.uid);
  if (!uids.length) return void showToast('info', 'No landscape pages', 'Every page is already upright.');
  if (await edit({ kind: 'rotate', uids, quarterTurns: 1 }, doc)) {
    showToast('success', `Turned ${plural(uids.length, 'landscape page')} upright`, undefined, undoAction());
  }
}

export async function flatten(doc: Doc | null = activeDoc()): Promise<void> {
  if (doc && (await edit({ kind: 'flatten' }, doc))) {
    showToast('info', 'Flattened', 'Comments and form fields are now part of the pages.', undoAction());
  }
}
