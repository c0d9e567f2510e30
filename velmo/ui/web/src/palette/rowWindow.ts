// Which rows of the palette's list are drawn: the list scrolls over rows of one
// fixed height, and only those that can show (with a few either side) are put
// in the page, so a key press redraws a dozen rows rather than every command.

/** Rows drawn above and below the visible ones, so a scroll step shows no gap. */
export const OVERSCAN = 4;

export interface RowWindow {
  /** First row drawn. */
  first: number;
  /** One past the last row drawn. */
  end: number;
}

/**
 * The rows to draw for a list of `count` rows of `rowHeight` pixels whose
 * content starts `padding` pixels down, scrolled by `scrollTop` and showing
 * `viewHeight` pixels; always holds `keep` (the highlighted row) when it is a row.
 */
export function rowWindow(
  count: number,
  rowHeight: number,
  padding: number,
  scrollTop: number,
  viewHeight: number,
  keep: number,
): RowWindow {
  if (count <= 0) return { first: 0, end: 0 };
  const top = Math.max(0, scrollTop - padding);
  let first = Math.max(0, Math.floor(top / rowHeight) - OVERSCAN);
  let end = Math.min(count, Math.ceil((top + Math.max(0, viewHeight)) / rowHeight) + OVERSCAN);
  if (keep >= 0 && keep < count) {
    first = Math.min(first, keep);
    end = Math.max(end, keep + 1);
  }
  return { first, end };
}

/**
 * The scroll offset that brings row `index` fully into view with the least
 * movement (what scrolling into view "nearest" does), or `scrollTop` itself
 * when it already shows whole.
 */
export function scrollToShow(
  index: number,
  rowHeight: number,
  padding: number,
  scrollTop: number,
  viewHeight: number,
): number {
  const rowTop = padding + index * rowHeight;
  const rowBottom = rowTop + rowHeight;
  if (rowTop < scrollTop) return rowTop;
  if (rowBottom > scrollTop + viewHeight) return Math.max(0, rowBottom - viewHeight);
  return scrollTop;
}
