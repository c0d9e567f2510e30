import { afterEach, expect, it, vi } from 'vitest';
import type { OpenedDoc, PageInfo } from './engine';

type Compare = typeof import('./compare');
type Store = typeof import('./store');

let compare: Compare;
let store: Store;
let calls: [string, Record<string, unknown>][];

const page = (w: number, h: number, label: string | null = null, uid = 1): PageInfo => ({ uid, w, h, label, rev: 0 });
const opened = (id: number, path: string, pages: PageInfo[]): OpenedDoc => ({
  id,
  path,
  name: path.split('/').pop()!,
  pages,
  openMs: 0,
  encrypted: false,
  guard: null,
});

/** Fresh modules with a shell that records the commands and answers from `answers`. */
async function load(answers: Record<string, (args: Record<string, unknown>) => unknown>) {
  vi.resetModules();
  calls = [];
  window.__SHELL__ = {
    label: 'main',
    invoke: async (cmd, args = {}) => {
      calls.push([cmd, args]);
      const answer = answers[cmd];
      if (!answer) throw new Error(`unexpected ${cmd}`);
      return answer(args);
    },
    listen: async () => () => {},
  };
  store = await import('./store');
  compare = await import('./compare');
}

function withCurrent(doc: OpenedDoc, at = 0) {
  const d = { ...store.newDocState(doc), page: at };
  store.setState({ docs: [d], active: d.id, ready: true });
}

const current = () => store.getState().docs[0];
const state = () => compare.compareOf(current())!;

afterEach(() => {
  delete window.__SHELL__;
});

it('pairs sheets by label, else by index capped at the last previous sheet', async () => {
  await load({});
  const labelled = (labels: string[]) => ({ pages: labels.map((l, i) => page(2384, 1684, l, i + 1)) });
  const now = labelled(['A-001', 'A-002', 'A-003', 'A-101']);
  const before = labelled(['A-000', 'A-001', 'A-002', 'A-003', 'A-004', 'A-101']);
  expect(compare.pairSheet(now, 3, before)).toBe(5);
  const bare = (n: number) => ({ pages: Array.from({ length: n }, (_, i) => page(612, 792, null, i + 1)) });
  expect(compare.pairSheet(bare(5), 3, bare(8))).toBe(3);
  expect(compare.pairSheet(bare(5), 3, bare(2))).toBe(1);
});

it.each([
  [-1, 3, 1, 0],
  [-1, 3, -1, 2],
  [2, 3, 1, 0],
  [0, 3, -1, 2],
  [1, 3, 1, 2],
  [0, 0, 1, -1],
])('stepping from change %i of %i by %i shows %i', async (at, count, by, shown) => {
  await load({});
  expect(compare.stepChange(at, count, by as 1 | -1)).toBe(shown);
});

it('two A4 reports start in text mode, an A1 drawing in drawing mode', async () => {
  const a4 = [page(595, 842, null, 1), page(595, 842, null, 2)];
  const a1 = [page(2384, 1684, 'A-101', 1)];
  const textResult = { changes: [], truncated: false, wordsA: 3, wordsB: 3 };
  const answers = {
    open_pdf: (args: Record<string, unknown>) =>
      opened(9, args.path as string, (args.path as string).includes('a4') ? a4 : a1),
    compare_text: () => textResult,
    compare_changes: () => ({ regions: [[1, 2, 3, 4]], rasterOnly: false }),
  };
  await load(answers);
  withCurrent(opened(1, '/d/report-a4.pdf', a4));
  await compare.compareWith('/d/old-a4.pdf');
  await vi.waitFor(() => expect(state().text?.running).toBe(false));
  expect([state().kind, state().show, store.getState().mode]).toEqual(['text', 'current', 'compare']);
  expect(calls.find(([c]) => c === 'open_pdf')![1]).toEqual({ path: '/d/old-a4.pdf', password: null, markups: false });
  expect(calls.find(([c]) => c === 'compare_text')![1]).toEqual({ doc: 1, prevDoc: 9 });

  await load(answers);
  withCurrent(opened(1, '/d/plan.pdf', a1));
  await compare.compareWith('/d/plan-b.pdf');
  await vi.waitFor(() => expect(state().changes).toEqual([[1, 2, 3, 4]]));
  expect([state().kind, state().show]).toEqual(['drawing', 'overlay']);
  expect(calls.find(([c]) => c === 'compare_changes')![1]).toEqual({ doc: 1, page: 0, prevDoc: 9, prevPage: 0 });
});

