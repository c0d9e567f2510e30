// The one context menu on screen: any area opens it with its items at a point.
import { create } from 'zustand';
import type { MenuItem } from './ContextMenu';

export type MenuEntry = MenuItem | 'separator';

export interface OpenMenu {
  kind: string;
  x: number;
  y: number;
  label: string;
  items: MenuEntry[];
  /** Distance kept from the window's right edge. */
  rightMargin?: number;
}

export const useMenu = create<{ menu: OpenMenu | null }>()(() => ({ menu: null }));

export const openMenu = (menu: OpenMenu) => useMenu.setState({ menu });
export const closeMenu = () => useMenu.setState({ menu: null });
