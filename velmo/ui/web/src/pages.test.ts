import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Edit, MarkupChange, OpenedDoc, PageInfo } from './engine';

type Pages = typeof import('./pages');
type Menu = typeof import('./pageMenu');
type Store = typeof import('./store');

let pages: Pages;
let menu: Menu;
let store: Store;

/** Edits the scripted back end received, per document. */
let sent: { doc: number; edit: Edit }[];
/** The back end's answer to an edit: a new page list, or a refusal text. */
let answer: (doc: number, edit: Edit) => PageInfo[] | string;
let dialogAnswer: string | string[] | null;
/** New PDFs the scripted back end wrote: the uids and the file. */
let exported: { uids: number[]; dest: string }[];

const page = (uid: number, label: string | null = null): PageInfo => ({ uid, w: 595, h: 842, label, rev: 0 });

const meta = () => ({
  load: { state: 'ready' as const },
  readonly: null,
  dirty: true,
  canUndo: true,
  canRedo: false,
  undoLabel: 'Edit',
  redoLabel: null,
  history: ['Edit'],
  future: [],
});

function change(list: PageInfo[]): MarkupChange {
  return { meta: meta(), changed: [], removed: [], scales: list.map(() => null), created: [], pages: list, viewports: list.map(() => []) };
}

async function load() {
  const { vi } = await import('vitest');
  vi.resetModules();
  sent = [];
  exported = [];
  dialogAnswer = null;
  answer = (doc) => docPages(doc);
  window.__SHELL__ = {
    label: 'main',
    invoke: async (cmd, args = {}) => {
      if (cmd === 'edit_pages') {
        const doc = args.doc as number;
        const edit = args.edit as Edit;
        sent.push({ doc, edit });
        const next = answer(doc, edit);
        if (typeof next === 'string') throw next;
        return change(next);
      }
      if (cmd === 'plugin:dialog|open') return dialogAnswer;
      if (cmd === 'plugin:dialog|save') return `${args.defaultPath}`;
      if (cmd === 'export_pages') {
        exported.push({ uids: args.uids as number[], dest: args.dest as string });
        return args.dest;
      }
      if (cmd === 'unique_path') return args.path;
      if (cmd === 'outline' || cmd === 'list_attachments') return [];
      throw new Error(`unexpected command ${cmd}`);
    },
    listen: async () => () => {},
  };
  store = await import('./store');
  pages = await import('./pages');
  menu = await import('./pageMenu');
}

const docPages = (doc: number) => store.docById(doc)!.pages;

function openDoc(id: number, list: PageInfo[], name = `d${id}.pdf`) {
  const opened: OpenedDoc = { id, path: `/d/${name}`, name, pages: list, openMs: 1, encrypted: false, guard: null };
  store.setState((s) => ({ docs: [...s.docs, { ...store.newDocState(opened), meta: meta() }], active: id }));
}

const toasts = () => store.getState().toasts.map((t) => [t.kind, t.title, t.body ?? null]);
const uidsOf = (doc: number) => docPages(doc).map((p) => p.uid);

beforeEach(load);
afterEach(() => {
  delete window.__SHELL__;
});

describe('pages label', () => {
  const list = [page(1), page(2), page(3), page(4, 'A-101')];
  it.each([
    [[1, 2, 3], 'sheets 1-3'],
    [[1, 3], '2 sheets'],
    [[4], 'sheet A-101'],
    [[2], 'sheet 2'],
    [[3, 2], 'sheets 2-3'],
    [[3, 4], 'sheets 3-4'],
  ])('%j is called %j', (uids, text) => {
    expect(pages.pagesLabel({ pages: list }, uids)).toBe(text);
  });
});

describe('orders of a move', () => {
  const d = { pages: [1, 2, 3, 4, 5].map((u) => page(u)) };
  it.each([
    [[4], 0, [4, 1, 2, 3, 5]],
    [[1, 3], 5, [2, 4, 5, 1, 3]],
    [[2, 4], 3, [1, 3, 2, 4, 5]],
    [[5, 1], 2, [2, 1, 5, 3, 4]],
  ])('%j before index %i gives %j', (uids, index, order) => {
    expect(pages.orderMovedBefore(d, uids, index)).toEqual(order);
  });
});

