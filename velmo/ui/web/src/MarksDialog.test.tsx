import { act } from 'react';
import { expect, it } from 'vitest';
import {
  button, host, installDialogHarness, openedSite, putDoc, render, replies, sent, store, toastTitles, typeInto as type,
} from './testing/dialogHarness';

installDialogHarness(() => ({ get_settings: {} }));

const opened = openedSite([
  { uid: 11, w: 595, h: 842, label: '', rev: 0 },
  { uid: 12, w: 595, h: 842, label: '', rev: 0 },
  { uid: 13, w: 2384, h: 1684, label: '', rev: 0 },
]);

async function showDialog(id: string, presetPages: number[] | null = null) {
  const doc = store.newDocState(opened);
  replies.edit_pages = { changed: [], removed: [], meta: doc.meta, scales: [] };
  putDoc(doc, { dialog: id, presetPages });
  const { DocToolDialogs } = await import('./DocToolDialogs');
  await render(<DocToolDialogs />);
}

const sentMarks = () => sent.find((c) => c.cmd === 'edit_pages')?.args.edit as { kind: string; marks: Record<string, unknown> } | undefined;

it('adds the default page-number footer to every sheet', async () => {
  await showDialog('marks');
  await act(async () => button('Add to pages').click());
  const edit = sentMarks()!;
  expect(edit.kind).toBe('addMarks');
  expect(edit.marks).toMatchObject({
    header: null,
    footer: { left: '', center: 'Page {page} of {pages}', right: '' },
    watermark: null,
    background: null,
    size: 9,
    color: [24, 29, 40],
    margin: 28,
    uids: [],
    start: 1,
    batesPrefix: '',
    batesStart: 1,
    batesDigits: 6,
  });
  expect(edit.marks.date).toMatch(/^\d{2}\/\d{2}\/\d{4}$/);
  expect(store.getState().dialog).toBeNull();
  expect(store.getState().toasts.map((t) => [t.title, t.body])).toEqual([
    ['Header and footer added', 'They are part of the pages now; Undo takes them off.'],
  ]);
});

it('says there is nothing to add when every slot is empty, and sends nothing', async () => {
  await showDialog('marks');
  type('Footer centre', '');
  await act(async () => button('Add to pages').click());
  expect(sentMarks()).toBeUndefined();
  expect(toastTitles()).toEqual(['Nothing to add']);
});

it('shows the Bates example and blocks adding while a number is out of range', async () => {
  await showDialog('marks');
  type('Prefix', 'ABC');
  type('Start', '7');
  type('Digits', '4');
  expect(host.querySelector('[data-bates-example]')!.textContent).toBe('e.g. ABC0007');
  type('Size', '30');
  expect(host.querySelector('[role="alert"]')!.textContent).toBe('Size must be a whole number from 6 to 24.');
  expect(button('Add to pages').disabled).toBe(true);
  type('Size', '12');
  type('Digits', '13');
  expect(host.querySelector('[role="alert"]')!.textContent).toBe('Bates digits must be a whole number from 1 to 12.');
});

it('marks only the sheets the pages view chose, and sends uids', async () => {
  await showDialog('marks', [0, 2]);
  expect(host.querySelector<HTMLInputElement>('input[aria-label="Sheets"]')!.value).toBe('1, 3');
  await act(async () => button('Add to pages').click());
  expect(sentMarks()!.marks.uids).toEqual([11, 13]);
});

it('opens the watermark tab with the stored watermark and keeps the form after adding', async () => {
  replies.get_settings = { lastWatermark: { text: 'DRAFT', angle: 30, color: '#2855f9', tile: true, size: 'big' } };
  replies.set_settings = {};
  await showDialog('watermark');
  await act(async () => {});
  expect(host.querySelector<HTMLInputElement>('input[aria-label="Watermark text"]')!.value).toBe('DRAFT');
  await act(async () => button('Add to pages').click());
  expect(sentMarks()!.marks).toMatchObject({
    header: null,
    footer: null,
    background: null,
    watermark: {
      text: 'DRAFT', size: 64, color: [40, 85, 249], opacity: 0.18, rotation: 30, behind: false,
      font: 'helvetica-bold', position: 'center', tile: true, image: null,
    },
  });
  const stored = sent.find((c) => c.cmd === 'set_settings')!.args.patch as { lastWatermark: Record<string, unknown> };
  expect(stored.lastWatermark).toMatchObject({ text: 'DRAFT', angle: 30, size: 64 });
  expect(toastTitles()).toEqual(['Watermark added']);
});

it('asks for a picture before adding a picture watermark', async () => {
  await showDialog('watermark');
  await act(async () => host.querySelectorAll<HTMLInputElement>('input[type="radio"]')[1].click());
  await act(async () => button('Add to pages').click());
  expect(sentMarks()).toBeUndefined();
  expect(store.getState().toasts.map((t) => [t.title, t.body])).toEqual([['Choose a picture first', 'A logo works well.']]);
});

it('sends the chosen background colour from the background tab', async () => {
  await showDialog('background');
  await act(async () => host.querySelector<HTMLButtonElement>('button[aria-label="#ecfaf1"]')!.click());
  await act(async () => button('Add to pages').click());
  expect(sentMarks()!.marks).toMatchObject({ header: null, footer: null, watermark: null, background: [236, 250, 241] });
  expect(toastTitles()).toEqual(['Background added']);
});

it('opens the properties in edit mode from the details entry and sends only changed details', async () => {
  replies.doc_properties = { title: 'Old', author: 'Ann', subject: '', keywords: '', pages: 3 };
  replies.word_count = 12;
  const doc = store.newDocState(opened);
  replies.edit_pages = { changed: [], removed: [], meta: doc.meta, scales: [] };
  putDoc(doc);
  const { DocToolDialogs, openDetailsEditor } = await import('./DocToolDialogs');
  openDetailsEditor();
  await render(<DocToolDialogs />);
  await act(async () => {});
  expect(host.querySelector<HTMLInputElement>('input[data-autofocus]')!.value).toBe('Old');
  await act(async () => button('Change details').click());
  expect(sent.some((c) => c.cmd === 'edit_pages')).toBe(false);
  await act(async () => button('Edit details').click());
  const input = [...host.querySelectorAll<HTMLInputElement>('input')][0];
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
  act(() => {
    setter.call(input, 'Level 3 plan');
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
  await act(async () => button('Change details').click());
  expect(sent.find((c) => c.cmd === 'edit_pages')!.args.edit).toEqual({
    kind: 'setInfo',
    info: { title: 'Level 3 plan', author: 'Ann', subject: '', keywords: '' },
  });
});
