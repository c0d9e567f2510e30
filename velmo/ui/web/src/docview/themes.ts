// Page themes of the document view and the presenter: a colour filter for the
// page pictures and a background for the page boxes. The sheet view uses
// neither, so drawings keep their printed colours there.
import type { AppState } from '../store';

export type PageTheme = AppState['pageTheme'];

export const PAGE_FILTER: Record<PageTheme, string> = {
  normal: 'none',
  night: 'invert(0.88) hue-rotate(180deg)',
  sepia: 'sepia(0.35) brightness(0.97)',
  contrast: 'grayscale(1) contrast(1.9)',
};

export const PAGE_BG: Record<PageTheme, string> = {
  normal: '#fff',
  night: '#1d1f24',
  sepia: '#f6ecd6',
  contrast: '#fff',
};

export const PAGE_THEME_LABELS: Record<PageTheme, string> = {
  normal: 'Pages as printed',
  night: 'Night (dark pages)',
  sepia: 'Sepia',
  contrast: 'High contrast',
};
