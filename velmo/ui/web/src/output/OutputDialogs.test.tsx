import { act } from 'react';
import { expect, it } from 'vitest';
import {
  button, host, installDialogHarness, openedSite, putDoc, render, replies, sent, store,
} from '../testing/dialogHarness';

installDialogHarness();

const sheets = (n: number, labels: Record<number, string> = {}) =>
  Array.from({ length: n }, (_, i) => ({ uid: 10 + i, w: 2384, h: 1684, label: labels[i] ?? null, rev: 0 }));

async function showDialog(id: string, pages = sheets(6), patch: Record<string, unknown> = {}) {
  const doc = { ...store.newDocState(openedSite(pages)), ...patch };
  putDoc(doc, { dialog: id });
  const { OutputDialogs } = await import('./OutputDialogs');
  await render(<OutputDialogs />);
}

function type(label: string, value: string) {
  const input = host.querySelector<HTMLInputElement>(`input[aria-label="${label}"]`)!;
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
  act(() => {
    input.focus();
    setter.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

const radio = (text: string) =>
  [...host.querySelectorAll('label')].find((l) => l.textContent!.trim().startsWith(text))!.querySelector('input')!;
const alertText = () => host.querySelector('[role="alert"]')?.textContent ?? null;

it('print: a sheet outside the set says so in red and disables Print…', async () => {
  await showDialog('print');
  expect(radio('All 6').checked).toBe(true);
  type('Sheets to use', '7');
  expect(radio('These:').checked).toBe(true);
  expect(alertText()).toBe('There are 6 sheets: 7 is outside them');
  expect(button('Print…').disabled).toBe(true);
  type('Sheets to use', '5-3');
  expect(alertText()).toBeNull();
  expect(button('Print…').disabled).toBe(false);
});

it('print: a pages-view selection starts on These: with its labels, taken once', async () => {
  store.setState({ presetPages: [0, 2] });
  await showDialog('print', sheets(6, { 0: 'A-101' }));
  expect(radio('These:').checked).toBe(true);
  expect(host.querySelector<HTMLInputElement>('input[aria-label="Sheets to use"]')!.value).toBe('A-101, 3');
  expect(host.querySelector<HTMLInputElement>('input[aria-label="Sheets to use"]')!.placeholder).toBe('1-3, A-101');
  expect(store.getState().presetPages).toBeNull();
});

it('print: a one-sheet drawing starts on This sheet with the Standard quality', async () => {
  await showDialog('print', sheets(1, { 0: 'S-1' }));
  expect(radio('This sheet (S-1)').checked).toBe(true);
  expect(host.querySelector('select')!.value).toBe('200');
  expect([...host.querySelectorAll('option')].map((o) => o.textContent)).toEqual([
    'Draft (150 dpi)', 'Standard (200 dpi)', 'High (300 dpi)',
  ]);
});

it('export: text covers the whole set and asks for a file instead of a folder', async () => {
  await showDialog('exportPages');
  expect(button('Choose a folder…')).toBeTruthy();
  expect(host.querySelector('select')!.value).toBe('150');
  act(() => radio('Text').click());
  expect(host.querySelector('input[aria-label="Sheets to use"]')).toBeNull();
  expect(button('Export text…').disabled).toBe(false);
});

it('split: counts the files and refuses what cannot split', async () => {
  await showDialog('split', sheets(10), { pageSel: [] });
  expect(host.querySelector('.modal-title')!.textContent).toBe('Split Site.pdf');
  expect(host.querySelector('[role="status"]')!.textContent).toBe('Makes 10 files.');
  type('Sheets per file', '3');
  expect(host.querySelector('[role="status"]')!.textContent).toBe('Makes 4 files.');
  type('Sheets per file', '0');
  expect(alertText()).toBe('Enter a whole number of sheets per file, 1 or more');
  expect(button('Choose folder and split').disabled).toBe(true);
  act(() => radio('Selected sheets only (0)').click());
  expect(alertText()).toBe('Select sheets in the pages view first');
  type('Sheet ranges', '1-3, 4');
  expect(radio('Ranges').checked).toBe(true);
  expect(host.querySelector('[role="status"]')!.textContent).toBe('Makes 2 files.');
  expect(host.querySelector<HTMLInputElement>('input[aria-label="Sheet ranges"]')!.placeholder).toBe('1-3, 4, 5-10');
});

it('split: writes each part under a name the back end makes unique, then closes', async () => {
  replies.unique_path = ({ path }: { path: string }) => path.replace('.pdf', ' (2).pdf');
  replies.export_pages = ({ dest }: { dest: string }) => dest;
  await showDialog('split', sheets(5), { pageSel: [] });
  const { splitInto } = await import('./split');
  const written = await act(() => splitInto(4, [[10, 11, 12], [13, 14]], '/out'));
  expect(written).toEqual(['/out/Site part 1 (2).pdf', '/out/Site part 2 (2).pdf']);
  expect(sent.filter((c) => c.cmd === 'export_pages').map((c) => c.args.uids)).toEqual([[10, 11, 12], [13, 14]]);
  expect(store.getState().toasts.map((t) => [t.title, t.body])).toEqual([['Saved 2 PDFs', '/out']]);
  expect(store.getState().dialog).toBeNull();
});

it('n-up: offers the three layouts, two to a page first', async () => {
  await showDialog('nup');
  expect([...host.querySelectorAll('input[name="nup"]')].map((i) => (i as HTMLInputElement).checked)).toEqual([true, false, false]);
  expect(host.textContent).toContain('Print double-sided, flip on the short edge, fold and staple.');
  expect(button('Choose where and make it')).toBeTruthy();
});
