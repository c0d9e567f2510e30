// Turning the pages view on and off, and its keys.
import { clearPageSelection, inDocOrder } from '../pages';
import { railKeyAction } from '../pageMenu';
import { activeDoc, docById, getState, setState, updateDoc } from '../store';
import { gotoPage } from '../view';

/** On: the pages view with at least the current page selected, in Select; off: back to the sheet. */
export function togglePagesView(on: boolean = !getState().pagesView): void {
  if (!on) {
    setState({ pagesView: false });
    return;
  }
  const d = activeDoc(getState());
  if (d && !d.pageSel.length && d.pages[d.page]) updateDoc(d.id, { pageSel: [d.pages[d.page].uid] });
  setState({ pagesView: true, mode: 'select', tool: 'select' });
}

/** Leaves the pages view on a page. */
export function leavePagesView(index: number): void {
  togglePagesView(false);
  gotoPage(index);
}

/**
 * Keys of the pages view, acting on its selection: the rail's page keys, and
 * Enter (one page selected) and Escape (nothing selected) leave the view.
 */
export function pagesKeyAction(
  e: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'shiftKey' | 'altKey'>,
  docId: number,
): (() => void) | null {
  const d = docById(docId);
  if (!d || e.altKey) return null;
  const plain = !e.ctrlKey && !e.metaKey;
  if (plain && e.key === 'Escape')
    return () => (inDocOrder(d, d.pageSel).length ? clearPageSelection(docId) : togglePagesView(false));
  if (plain && e.key === 'Enter') {
    const chosen = inDocOrder(d, d.pageSel);
    if (chosen.length !== 1) return null;
    return () => leavePagesView(d.pages.findIndex((p) => p.uid === chosen[0]));
  }
  return railKeyAction(e, docId);
}
