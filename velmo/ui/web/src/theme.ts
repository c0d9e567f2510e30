// The colour theme and the window width. The dark theme puts the class "dark"
// on the root element; "system" follows the desktop's light or dark preference
// as the web view reports it.
import { persist } from './actions';
import { getState, isNarrow, setState, type Theme } from './store';

const DARK_QUERY = '(prefers-color-scheme: dark)';

export function applyTheme(theme: Theme): () => void {
  const query = window.matchMedia?.(DARK_QUERY);
  const update = () => {
    const dark = theme === 'dark' || (theme === 'system' && !!query?.matches);
    document.documentElement.classList.toggle('dark', dark);
  };
  update();
  if (theme !== 'system' || !query) return () => {};
  query.addEventListener('change', update);
  return () => query.removeEventListener('change', update);
}

export function setTheme(theme: Theme): void {
  setState({ theme });
  persist({ theme });
}

const NEXT: Record<Theme, Theme> = { system: 'light', light: 'dark', dark: 'system' };

export const cycleTheme = () => setTheme(NEXT[getState().theme]);

export function setWindowWidth(width: number): void {
  const before = isNarrow(getState());
  setState({ winW: width });
  if (isNarrow(getState()) !== before) setState({ overlay: null });
}
