// The page context menu of the sheets rail and the keys that go with it.
import type { MenuEntry } from './menuHost';
import { openMenu } from './menuHost';
import {
  afterLast,
  clearPageSelection,
  copyPages,
  deletePages,
  duplicate,
  inDocOrder,
  insertBlank,
  insertFiles,
  moveTo,
  openPageDialog,
  pagesLabel,
  pastePages,
  replaceWithFile,
  rotate,
  selectWhere,
  targetPages,
  usePageClip,
} from './pages';
import { saveAsNewPdf, saveEachSeparately } from './output/split';
import { readAloud, stopReading } from './speech';
import { docById, getState, setState, type DocState } from './store';
import { gotoPage } from './view';

const firstIndex = (d: DocState, uids: readonly number[]) => d.pages.findIndex((p) => p.uid === uids[0]);

/** True when the pages are the first (or the last) pages of the document already. */
function atEdge(d: DocState, uids: readonly number[], edge: 'start' | 'end'): boolean {
  const n = uids.length;
  const edgeUids = (edge === 'start' ? d.pages.slice(0, n) : d.pages.slice(d.pages.length - n)).map((p) => p.uid);
  const set = new Set(uids);
  return edgeUids.every((u) => set.has(u));
}

/** The menu of the chosen pages (uids in document order). */
export function pageMenuItems(d: DocState, uids: number[]): MenuEntry[] {
  const label = pagesLabel(d, uids);
  const all = uids.length === d.pages.length;
  const empty = usePageClip.getState().clip === null;
  const doc = d.id;
  return [
    ...outputItems(d, uids, label),
    ...textItems(d, uids),
    'separator',
    { id: 'rotate-right', label: 'Rotate right', hint: 'Ctrl ]', run: () => void rotate(1, doc, uids) },
    { id: 'rotate-left', label: 'Rotate left', hint: 'Ctrl [', run: () => void rotate(-1, doc, uids) },
    { id: 'rotate-half', label: 'Rotate 180°', run: () => void rotate(2, doc, uids) },
    { id: 'crop', label: 'Crop…', run: () => openPageDialog('crop', doc, uids) },
    'separator',
    { id: 'copy', label: 'Copy sheets', hint: 'Ctrl C', run: () => void copyPages(false, doc, uids) },
    { id: 'cut', label: 'Cut sheets', hint: 'Ctrl X', disabled: all, run: () => void copyPages(true, doc, uids) },
    {
      id: 'paste',
      label: 'Paste after',
      hint: 'Ctrl V',
      disabled: empty,
      run: () => void pastePages(doc, afterLast(d, uids)),
    },
    { id: 'duplicate', label: 'Duplicate', hint: 'Ctrl D', run: () => void duplicate(doc, uids) },
    'separator',
    {
      id: 'insert',
      label: 'Insert',
      run: () => {},
      submenu: [
        { id: 'blank-before', label: 'Blank page before', run: () => void insertBlank(doc, firstIndex(d, uids)) },
        { id: 'blank-after', label: 'Blank page after', run: () => void insertBlank(doc, afterLast(d, uids)) },
        { id: 'file-after', label: 'Pages from a file after…', run: () => void insertFiles(doc, afterLast(d, uids)) },
        { id: 'replace', label: `Replace ${label} with a file…`, run: () => void replaceWithFile(doc, uids) },
      ],
    },
    {
      id: 'move',
      label: 'Move',
      run: () => {},
      submenu: [
        { id: 'to-start', label: 'To the start', disabled: atEdge(d, uids, 'start'), run: () => void moveTo('start', doc, uids) },
        { id: 'to-end', label: 'To the end', disabled: atEdge(d, uids, 'end'), run: () => void moveTo('end', doc, uids) },
      ],
    },
    {
      id: 'select',
      label: 'Select',
      run: () => {},
      submenu: [
        { id: 'select-all', label: 'All sheets', hint: 'Ctrl A', run: () => selectWhere('all', doc) },
        { id: 'select-odd', label: 'Odd sheets', run: () => selectWhere('odd', doc) },
        { id: 'select-even', label: 'Even sheets', run: () => selectWhere('even', doc) },
        { id: 'select-invert', label: 'Invert selection', run: () => selectWhere('invert', doc) },
      ],
    },
    'separator',
    { id: 'delete', label: `Delete ${label}`, hint: 'Del', danger: true, disabled: all, run: () => void deletePages(doc, uids) },
  ];
}

