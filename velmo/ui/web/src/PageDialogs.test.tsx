import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import type { Edit, OpenedDoc } from './engine';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let host: HTMLDivElement;
let root: Root;
let sent: Edit[];
let store: typeof import('./store');

beforeEach(async () => {
  vi.resetModules();
  sent = [];
  window.__SHELL__ = {
    label: 'main',
    invoke: async (cmd, args = {}) => {
      if (cmd === 'edit_pages') {
        sent.push(args.edit as Edit);
        const d = store.docById(1)!;
        return { meta: d.meta, changed: [], removed: [], scales: d.scales, created: [], pages: d.pages, viewports: d.viewports };
      }
      if (cmd === 'label_ranges') return [{ start: 0, style: 'D', prefix: '', first: 1 }];
      if (cmd === 'render') throw 'skipped';
      return [];
    },
    listen: async () => () => {},
  };
  store = await import('./store');
  host = document.createElement('div');
  document.body.append(host);
  root = createRoot(host);
});

afterEach(() => {
  act(() => root.unmount());
  host.remove();
  delete window.__SHELL__;
});

async function show(dialog: 'crop' | 'labels', pages: [number, number][], presetPages: number[] | null = null) {
  const opened: OpenedDoc = {
    id: 1, path: '/a.pdf', name: 'a.pdf', openMs: 1, encrypted: false, guard: null,
    pages: pages.map(([w, h], i) => ({ uid: 10 + i, w, h, label: null, rev: 0 })),
  };
  store.setState({ docs: [store.newDocState(opened)], active: 1, dialog, presetPages });
  const { PageDialogHost } = await import('./PageDialogs');
  await act(async () => root.render(<PageDialogHost />));
}

const button = (name: string) => [...host.querySelectorAll('button')].find((b) => b.textContent === name)!;
const field = (label: string) =>
  [...host.querySelectorAll('label')].find((l) => l.textContent?.startsWith(label))!.querySelector('input')!;
const type = (input: HTMLInputElement, value: string) =>
  act(() => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
const alerts = () => [...host.querySelectorAll('[role="alert"]')].map((a) => a.textContent);

it('crop: typing one margin sets all four, Crop sends them in points for the preset sheets', async () => {
  await show('crop', [[595, 842], [595, 842], [595, 842]], [1, 2]);
  expect(host.querySelector<HTMLInputElement>('[aria-label="Sheets"]')!.value).toBe('2, 3');
  await type(field('Left'), '25.4');
  expect(field('Bottom').value).toBe('25.4');
  expect([button('Crop').disabled, alerts()]).toEqual([false, []]);
  await act(async () => button('Crop').click());
  expect(sent).toEqual([{ kind: 'crop', uids: [11, 12], margins: [72, 72, 72, 72] }]);
  expect(store.getState().dialog).toBeNull();
  expect(store.getState().toasts.at(-1)?.title).toBe('Sheets cropped');
});

it('crop: 10 mm on a 20-point sheet is refused on the page; an empty or negative margin disables Crop', async () => {
  await show('crop', [[20, 20]]);
  expect(alerts()).toEqual(['That would leave almost nothing of the sheet.']);
  expect(button('Crop').disabled).toBe(true);
  await act(async () => host.querySelector<HTMLInputElement>('input[type="checkbox"]')!.click());
  await type(field('Top'), '');
  expect(alerts()).toContain('Each margin is a number of millimetres, 0 or more.');
  await type(field('Top'), '-1');
  expect(button('Crop').disabled).toBe(true);
  await act(async () => button('Remove white margins').click());
  expect(sent).toEqual([{ kind: 'cropToContent', uids: [10], pad: 6 }]);
});

it('labels: the untouched default saves as no labels; a prefix saves its range', async () => {
  await show('labels', [[595, 842], [595, 842]]);
  await act(async () => {});
  expect(host.querySelector('[data-testid="labels-preview"]')!.textContent).toBe('Sheets: 1, 2');
  await act(async () => button('Save').click());
  expect(sent).toEqual([{ kind: 'setLabels', ranges: [] }]);
  await show('labels', [[595, 842], [595, 842]]);
  await act(async () => {});
  await type(host.querySelector<HTMLInputElement>('[aria-label="Prefix"]')!, 'A-');
  expect(host.querySelector('[data-testid="labels-preview"]')!.textContent).toBe('Sheets: A-1, A-2');
  await act(async () => button('Save').click());
  expect(sent[1]).toEqual({ kind: 'setLabels', ranges: [{ start: 0, style: 'D', prefix: 'A-', first: 1 }] });
  expect(store.getState().toasts.at(-1)?.title).toBe('Sheets numbered');
});
