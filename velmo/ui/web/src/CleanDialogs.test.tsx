import { act } from 'react';
import { expect, it } from 'vitest';
import {
  button, host, installDialogHarness, openedSite, putDoc, render, replies, sent, store, toastTitles,
} from './testing/dialogHarness';

installDialogHarness();

const opened = openedSite([{ uid: 1, w: 595, h: 842, label: '', rev: 0 }]);

async function showDialog(id: string, markups = 0) {
  const doc = store.newDocState(opened);
  doc.markups = Array.from({ length: markups }, (_, i) => ({ id: i + 1 }) as unknown as (typeof doc.markups)[number]);
  putDoc(doc, { dialog: id });
  const { DocToolDialogs } = await import('./DocToolDialogs');
  await render(<DocToolDialogs />);
}

const option = (key: string) => host.querySelector<HTMLInputElement>(`[data-option="${key}"] input`)!;
const reply = () => ({ changed: [], removed: [], meta: store.newDocState(opened).meta, scales: [] });

it('removes hidden information with the nine choices, the defaults ticked', async () => {
  replies.edit_pages = reply();
  await showDialog('sanitize');
  expect(host.querySelector('.modal-title')!.textContent).toBe('Remove hidden information');
  await act(async () => option('bookmarks').click());
  await act(async () => button('Remove').click());
  expect(sent.find((c) => c.cmd === 'edit_pages')!.args.edit).toEqual({
    kind: 'sanitize',
    opts: {
      metadata: true, review: true, comments: false, attachments: true, scripts: true,
      bookmarks: true, forms: false, outsideCrop: true, invisibleText: false,
    },
  });
  expect(store.getState().dialog).toBeNull();
  expect(store.getState().toasts.map((t) => [t.title, t.action?.label])).toEqual([['Hidden information removed', 'Save now']]);
});

it('disables Remove with nothing ticked and warns how many markups leave with the comments', async () => {
  await showDialog('sanitize', 3);
  for (const key of ['metadata', 'review', 'attachments', 'scripts', 'outsideCrop'])
    await act(async () => option(key).click());
  expect(button('Remove').disabled).toBe(true);
  expect(host.querySelector('.clean-notice')).toBeNull();
  await act(async () => option('comments').click());
  expect(button('Remove').disabled).toBe(false);
  expect(host.querySelector('.clean-notice')!.textContent).toBe('3 markups will leave this drawing and the markups list.');
});

it('flattens and says how many markups became part of the pages, with Undo', async () => {
  replies.edit_pages = reply();
  await showDialog('flatten', 1);
  expect(host.querySelector('.clean-notice')!.textContent).toMatch(/^1 markup will leave the markups list and the review panel/);
  await act(async () => button('Flatten').click());
  expect(sent.find((c) => c.cmd === 'edit_pages')!.args.edit).toEqual({ kind: 'flatten' });
  const toasts = store.getState().toasts;
  expect(toasts.map((t) => [t.title, t.body, t.action?.label])).toEqual([
    ['Flattened', '1 markup is part of the pages now and left the markups list. Undo brings them back.', 'Undo'],
  ]);
});

it('keeps the flatten dialog open with the reason when the back end refuses', async () => {
  await showDialog('flatten');
  await act(async () => button('Flatten').click());
  expect(store.getState().dialog).toBe('flatten');
  expect(toastTitles()).toEqual(["That didn't work"]);
  expect(store.getState().busy).toBeNull();
});
