import { act, Profiler } from 'react';
import { expect, it } from 'vitest';
import { host, openedSite, putDoc, render, store, installDialogHarness, typeInto } from '../testing/dialogHarness';

installDialogHarness();

const FIELD = 'Type a command or a sheet';
const sheets = (n: number) => Array.from({ length: n }, (_, i) => ({ uid: i + 1, w: 2384, h: 1684, label: `A-${101 + i}`, rev: 0 }));

let commits = 0;

async function showPalette(pageCount = 300) {
  putDoc({ ...store.newDocState(openedSite(sheets(pageCount))), view: { zoom: 0.3, x: 0, y: 0 } }, { palette: true });
  const { PaletteHost } = await import('./Palette');
  commits = 0;
  await render(
    <Profiler id="palette" onRender={() => commits++}>
      <PaletteHost />
    </Profiler>,
  );
}

const field = () => host.querySelector<HTMLInputElement>(`input[aria-label="${FIELD}"]`)!;
const rows = () => [...host.querySelectorAll<HTMLElement>('[role="option"]')];
const titles = () => rows().map((r) => r.querySelector('.palette-title')!.textContent);
const press = (key: string) =>
  act(() => {
    field().dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
  });
const highlighted = () => document.getElementById(field().getAttribute('aria-activedescendant') ?? '');

it('is not drawn again by store changes that leave its list as it is', async () => {
  await showPalette();
  typeInto(FIELD, 'zoom');
  const shown = titles();
  const before = commits;
  const doc = store.getState().docs[0];
  act(() => store.setState({ busy: null, winW: 1500 }));
  act(() => store.updateDoc(doc.id, { view: { zoom: 0.31, x: 2, y: 3 } }));
  act(() => store.updateDoc(doc.id, { page: 7, fileSize: 1234 }));
  act(() => store.setState({ toasts: [] }));
  expect([commits - before, titles()]).toEqual([0, shown]);
});

it.each([
  ['a command that appears', () => store.setState({ mail: true }), 'email a', 'Email a copy…'],
  ['sheets that are renamed', () => store.updateDoc(store.getState().docs[0].id, (d) => ({ pages: d.pages.map((p, i) => ({ ...p, label: `M-${i + 1}` })) })), 'm-3', 'Go to sheet M-3'],
])('follows %s while it is open', async (_case, change, query, found) => {
  await showPalette();
  typeInto(FIELD, query);
  expect(titles()).not.toContain(found);
  act(change);
  expect(titles()[0]).toBe(found);
});

it('draws only the rows near the view, each telling its place in the whole list, and keeps the highlighted one among them', async () => {
  await showPalette();
  const all = Number(rows()[0].getAttribute('aria-setsize'));
  expect(all).toBeGreaterThan(60);
  expect(rows().length).toBeLessThan(30);
  for (let i = 0; i < 40; i++) press('ArrowDown');
  const row = highlighted()!;
  expect([row.getAttribute('aria-selected'), row.getAttribute('aria-posinset'), rows().length < 40]).toEqual(['true', '41', true]);
  expect(rows().map((r) => Number(r.getAttribute('aria-posinset')))).toEqual(
    Array.from({ length: rows().length }, (_, i) => Number(rows()[0].getAttribute('aria-posinset')) + i),
  );
  // A new query goes back to its first row.
  typeInto(FIELD, 'sheet a-1');
  expect([highlighted()?.getAttribute('aria-posinset'), titles().slice(0, 5)]).toEqual([
    '1',
    ['Go to sheet A-101', 'Go to sheet A-102', 'Go to sheet A-103', 'Go to sheet A-104', 'Go to sheet A-105'],
  ]);
});

it('runs the highlighted row with Enter after closing, however far down it is', async () => {
  await showPalette(3);
  typeInto(FIELD, '');
  const all = Number(rows()[0].getAttribute('aria-setsize'));
  let steps = 0;
  while (highlighted()!.querySelector('.palette-title')!.textContent !== 'Next sheet' && steps < all) {
    press('ArrowDown');
    steps++;
  }
  expect(steps).toBeGreaterThan(12);
  press('Enter');
  expect([store.getState().palette, store.getState().docs[0].page]).toEqual([false, 1]);
});

it('is drawn once, hidden, when the page is first idle, without taking the focus, and then leaves the page', async () => {
  putDoc({ ...store.newDocState(openedSite(sheets(3))), view: { zoom: 0.3, x: 0, y: 0 } }, { palette: false });
  const { PaletteHost } = await import('./Palette');
  const outside = document.createElement('button');
  document.body.append(outside);
  outside.focus();
  await render(<PaletteHost />);
  expect(host.querySelector('.palette')).toBeNull();
  const seen = async (test: () => boolean) => {
    for (let i = 0; i < 100 && !test(); i++) await act(() => new Promise((r) => setTimeout(r, 20)));
    return test();
  };
  expect(await seen(() => !!host.querySelector('.palette-rehearsal .palette'))).toBe(true);
  const rehearsal = host.querySelector('.palette-rehearsal')!;
  expect([rehearsal.getAttribute('aria-hidden'), rehearsal.hasAttribute('inert'), document.activeElement]).toEqual(['true', true, outside]);
  // Nothing that asks whether a dialog is open (Space on the sheet, an open text edit) may take it for one.
  expect(document.querySelector('[role="dialog"], [aria-modal]')).toBeNull();
  expect(await seen(() => !host.querySelector('.palette'))).toBe(true);
  // The real opening afterwards takes the focus as always.
  act(() => store.setState({ palette: true }));
  expect(document.activeElement).toBe(field());
  outside.remove();
});
