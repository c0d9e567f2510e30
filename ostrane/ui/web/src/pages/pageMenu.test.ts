import { beforeEach, describe, expect, it } from 'vitest';
import type { MenuEntry, MenuItem } from '@velmo/ContextMenu';
import { closeDoc, freshDoc } from '../base/actions';
import { pageMenu, pageMenuTitle } from './pageMenu';
import { copyPages, deletePages, insertBlank, pageWords, pasteCopiedPages, splitInto, uprightLandscape } from './pageTools';
import { docById, getState, resetStore, setState, type Doc } from '../base/store';
import { docState } from '../testing/docs';
import { fakeShell } from '../testing/fakeShell';

const edits = () => fakeShell.called('edit_doc').map((a) => [a.doc, a.edit]);
const doc = (id = 1) => docById(id)!;
const find = (items: MenuEntry[], id: string): MenuItem | undefined => {
  for (const e of items) {
    if (e === 'separator') continue;
    if (e.id === id) return e;
    const inner = e.submenu && find(e.submenu, id);
    if (inner) return inner;
  }
  return undefined;
};
const uidsOf = (d: Doc, numbers: number[]) => numbers.map((n) => d.pages[n - 1].uid);

beforeEach(() => {
  resetStore();
  fakeShell.reset();
  fakeShell.answer('edit_doc', (a) => ({ ...docById(a.doc as number)!, canUndo: true }));
  setState({ ready: true, docs: [freshDoc(docState(1, '/d/plan.pdf', 5)), freshDoc(docState(2, '/d/other.pdf', 2))], active: 1, mode: 'pages' });
});

describe('page-set wording', () => {
  it.each([
    [[3], 'page 3', 'Page 3'],
    [[2, 3, 4], 'pages 2-4', '3 pages'],
    [[1, 3], '2 pages', '2 pages'],
  ])('pages %j are "%s" in the menu titled "%s"', (numbers, words, title) => {
    expect(pageWords(doc(), uidsOf(doc(), numbers))).toBe(words);
    expect(pageMenuTitle(uidsOf(doc(), numbers), doc())).toBe(title);
    expect(find(pageMenu(doc(), uidsOf(doc(), numbers)), 'delete')?.label).toBe(`Delete ${words}`);
  });
});

describe('the page menu', () => {
  it('disables Cut and Delete for every page and Copy as a picture unless one page', () => {
    const all = pageMenu(doc(), uidsOf(doc(), [1, 2, 3, 4, 5]));
    expect([find(all, 'cut')?.disabled, find(all, 'delete')?.disabled, find(all, 'copy-image')?.disabled]).toEqual([true, true, true]);
    const one = pageMenu(doc(), uidsOf(doc(), [2]));
    expect([find(one, 'cut')?.disabled, find(one, 'delete')?.disabled, find(one, 'copy-image')?.disabled]).toEqual([false, false, false]);
    expect(find(one, 'save-each')?.label).toBe('Save this page as a PDF…');
  });

  it('offers "To the start" for pages 1 and 3 but not 1-3, and sends the moved order', async () => {
    expect(find(pageMenu(doc(), uidsOf(doc(), [1, 2, 3])), 'move-start')?.disabled).toBe(true);
    expect(find(pageMenu(doc(), uidsOf(doc(), [4, 5])), 'move-end')?.disabled).toBe(true);
    const item = find(pageMenu(doc(), uidsOf(doc(), [1, 3])), 'move-start')!;
    expect(item.disabled).toBe(false);
    item.run();
    await Promise.resolve();
    expect(edits()).toEqual([[1, { kind: 'reorder', order: uidsOf(doc(), [1, 3, 2, 4, 5]) }]]);
  });

  it('rotates the menu pages half a turn and hands its pages to the dialogs', async () => {
    const items = pageMenu(doc(), uidsOf(doc(), [2, 4]));
    find(items, 'rotate-180')!.run();
    await Promise.resolve();
    expect(edits()).toEqual([[1, { kind: 'rotate', uids: uidsOf(doc(), [2, 4]), quarterTurns: 2 }]]);
    find(items, 'print')!.run();
    expect([getState().dialog, getState().presetPages]).toEqual(['print', [1, 3]]);
  });
});

describe('page tools', () => {
  it('refuses to delete every page before anything is sent', async () => {
    setState({ docs: getState().docs.map((d) => (d.id === 1 ? { ...d, sel: d.pages.map((p) => p.uid) } : d)) });
    await deletePages();
    expect(edits()).toEqual([]);
    expect(getState().toasts.map((t) => [t.title, t.body])).toEqual([['A PDF needs at least one page', 'Keep one page, or close the file instead.']]);
  });

  it('inserts a blank page after or before the target pages, and at the end without any', async () => {
    setState({ docs: getState().docs.map((d) => (d.id === 1 ? { ...d, sel: uidsOf(d, [2, 4]) } : d)) });
    await insertBlank(true);
    await insertBlank(false);
    setState({ docs: getState().docs.map((d) => (d.id === 1 ? { ...d, sel: [] } : d)) });
    await insertBlank(true);
    expect(edits().map(([, e]) => e)).toEqual([{ kind: 'insertBlank', at: 4 }, { kind: 'insertBlank', at: 1 }, { kind: 'insertBlank', at: 5 }]);
  });
});

