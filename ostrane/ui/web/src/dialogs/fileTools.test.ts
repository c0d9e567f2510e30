import { beforeEach, describe, expect, it } from 'vitest';
import { freshDoc } from '../base/actions';
import { deleteBlankPages, emailCopy, extractPictures, nUp, pageNumbersText } from './fileTools';
import { getState, resetStore, setState } from '../base/store';
import { docState } from '../testing/docs';
import { fakeShell } from '../testing/fakeShell';

const toasts = () => getState().toasts.map((t) => [t.kind, t.title, t.body ?? null]);

beforeEach(() => {
  resetStore();
  fakeShell.reset();
  setState({ ready: true, docs: [freshDoc(docState(1, '/d/Q1: plan?.pdf', 20))], active: 1 });
});

describe('deleting blank pages', () => {
  it.each([
    [[2], 'Page 2'],
    [[1, 3, 9], 'Pages 1, 3, 9'],
    [Array.from({ length: 13 }, (_, i) => i + 1), 'Pages 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, …'],
  ])('lists %j as "%s"', (numbers, text) => expect(pageNumbersText(numbers)).toBe(text));

  it('deletes the blank pages in one edit and says which they were', async () => {
    fakeShell.answer('blank_pages', () => [101, 104]);
    fakeShell.answer('edit_doc', () => docState(1, '/d/Q1: plan?.pdf', 18, { canUndo: true }));
    await deleteBlankPages();
    expect(fakeShell.called('edit_doc')).toEqual([{ doc: 1, edit: { kind: 'delete', uids: [101, 104] } }]);
    expect(toasts()).toEqual([['success', 'Deleted 2 blank pages', 'Pages 2, 5']]);
    expect(getState().busy).toBeNull();
  });

  it.each([
    [[], 'No blank pages', 'Every page has text or something printed on it.'],
    [Array.from({ length: 20 }, (_, i) => 100 + i), 'Every page is blank', 'Nothing was deleted.'],
  ])('with %j blank deletes nothing', async (blank, title, body) => {
    fakeShell.answer('blank_pages', () => blank);
    await deleteBlankPages();
    expect(fakeShell.called('edit_doc')).toEqual([]);
    expect(toasts()).toEqual([['info', title, body]]);
  });
});

describe('new documents and copies', () => {
  it('opens an n-up sheet or a booklet as a new tab', async () => {
    let next = 7;
    fakeShell.answer('n_up', () => docState(next++, '', 10, { untitled: true }));
    await nUp(2, 2);
    expect(getState().active).toBe(7);
    // The new sheet is the active document now, so the booklet is made of it.
    await nUp(2, 1, true);
    expect(fakeShell.called('n_up')).toEqual([
      { doc: 1, cols: 2, rows: 2, booklet: false },
      { doc: 7, cols: 2, rows: 1, booklet: true },
    ]);
    expect(getState().docs.map((d) => d.id)).toEqual([1, 7, 8]);
    expect(toasts().map((t) => t[1])).toEqual(['4 pages per sheet', 'Booklet ready']);
  });

  it('shows the mailed copy in its folder when the mail program would not take it', async () => {
    fakeShell.answer('email_copy', () => '/run/user/0/Ostrane email/Q1_ plan_.pdf');
    fakeShell.answer('reveal_in_explorer', () => null);
    await emailCopy();
    expect(fakeShell.called('email_copy')).toEqual([{ doc: 1, name: 'Q1: plan?.pdf' }]);
    expect(fakeShell.called('reveal_in_explorer')).toEqual([{ path: '/run/user/0/Ostrane email/Q1_ plan_.pdf' }]);
    expect(toasts()[0][1]).toBe('Attach the copy to your email');
    fakeShell.reset();
    setState({ toasts: [] });
    fakeShell.answer('email_copy', () => 'sent');
    await emailCopy();
    expect(fakeShell.called('reveal_in_explorer')).toEqual([]);
    expect(toasts()).toEqual([]);
  });

  it('saves the pictures to the chosen folder, and says when there are none', async () => {
    fakeShell.answer('plugin:dialog|open', () => '/out');
    fakeShell.answer('extract_pictures', () => 3);
    await extractPictures();
    expect(fakeShell.called('plugin:dialog|open')).toEqual([{ directory: true, title: 'Save the pictures in…' }]);
    expect(toasts()).toEqual([['success', 'Saved 3 pictures', '/out']]);
    setState({ toasts: [] });
    fakeShell.answer('extract_pictures', () => {
      throw 'Permission denied';
    });
    await extractPictures();
    expect(toasts()).toEqual([['error', "That didn't work", 'Permission denied']]);
    expect(getState().busy).toBeNull();
  });
});
