import { act } from 'react';
import { expect, it } from 'vitest';
import {
  button, host, installDialogHarness, openedSite, putDoc, render, replies, sent, store, toastTitles, typeInto as type,
} from './testing/dialogHarness';

installDialogHarness();

const opened = openedSite([{ uid: 1, w: 595, h: 842, label: '', rev: 0 }]);

async function showDialog(id: string) {
  putDoc(store.newDocState(opened), { dialog: id });
  const { DocToolDialogs } = await import('./DocToolDialogs');
  await render(<DocToolDialogs />);
}

const problem = () => host.querySelector('[data-problem]')!;

it('keeps Protect disabled for a 5-character open password and says why in red', async () => {
  replies.doc_tools = { encrypted: false, protect: null, optimize: null };
  await showDialog('protect');
  type('Password', 'abcde');
  type('Type it again', 'abcde');
  expect(button('Protect').disabled).toBe(true);
  expect([problem().textContent, problem().className]).toEqual(['Use at least 6 characters for the open password.', 'danger']);
});

it('sends the open password with every permission granted when restriction is off', async () => {
  replies.doc_tools = { encrypted: false, protect: null, optimize: null };
  replies.edit_pages = { changed: [], removed: [], meta: store.newDocState(opened).meta, scales: [] };
  await showDialog('protect');
  type('Password', 'secret12');
  type('Type it again', 'secret12');
  await act(async () => button('Protect').click());
  const edit = sent.find((c) => c.cmd === 'edit_pages')!;
  expect(edit.args.edit).toEqual({
    kind: 'setSecurity',
    plan: {
      kind: 'set',
      value: { userPassword: 'secret12', ownerPassword: '', allowPrint: true, allowCopy: true, allowEdit: true, allowComments: true, allowForms: true },
    },
  });
  expect(store.getState().dialog).toBeNull();
  expect(toastTitles()).toEqual(['Protection set']);
});

it('shows the compression preview, and Already compact when saving would not shrink the file', async () => {
  replies.doc_tools = { encrypted: false, protect: null, optimize: null };
  replies.compress_preview = [2_000_000, 2_100_000];
  await showDialog('compress');
  const figure = (name: string) => host.querySelector(`[data-figure="${name}"]`)!.textContent;
  expect(figure('now')).toBe('Now1.91 MB');
  expect(figure('after')).toBe('After2.00 MBAlready compact');
  expect(sent.find((c) => c.cmd === 'compress_preview')!.args).toEqual({ doc: 4, linearize: true, shrink: null });
  replies.compress_preview = [2_000_000, 500_000];
  await act(async () => host.querySelectorAll<HTMLInputElement>('input[type="radio"]')[2].click());
  expect(sent.filter((c) => c.cmd === 'compress_preview').at(-1)!.args).toEqual({
    doc: 4, linearize: true, shrink: { dpi: 150, quality: 75 },
  });
  expect(figure('after')).toBe('After488 KB75% smaller');
});
