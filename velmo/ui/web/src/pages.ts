// The page tools: which pages a tool acts on, where new pages go, what the
// user is told, and the one edit each change sends. The back end does the
// editing; its reply (the new page list) is merged like any other change.
import { create } from 'zustand';
import * as engine from './engine';
import { errText, type Edit, type LabelRange, type PageInfo, type Rect } from './engine';
import { rangesToSend } from './pageLabels';
import { fileName } from './paths';
import { edit, undo } from './saving';
import { docById, getState, setState, toast, updateDoc, type DocState } from './store';
import { pageLabel } from './view';

// ---------------------------------------------------------------------------
// Which pages

const docOf = (doc: number | null | undefined): DocState | null => docById(doc ?? getState().active);

/** The selected pages in document order, or the current page when none is selected. */
export function targetPages(d: DocState): number[] {
  const chosen = inDocOrder(d, d.pageSel);
  if (chosen.length) return chosen;
  const current = d.pages[d.page];
  return current ? [current.uid] : [];
}

/** The uids that exist in the document, once each, in document order. */
export function inDocOrder(d: Pick<DocState, 'pages'>, uids: readonly number[]): number[] {
  const wanted = new Set(uids);
  return d.pages.filter((p) => wanted.has(p.uid)).map((p) => p.uid);
}

const indexesOf = (d: Pick<DocState, 'pages'>, uids: readonly number[]): number[] => {
  const wanted = new Set(uids);
  return d.pages.flatMap((p, i) => (wanted.has(p.uid) ? [i] : []));
};

/** "sheet A-101", "sheets 1-3" (numbers, not labels), or "2 sheets". */
export function pagesLabel(d: Pick<DocState, 'pages'>, uids: readonly number[]): string {
  const at = indexesOf(d, uids);
  if (at.length === 1) return `sheet ${pageLabel(d.pages[at[0]], at[0])}`;
  const consecutive = at.length > 1 && at.every((i, k) => k === 0 || i === at[k - 1] + 1);
  if (consecutive) return `sheets ${at[0] + 1}-${at[at.length - 1] + 1}`;
  return `${at.length} sheets`;
}

/** Index after the last of the pages, or the page count when there are none. */
export function afterLast(d: Pick<DocState, 'pages'>, uids: readonly number[]): number {
  const at = indexesOf(d, uids);
  return at.length ? at[at.length - 1] + 1 : d.pages.length;
}

/** Where pasted pages go: after the selection, or after the current page when none is selected. */
export function pasteAt(d: DocState): number {
  const chosen = inDocOrder(d, d.pageSel);
  if (chosen.length) return afterLast(d, chosen);
  return Math.min(d.page + 1, d.pages.length);
}

// ---------------------------------------------------------------------------
// Selection

export type SelectWhich = 'all' | 'odd' | 'even' | 'invert';

export function selectWhere(which: SelectWhich, doc?: number): void {
  const d = docOf(doc);
  if (!d) return;
  const chosen = new Set(d.pageSel);
  const keep = (p: PageInfo, i: number): boolean => {
    switch (which) {
      case 'all':
        return true;
      case 'odd':
        return i % 2 === 0;
      case 'even':
        return i % 2 === 1;
      case 'invert':
        return !chosen.has(p.uid);
    }
  };
  updateDoc(d.id, { pageSel: d.pages.filter(keep).map((p) => p.uid) });
}

/** The anchor of Shift + click ranges, per document; it is only a starting point, so a stale one is harmless. */
const anchors = create<Record<number, number>>()(() => ({}));

export interface ClickMods {
  ctrl: boolean;
  shift: boolean;
}

/** A click on a sheet: select only it, toggle it (Ctrl), or select the range from the anchor (Shift, added with Ctrl). */
export function clickPage(index: number, mods: ClickMods, doc?: number): void {
  const d = docOf(doc);
  const p = d?.pages[index];
  if (!d || !p) return;
  if (mods.shift) {
    const anchorUid = anchors.getState()[d.id];
    const from = Math.max(0, d.pages.findIndex((q) => q.uid === anchorUid));
    const [lo, hi] = from <= index ? [from, index] : [index, from];
    const range = d.pages.slice(lo, hi + 1).map((q) => q.uid);
    updateDoc(d.id, { pageSel: inDocOrder(d, mods.ctrl ? [...d.pageSel, ...range] : range) });
    return;
  }
  anchors.setState({ [d.id]: p.uid });
  if (mods.ctrl) {
    const on = d.pageSel.includes(p.uid);
    updateDoc(d.id, { pageSel: on ? d.pageSel.filter((u) => u !== p.uid) : inDocOrder(d, [...d.pageSel, p.uid]) });
    return;
  }
  updateDoc(d.id, { pageSel: [p.uid] });
}

export const clearPageSelection = (doc?: number): void => {
  const d = docOf(doc);
  if (d) updateDoc(d.id, { pageSel: [] });
};

// ---------------------------------------------------------------------------
// The page clipboard: it lives as long as the page and survives switching documents.

export interface PageClip {
  doc: number;
  uids: number[];
  cut: boolean;
}