it('a protected revision is refused with the password sentence and leaves no comparison', async () => {
  await load({
    open_pdf: () => {
      throw 'password';
    },
  });
  withCurrent(opened(1, '/d/plan.pdf', [page(2384, 1684)]));
  await compare.compareWith('/d/locked.pdf');
  expect(current().compare).toBeNull();
  expect(store.getState().toasts.map((t) => [t.title, t.body])).toEqual([
    ['Could not open that revision', "It's protected with a password, and Velmo can't compare protected revisions yet."],
  ]);
  expect(store.getState().busy).toBeNull();
});

it('clouding three regions sends one markup command with three clouds and selects them', async () => {
  const meta = { load: { state: 'ready' }, readonly: null, dirty: true, canUndo: true, canRedo: false, undoLabel: 'Add', redoLabel: null, history: [], future: [] };
  await load({
    markup_cmd: () => ({ meta, changed: [], removed: [], scales: [null], created: [11, 12, 13] }),
  });
  withCurrent(opened(1, '/d/plan.pdf', [page(2384, 1684)]));
  await compare.cloudChanges([
    [10, 20, 30, 40],
    [100, 20, 5, 5],
    [0, 0, 1, 1],
  ]);
  const sent = calls.filter(([c]) => c === 'markup_cmd');
  expect(sent).toHaveLength(1);
  const drafts = (sent[0][1].cmd as { kind: string; drafts: unknown[] }).drafts;
  expect(drafts).toHaveLength(3);
  expect(drafts[0]).toEqual({
    kind: 'cloud',
    page: 0,
    geom: { t: 'poly', pts: [[10, 20], [40, 20], [40, 60], [10, 60]] },
    subject: 'Revision change',
  });
  expect(current().sel).toEqual([11, 12, 13]);
  expect(store.getState().toasts.map((t) => [t.title, t.body, t.action?.label])).toEqual([
    ['3 changes clouded', 'Add a comment to each in the review panel.', 'Undo'],
  ]);
});

it('a replacement shown on the previous side stays there and scales its box to the current sheet', async () => {
  await load({});
  withCurrent(opened(1, '/d/now.pdf', [page(1200, 800, null, 1), page(1200, 800, null, 2)]));
  const change = {
    kind: 'replace' as const,
    a: { page: 1, boxes: [[1, [10, 10, 20, 5]]] as [number, [number, number, number, number]][], text: 'old' },
    b: { page: 0, boxes: [[0, [10, 10, 20, 5]]] as [number, [number, number, number, number]][], text: 'new' },
    anchor: null,
  };
  const c = {
    doc: opened(9, '/d/before.pdf', [page(600, 400, null, 1), page(600, 400, null, 2)]),
    prevDoc: 9,
    page: 0,
    show: 'previous',
    kind: 'text',
    changes: null,
    rasterOnly: false,
    finding: false,
    text: { result: { changes: [change], truncated: false, wordsA: 1, wordsB: 1 }, running: false, at: -1 },
  };
  store.updateDoc(1, { compare: c as never });
  store.setState({ mode: 'compare' });
  compare.stepTextChange(1);
  expect([current().page, state().page, state().show, state().text?.at]).toEqual([0, 1, 'previous', 0]);
  expect(compare.previousScale(current())).toBe(2);
  compare.stepTextChange(1);
  expect(state().text?.at).toBe(0);
});
