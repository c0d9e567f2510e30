// The colour theme on the root element: at most one of "dark", "sepia" and
// "contrast"; "system" follows the desktop's dark preference while it changes.
import type { Theme } from './store';

const DARK_QUERY = '(prefers-color-scheme: dark)';

export function themeClass(theme: Theme, systemDark: boolean): 'dark' | 'sepia' | 'contrast' | null {
  if (theme === 'dark' || (theme === 'system' && systemDark)) return 'dark';
  if (theme === 'sepia' || theme === 'contrast') return theme;
  return null;
}

/** Applies the theme; the returned function stops following the system. */
export function applyTheme(theme: Theme, root: HTMLElement = document.documentElement): () => void {
  const query = window.matchMedia?.(DARK_QUERY);
  const update = () => {
    const wanted = themeClass(theme, !!query?.matches);
    for (const name of ['dark', 'sepia', 'contrast']) root.classList.toggle(name, name === wanted);
  };
  update();
  if (theme !== 'system' || !query) return () => {};
  query.addEventListener('change', update);
  return () => query.removeEventListener('change', update);
}
