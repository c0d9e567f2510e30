// Puts the class "dark" on the root element when the dark theme is on, and
// keeps following the system while the theme is "system".
import type { Theme } from './store';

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
