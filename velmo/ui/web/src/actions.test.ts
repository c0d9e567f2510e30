import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { MarkupChange, PageInfo } from './engine';
import { featureReady } from './features';

type Actions = typeof import('./actions');
type Store = typeof import('./store');
type Handover = typeof import('./handover');

let actions: Actions;
let store: Store;
let handover: Handover;

/** Fresh modules (the page's memory lives in them), without or with a scripted shell. */
async function load(shell?: (cmd: string, args: Record<string, unknown>) => unknown) {
  vi.resetModules();
  localStorage.clear();
  if (shell) {
    window.__SHELL__ = {
      label: 'main',
      invoke: async (cmd, args = {}) => shell(cmd, args),
      listen: async () => () => {},
    };
  } else delete window.__SHELL__;
  store = await import('./store');
  actions = await import('./actions');
  handover = await import('./handover');
}

const stored = () => JSON.parse(localStorage.getItem('velmo.settings') ?? '{}');
const titles = () => store.getState().toasts.map((t) => [t.title, t.body]);
const tabs = () => store.getState().docs.map((d) => d.path);
const active = () => store.getState().docs.find((d) => d.id === store.getState().active)?.path;

afterEach(() => {
  vi.useRealTimers();
  delete window.__SHELL__;
});

it.each([
  ['could not read file: No such file or directory', 'The file is no longer there. It may have been moved, renamed or deleted.'],
  ['The system cannot find the PATH specified. (os error 3)', 'The file is no longer there. It may have been moved, renamed or deleted.'],
  ['could not read file: Permission denied', 'Linux would not let Velmo read it. Close it in other apps, check you have access, then try again.'],
  ['could not read file: Device or resource busy', 'Linux would not let Velmo read it. Close it in other apps, check you have access, then try again.'],
  ['PdfiumLibraryInternalError(FormatError)', "This isn't a readable PDF. It may be damaged, empty, or not a PDF at all."],
  ['PdfiumLibraryInternalError(SecurityError)', "It uses publisher DRM (such as FileOpen) that only the publisher's own reader can open. Velmo can't open it, and neither can most PDF editors."],
  ['could not read file: Is a directory (os error 21)', 'could not read file: Is a directory (os error 21)'],
])('open error %j reads %j', async (text, shown) => {
  await load();
  expect(actions.openErrorText(text)).toBe(shown);
});

describe('tabs in browser preview', () => {
  beforeEach(() => load());

  it('opens each file once: the same file by another spelling switches; another case is another file', async () => {
    await actions.openPaths(['/d/A.pdf', '/d/B.pdf', '/d/notes.txt']);
    await actions.openPath('/d//./A.pdf');
    expect(active()).toBe('/d/A.pdf');
    await actions.openPath('/d/a.pdf');
    expect(tabs()).toEqual(['/d/A.pdf', '/d/B.pdf', '/d/a.pdf']);
    expect(titles()).toContainEqual(['Velmo opens PDF drawings', 'Skipped notes.txt.']);
    expect(store.getState().recent).toEqual(['/d/a.pdf', '/d/B.pdf', '/d/A.pdf']);
  });

  it('reorders within the pinned and unpinned groups only, and cycles around', async () => {
    await actions.openPaths(['/p.pdf', '/a.pdf', '/b.pdf', '/c.pdf']);
    const id = (p: string) => store.getState().docs.find((d) => d.path === p)!.id;
    actions.togglePin(id('/c.pdf'));
    expect(tabs()).toEqual(['/c.pdf', '/p.pdf', '/a.pdf', '/b.pdf']);
    actions.moveTab(id('/p.pdf'), id('/c.pdf'));
    expect(tabs()).toEqual(['/c.pdf', '/p.pdf', '/a.pdf', '/b.pdf']);
    actions.moveTab(id('/p.pdf'), id('/b.pdf'));
    expect(tabs()).toEqual(['/c.pdf', '/a.pdf', '/b.pdf', '/p.pdf']);
    actions.moveTab(id('/p.pdf'), id('/a.pdf'));
    expect(tabs()).toEqual(['/c.pdf', '/p.pdf', '/a.pdf', '/b.pdf']);
    store.setState({ active: id('/b.pdf') });
    actions.cycleTab(1);
    expect(active()).toBe('/c.pdf');
    actions.cycleTab(-1);
    expect(active()).toBe('/b.pdf');
    await vi.waitFor(() => expect(stored().pinnedTabs).toEqual(['/c.pdf']));
    actions.closeDoc(id('/c.pdf'));
    expect(stored().pinnedTabs).toEqual([]);
    expect(tabs()).toEqual(['/p.pdf', '/a.pdf', '/b.pdf']);
  });

  it('restores a remembered place within the page and zoom limits', async () => {
    actions.initReading({ places: { '/d/S.pdf': { page: 12, zoom: 40, cx: 5, cy: 6 } }, pinnedTabs: ['/d/S.pdf', 3] });
    await actions.openPath('/d/S.pdf');
    const d = store.getState().docs[0];
    expect([d.page, d.restore, d.pinned]).toEqual([5, { zoom: 16, cx: 5, cy: 6 }, true]);
  });

  it('asks about each dirty drawing when quitting, then runs the quit', async () => {
    await actions.openPaths(['/a.pdf', '/b.pdf', '/c.pdf']);
    const [a, , c] = store.getState().docs;
    for (const d of [a, c]) store.updateDoc(d.id, { meta: { ...d.meta, dirty: true } });
    const quit = vi.fn();
    actions.setQuitContinuation(quit);
    expect(await actions.requestQuit()).toBe(false);
    expect(store.getState().closing).toEqual({ doc: a.id, quit: true });
    await actions.resolveClosing('discard');
    expect(store.getState().closing).toEqual({ doc: c.id, quit: true });
    expect(quit).not.toHaveBeenCalled();
    await actions.resolveClosing('discard');
    expect(store.getState().closing).toBeNull();
    expect(quit).toHaveBeenCalledOnce();
  });

  it('keeps the close guard when saving fails', async () => {
    await actions.openPath('/a.pdf');
    const d = store.getState().docs[0];
    store.updateDoc(d.id, { meta: { ...d.meta, dirty: true } });
    actions.closeDoc(d.id);
    await actions.resolveClosing('save');
    expect(store.getState().closing).toEqual({ doc: d.id, quit: false });
    expect(titles()).toContainEqual(['Could not save', 'Saving needs the desktop app']);
  });
});