const indexesOf = (d: DocState, uids: readonly number[]) => uids.map((u) => d.pages.findIndex((p) => p.uid === u)).filter((i) => i >= 0);

/** New PDFs, printing and pictures of the chosen sheets; the dialogs start on those sheets. */
function outputItems(d: DocState, uids: number[], label: string): MenuEntry[] {
  const openWith = (dialog: string) => setState({ active: d.id, dialog, presetPages: indexesOf(d, uids) });
  return [
    { id: 'save-new', label: `Save ${label} as a new PDF…`, run: () => void saveAsNewPdf(d.id, uids) },
    {
      id: 'save-each',
      label: uids.length === 1 ? 'Save this sheet as a PDF…' : 'Save each sheet as a separate PDF…',
      run: () => void saveEachSeparately(d.id, uids),
    },
    { id: 'print', label: `Print ${label}…`, run: () => openWith('print') },
    { id: 'export-pictures', label: 'Export as pictures…', run: () => openWith('exportPages') },
  ];
}

/** Recognising and reading the chosen sheets' text. */
function textItems(d: DocState, uids: number[]): MenuEntry[] {
  const s = getState();
  const indexes = indexesOf(d, uids);
  const items: MenuEntry[] = [];
  if (s.ocr)
    items.push({ id: 'ocr', label: 'Recognise text…', run: () => setState({ active: d.id, dialog: 'ocr', presetPages: indexes }) });
  items.push({ id: 'read-aloud', label: 'Read aloud from this page', run: () => void readAloud(d.id, indexes[0] ?? 0) });
  if (s.reading) items.push({ id: 'stop-reading', label: 'Stop reading aloud', run: stopReading });
  return items;
}

/** The pages a right click on the sheet at `index` acts on: the selection when it holds that sheet, else that sheet. */
export function menuPages(d: DocState, index: number): number[] {
  const uid = d.pages[index]?.uid;
  if (uid === undefined) return [];
  return d.pageSel.includes(uid) ? inDocOrder(d, d.pageSel) : [uid];
}

export function showPageMenu(docId: number, index: number, x: number, y: number): void {
  const d = docById(docId);
  if (!d) return;
  const uids = menuPages(d, index);
  if (!uids.length) return;
  const at = uids.length === 1 ? firstIndex(d, uids) : -1;
  const title = at >= 0 ? `Sheet ${d.pages[at].label || at + 1}` : `${uids.length} sheets`;
  openMenu({ kind: 'pages', x, y, label: title, items: pageMenuItems(d, uids) });
}

/**
 * Keys of the sheets rail, acting on its selection. Answers the action of the
 * key, or null when the key means nothing there.
 */
export function railKeyAction(e: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'shiftKey' | 'altKey'>, docId: number): (() => void) | null {
  const d = docById(docId);
  if (!d || e.altKey) return null;
  const ctrl = e.ctrlKey || e.metaKey;
  const key = e.key.length === 1 ? e.key.toLowerCase() : e.key;
  if (!ctrl) {
    if (key === 'Delete' || key === 'Backspace') return () => void deletePages(docId);
    if (key === 'Escape') return () => clearPageSelection(docId);
    if (key === 'Enter') {
      const chosen = inDocOrder(d, d.pageSel);
      if (chosen.length !== 1) return null;
      return () => gotoPage(d.pages.findIndex((p) => p.uid === chosen[0]));
    }
    return null;
  }
  if (e.shiftKey) return null;
  switch (key) {
    case 'a':
      return () => selectWhere('all', docId);
    case 'c':
      return () => void copyPages(false, docId);
    case 'x':
      return targetPages(d).length === d.pages.length ? () => {} : () => void copyPages(true, docId);
    case 'v':
      return () => void pastePages(docId);
    case 'd':
      return () => void duplicate(docId);
    case ']':
      return () => void rotate(1, docId);
    case '[':
      return () => void rotate(-1, docId);
  }
  return null;
}
