// Showing the markups list and the review panel, and bringing a listed markup
// into view.
import { persist } from '../docMemory';
import { setSelection } from '../saving';
import type { Rect } from '../engine';
import { activeDoc, focusRect, getState, isNarrow, setState } from '../store';
import { gotoPage } from '../view';

export function toggleList(): void {
  const list = !getState().list;
  setState({ list });
  persist({ list });
}

export function togglePanel(): void {
  const s = getState();
  if (isNarrow(s)) {
    setState({ overlay: s.overlay === 'panel' ? null : 'panel' });
    return;
  }
  const panel = !s.panel;
  setState({ panel });
  persist({ panel });
}

const innerHeight = () => (typeof window !== 'undefined' && window.innerHeight > 0 ? window.innerHeight : 900);

/** The height the list is shown at: never under 96 px, never over 70 % of the window or all but 300 px of it. */
export function shownListHeight(listHeight: number, windowHeight = innerHeight()): number {
  return Math.max(96, Math.min(listHeight, 0.7 * windowHeight, windowHeight - 300));
}

/** A drag of the list's top edge: at least 140 px, at most 70 % of the window. */
export function setListHeight(height: number, windowHeight = innerHeight()): void {
  setState({ listHeight: Math.max(140, Math.min(0.7 * windowHeight, height)) });
}

/** Selects a markup, turns to its sheet and brings its box into view (zooming in when asked). */
export function focusListRow(id: number, zoom: boolean): void {
  const doc = activeDoc(getState());
  const m = doc?.markups.find((x) => x.id === id);
  if (!doc || !m) return;
  const page = m.page as number;
  if (page !== doc.page) gotoPage(page);
  setSelection([id]);
  const rect = m.bbox as Rect | null;
  if (rect) focusRect({ doc: doc.id, page, rect, zoom });
}
