// The drawing app's right-click menu host, keeping its hidden items in the app's settings.
import * as engine from './engine';
import { createMenuHost } from './menuHostCore';

export type { Customising, MenuEntry, MenuHidden, OpenMenu } from './menuHostCore';
export { readMenuHidden } from './menuHostCore';

export const menuHost = createMenuHost(engine);
export const { useMenu, openMenu, closeMenu, hiddenOf, openCustomise, closeCustomise, saveHidden } = menuHost;
