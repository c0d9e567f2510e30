// Which entries of a right-click menu show, given the ids the user hid with
// "Customise this menu…".
import type { MenuEntry, MenuItem } from '../ContextMenu';

export const isSeparator = (e: MenuEntry): e is 'separator' => e === 'separator';

/** Separators only between entries: none first, none last, never two in a row. */
function tidySeparators(entries: MenuEntry[]): MenuEntry[] {
  const out: MenuEntry[] = [];
  for (const e of entries) {
    if (isSeparator(e) && (out.length === 0 || isSeparator(out[out.length - 1]))) continue;
    out.push(e);
  }
  while (out.length && isSeparator(out[out.length - 1])) out.pop();
  return out;
}

/**
 * The entries that show: fixed items and items not hidden; a submenu with its
 * own entries filtered the same way, while something other than a separator
 * is left in it.
 */
export function visibleItems(entries: readonly MenuEntry[], hidden: readonly string[]): MenuEntry[] {
  const off = new Set(hidden);
  const kept: MenuEntry[] = [];
  for (const e of entries) {
    if (isSeparator(e)) kept.push(e);
    else if (e.submenu) {
      const inner = visibleItems(e.submenu, hidden);
      if (inner.some((x) => !isSeparator(x))) kept.push({ ...e, submenu: inner });
    } else if (e.fixed || !off.has(e.id)) kept.push(e);
  }
  return tidySeparators(kept);
}

/** One row of the customise dialog: an item to tick, or the heading of a submenu. */
export type CustomiseRow =
  | { kind: 'item'; id: string; label: string; icon?: MenuItem['icon']; inSubmenu?: boolean }
  | { kind: 'heading'; id: string; label: string; icon?: MenuItem['icon'] };

/** What the customise dialog lists: every item that can be hidden, submenus as headings over their own. */
export function customiseRows(entries: readonly MenuEntry[]): CustomiseRow[] {
  const rows: CustomiseRow[] = [];
  for (const e of entries) {
    if (isSeparator(e) || e.fixed) continue;
    if (e.submenu) {
      rows.push({ kind: 'heading', id: e.id, label: e.label, icon: e.icon });
      for (const sub of e.submenu)
        if (!isSeparator(sub) && !sub.submenu && !sub.fixed) rows.push({ kind: 'item', id: sub.id, label: sub.label, icon: sub.icon, inSubmenu: true });
    } else rows.push({ kind: 'item', id: e.id, label: e.label, icon: e.icon });
  }
  return rows;
}