describe('edits sent', () => {
  beforeEach(() => openDoc(1, [page(11), page(12), page(13), page(14)]));

  it('rotates the selected pages in document order with the quarter turns', async () => {
    store.updateDoc(1, { pageSel: [14, 12] });
    expect(await pages.rotate(-1)).toBe(true);
    expect(sent).toEqual([{ doc: 1, edit: { kind: 'rotate', uids: [12, 14], quarterTurns: -1 } }]);
  });

  it('acts on the current page when nothing is selected', async () => {
    store.updateDoc(1, { page: 2 });
    await pages.duplicate();
    expect(sent.map((s) => s.edit)).toEqual([{ kind: 'duplicate', uids: [13] }]);
  });

  it('deletes with the label taken before the pages go, offering Undo', async () => {
    answer = (doc, edit) => docPages(doc).filter((p) => !(edit as { uids: number[] }).uids.includes(p.uid));
    store.updateDoc(1, { pageSel: [11, 12, 13] });
    expect(await pages.deletePages()).toBe(true);
    expect(sent.map((s) => s.edit)).toEqual([{ kind: 'delete', uids: [11, 12, 13] }]);
    expect(uidsOf(1)).toEqual([14]);
    expect(store.docById(1)!.pageSel).toEqual([]);
    expect(toasts()).toEqual([['info', 'Deleted sheets 1-3', 'Their markups come back with Undo.']]);
    expect(store.getState().toasts[0].action?.label).toBe('Undo');
  });

  it('refuses to delete every page and sends nothing', async () => {
    store.updateDoc(1, { pageSel: [11, 12, 13, 14] });
    expect(await pages.deletePages()).toBe(false);
    expect(sent).toEqual([]);
    expect(toasts()).toEqual([['info', 'A PDF needs at least one page', 'Keep one page, or close the file instead.']]);
  });

  it('inserts a blank page after the last target page', async () => {
    store.updateDoc(1, { pageSel: [12, 11] });
    await pages.insertBlank();
    expect(sent.map((s) => s.edit)).toEqual([{ kind: 'insertBlank', at: 2 }]);
  });

  it('inserts files from the dialog after the targets, and a cancelled dialog sends nothing', async () => {
    dialogAnswer = null;
    expect(await pages.insertFiles()).toBe(false);
    dialogAnswer = ['/x/a.pdf', '/x/b.png'];
    store.updateDoc(1, { page: 3 });
    expect(await pages.insertFiles()).toBe(true);
    expect(sent.map((s) => s.edit)).toEqual([{ kind: 'insertFiles', paths: ['/x/a.pdf', '/x/b.png'], at: 4 }]);
    expect(toasts().at(-1)).toEqual(['success', 'Inserted 2 files', null]);
    expect(store.getState().busy).toBeNull();
  });

  it('names one inserted file and replaces pages with a file', async () => {
    await pages.insertFiles(1, 0, ['/x/plan.pdf']);
    await pages.replaceWithFile(1, [12, 13], '/x/new.pdf');
    expect(sent.map((s) => s.edit)).toEqual([
      { kind: 'insertFiles', paths: ['/x/plan.pdf'], at: 0 },
      { kind: 'replacePages', uids: [12, 13], path: '/x/new.pdf' },
    ]);
    expect(toasts().map((t) => t[1])).toEqual(['Inserted plan.pdf', 'Replaced sheets 2-3']);
  });

  it('moves to the start and the end, and sends nothing when the order stays', async () => {
    expect(await pages.moveTo('start', 1, [11, 12])).toBe(false);
    expect(await pages.moveBefore(1, 1, [11])).toBe(false);
    expect(await pages.moveTo('end', 1, [12, 11])).toBe(true);
    expect(await pages.moveBefore(0, 1, [14])).toBe(true);
    expect(sent.map((s) => s.edit)).toEqual([
      { kind: 'reorder', order: [13, 14, 11, 12] },
      { kind: 'reorder', order: [14, 11, 12, 13] },
    ]);
  });

  it('shows the back end refusal and leaves the pages as they were', async () => {
    answer = () => 'that crop leaves almost nothing of a page';
    store.updateDoc(1, { pageSel: [12] });
    expect(await pages.rotate(1)).toBe(false);
    expect(uidsOf(1)).toEqual([11, 12, 13, 14]);
    expect(store.docById(1)!.pageSel).toEqual([12]);
    expect(toasts()).toEqual([['error', "That didn't work", 'that crop leaves almost nothing of a page']]);
  });

  it('sends the whole-document kinds with their busy text and messages', async () => {
    let busyWhileSent: string | null = null;
    answer = (doc) => {
      busyWhileSent = store.getState().busy;
      return docPages(doc);
    };
    await pages.deleteBlankPages();
    expect(busyWhileSent).toBe('Looking for blank pages…');
    await pages.uprightLandscape();
    expect(sent.map((s) => s.edit)).toEqual([{ kind: 'deleteBlank' }, { kind: 'upright' }]);
    expect(toasts().map((t) => [t[1], t[2]])).toEqual([
      ['Blank pages deleted', 'Pages with markups on them were kept.'],
      ['Landscape pages turned upright', null],
    ]);
    expect(store.getState().busy).toBeNull();
  });

  it('pastes a picture as a data URL after the current page', async () => {
    store.updateDoc(1, { page: 1 });
    await pages.pasteImage(new Blob([new Uint8Array([137, 80, 78, 71])], { type: 'image/png' }));
    expect(sent.map((s) => s.edit)).toEqual([{ kind: 'insertImageData', data: 'data:image/png;base64,iVBORw==', at: 2 }]);
    expect(toasts().at(-1)).toEqual(['success', 'Pasted the picture as sheet 3', null]);
  });
});