describe('merging replies', () => {
  const page = (uid: number, w = 100): PageInfo => ({ uid, w, h: 100, label: String(uid), rev: 0 });
  const change = (more: Partial<MarkupChange>): MarkupChange => ({
    meta: { load: { state: 'ready' }, readonly: null, dirty: true, canUndo: true, canRedo: false, undoLabel: 'x', redoLabel: null, history: ['x'], future: [] },
    changed: [],
    removed: [],
    scales: [],
    created: [],
    ...more,
  });

  beforeEach(async () => {
    await load();
    store.setState({
      docs: [{ ...store.newDocState({ id: 1, path: '/a.pdf', name: 'a.pdf', pages: [1, 2, 3, 4, 5].map((u) => page(u)), openMs: 1, encrypted: false, guard: null }), page: 3, view: { zoom: 1, x: 0, y: 0 }, markups: [{ id: 1 }, { id: 5 }], sel: [1, 5] }],
      active: 1,
    });
  });

  it('adds unknown markups in id order and drops removed ones from the selection', () => {
    actions.applyDelta(1, change({ changed: [{ id: 3 }], removed: [5] }));
    const d = store.getState().docs[0];
    expect([d.markups.map((m) => m.id), d.sel, d.meta.dirty]).toEqual([[1, 3], [1], true]);
  });

  it.each([
    ['deleting the second page keeps the shown page, resetting its view', [1, 3, 4, 5], 2, null],
    ['deleting the fifth keeps the fourth with its view', [1, 2, 3, 4], 3, { zoom: 1, x: 0, y: 0 }],
  ])('%s', (_name, uids, index, view) => {
    actions.applyDelta(1, change({ pages: uids.map((u) => page(u)) }));
    const d = store.getState().docs[0];
    expect([d.page, d.pages[d.page].uid, d.view]).toEqual([index, 4, view]);
  });
});

it('asks for passwords one file at a time and again after a wrong one', async () => {
  let next = 1;
  const opened: string[] = [];
  await load((cmd, args) => {
    if (cmd === 'open_pdf') {
      if (args.password !== 'right') throw 'password';
      opened.push(args.path as string);
      return { id: next++, path: args.path, name: 'x.pdf', pages: [{ uid: 1, w: 10, h: 10, label: '1', rev: 0 }], openMs: 1, encrypted: true, guard: null };
    }
    if (cmd === 'markups_state') return { markups: [], meta: { load: { state: 'ready' } }, scales: [], viewports: [] };
    return [];
  });
  await actions.openPaths(['/one.pdf', '/two.pdf']);
  expect(store.getState().password).toEqual({ path: '/one.pdf', retry: false });
  await actions.openPath('/one.pdf', 'wrong');
  expect(store.getState().password).toEqual({ path: '/one.pdf', retry: true });
  await actions.openPath('/one.pdf', 'right');
  await vi.waitFor(() => expect(store.getState().password).toEqual({ path: '/two.pdf', retry: false }));
  actions.cancelPassword();
  expect([opened, store.getState().password]).toEqual([['/one.pdf'], null]);
});

