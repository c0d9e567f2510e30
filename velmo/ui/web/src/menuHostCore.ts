// The one right-click menu on screen: any area opens it with its items at a
// point. Each kind of menu has its own list of items the user hid; the lists
// are read from the settings the first time any menu opens. Each app makes
// its host with its own settings calls.
import { create, type UseBoundStore, type StoreApi } from 'zustand';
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

export interface MenuStore {
  menu: OpenMenu | null;
  customising: Customising | null;
  hidden: MenuHidden;
}

/** The stored lists, kept only where they are lists of ids. */
export function readMenuHidden(value: unknown): MenuHidden {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return {};
  const out: MenuHidden = {};
  for (const [kind, ids] of Object.entries(value as Record<string, unknown>))
    if (Array.isArray(ids)) out[kind] = ids.filter((id): id is string => typeof id === 'string');
  return out;
}

/** What a menu host needs of the app's settings. */
export interface MenuSettings {
  getSettings(): Promise<Record<string, unknown>>;
  setSettings(patch: Record<string, unknown>): Promise<unknown>;
}

export interface MenuHost {
  useMenu: UseBoundStore<StoreApi<MenuStore>>;
  openMenu(menu: OpenMenu): void;
  closeMenu(): void;
  hiddenOf(kind: string): string[];
  openCustomise(c: Customising): void;
  closeCustomise(): void;
  saveHidden(kind: string, ids: string[]): Promise<boolean>;
}

export function createMenuHost(settings: MenuSettings): MenuHost {
  const useMenu = create<MenuStore>()(() => ({ menu: null, customising: null, hidden: {} }));
  let hiddenRead: Promise<void> | null = null;

  function readHiddenOnce(): Promise<void> {
    hiddenRead ??= settings
      .getSettings()
      .then((s) => useMenu.setState({ hidden: readMenuHidden(s.menuHidden) }))
      // Every item shows when the settings cannot be read.
      .catch(() => {});
    return hiddenRead;
  }

  let opening = 0;

  /** Shows the menu, replacing any open one; the first menu of the page's life waits for the hidden lists. */
  function openMenu(menu: OpenMenu): void {
    const ticket = ++opening;
    if (hiddenRead === null) {
      void readHiddenOnce().then(() => ticket === opening && useMenu.setState({ menu }));
      return;
    }
    useMenu.setState({ menu });
  }

  const closeMenu = () => {
    opening++;
    useMenu.setState({ menu: null });
  };

  const hiddenOf = (kind: string): string[] => useMenu.getState().hidden[kind] ?? [];

  function openCustomise(c: Customising): void {
    closeMenu();
    useMenu.setState({ customising: c });
  }

  const closeCustomise = () => useMenu.setState({ customising: null });

  /**
   * Stores a kind's hidden ids and writes every kind's lists. The new list is in
   * use at once, also when the write fails (then the dialog stays open).
   */
  async function saveHidden(kind: string, ids: string[]): Promise<boolean> {
    const hidden = { ...useMenu.getState().hidden, [kind]: ids };
    useMenu.setState({ hidden });
    try {
      await settings.setSettings({ menuHidden: hidden });
      return true;
    } catch {
      return false;
    }
  }

  return { useMenu, openMenu, closeMenu, hiddenOf, openCustomise, closeCustomise, saveHidden };
}
