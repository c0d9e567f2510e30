import { act } from 'react';
import { expect, it } from 'vitest';
import type { OpenedDoc } from './engine';
import { host, installDialogHarness, putDoc, render, store, toastTitles, type DocState } from './testing/dialogHarness';

// The commands the back end has today; anything else answers "command … not found".
installDialogHarness(() => ({
  open_pdf: null,
  render: null,
  set_wanted: null,
  get_settings: null,
  markups_state: null,
  'plugin:window|is_maximized': false,
}));

const sheet = (uid: number) => ({ uid, w: 2592, h: 1728, label: `C-10${uid}`, rev: 0 });
const opened: OpenedDoc = {
  id: 7,
  path: '/d/Site.pdf',
  name: 'Site.pdf',
  pages: [sheet(1), sheet(2), sheet(3)],
  openMs: 1,
  encrypted: false,
  guard: null,
};

function withDoc(patch: Partial<DocState> = {}) {
  const doc = { ...store.newDocState(opened), view: { zoom: 0.5, x: 10, y: 10 }, ...patch };
  putDoc(doc);
  return doc;
}

async function show(element: () => Promise<React.ReactElement>) {
  await render(await element());
}

it.each([
  ['the command palette button', 'Commands', 'Commands (Ctrl+K)', { palette: true, dialog: null }],
  ['the settings button', 'Settings', 'Settings', { palette: false, dialog: 'settings' }],
])('makes %s a working control that opens what it names', async (_what, label, title, opened) => {
  await show(async () => {
    const { TitleBar } = await import('./TitleBar');
    return <TitleBar />;
  });
  const button = host.querySelector<HTMLButtonElement>(`button[aria-label="${label}"]`)!;
  expect([button.getAttribute('aria-disabled'), button.title]).toEqual([null, title]);
  act(() => button.click());
  expect(toastTitles()).toEqual([]);
  expect({ palette: store.getState().palette, dialog: store.getState().dialog }).toEqual(opened);
});

it('turns pictures dropped on the start screen into one PDF, in natural order, and tells when none was a picture', async () => {
  store.setState({ ready: true });
  await show(async () => {
    const { StartScreen } = await import('./StartScreen');
    return <StartScreen />;
  });
  const boxes = [...host.querySelectorAll<HTMLButtonElement>('[data-drop-box]')];
  expect(boxes.map((b) => [b.dataset.dropBox, b.getAttribute('aria-disabled')])).toEqual([
    ['combine', null],
    ['compare', null],
    ['compress', null],
    ['sign', null],
    ['images', null],
  ]);
  const combined: unknown[] = [];
  window.__SHELL__!.invoke = async (cmd: string, args?: unknown) => {
    if (cmd === 'test_save_path') return '/d/out.pdf';
    if (cmd === 'combine_files') {
      combined.push(args);
      throw 'stop here';
    }
    throw `command ${cmd} not found`;
  };
  (await import('./fileTools')).installFileTools();
  const { homeAction } = await import('./handover');
  await homeAction('images', ['/d/notes.txt']);
  expect(toastTitles()).toEqual(['That needs pictures']);
  await homeAction('images', ['/d/plan 10.png', '/d/notes.txt', '/d/plan 2.JPG']);
  expect(combined).toEqual([{ paths: ['/d/plan 2.JPG', '/d/plan 10.png'], dest: '/d/out.pdf' }]);
});

it('opens the compression dialog from the reduce-size button of the status bar and the scale dialog from the scale button', async () => {
  withDoc({ fileSize: 20_000_000 });
  await show(async () => {
    const { StatusBar } = await import('./StatusBar');
    return <StatusBar />;
  });
  const scale = [...host.querySelectorAll<HTMLButtonElement>('button')].find((b) => b.textContent === 'No scale set')!;
  const reduce = [...host.querySelectorAll<HTMLButtonElement>('button')].find((b) => b.textContent === 'Reduce size')!;
  expect([scale.getAttribute('aria-disabled'), scale.title]).toEqual([null, 'Set the sheet scale']);
  expect([reduce.getAttribute('aria-disabled'), reduce.title]).toEqual([null, 'Compress it: lossless, with the size before and after']);
  act(() => reduce.click());
  expect(store.getState().dialog).toBe('compress');
  act(() => scale.click());
  expect(store.getState().dialog).toBe('scale');
  expect(toastTitles()).toEqual([]);
});

it('offers to repair a damaged file into a new copy', async () => {
  window.__SHELL__!.invoke = async (cmd: string) => {
    if (cmd === 'open_pdf') throw 'PdfiumLibraryInternalError(FormatError)';
    throw `command ${cmd} not found`;
  };
  const actions = await import('./actions');
  await actions.openPath('/d/Broken.pdf');
  const t = store.getState().toasts.at(-1)!;
  expect([t.title, t.body, t.action?.label]).toEqual([
    'Could not open Broken.pdf',
    "This isn't a readable PDF. It may be damaged, empty, or not a PDF at all. Velmo can try to repair it into a new copy; the original stays as it is.",
    'Repair',
  ]);
});

it('answers the keys of the viewer: zoom, fit, 100 %, sheets forward and back, first and last, the palette', async () => {
  const { bindKeys } = await import('./keys');
  const view = await import('./view');
  view.setViewerSize({ w: 1000, h: 800 });
  withDoc();
  const unbind = bindKeys();
  const press = (key: string, ctrl = false) =>
    act(() => {
      window.dispatchEvent(new KeyboardEvent('keydown', { key, ctrlKey: ctrl, bubbles: true, cancelable: true }));
    });
  const doc = () => store.getState().docs[0];
  try {
    press('=', true);
    expect(doc().view!.zoom).toBeCloseTo(0.625, 9);
    press('-', true);
    expect(doc().view!.zoom).toBeCloseTo(0.5, 9);
    press('1', true);
    expect(doc().view!.zoom).toBeCloseTo(1, 9);
    press('0', true);
    expect(doc().view).toBeNull();
    const pages: number[] = [];
    for (const key of ['PageDown', 'PageDown', 'PageDown', 'PageUp', 'Home', 'End']) {
      press(key);
      pages.push(doc().page);
    }
    expect(pages).toEqual([1, 2, 2, 1, 0, 2]);
    press('k', true);
    expect([store.getState().palette, toastTitles()]).toEqual([true, []]);
  } finally {
    unbind();
  }
});
