// The sheet menu: a right click on a sheet (in the sheet view, or on a page of
// the document view) offers signing, copying, printing and the view switch.
import { copyPicture, copyText } from '../output/copy';
import { setDocView, showHistory } from '../actions';
import { whenReady } from '../features';
import type { MenuEntry } from '../ContextMenu';
import { openMenu } from '../menuHost';
import { openDialog } from '../palette/commands';
import { docById, type DocState } from '../store';

/** Whether a selected markup lies on the page. */
function selectionOn(d: DocState, page: number): boolean {
  const chosen = new Set(d.sel);
  return d.markups.some((m) => chosen.has(m.id as number) && m.page === page);
}


export function sheetMenuItems(d: DocState, page: number, at: { x: number; y: number }): MenuEntry[] {
  const onSel = selectionOn(d, page);
  return [
    { id: 'sign', label: 'Sign or add initials…', icon: 'signature', run: () => openDialog('sign', 'sign') },
    'separator',
    { id: 'copy-picture', label: onSel ? 'Copy selected area as a picture' : 'Copy sheet as a picture', icon: 'image', run: () => void copyPicture() },
    { id: 'copy-text', label: onSel ? 'Copy text under the selection' : 'Copy sheet text', icon: 'copy', run: () => void copyText() },
    'separator',
    { id: 'print', label: 'Print…', icon: 'printer', hint: 'Ctrl P', run: () => openDialog('print', 'print') },
    { id: 'export', label: 'Export sheets…', icon: 'export', run: () => openDialog('exportPages', 'exportPages') },
    { id: 'properties', label: 'Document properties', icon: 'info', run: () => openDialog('properties') },
    'separator',
    d.docView
      ? { id: 'view', label: 'Sheet view (one sheet, for drawing and measuring)', icon: 'sheet', run: () => setDocView(false, d.id) }
      : {
          id: 'view',
          label: 'Document view (pages in one scroll)',
          icon: 'read',
          run: () => whenReady('readingModes', () => setDocView(true, d.id)),
        },
    { id: 'history', label: 'Undo history…', icon: 'history', hint: 'Ctrl Alt Z', run: () => showHistory(at.x, at.y) },
  ];
}

export function showSheetMenu(docId: number, page: number, x: number, y: number): void {
  const d = docById(docId);
  if (!d || !d.pages[page]) return;
  const title = `Sheet ${d.pages[page].label || page + 1}`;
  openMenu({ kind: 'sheet', x, y, label: title, items: sheetMenuItems(d, page, { x, y }) });
}
