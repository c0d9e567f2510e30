import { beforeEach, expect, it, vi } from 'vitest';

type Store = typeof import('../store');
let store: Store;
let list: typeof import('./listActions');

beforeEach(async () => {
  window.__SHELL__ = { label: 'main', invoke: async () => null, listen: async () => () => {} };
  vi.resetModules();
  store = await import('../store');
  list = await import('./listActions');
});

it.each([
  [240, 900, 240],
  [800, 900, 600], // all but 300 px of the window
  [1800, 2000, 1400], // 70 % of the window
  [20, 900, 96],
  [240, 350, 96],
])('a list height of %i in a window %i tall shows at %i', (height, window, shown) => {
  expect(list.shownListHeight(height, window)).toBe(shown);
});

it.each([
  [100, 900, 140],
  [500, 900, 500],
  [900, 900, 630],
])('dragging to %i in a window %i tall keeps %i', (height, window, kept) => {
  list.setListHeight(height, window);
  expect(store.getState().listHeight).toBe(kept);
});

it('flips the list and the docked panel; a narrow window floats the panel instead', () => {
  list.toggleList();
  list.togglePanel();
  expect([store.getState().list, store.getState().panel]).toEqual([true, false]);
  store.setState({ winW: 700 });
  list.togglePanel();
  expect([store.getState().panel, store.getState().overlay]).toEqual([false, 'panel']);
  list.togglePanel();
  expect(store.getState().overlay).toBeNull();
});
