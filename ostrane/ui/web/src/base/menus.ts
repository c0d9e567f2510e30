// The editor's one right-click menu host; hidden items live in its settings.
import { createMenuHost } from '@velmo/menuHostCore';
import { getSettings, setSettings } from './bridge';

export type { MenuEntry } from '@velmo/menuHostCore';

export const menuHost = createMenuHost({ getSettings, setSettings });
export const { useMenu, openMenu, closeMenu } = menuHost;
