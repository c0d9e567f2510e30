// The right-click menu of one or more pages, shared by the page view, the
// The context menu draws the shared icon set, so a few rows use its nearest glyph.
// rail and the page organiser.
import type { MenuEntry } from '@velmo/ContextMenu';
import { edit, undoAction } from '../base/actions';
import { openMenu } from '../base/menus';
import { copyPageImage } from './pictureClipboard';
import {
  copyPages,
  hasPageClipboard,
  indexesOf,
  insertBlank,
  insertFilesChosen,
  afterLast,
  moveTo,
  orderMoved,
  pageWords,
  pasteCopiedPages,
  replaceWithFile,
  saveAsNewPdf,
  saveEach,
} from './pageTools';
import { getState, patchDoc, setState, showToast, type Doc } from '../base/store';

/** "Page 3" or "4 pages": the menu's title. */
export const pageMenuTitle = (uids: readonly number[], doc: Doc) =>
  uids.length === 1 ? `Page ${indexesOf(doc, uids)[0] + 1}` : `${uids.length} pages`;

function selectItems(doc: Doc): MenuEntry[] {
  const select = (pick: (i: number, uid: number) => boolean) => () =>
    patchDoc(doc.id, { sel: doc.pages.filter((p, i) => pick(i, p.uid)).map((p) => p.uid) });
  return [
    { id: 'select-all', label: 'All pages', hint: 'Ctrl A', run: select(() => true) },
    { id: 'select-odd', label: 'Odd pages', run: select((i) => i % 2 === 0) },
    { id: 'select-even', label: 'Even pages', run: select((i) => i % 2 === 1) },
    { id: 'select-invert', label: 'Invert selection', run: select((_, uid) => !doc.sel.includes(uid)) },
  ];
}

/** The items of the page menu for the given pages of the document. */
export function pageMenu(doc: Doc, given: number[]): MenuEntry[] {
  const uids = doc.pages.filter((p) => given.includes(p.uid)).map((p) => p.uid);
  const words = pageWords(doc, uids);
  const presetPages = indexesOf(doc, uids);
  const all = uids.length === doc.pages.length;
  const withPages = (dialog: string) => () => setState({ dialog, presetPages });
  const rotate = (quarterTurns: number) => () => void edit({ kind: 'rotate', uids, quarterTurns }, doc);
  return [
    { id: 'save-new', label: `Save ${words} as a new PDF…`, icon: 'export', run: () => void saveAsNewPdf(doc, uids) },
    {
      id: 'save-each',
      label: uids.length === 1 ? 'Save this page as a PDF…' : 'Save each page as a separate PDF…',
      icon: 'pages',
      run: () => void saveEach(doc, uids),
    },
    { id: 'print', label: `Print ${words}…`, icon: 'printer', run: withPages('print') },
    { id: 'export-images', label: 'Export as images…', icon: 'image', run: withPages('export') },
    'separator',
    { id: 'rotate-right', label: 'Rotate right', icon: 'redo', hint: 'Ctrl ]', run: rotate(1) },
    { id: 'rotate-left', label: 'Rotate left', icon: 'undo', hint: 'Ctrl [', run: rotate(-1) },
    { id: 'rotate-180', label: 'Rotate 180°', icon: 'redo', run: rotate(2) },
    { id: 'crop', label: 'Crop…', icon: 'fit', run: withPages('crop') },
    { id: 'ocr', label: 'Recognise text…', icon: 'read', run: withPages('ocr') },
    'separator',
    { id: 'copy', label: 'Copy pages', icon: 'copy', hint: 'Ctrl C', run: () => copyPages(doc, uids, false) },
    {
      id: 'copy-image',
      label: 'Copy page as a picture',
      icon: 'image',
      disabled: uids.length !== 1,
      run: () => void copyPageImage(doc, uids[0]),
    },
    { id: 'cut', label: 'Cut pages', icon: 'copy', hint: 'Ctrl X', disabled: all, run: () => copyPages(doc, uids, true) },
    {
      id: 'paste-after',
      label: 'Paste after',
      icon: 'copy',
      hint: 'Ctrl V',
      disabled: !hasPageClipboard(),
      run: () => void pasteCopiedPages(doc, afterLast(doc, uids)),
    },
    { id: 'duplicate', label: 'Duplicate', icon: 'copy', hint: 'Ctrl D', run: () => void edit({ kind: 'duplicate', uids }, doc) },
    'separator',
    {
      id: 'insert',
      label: 'Insert',
      icon: 'plus',
      run: () => {},
      submenu: [
        { id: 'blank-before', label: 'Blank page before', icon: 'plus', run: () => void insertBlank(false, doc, uids) },
        { id: 'blank-after', label: 'Blank page after', icon: 'plus', run: () => void insertBlank(true, doc, uids) },
        { id: 'insert-file', label: 'Pages from a file after…', icon: 'plus', run: () => void insertFilesChosen(afterLast(doc, uids), doc) },
        { id: 'replace', label: `Replace ${words} with a file…`, icon: 'plus', run: () => void replaceWithFile(doc, uids) },
      ],
    },
    {
      id: 'move',
      label: 'Move',
      icon: 'pages',
      run: () => {},
      submenu: [
        { id: 'move-start', label: 'To the start', disabled: !orderMoved(doc, uids, 'start'), run: () => void moveTo('start', doc, uids) },
        { id: 'move-end', label: 'To the end', icon: 'chevronDown', disabled: !orderMoved(doc, uids, 'end'), run: () => void moveTo('end', doc, uids) },
      ],
    },
    { id: 'select', label: 'Select', icon: 'check', run: () => {}, submenu: selectItems(doc) },
    'separator',
    {
      id: 'delete',
      label: `Delete ${words}`,
      icon: 'close',
      hint: 'Del',
      danger: true,
      disabled: all,
      run: () => void deleteFromMenu(doc, uids, words),
    },
  ];
}

async function deleteFromMenu(doc: Doc, uids: number[], words: string): Promise<void> {
  patchDoc(doc.id, { sel: uids });
  if (await edit({ kind: 'delete', uids }, doc)) showToast('info', `Deleted ${words}`, undefined, undoAction());
}

/** Opens the page menu at a point. */
export function openPageMenu(doc: Doc, uids: number[], x: number, y: number): void {
  openMenu({ kind: 'pages', label: pageMenuTitle(uids, doc), x, y, items: pageMenu(doc, uids) });
}

/** A right click on a page of the page view opens the page menu for that page (annotation tools keep their own). */
export function pageViewMenu(e: React.MouseEvent, doc: Doc): void {
  if (getState().mode === 'annotate') return;
  const box = (e.target as Element).closest<HTMLElement>('.page-box[data-page]');
  const page = box ? doc.pages[Number(box.dataset.page) - 1] : undefined;
  if (!page) return;
  e.preventDefault();
  openPageMenu(doc, [page.uid], e.clientX, e.clientY);
}
