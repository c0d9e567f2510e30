// Sheet lists typed by the user ("1-3, 5, A-101"), for the dialogs that act on
// chosen sheets.
import type { PageInfo } from './engine';

export type SheetsResult = { pages: number[] } | { error: string };

/** Sorted unique page indexes of a typed sheet list, or the message of its first bad item. */
export function parseSheets(text: string, pages: readonly Pick<PageInfo, 'label'>[]): SheetsResult {
  const items = text
    .split(/[,;]+/)
    .map((s) => s.trim())
    .filter(Boolean);
  if (!items.length) return { error: 'Type the sheets, like 1-3, 5' };
  const n = pages.length;
  const chosen = new Set<number>();
  const outside = (item: string) => ({ error: `There are ${n} sheets: ${item} is outside them` });
  for (const item of items) {
    const lower = item.toLowerCase();
    const byLabel = pages.findIndex((p) => !!p.label && p.label.toLowerCase() === lower);
    if (byLabel >= 0) {
      chosen.add(byLabel);
      continue;
    }
    const range = /^(\d+)\s*(?:-|\u2013|to)\s*(\d+)$/i.exec(item);
    if (range) {
      const [a, b] = [Number(range[1]), Number(range[2])].sort((x, y) => x - y);
      if (a < 1 || b > n) return outside(item);
      for (let i = a; i <= b; i++) chosen.add(i - 1);
      continue;
    }
    if (/^\d+$/.test(item)) {
      const k = Number(item);
      if (k < 1 || k > n) return outside(item);
      chosen.add(k - 1);
      continue;
    }
    return { error: `"${item}" isn't a sheet number or a sheet name` };
  }
  return { pages: [...chosen].sort((a, b) => a - b) };
}
