// The page organiser's rules that need no window: its grid, what a press
// selects, and the order a drop makes.
import { gridLayout, type Grid } from '@velmo/pagesview/gridLayout';

export { builtCards, cardAt, cardPictureWidth, fittedSize, insertionIndex, type Grid } from '@velmo/pagesview/gridLayout';

/** Every cell's picture area is 1.3 times as tall as the thumbnail is wide. */
export const organiserGrid = (pages: readonly { w: number; h: number }[], thumbSize: number, width: number): Grid =>
  gridLayout(pages, thumbSize, width, 1.3);

/** The scroll position that puts the current page's row a third of the way down. */
export const firstScroll = (g: Grid, page: number, viewH: number): number =>
  Math.max(0, 24 + Math.floor(page / g.columns) * (g.cellH + 20) - viewH / 3);

export interface PressKeys {
  ctrl: boolean;
  shift: boolean;
}

/**
 * The selection after a press on page `index`, the new anchor, and whether a
 * release without dragging should still select only that page.
 */
export function pressSelection(
  uids: readonly number[],
  sel: readonly number[],
  anchor: number | null,
  index: number,
  keys: PressKeys,
): { sel: number[]; anchor: number | null; selectOnRelease: boolean } {
  const uid = uids[index];
  if (keys.shift) {
    const from = anchor ?? index;
    const [a, b] = from <= index ? [from, index] : [index, from];
    const run = uids.slice(a, b + 1);
    const next = keys.ctrl ? [...sel, ...run.filter((u) => !sel.includes(u))] : run;
    return { sel: next, anchor, selectOnRelease: false };
  }
  if (keys.ctrl) {
    return { sel: sel.includes(uid) ? sel.filter((u) => u !== uid) : [...sel, uid], anchor: index, selectOnRelease: false };
  }
  if (sel.includes(uid)) return { sel: [...sel], anchor: index, selectOnRelease: true };
  return { sel: [uid], anchor: index, selectOnRelease: false };
}

/** The pages a drag moves: every selected page in page order when the pressed one is selected, else that one. */
export function draggedPages(uids: readonly number[], sel: readonly number[], pressed: number): number[] {
  return sel.includes(pressed) ? uids.filter((u) => sel.includes(u)) : [pressed];
}

/** The order after dropping the dragged pages at `index`; null when it would not change. */
export function dropOrder(uids: readonly number[], dragged: readonly number[], index: number): number[] | null {
  const before = uids.slice(0, index).filter((u) => !dragged.includes(u));
  const after = uids.slice(index).filter((u) => !dragged.includes(u));
  const moved = uids.filter((u) => dragged.includes(u));
  const order = [...before, ...moved, ...after];
  return order.every((u, i) => u === uids[i]) ? null : order;
}

/** "3 of 10 selected" or "10 pages". */
export const selectionText = (selected: number, total: number): string =>
  selected ? `${selected} of ${total} selected` : `${total} page${total === 1 ? '' : 's'}`;
