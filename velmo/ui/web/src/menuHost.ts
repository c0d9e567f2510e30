// The one right-click menu on screen: any area opens it with its items at a
// point. Each kind of menu has its own list of items the user hid; the lists
// are read from the settings the first time any menu opens.
import { create } from 'zustand';
import * as engine from './engine';
import type { MenuEntry } from './ContextMenu';

export type { MenuEntry } from './ContextMenu';

export interface OpenMenu {
  kind: string;
  x: number;
  y: number;
  label: string;
  items: MenuEntry[];
  /** Distance kept from the window's right edge. */
  rightMargin?: number;
}

/** The customise dialog of one menu kind, with the menu's full item list. */
export interface Customising {
  kind: string;
  title: string;
  items: MenuEntry[];
}

export type MenuHidden = Record<string, string[]>;

interface MenuStore {
  menu: OpenMenu | null;
  customising: Customising | null;
  hidden: MenuHidden;
}

export const useMenu = create<MenuStore>()(() => ({ menu: null, customising: null, hidden: {} }));

/** The stored lists, kept only where they are lists of ids. */
export function readMenuHidden(value: unknown): MenuHidden {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return {};
  const out: MenuHidden = {};
  for (const [kind, ids] of Object.entries(value as Record<string, unknown>))
    if (Array.isArray(ids)) out[kind] = ids.filter((id): id is string => typeof id === 'string');
  return out;
}

let hiddenRead: Promise<void> | null = null;

function readHiddenOnce(): Promise<void> {
  hiddenRead ??= engine
    .getSettings()
    .then((s) => useMenu.setState({ hidden: readMenuHidden(s.menuHidden) }))
    // Every item shows when the settings cannot be read.
    .catch(() => {});
  return hiddenRead;
}

let opening = 0;

/** Shows the menu, replacing any open one; the first menu of the page's life waits for the hidden lists. */
export function openMenu(menu: OpenMenu): void {
  const ticket = ++opening;
  if (hiddenRead === null) {
    void readHiddenOnce().then(() => ticket === opening && useMenu.setState({ menu }));
    return;
  }
  useMenu.setState({ menu });
}

export const closeMenu = () => {
  opening++;
  useMenu.setState({ menu: null });
};

export const hiddenOf = (kind: string): string[] => useMenu.getState().hidden[kind] ?? [];

export function openCustomise(c: Customising): void {
  closeMenu();
  useMenu.setState({ customising: c });
}

export const closeCustomise = () => useMenu.setState({ customising: null });

/**
 * Stores a kind's hidden ids and writes every kind's lists. The new list is in
 * use at once, also when the write fails (then the dialog stays open).
 */
export async function saveHidden(kind: string, ids: string[]): Promise<boolean> {
  const hidden = { ...useMenu.getState().hidden, [kind]: ids };
  useMenu.setState({ hidden });
  try {
    await engine.setSettings({ menuHidden: hidden });
    return true;
  } catch {
    return false;
  }
}