describe('turning landscape pages upright', () => {
  it('turns only the pages wider than tall, and says so when there are none', async () => {
    const pages = [{ w: 595, h: 842 }, { w: 2592, h: 1728 }, { w: 842, h: 595 }, { w: 600, h: 600 }].map((p, i) => ({ uid: 50 + i, rev: 0, ...p }));
    setState({ docs: [freshDoc({ ...docState(1, '/d/mixed.pdf'), pages })], active: 1 });
    await uprightLandscape();
    expect(edits()).toEqual([[1, { kind: 'rotate', uids: [51, 52], quarterTurns: 1 }]]);
    expect(getState().toasts.at(-1)).toMatchObject({ title: 'Turned 2 landscape pages upright', action: { label: 'Undo' } });
    setState({ docs: [freshDoc(docState(1, '/d/plan.pdf', 2))], active: 1 });
    await uprightLandscape();
    expect(getState().toasts.at(-1)).toMatchObject({ title: 'No landscape pages', body: 'Every page is already upright.' });
  });
});

describe('the page clipboard', () => {
  it('cutting pages 2-3 of five and pasting after page 5 of the same document sends one reorder', async () => {
    copyPages(doc(), uidsOf(doc(), [2, 3]), true);
    expect(getState().toasts.at(-1)?.title).toBe('Cut pages 2-3');
    await pasteCopiedPages(doc(), 5);
    expect(edits()).toEqual([[1, { kind: 'reorder', order: uidsOf(doc(), [1, 4, 5, 2, 3]) }]]);
  });

  it('pastes copied pages into another document and keeps them for another paste; cut pages leave their source', async () => {
    copyPages(doc(1), uidsOf(doc(1), [1, 2]), false);
    await pasteCopiedPages(doc(2), 1);
    await pasteCopiedPages(doc(2), 0);
    expect(edits()).toEqual([
      [2, { kind: 'pastePages', from: 1, uids: [100, 101], at: 1 }],
      [2, { kind: 'pastePages', from: 1, uids: [100, 101], at: 0 }],
    ]);
    fakeShell.calls = [];
    copyPages(doc(1), uidsOf(doc(1), [5]), true);
    await pasteCopiedPages(doc(2), 2);
    expect(edits()).toEqual([[2, { kind: 'pastePages', from: 1, uids: [104], at: 2 }], [1, { kind: 'delete', uids: [104] }]]);
  });

  it('tells "Nothing to paste" when the source document was closed', async () => {
    copyPages(doc(2), uidsOf(doc(2), [1]), false);
    closeDoc(2, true);
    await pasteCopiedPages(doc(1), 0);
    expect(edits()).toEqual([]);
    expect(getState().toasts.at(-1)).toMatchObject({ title: 'Nothing to paste', body: 'The document you copied from was closed.' });
  });
});

describe('splitting into files', () => {
  it('numbers twelve parts 01 to 12 and takes the free name unique_path gives', async () => {
    setState({ docs: [freshDoc(docState(1, '/d/plan.pdf', 12))], active: 1 });
    fakeShell.answer('plugin:dialog|open', () => '/out');
    fakeShell.answer('unique_path', (a) => ((a.path as string).endsWith('part 03.pdf') ? '/out/plan part 03 (2).pdf' : a.path));
    fakeShell.answer('export_pages', (a) => a.dest);
    await splitInto(doc().pages.map((p) => [p.uid]));
    const asked = fakeShell.called('unique_path').map((a) => a.path);
    expect(asked[0]).toBe('/out/plan part 01.pdf');
    expect(asked[11]).toBe('/out/plan part 12.pdf');
    expect(fakeShell.called('export_pages')[2]).toEqual({ doc: 1, uids: [102], dest: '/out/plan part 03 (2).pdf' });
    expect(fakeShell.called('plugin:dialog|open')[0]).toEqual({ directory: true, title: 'Choose a folder for the split files' });
    expect(getState().toasts.at(-1)).toMatchObject({ kind: 'success', title: 'Split into 12 files', body: '/out' });
    expect(getState().busy).toBeNull();
  });

  it('stops at the first failure and says so', async () => {
    fakeShell.answer('plugin:dialog|open', () => '/out');
    fakeShell.answer('unique_path', (a) => a.path);
    fakeShell.answer('export_pages', (a) => {
      if ((a.dest as string).includes('part 2')) throw 'disk full';
      return a.dest;
    });
    await splitInto([[100], [101], [102]]);
    expect(fakeShell.called('export_pages').length).toBe(2);
    expect(getState().toasts.at(-1)).toMatchObject({ kind: 'error', title: 'Split stopped', body: 'disk full' });
  });
});
