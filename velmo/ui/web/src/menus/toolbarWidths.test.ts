import { describe, expect, it } from 'vitest';
import { initialState, isNarrow } from '../store';
import { toolbarShows, type ToolbarShows } from './toolbarWidths';

// Every window width from the app's minimum to a wide screen.
const WIDTHS = Array.from({ length: 2560 - 500 + 1 }, (_, i) => 500 + i);

describe('toolbarShows', () => {
  it('has the same narrow window as the rest of the page', () => {
    for (const winW of WIDTHS) expect(toolbarShows(winW).narrow, `at ${winW}`).toBe(isNarrow({ ...initialState(), winW }));
  });

  it('never takes a word or control away as the window widens', () => {
    // Widening only adds: a resize never makes something vanish and return.
    const keys = Object.keys(toolbarShows(500)).filter((k) => k !== 'narrow') as (keyof ToolbarShows)[];
    for (const key of keys) {
      const steps = WIDTHS.filter((w) => toolbarShows(w)[key] !== toolbarShows(w - 1)[key]);
      expect(steps.length, `${key} changes at ${steps}`).toBeLessThanOrEqual(1);
      expect(toolbarShows(2560)[key], `${key} on a wide screen`).toBe(true);
    }
  });

  it('shows the words only where the controls they belong to show', () => {
    for (const winW of WIDTHS) {
      const shows = toolbarShows(winW);
      // Sign is one of the editing controls; the view switch and the page
      // scale are not in the narrow form.
      if (shows.signWord) expect(shows.editing, `at ${winW}`).toBe(true);
      if (shows.viewWords || shows.scaleWord || shows.exportWord) expect(shows.narrow, `at ${winW}`).toBe(false);
    }
  });
});
