import { beforeEach, expect, it, vi } from 'vitest';
import type { OpenedDoc } from '../engine';

let calls: [string, Record<string, unknown> | undefined][];

beforeEach(() => {
  calls = [];
  window.__SHELL__ = {
    label: 'main',
    invoke: async (cmd: string, args?: Record<string, unknown>) => {
      calls.push([cmd, args]);
      if (cmd === 'markups_state') {
        return { meta: { load: { state: 'ready' } }, markups: [], scales: [null], viewports: [[]] };
      }
      return cmd === 'set_settings' ? args!.patch : null;
    },
    listen: async () => () => {},
  };
  vi.resetModules();
});

it('sets both units, then every open drawing reads its measurements again', async () => {
  const store = await import('../store');
  const page = { uid: 1, w: 595, h: 842, label: null, rev: 0 };
  const doc = (id: number): OpenedDoc => ({ id, path: `/d/${id}.pdf`, name: `${id}.pdf`, openMs: 1, encrypted: false, guard: null, pages: [page] });
  store.setState({ docs: [store.newDocState(doc(1)), store.newDocState(doc(2))], active: 1, ready: true });
  // As in the window, where the units menu is among the parts loaded once the first sheet has painted.
  (await import('../later')).loadDeferredParts();
  const { chooseUnits } = await import('./UnitsSelect');
  await chooseUnits('ft-in · ft²');
  expect(calls.filter(([c]) => c === 'set_settings').map(([, a]) => a)).toEqual([
    { patch: { lengthUnit: 'ftIn' } },
    { patch: { areaUnit: 'ft2' } },
  ]);
  expect(calls.filter(([c]) => c === 'markups_state').map(([, a]) => a!.doc)).toEqual([1, 2, 1, 2]);
  expect([store.getState().settings.lengthUnit, store.getState().settings.areaUnit]).toEqual(['ftIn', 'ft2']);
});