export const usePageClip = create<{ clip: PageClip | null }>()(() => ({ clip: null }));
const setClip = (clip: PageClip | null) => usePageClip.setState({ clip });

// ---------------------------------------------------------------------------
// Edits

const undoAction = { label: 'Undo', run: () => void undo() };

async function send(d: DocState, change: Edit, busy?: string): Promise<boolean> {
  if (busy) setState({ busy });
  try {
    return await edit(change, d.id);
  } finally {
    if (busy) setState({ busy: null });
  }
}

export async function rotate(quarterTurns: number, doc?: number, uids?: number[]): Promise<boolean> {
  const d = docOf(doc);
  if (!d) return false;
  const pages = inDocOrder(d, uids ?? targetPages(d));
  if (!pages.length) return false;
  return send(d, { kind: 'rotate', uids: pages, quarterTurns });
}

export async function deletePages(doc?: number, uids?: number[]): Promise<boolean> {
  const d = docOf(doc);
  if (!d) return false;
  const pages = inDocOrder(d, uids ?? targetPages(d));
  if (!pages.length) {
    toast('info', 'Select pages first');
    return false;
  }
  if (pages.length === d.pages.length) {
    toast('info', 'A PDF needs at least one page', "Keep one page, or close the file instead.");
    return false;
  }
  // The label names the pages as they are before they go.
  const label = pagesLabel(d, pages);
  const done = await send(d, { kind: 'delete', uids: pages });
  if (done) toast('info', `Deleted ${label}`, 'Their markups come back with Undo.', undoAction);
  return done;
}

export async function duplicate(doc?: number, uids?: number[]): Promise<boolean> {
  const d = docOf(doc);
  if (!d) return false;
  const pages = inDocOrder(d, uids ?? targetPages(d));
  if (!pages.length) return false;
  return send(d, { kind: 'duplicate', uids: pages });
}

export async function insertBlank(doc?: number, at?: number): Promise<boolean> {
  const d = docOf(doc);
  if (!d) return false;
  return send(d, { kind: 'insertBlank', at: at ?? afterLast(d, targetPages(d)) });
}

const INSERT_FILTER = [
  { name: 'PDFs and pictures', extensions: ['pdf', 'png', 'jpg', 'jpeg', 'tif', 'tiff', 'bmp', 'gif', 'webp'] },
];

const asPaths = (picked: string | string[] | null): string[] =>
  picked === null ? [] : Array.isArray(picked) ? picked : [picked];

export async function insertFiles(doc?: number, at?: number, paths?: string[]): Promise<boolean> {
  const d = docOf(doc);
  if (!d) return false;
  let files = paths ?? [];
  if (!paths) {
    try {
      files = asPaths(await engine.openDialog({ multiple: true, filters: INSERT_FILTER, title: 'Insert pages from…' }));
    } catch (e) {
      toast('error', "That didn't work", errText(e));
      return false;
    }
  }
  if (!files.length) return false;
  const done = await send(d, { kind: 'insertFiles', paths: files, at: at ?? afterLast(d, targetPages(d)) }, 'Inserting…');
  if (done) toast('success', files.length === 1 ? `Inserted ${fileName(files[0])}` : `Inserted ${files.length} files`, undefined, undoAction);
  return done;
}

export async function replaceWithFile(doc?: number, uids?: number[], path?: string): Promise<boolean> {
  const d = docOf(doc);
  if (!d) return false;
  const pages = inDocOrder(d, uids ?? targetPages(d));
  if (!pages.length) return false;
  const label = pagesLabel(d, pages);
  let file = path ?? null;
  if (file === null) {
    try {
      const picked = asPaths(
        await engine.openDialog({ multiple: false, filters: [{ name: 'PDF', extensions: ['pdf'] }], title: `Replace ${label} with…` }),
      );
      file = picked[0] ?? null;
    } catch (e) {
      toast('error', "That didn't work", errText(e));
      return false;
    }
  }
  if (!file) return false;
  const done = await send(d, { kind: 'replacePages', uids: pages, path: file });
  if (done) toast('success', `Replaced ${label}`, undefined, undoAction);
  return done;
}

const sameOrder = (a: readonly number[], b: readonly number[]) => a.length === b.length && a.every((u, i) => u === b[i]);

/** The moved pages first ("start") or last ("end"); nothing is sent when the order stays. */
export async function moveTo(where: 'start' | 'end', doc?: number, uids?: number[]): Promise<boolean> {
  const d = docOf(doc);
  if (!d) return false;
  const moved = inDocOrder(d, uids ?? targetPages(d));
  if (!moved.length) return false;
  const set = new Set(moved);
  const others = d.pages.map((p) => p.uid).filter((u) => !set.has(u));
  const order = where === 'start' ? [...moved, ...others] : [...others, ...moved];
  if (sameOrder(order, d.pages.map((p) => p.uid))) return false;
  return send(d, { kind: 'reorder', order });
}

