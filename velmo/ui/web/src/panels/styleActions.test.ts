import { beforeEach, expect, it, vi } from 'vitest';
import type { OpenedDoc } from '../engine';

type Store = typeof import('../store');
type Actions = typeof import('./styleActions');

let store: Store;
let styles: Actions;
let written: Record<string, unknown>[];

beforeEach(async () => {
  written = [];
  window.__SHELL__ = {
    label: 'main',
    invoke: async (cmd: string, args?: Record<string, unknown>) => {
      if (cmd === 'set_settings') written.push(args!.patch as Record<string, unknown>);
      return null;
    },
    listen: async () => () => {},
  };
  vi.resetModules();
  store = await import('../store');
  styles = await import('./styleActions');
  const opened: OpenedDoc = {
    id: 1, path: '/d/A1.pdf', name: 'A1.pdf', openMs: 1, encrypted: false, guard: null,
    pages: [{ uid: 1, w: 2384, h: 1684, label: null, rev: 0 }],
  };
  store.setState({ docs: [store.newDocState(opened)], active: 1, ready: true, tool: 'cloud' });
});

const settings = () => store.getState().settings;
const lastToast = () => store.getState().toasts.at(-1)!;

it('keeps a tool style per display unit and merges later changes into it', () => {
  styles.changeToolStyle('cloud', { width: 2.919 * 0.5 });
  styles.changeToolStyle('cloud', { color: [37, 99, 235] });
  expect(settings().toolStyles).toEqual({ cloud: { widthU: 0.5, color: [37, 99, 235] } });
  expect(written.at(-1)).toEqual({ toolStyles: { cloud: { widthU: 0.5, color: [37, 99, 235] } } });
  expect(styles.toolPreset('cloud')).toEqual({ widthU: 0.5, color: [37, 99, 235] });
});

it('a new default replaces the tool style; Undo puts both back', () => {
  styles.setToolStyle('rect', { widthU: 1 });
  styles.setToolDefault('rect', { widthU: 2 });
  expect([settings().toolDefaults, settings().toolStyles]).toEqual([{ rect: { widthU: 2 } }, {}]);
  expect(lastToast().title).toBe('New rectangle markups use this style');
  lastToast().action!.run();
  expect([settings().toolDefaults, settings().toolStyles]).toEqual([{}, { rect: { widthU: 1 } }]);
  styles.setToolDefault('rect', null);
  expect(lastToast().title).toBe('Rectangle is back to the Velmo style');
  styles.resetToolStyles();
  expect([lastToast().title, lastToast().body]).toEqual(['Every tool is back to the Velmo style', 'Your saved styles are still there.']);
});

it('saves named styles, and a deleted one comes back at its place with Undo', () => {
  const a = styles.saveNamedStyle('  Services  ', 'cloud', { line: 'dashed' });
  const b = styles.saveNamedStyle('   ', 'cloud', {});
  const c = styles.saveNamedStyle('Walls', 'length', {});
  expect([a.name, b.name]).toEqual(['Services', 'My style']);
  expect([lastToast().title, lastToast().body]).toEqual(['Saved "Walls"', 'Pick it from the length tool any time.']);
  expect(new Set([a.id, b.id, c.id]).size).toBe(3);
  styles.deleteSavedStyle(b.id);
  expect(lastToast().title).toBe('Deleted "My style"');
  expect(settings().savedStyles.map((s) => s.name)).toEqual(['Services', 'Walls']);
  lastToast().action!.run();
  expect(settings().savedStyles.map((s) => s.name)).toEqual(['Services', 'My style', 'Walls']);
  styles.editSavedStyle(a.id, { name: 'Ducts' });
  expect(settings().savedStyles[0].name).toBe('Ducts');
  styles.pickSavedStyle(c.id);
  expect([store.getState().tool, settings().toolStyles]).toEqual(['length', { length: {} }]);
});

it.each([
  [{ color: [255, 212, 0], line: 'solid' }, 'highlight', 'Yellow highlight'],
  [{ color: [37, 99, 235], line: 'dashed' }, 'cloud', 'Blue dashed cloud'],
  [{ color: [37, 99, 235], line: 'dashDot' }, 'path', 'Blue dash dot polylength'],
] as const)('suggests a name for %j of a %s', (style, kind, name) => {
  expect(styles.suggestedStyleName({ color: [...style.color], line: style.line }, kind)).toBe(name);
});

it('knows which tools draw with a style', () => {
  expect(['cloud', 'length', 'text', 'select', 'calibrate', 'stamp', 'redact'].map(styles.toolHasStyle)).toEqual([
    true, true, true, false, false, false, false,
  ]);
});

it('shows the tool style: a tool without one gives way to the last markup tool, the selection clears', () => {
  store.setState((s) => ({ tool: 'select', mode: 'markup', lastMarkup: 'arrow', panel: false, docs: s.docs.map((d) => ({ ...d, sel: [4] })) }));
  styles.showToolStyle();
  const s = store.getState();
  expect([s.tool, s.panel, s.docs[0].sel, s.styleFocus > 0]).toEqual(['arrow', true, [], true]);
});
