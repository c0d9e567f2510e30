// The rail's thumbnail column: where each thumbnail sits, which ones are made,
// how far to scroll to show the current one, and what a click selects.

/** The rail's frame, for the rail and for the stand-in that keeps its room until the rail has loaded. */
export const RAIL_FRAME = 'rail w-[168px] flex-none flex flex-col border-r border-line bg-surface min-h-0';

export const RAIL_THUMB_W = 112;
export const RAIL_LABEL_BAND = 34;
export const RAIL_PAD = 12;

type Size = { w: number; h: number };

export interface RailColumn {
  tops: number[];
  heights: number[];
  height: number;
}

export function railColumn(pages: readonly Size[]): RailColumn {
  const tops: number[] = [];
  const heights: number[] = [];
  let y = RAIL_PAD;
  for (const p of pages) {
    const h = (RAIL_THUMB_W * p.h) / p.w;
    tops.push(y);
    heights.push(h);
    y += h + RAIL_LABEL_BAND;
  }
  return { tops, heights, height: y + RAIL_PAD };
}

/** Indexes of the thumbnails within one column height above or below the visible part. */
export function madeThumbs(c: RailColumn, scrollTop: number, viewH: number): number[] {
  const from = scrollTop - viewH;
  const to = scrollTop + 2 * viewH;
  const out: number[] = [];
  c.tops.forEach((top, i) => {
    if (top + c.heights[i] + RAIL_LABEL_BAND >= from && top <= to) out.push(i);
  });
  return out;
}

/** The scroll position that just shows thumbnail i, or null when it is in view already. */
export function scrollToShow(c: RailColumn, i: number, scrollTop: number, viewH: number): number | null {
  const top = c.tops[i];
  if (top === undefined) return null;
  const bottom = top + c.heights[i] + RAIL_LABEL_BAND;
  if (top < scrollTop) return Math.max(0, top - RAIL_PAD);
  if (bottom > scrollTop + viewH) return bottom + RAIL_PAD - viewH;
  return null;
}

export interface ClickKeys {
  ctrl: boolean;
  shift: boolean;
}

/** The selection after clicking the page at `index`, and whether to show it. */
export function railClick(uids: readonly number[], sel: readonly number[], index: number, keys: ClickKeys): { sel: number[]; show: boolean } {
  const uid = uids[index];
  if (keys.ctrl) return { sel: sel.includes(uid) ? sel.filter((u) => u !== uid) : [...sel, uid], show: false };
  if (keys.shift) {
    const last = sel.length ? uids.indexOf(sel[sel.length - 1]) : 0;
    const [a, b] = last <= index ? [Math.max(0, last), index] : [index, last];
    return { sel: uids.slice(a, b + 1), show: false };
  }
  return { sel: [uid], show: true };
}

/** Whether the page labels differ from plain page numbers. */
export const labelsInUse = (ranges: readonly unknown[], labels: readonly string[]): boolean =>
  ranges.length > 0 || labels.some((l, i) => l !== String(i + 1));
