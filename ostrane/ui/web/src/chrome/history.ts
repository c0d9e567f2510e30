// The undo-history menu: every applied and undone step of the active document,
// each one a jump through the history.
import { create } from 'zustand';
import { edit } from '../base/actions';
import { activeDoc, type Doc } from '../base/store';

export interface HistoryItem {
  label: string;
  icon: 'redo' | 'undo' | 'file' | null;
  by: number | null;
  disabled: boolean;
}

/** Items from top to bottom; a null label is a separator. */
export function historyItems(doc: Pick<Doc, 'steps' | 'future'>): (HistoryItem | null)[] {
  const items: (HistoryItem | null)[] = [];
  const { steps, future } = doc;
  for (let i = future.length - 1; i >= 0; i--) items.push({ label: `Redo: ${future[i]}`, icon: 'redo', by: i + 1, disabled: false });
  if (future.length) items.push(null);
  for (let i = steps.length - 1; i >= 0; i--) {
    const now = i === steps.length - 1;
    items.push({ label: now ? `${steps[i]} (now)` : steps[i], icon: 'undo', by: -(steps.length - 1 - i), disabled: now });
  }
  if (steps.length) items.push(null);
  items.push({ label: 'As the file was opened', icon: 'file', by: -steps.length, disabled: steps.length === 0 });
  return items;
}

export const historyTitle = (doc: Pick<Doc, 'steps' | 'future'>) =>
  doc.steps.length || doc.future.length ? 'Undo history' : 'No changes yet';

export const useHistoryMenu = create<{ at: { x: number; y: number; doc: number } | null }>(() => ({ at: null }));

export function showHistory(x = window.innerWidth / 2 - 140, y = 90): void {
  const doc = activeDoc();
  if (doc) useHistoryMenu.setState({ at: { x, y, doc: doc.id } });
}

export function travel(by: number): void {
  useHistoryMenu.setState({ at: null });
  void edit({ kind: 'travel', by });
}
