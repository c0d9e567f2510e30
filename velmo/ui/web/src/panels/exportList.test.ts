import { beforeEach, expect, it, vi } from 'vitest';
import type { OpenedDoc } from '../engine';

type Store = typeof import('../store');

let store: Store;
let calls: [string, Record<string, unknown> | undefined][];
let chosen: string | null;
let answer: number | string;

beforeEach(async () => {
  calls = [];
  chosen = '/d/Plan markups.xlsx';
  answer = 3;
  window.__SHELL__ = {
    label: 'main',
    invoke: async (cmd: string, args?: Record<string, unknown>) => {
      calls.push([cmd, args]);
      if (cmd === 'plugin:dialog|save') return chosen;
      if (cmd === 'export_markups') {
        if (typeof answer === 'string') throw answer;
        return answer;
      }
      return null;
    },
    listen: async () => () => {},
  };
  vi.resetModules();
  store = await import('../store');
  const opened: OpenedDoc = {
    id: 4, path: '/d/Plan.PDF', name: 'Plan.PDF', openMs: 1, encrypted: false, guard: null,
    pages: [
      { uid: 1, w: 2384, h: 1684, label: 'A-101', rev: 0 },
      { uid: 2, w: 2384, h: 1684, label: null, rev: 0 },
    ],
  };
  const doc = { ...store.newDocState(opened), markups: [{ id: 1 }, { id: 2 }, { id: 3 }] };
  store.setState({ docs: [doc], active: 4, ready: true });
});

const toasts = () => store.getState().toasts.map((t) => [t.kind, t.title, t.body ?? null]);

it('asks where to write, then exports the rows shown with each sheet name', async () => {
  const { exportList } = await import('./exportList');
  await exportList('xlsx', [3, 1]);
  expect(calls[0]).toEqual([
    'plugin:dialog|save',
    { defaultPath: '/d/Plan markups.xlsx', filters: [{ name: 'Excel workbook', extensions: ['xlsx'] }] },
  ]);
  expect(calls[1]).toEqual(['export_markups', { doc: 4, dest: '/d/Plan markups.xlsx', ids: [3, 1], sheets: ['A-101', '2'] }]);
  expect(toasts()).toEqual([['success', 'Exported 3 markups', 'Plan markups.xlsx']]);
});

it('says there is nothing to export when no rows are shown, or the drawing has no markups', async () => {
  const { exportList } = await import('./exportList');
  await exportList('csv', []);
  store.setState((s) => ({ docs: s.docs.map((d) => ({ ...d, markups: [] })) }));
  await exportList('xlsx');
  expect(calls).toEqual([]);
  expect(toasts()).toEqual([
    ['info', 'Nothing to export', 'No markups match the list filter.'],
    ['info', 'Nothing to export', 'This drawing has no markups yet.'],
  ]);
});

it('sends nothing when the save dialog is cancelled, and reports a failed export', async () => {
  const { exportList } = await import('./exportList');
  chosen = null;
  await exportList('csv', [1]);
  expect(calls.map(([c]) => c)).toEqual(['plugin:dialog|save']);
  chosen = '/d/out.csv';
  answer = 'Could not write /d/out.csv: Permission denied';
  await exportList('csv', [1]);
  expect(toasts()).toEqual([['error', 'Could not export', 'Could not write /d/out.csv: Permission denied']]);
  answer = 1;
  await exportList('csv', [1]);
  expect(toasts()[1]).toEqual(['success', 'Exported 1 markup', 'out.csv']);
});