describe('copy and paste of pages', () => {
  beforeEach(() => {
    openDoc(1, [page(11), page(12), page(13)], 'a.pdf');
    openDoc(2, [page(21), page(22)], 'b.pdf');
  });

  it('a copy pastes into another drawing and stays for further pastes', async () => {
    pages.copyPages(false, 1, [12, 11]);
    expect(toasts()[0]).toEqual([
      'info',
      'Copied sheets 1-2',
      'Paste into this or another open drawing with Ctrl+V in the pages view. Their markups come too.',
    ]);
    store.updateDoc(2, { page: 0 });
    expect(await pages.pastePages(2)).toBe(true);
    expect(await pages.pastePages(2, 2)).toBe(true);
    expect(sent).toEqual([
      { doc: 2, edit: { kind: 'pastePages', from: 1, uids: [11, 12], at: 1 } },
      { doc: 2, edit: { kind: 'pastePages', from: 1, uids: [11, 12], at: 2 } },
    ]);
  });

  it('a cut pasted into another drawing deletes from the source only after the paste succeeded', async () => {
    pages.copyPages(true, 1, [13]);
    answer = () => 'the pages could not be copied';
    expect(await pages.pastePages(2, 2)).toBe(false);
    expect(sent.map((s) => s.edit.kind)).toEqual(['pastePages']);
    expect(pages.usePageClip.getState().clip).toEqual({ doc: 1, uids: [13], cut: true });
    answer = (doc) => docPages(doc);
    expect(await pages.pastePages(2, 2)).toBe(true);
    expect(sent.slice(1)).toEqual([
      { doc: 2, edit: { kind: 'pastePages', from: 1, uids: [13], at: 2 } },
      { doc: 1, edit: { kind: 'delete', uids: [13] } },
    ]);
    expect(pages.usePageClip.getState().clip).toBeNull();
  });

  it('a cut pasted into its own drawing is a move', async () => {
    pages.copyPages(true, 1, [13]);
    expect(await pages.pastePages(1, 0)).toBe(true);
    expect(sent).toEqual([{ doc: 1, edit: { kind: 'reorder', order: [13, 11, 12] } }]);
    expect(pages.usePageClip.getState().clip).toBeNull();
  });

  it('says there is nothing to paste once the source drawing is closed', async () => {
    pages.copyPages(false, 1, [11]);
    store.setState((s) => ({ docs: s.docs.filter((d) => d.id !== 1), active: 2 }));
    expect(await pages.pastePages(2)).toBe(false);
    expect(sent).toEqual([]);
    expect(pages.usePageClip.getState().clip).toBeNull();
    expect(toasts().at(-1)).toEqual(['info', 'Nothing to paste', 'The drawing you copied from was closed.']);
  });

  it('paste with an empty clipboard answers false', async () => {
    expect(await pages.pastePages(2)).toBe(false);
    expect(sent).toEqual([]);
  });
});

describe('selection in the rail', () => {
  beforeEach(() => openDoc(1, [1, 2, 3, 4, 5, 6].map((u) => page(u))));
  const sel = () => store.docById(1)!.pageSel;
  const noMods = { ctrl: false, shift: false };

  it('click selects one, Ctrl toggles, Shift selects the range from the anchor, Ctrl + Shift adds it', () => {
    pages.clickPage(1, noMods);
    expect(sel()).toEqual([2]);
    pages.clickPage(3, { ctrl: false, shift: true });
    expect(sel()).toEqual([2, 3, 4]);
    pages.clickPage(5, { ctrl: true, shift: false });
    expect(sel()).toEqual([2, 3, 4, 6]);
    pages.clickPage(2, { ctrl: true, shift: false });
    expect(sel()).toEqual([2, 4, 6]);
    pages.clickPage(0, { ctrl: true, shift: true });
    expect(sel()).toEqual([1, 2, 3, 4, 6]);
  });

  it.each([
    ['all', [1, 2, 3, 4, 5, 6]],
    ['odd', [1, 3, 5]],
    ['even', [2, 4, 6]],
    ['invert', [1, 3, 4, 6]],
  ] as const)('select %s', (which, uids) => {
    store.updateDoc(1, { pageSel: [2, 5] });
    pages.selectWhere(which);
    expect(sel()).toEqual(uids);
  });
});