it('reads the markups of a drawing opened before the first sheet has painted after it, of one opened later at once', async () => {
  let next = 1;
  const asked: unknown[] = [];
  await load((cmd, args) => {
    if (cmd === 'open_pdf')
      return { id: next++, path: args.path, name: 'x.pdf', pages: [{ uid: 1, w: 10, h: 10, label: '1', rev: 0 }], openMs: 1, encrypted: false, guard: null };
    if (cmd === 'markups_state') {
      asked.push(args.doc);
      return { markups: [], meta: { load: { state: 'ready' } }, scales: [null], viewports: [[]] };
    }
    return [];
  });
  const loadState = (id: number) => store.docById(id)?.meta.load.state;
  await actions.openPath('/first.pdf');
  await new Promise((resolve) => setTimeout(resolve, 20));
  expect([asked, loadState(1)]).toEqual([[], 'loading']);
  (await import('./later')).loadDeferredParts();
  await vi.waitFor(() => expect([asked, loadState(1)]).toEqual([[1], 'ready']));
  await actions.openPath('/second.pdf');
  await vi.waitFor(() => expect([asked, loadState(2)]).toEqual([[1, 2], 'ready']));
});

it('gathers quick hand-overs into one run, each file once', async () => {
  await load();
  vi.useFakeTimers();
  const run = vi.fn();
  handover.installRunners({ explorer: run });
  for (const p of ['/s/2.pdf', '/s/10.pdf', '/s//2.pdf', '/s/1.pdf']) {
    handover.fromExplorer('combine', [p]);
    vi.advanceTimersByTime(200);
  }
  expect(run).not.toHaveBeenCalled();
  vi.advanceTimersByTime(handover.GATHER_MS);
  expect(run.mock.calls).toEqual([['combine', ['/s/2.pdf', '/s/10.pdf', '/s/1.pdf']]]);
});

it('writes the theme and cycles system → light → dark → system', async () => {
  await load();
  const theme = await import('./theme');
  const seen = [];
  for (let i = 0; i < 3; i++) {
    theme.cycleTheme();
    await vi.waitFor(() => expect(stored().theme).toBe(store.getState().theme));
    seen.push(store.getState().theme);
  }
  expect(seen).toEqual(['light', 'dark', 'system']);
});

describe('saving with the back end answers', () => {
  const meta = { load: { state: 'ready' }, readonly: null, dirty: false, canUndo: false, canRedo: false, undoLabel: null, redoLabel: null, history: [], future: [] };
  const saved: unknown[] = [];
  beforeEach(async () => {
    saved.length = 0;
    await load((cmd, args) => {
      switch (cmd) {
        case 'open_pdf':
          return { id: 1, path: args.path, name: 'Plan.pdf', pages: [{ uid: 1, w: 10, h: 10, label: 'A', rev: 0 }], openMs: 1, encrypted: false, guard: 'Signed' };
        case 'markups_state':
          return { markups: [], meta, scales: [null], viewports: [[]] };
        case 'save_doc':
          saved.push(args.dest);
          if (args.dest === null) throw 'SAVEAS:This drawing is signed.\nPage changes go to a new file.';
          return { path: args.dest, name: 'New.pdf', written: true, versionsHoldRemoved: 0, redaction: null, meta };
        case 'test_save_path':
          return '/out/New.pdf';
        case 'redaction_report':
          return null;
        default:
          return [];
      }
    });
    await actions.openPath('/in/Plan.pdf');
  });

  it('explains a SAVEAS answer, then saves as a new file that the tab follows', async () => {
    expect(await actions.save()).toBe(true);
    expect(saved).toEqual([null, '/out/New.pdf']);
    expect(titles()).toEqual([
      ['Save page changes to a new file', 'This drawing is signed.\nPage changes go to a new file.'],
      ['Saved', 'New.pdf'],
    ]);
    expect([active(), store.getState().recent[0]]).toEqual(['/out/New.pdf', '/out/New.pdf']);
  });

  // Repairing is offered once it is built; until then the damaged file is offered a new copy too.
  it.each([
    ['The file structure is damaged.', featureReady('repair') ? 'Repair' : 'Save as…'],
    ['Opened from a read-only copy.', 'Save as…'],
  ])('offers %s for a read-only document', async (reason, label) => {
    const d = store.getState().docs[0];
    store.updateDoc(d.id, { meta: { ...d.meta, readonly: reason } });
    expect(await actions.save()).toBe(false);
    expect(saved).toEqual([]);
    const t = store.getState().toasts.at(-1)!;
    expect([t.title, t.body, t.action?.label]).toEqual(['This file is read-only for markups', reason, label]);
  });
});