/** The new order when the pages move before the page at `index` (the page count puts them last). */
export function orderMovedBefore(d: Pick<DocState, 'pages'>, uids: readonly number[], index: number): number[] {
  const set = new Set(uids);
  const all = d.pages.map((p) => p.uid);
  const before = all.slice(0, index).filter((u) => !set.has(u));
  const after = all.slice(index).filter((u) => !set.has(u));
  return [...before, ...inDocOrder(d, uids), ...after];
}

/** Moves the pages before the page at `index`; false without sending when nothing changes. */
export async function moveBefore(index: number, doc?: number, uids?: number[]): Promise<boolean> {
  const d = docOf(doc);
  if (!d) return false;
  const moved = inDocOrder(d, uids ?? targetPages(d));
  if (!moved.length) return false;
  const order = orderMovedBefore(d, moved, index);
  if (sameOrder(order, d.pages.map((p) => p.uid))) return false;
  return send(d, { kind: 'reorder', order });
}

export function copyPages(cut: boolean, doc?: number, uids?: number[]): boolean {
  const d = docOf(doc);
  if (!d) return false;
  const pages = inDocOrder(d, uids ?? targetPages(d));
  if (!pages.length) return false;
  setClip({ doc: d.id, uids: pages, cut });
  toast(
    'info',
    `${cut ? 'Cut' : 'Copied'} ${pagesLabel(d, pages)}`,
    'Paste into this or another open drawing with Ctrl+V in the pages view. Their markups come too.',
  );
  return true;
}

export async function pastePages(doc?: number, at?: number): Promise<boolean> {
  const clip = usePageClip.getState().clip;
  const d = docOf(doc);
  if (!clip || !d) return false;
  const source = docById(clip.doc);
  if (!source) {
    setClip(null);
    toast('info', 'Nothing to paste', 'The drawing you copied from was closed.');
    return false;
  }
  const where = at ?? pasteAt(d);
  if (clip.cut && source.id === d.id) {
    setClip(null);
    return moveBefore(where, d.id, clip.uids);
  }
  const done = await send(d, { kind: 'pastePages', from: source.id, uids: clip.uids, at: where });
  if (done && clip.cut) {
    // The cut pages leave their document only once they have arrived.
    setClip(null);
    await send(source, { kind: 'delete', uids: clip.uids });
  }
  return done;
}

/** Reads a picture file as a data URL: the "data:" form with its media type and base64 text. */
export function readDataUrl(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error ?? new Error('the picture could not be read'));
    reader.readAsDataURL(file);
  });
}

export async function pasteImage(file: Blob, doc?: number): Promise<boolean> {
  const d = docOf(doc);
  if (!d) return false;
  let data: string;
  try {
    data = await readDataUrl(file);
  } catch (e) {
    toast('error', "That didn't work", errText(e));
    return false;
  }
  const at = pasteAt(d);
  const done = await send(d, { kind: 'insertImageData', data, at });
  if (done) toast('success', `Pasted the picture as sheet ${at + 1}`, undefined, undoAction);
  return done;
}

export async function deleteBlankPages(doc?: number): Promise<boolean> {
  const d = docOf(doc);
  if (!d) return false;
  const done = await send(d, { kind: 'deleteBlank' }, 'Looking for blank pages…');
  if (done) toast('success', 'Blank pages deleted', 'Pages with markups on them were kept.', undoAction);
  return done;
}

export async function uprightLandscape(doc?: number): Promise<boolean> {
  const d = docOf(doc);
  if (!d) return false;
  const done = await send(d, { kind: 'upright' });
  if (done) toast('success', 'Landscape pages turned upright', undefined, undoAction);
  return done;
}

// ---------------------------------------------------------------------------
// The crop and labels dialogs

/** Margins typed in millimetres as [left, top, right, bottom] in points. */
export const cropMargins = (mm: readonly number[]): Rect => mm.map((v) => (v * 72) / 25.4) as Rect;

/** Crops with margins in millimetres, or with null to the drawn content. */
export async function cropSheets(doc: number, uids: number[], mm: number[] | null): Promise<boolean> {
  const d = docOf(doc);
  if (!d || !uids.length) return false;
  const change: Edit = mm ? { kind: 'crop', uids, margins: cropMargins(mm) } : { kind: 'cropToContent', uids, pad: 6 };
  const done = await send(d, change);
  if (done)
    toast(
      'success',
      mm ? 'Sheets cropped' : 'White margins removed',
      'Nothing is deleted: the hidden edges come back with Undo. Markups stay where they are on the drawing.',
      undoAction,
    );
  return done;
}

export async function numberSheets(doc: number, ranges: LabelRange[]): Promise<boolean> {
  const d = docOf(doc);
  if (!d) return false;
  const done = await send(d, { kind: 'setLabels', ranges: rangesToSend(ranges) });
  if (done) toast('success', 'Sheets numbered', 'The names follow their sheets when you move them.', undoAction);
  return done;
}

/** Opens a page dialog for the pages (their indexes go along as the preset). */
export function openPageDialog(dialog: 'crop' | 'labels', doc?: number, uids?: number[]): void {
  const d = docOf(doc);
  if (!d) return;
  setState({ dialog, presetPages: uids ? indexesOf(d, uids) : null });
}
