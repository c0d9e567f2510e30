import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import type { Cmd, OpenedDoc } from '../engine';

type Editing = typeof import('./editing');
type Store = typeof import('../store');

let editing: Editing;
let store: Store;
let sent: Cmd[];

beforeEach(async () => {
  vi.resetModules();
  sent = [];
  window.__SHELL__ = {
    label: 'main',
    invoke: async (cmd, args = {}) => {
      if (cmd === 'markup_cmd') {
        sent.push(args.cmd as Cmd);
        const d = store.docById(args.doc as number)!;
        return { meta: d.meta, changed: [], removed: [], scales: d.scales, created: [] };
      }
      if (cmd === 'set_settings') return {};
      throw new Error(`unexpected command ${cmd}`);
    },
    listen: async () => () => {},
  };
  store = await import('../store');
  editing = await import('./editing');
});

afterEach(() => {
  delete window.__SHELL__;
});

function openSheet(w: number, h: number) {
  const opened: OpenedDoc = { id: 1, path: '/d/a.pdf', name: 'a.pdf', pages: [{ uid: 1, w, h, label: null, rev: 0 }], openMs: 1, encrypted: false, guard: null };
  store.setState({ docs: [{ ...store.newDocState(opened), meta: { ...store.newDocState(opened).meta, load: { state: 'ready' } } }], active: 1 });
}

const settings = (patch: Partial<ReturnType<Store['getState']>['settings']>) =>
  store.setState((s) => ({ settings: { ...s.settings, ...patch } }));

it('a new markup takes the tool preset the style editor shows: its own style, else the default; no fill as an empty list', () => {
  settings({ toolDefaults: { rect: { widthU: 2, fill: [1, 2, 3] } } });
  expect(editing.toolStyle('rect')).toEqual({ widthU: 2, fill: [1, 2, 3] });
  settings({ toolStyles: { rect: { color: [37, 99, 235], fill: null } } });
  expect(editing.toolStyle('rect')).toEqual({ color: [37, 99, 235], fill: [] });
  expect(editing.toolStyle('cloud')).toEqual({});
});

it.each([
  [842, 595, 7],
  [2384, 1684, 4.5 * (Math.hypot(2384, 1684) / 1000)],
])('pasted text on a %i-wide sheet is sized by the text tool\'s font size', async (w, h, f) => {
  openSheet(w, h);
  settings({ toolStyles: { text: { fontU: 3 } } });
  await editing.pasteText('Check the\tdoor\r\nswing');
  expect(sent).toHaveLength(1);
  const draft = (sent[0].drafts as Record<string, unknown>[])[0];
  expect(draft.text).toBe('Check the    door\nswing');
  expect(draft.style).toEqual({ fontU: 3 });
  const r = (draft.geom as { r: number[] }).r;
  const width = Math.min(w * 0.8, Math.max(w * 0.12, 'Check the    door'.length * f * 0.55 + 12));
  expect(r[2]).toBeCloseTo(width, 6);
  expect(r[3]).toBeCloseTo(Math.min(h * 0.8, 2 * f * 1.25 + 10), 6);
  expect(r[0]).toBeCloseTo(w / 2 - width / 2, 6);
});
