import { beforeEach, expect, it, vi } from 'vitest';
import type { OpenedDoc } from '../engine';

type Store = typeof import('../store');
type Reading = typeof import('./readingActions');
type PagesView = typeof import('../pagesview/pagesViewActions');

let store: Store;
let reading: Reading;
let pagesView: PagesView;
let saved: Record<string, unknown>[];

beforeEach(async () => {
  saved = [];
  window.__SHELL__ = {
    label: 'main',
    invoke: async (cmd: string, args?: unknown) => {
      if (cmd === 'set_settings') saved.push((args as { patch: Record<string, unknown> }).patch);
      return null;
    },
    listen: async () => () => {},
  };
  vi.resetModules();
  store = await import('../store');
  reading = await import('./readingActions');
  pagesView = await import('../pagesview/pagesViewActions');
  const opened: OpenedDoc = {
    id: 3,
    path: '/d/Set.pdf',
    name: 'Set.pdf',
    pages: [1, 2, 3].map((uid) => ({ uid, w: 595, h: 842, label: null, rev: 0 })),
    openMs: 1,
    encrypted: false,
    guard: null,
  };
  store.setState({ docs: [{ ...store.newDocState(opened), page: 1 }], active: 3, ready: true });
});

const doc = () => store.getState().docs[0];
const settled = () => new Promise((r) => setTimeout(r, 0));

it('sets a layout, turning the document view on first, and saves it', async () => {
  store.setState({ mode: 'markup', tool: 'cloud', pagesView: true });
  reading.setLayout('cover');
  await settled();
  const s = store.getState();
  expect([doc().docView, s.docLayout, s.mode, s.tool, s.pagesView]).toEqual([true, 'cover', 'select', 'select', false]);
  expect(store.isDocumentView(s, doc())).toBe(true);
  expect(saved).toContainEqual({ docLayout: 'cover' });
});

it('saves the page theme but never the ruler or the split', async () => {
  reading.setPageTheme('night');
  reading.toggleRuler();
  reading.toggleSplit();
  await settled();
  const s = store.getState();
  expect([s.pageTheme, s.ruler, s.split, doc().docView]).toEqual(['night', true, true, true]);
  expect(saved.filter((p) => 'pageTheme' in p)).toEqual([{ pageTheme: 'night' }]);
  expect(saved.some((p) => 'ruler' in p || 'split' in p)).toBe(false);
  reading.toggleSplit();
  expect(store.getState().split).toBe(false);
});

it('presents only with an active document', () => {
  reading.present();
  expect(store.getState().presenting).toBe(true);
  store.setState({ presenting: false, active: null });
  reading.present();
  expect(store.getState().presenting).toBe(false);
});

it('opens the pages view on the current page, in Select, and leaves it on a page', () => {
  store.setState({ mode: 'measure', tool: 'length' });
  pagesView.togglePagesView();
  let s = store.getState();
  expect([s.pagesView, s.mode, s.tool, doc().pageSel]).toEqual([true, 'select', 'select', [2]]);
  expect(store.isDocumentView(s, doc())).toBe(false);
  pagesView.leavePagesView(2);
  s = store.getState();
  expect([s.pagesView, doc().page]).toEqual([false, 2]);
});

it.each([
  // Escape clears a selection, and leaves when there is none; Enter leaves on the one selected page.
  ['Escape', [1, 3], true, []],
  ['Escape', [], false, []],
  ['Enter', [3], false, [3]],
])('%s with %j selected: pages view %s', (key, sel, stays, after) => {
  store.setState({ pagesView: true });
  store.updateDoc(3, { pageSel: sel });
  const run = pagesView.pagesKeyAction({ key, ctrlKey: false, metaKey: false, shiftKey: false, altKey: false }, 3);
  run!();
  expect([store.getState().pagesView, doc().pageSel]).toEqual([stays, after]);
  if (key === 'Enter') expect(doc().page).toBe(2);
});

it('Enter with two pages selected means nothing in the pages view', () => {
  store.updateDoc(3, { pageSel: [1, 2] });
  expect(pagesView.pagesKeyAction({ key: 'Enter', ctrlKey: false, metaKey: false, shiftKey: false, altKey: false }, 3)).toBeNull();
});