describe('page menu', () => {
  beforeEach(() => openDoc(1, [page(1), page(2), page(3, 'A-103')]));
  type Entry = ReturnType<Menu['pageMenuItems']>[number];
  const flat = (items: Entry[]): Exclude<Entry, 'separator'>[] =>
    items.flatMap((i) => (i === 'separator' ? [] : [i, ...flat(i.submenu ?? [])]));
  const item = (uids: number[], id: string) => flat(menu.pageMenuItems(store.docById(1)!, uids)).find((i) => i.id === id)!;

  it('names the chosen pages and disables what cannot be done', () => {
    expect(item([3], 'delete').label).toBe('Delete sheet A-103');
    expect(item([3], 'replace').label).toBe('Replace sheet A-103 with a file…');
    expect(item([1, 2, 3], 'delete').disabled).toBe(true);
    expect(item([1, 2, 3], 'cut').disabled).toBe(true);
    expect(item([1, 2], 'cut').disabled).toBe(false);
    expect(item([1], 'paste').disabled).toBe(true);
    expect(item([1, 2], 'to-start').disabled).toBe(true);
    expect(item([1, 2], 'to-end').disabled).toBe(false);
    expect(item([3], 'to-end').disabled).toBe(true);
  });

  it('Crop… opens the crop dialog with the chosen pages as its preset', () => {
    item([2, 3], 'crop').run();
    expect([store.getState().dialog, store.getState().presetPages]).toEqual(['crop', [1, 2]]);
  });

  it('a right click acts on the selection when it holds the sheet, else on that sheet', () => {
    store.updateDoc(1, { pageSel: [3, 1] });
    expect(menu.menuPages(store.docById(1)!, 2)).toEqual([1, 3]);
    expect(menu.menuPages(store.docById(1)!, 1)).toEqual([2]);
  });

  it('rotate 180° and the blank page before send their edits', async () => {
    item([2, 3], 'rotate-half').run();
    item([2, 3], 'blank-before').run();
    await new Promise((r) => setTimeout(r, 0));
    expect(sent.map((s) => s.edit)).toEqual([
      { kind: 'rotate', uids: [2, 3], quarterTurns: 2 },
      { kind: 'insertBlank', at: 1 },
    ]);
  });

  it('begins with new PDFs, printing and pictures of the chosen sheets', async () => {
    const d = store.docById(1)!;
    const labels = (uids: number[]) =>
      menu.pageMenuItems(d, uids).slice(0, 4).map((i) => (i === 'separator' ? i : i.label));
    expect(labels([3])).toEqual(['Save sheet A-103 as a new PDF…', 'Save this sheet as a PDF…', 'Print sheet A-103…', 'Export as pictures…']);
    expect(labels([2, 3])).toEqual(['Save sheets 2-3 as a new PDF…', 'Save each sheet as a separate PDF…', 'Print sheets 2-3…', 'Export as pictures…']);
    for (const [id, dialog] of [['print', 'print'], ['export-pictures', 'exportPages']]) {
      item([1, 3], id).run();
      expect([store.getState().dialog, store.getState().presetPages]).toEqual([dialog, [0, 2]]);
    }
    dialogAnswer = '/out';
    item([3, 1], 'save-new').run();
    item([1, 3], 'save-each').run();
    await vi.waitFor(() => expect(exported.length).toBe(3));
    expect(exported).toEqual([
      { uids: [1, 3], dest: '/d/d1 (2 sheets).pdf' },
      { uids: [1], dest: '/out/d1 part 1.pdf' },
      { uids: [3], dest: '/out/d1 part 2.pdf' },
    ]);
  });

  it('rail keys: Delete deletes the selection, Ctrl+] rotates it, Escape clears it', async () => {
    store.updateDoc(1, { pageSel: [2] });
    const key = (k: string, ctrl = false) =>
      menu.railKeyAction({ key: k, ctrlKey: ctrl, metaKey: false, shiftKey: false, altKey: false }, 1);
    key(']', true)!();
    key('Delete')!();
    await new Promise((r) => setTimeout(r, 0));
    expect(sent.map((s) => s.edit)).toEqual([
      { kind: 'rotate', uids: [2], quarterTurns: 1 },
      { kind: 'delete', uids: [2] },
    ]);
    key('Escape')!();
    expect(store.docById(1)!.pageSel).toEqual([]);
    expect(key('q')).toBeNull();
  });
});
