import { act } from 'react';
import type { Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { freshDoc } from '../base/actions';
import { PageNumberingDialog } from './PageNumbering';
import { docById, getState, setState } from '../base/store';
import { docState } from '../testing/docs';
import { fakeShell } from '../testing/fakeShell';
import { freshRoot, type Mounted, settle } from '../testing/mount';

let host: HTMLDivElement;
let mounted: Mounted;
let root: Root;
const flush = () => settle();
const button = (text: string) => Array.from(host.querySelectorAll('button')).find((b) => b.textContent === text)!;

beforeEach(() => {
  ({ host, root } = mounted = freshRoot(() => {
    fakeShell.answer('edit_doc', (a) => docById(a.doc as number));
    setState({ ready: true, docs: [freshDoc(docState(1, '/d/book.pdf', 20))], active: 1, dialog: 'labels' });
  }));
});
afterEach(async () => {
  await mounted.unmount();
});

describe('the page-numbering dialog', () => {
  it('previews roman front matter then decimal pages, and saves the ranges as read', async () => {
    fakeShell.answer('page_labels', () => [[{ start: 0, style: 'r', prefix: '', first: 1 }, { start: 4, style: 'D', prefix: '', first: 1 }], []]);
    await act(async () => root.render(<PageNumberingDialog />));
    await flush();
    expect(host.querySelector('.label-preview')?.textContent).toBe('Pages: i, ii, iii, iv, 1, 2, 3, 4, 5, 6, 7, 8, … 16');
    expect(host.querySelectorAll('[data-label-range]').length).toBe(2);
    await act(async () => button('Save').click());
    await flush();
    expect(fakeShell.called('edit_doc')[0].edit).toEqual({
      kind: 'setLabels',
      ranges: [{ start: 0, style: 'r', prefix: '', first: 1 }, { start: 4, style: 'D', prefix: '', first: 1 }],
    });
    expect(getState().toasts.at(-1)).toMatchObject({ title: 'Pages numbered', action: { label: 'Undo' } });
  });

  it('starts from the plain range when the document has none (or reading fails), and saving it clears the labels', async () => {
    fakeShell.answer('page_labels', () => {
      throw 'no';
    });
    await act(async () => root.render(<PageNumberingDialog />));
    await flush();
    expect(host.querySelector('.label-preview')?.textContent).toBe('Pages: 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, … 20');
    await act(async () => button('Add a range').click());
    expect(host.querySelectorAll<HTMLInputElement>('input[aria-label="From page"]')[1].value).toBe('2');
    await act(async () => button('Remove range').click());
    await act(async () => button('Save').click());
    await flush();
    expect(fakeShell.called('edit_doc')[0].edit).toEqual({ kind: 'setLabels', ranges: [] });
    expect(getState().dialog).toBeNull();
  });
});
