// The right-click menu of a document tab.
import type { MenuEntry } from '@velmo/ContextMenu';
import { closeDoc, save, saveAs, togglePin } from '../base/actions';
import { invoke, isDesktop } from '../base/bridge';
import { openMenu } from '../base/menus';
import { getState, toastError, type Doc } from '../base/store';

export function tabMenuItems(doc: Doc, docs: Doc[]): MenuEntry[] {
  const at = docs.findIndex((d) => d.id === doc.id);
  const others = docs.filter((d) => d.id !== doc.id && !d.pinned);
  const right = docs.slice(at + 1).filter((d) => !d.pinned);
  const titled = !doc.untitled;
  return [
    { id: 'save', label: 'Save', icon: 'save', hint: 'Ctrl S', disabled: !doc.dirty, run: () => void save(doc.id) },
    { id: 'save-as', label: 'Save as…', icon: 'save', run: () => void saveAs(doc.id) },
    {
      id: 'reveal',
      label: 'Show in folder',
      icon: 'open',
      disabled: !titled || !isDesktop,
      run: () => void invoke('reveal_in_explorer', { path: doc.path }).catch(toastError),
    },
    {
      id: 'copy-path',
      label: 'Copy file path',
      icon: 'copy',
      disabled: !titled,
      run: () => void navigator.clipboard?.writeText(doc.path).catch(toastError),
    },
    { id: 'pin', label: doc.pinned ? 'Unpin tab' : 'Pin tab', icon: 'bookmark', run: () => togglePin(doc.id) },
    'separator',
    { id: 'close', label: 'Close', icon: 'close', hint: 'Ctrl W', run: () => closeDoc(doc.id) },
    { id: 'close-others', label: 'Close other tabs', disabled: !others.length, run: () => others.forEach((d) => closeDoc(d.id)) },
    { id: 'close-right', label: 'Close tabs to the right', disabled: !right.length, run: () => right.forEach((d) => closeDoc(d.id)) },
  ];
}

export function openTabMenu(doc: Doc, x: number, y: number): void {
  openMenu({ kind: 'tab', label: doc.name, x, y, items: tabMenuItems(doc, getState().docs) });
}
