import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { OpenedDoc } from './engine';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

// The shortcut rules against the page's real store and actions; the back end
// is a recorder that answers every markup command with no change.
let calls: string[];
let store: typeof import('./store');
let keys: typeof import('./keys');
let host: HTMLDivElement;
let root: Root;

beforeEach(async () => {
  calls = [];
  window.__SHELL__ = {
    label: 'main',
    invoke: async (cmd: string, args?: Record<string, unknown>) => {
      calls.push(cmd === 'markup_cmd' ? `markup_cmd:${(args?.cmd as { kind: string }).kind}` : cmd);
      if (cmd === 'get_settings') return {};
      return null;
    },
    listen: async () => () => {},
  };
  const { vi } = await import('vitest');
  vi.resetModules();
  store = await import('./store');
  keys = await import('./keys');
  host = document.createElement('div');
  document.body.append(host);
  root = createRoot(host);
  const opened: OpenedDoc = {
    id: 4,
    path: '/d/Plan.pdf',
    name: 'Plan.pdf',
    pages: [{ uid: 1, w: 2384, h: 1684, label: null, rev: 0 }],
    openMs: 1,
    encrypted: false,
    guard: null,
  };
  const doc = store.newDocState(opened);
  const meta = { ...doc.meta, load: { state: 'ready' as const }, canUndo: true, undoLabel: 'Add cloud', history: ['Add cloud'] };
  store.setState({ docs: [{ ...doc, meta }], active: 4, ready: true });
});

afterEach(() => {
  act(() => root.unmount());
  host.remove();
  delete window.__SHELL__;
});

const press = (key: string, mods: Partial<KeyboardEventInit> = {}, target: EventTarget = document.activeElement ?? window) =>
  act(() => {
    target.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...mods }));
  });

const settle = () => act(async () => void (await new Promise((r) => setTimeout(r, 0))));

describe('shortcut rules', () => {
  it('undoes with Ctrl+Z on the sheet, and not while a text field has the focus', async () => {
    const unbind = keys.bindKeys();
    const field = document.createElement('input');
    host.append(field);
    try {
      field.focus();
      press('z', { ctrlKey: true });
      await settle();
      expect(calls).toEqual([]);
      field.blur();
      press('z', { ctrlKey: true });
      await settle();
      expect(calls).toEqual(['markup_cmd:undo']);
    } finally {
      unbind();
    }
  });

  it('ignores D while a polyline is being drawn, and chooses the length tool after it ends', async () => {
    const { noteDrawing } = await import('./drawingNow');
    store.setState({ mode: 'markup', tool: 'polyline' });
    noteDrawing(true);
    expect(keys.keyAction({ key: 'd', ctrlKey: false, metaKey: false, shiftKey: false, altKey: false }, false)).toBeNull();
    noteDrawing(false);
    const run = keys.keyAction({ key: 'd', ctrlKey: false, metaKey: false, shiftKey: false, altKey: false }, false);
    run!();
    expect([store.getState().tool, store.getState().mode]).toEqual(['length', 'measure']);
  });

  it('does not undo with Ctrl+Z while a right-click menu is open; the menu takes the key', async () => {
    const { ContextMenu } = await import('./ContextMenu');
    const unbind = keys.bindKeys();
    let ran = 0;
    try {
      act(() =>
        root.render(<ContextMenu x={10} y={10} label="Sheet 1" items={[{ id: 'print', label: 'Print…', run: () => ran++ }]} onClose={() => {}} />),
      );
      expect(document.activeElement?.textContent).toBe('Print…');
      press('z', { ctrlKey: true });
      await settle();
      expect([calls, ran]).toEqual([[], 0]);
      press('Enter');
      expect(ran).toBe(1);
    } finally {
      unbind();
    }
  });

  it.each([
    ['Escape closes an open dialog before anything else', { dialog: 'settings', find: true }, 'Escape', {}, { dialog: null, find: true }],
    ['Escape closes the floating panel', { overlay: 'panel' }, 'Escape', {}, { overlay: null }],
    ['Escape leaves the floating panel while the guide shows', { overlay: 'panel', onboarding: true }, 'Escape', {}, { overlay: 'panel' }],
    ['Ctrl+K closes the open palette', { palette: true }, 'k', { ctrlKey: true }, { palette: false }],
    ['Ctrl+K opens the palette', {}, 'k', { ctrlKey: true }, { palette: true }],
    ['keys are off while a dialog is open', { dialog: 'about', tool: 'select' }, 'c', {}, { tool: 'select' }],
    ['keys are off while the guide shows', { onboarding: true }, 'k', { ctrlKey: true }, { palette: false }],
    ['? opens the shortcuts', {}, '?', { shiftKey: true }, { dialog: 'shortcuts' }],
    ['Shift+D chooses the polylength tool', {}, 'D', { shiftKey: true }, { tool: 'path' }],
    ['Shift+C does nothing', { tool: 'select' }, 'C', { shiftKey: true }, { tool: 'select' }],
    ['Escape goes back to the select tool', { tool: 'cloud', mode: 'markup' }, 'Escape', {}, { tool: 'select' }],
    ['Ctrl+B hides the sheets', { rail: true }, 'b', { ctrlKey: true }, { rail: false }],
  ] as const)('%s', (_what, before, key, mods, after) => {
    store.setState(before as Partial<ReturnType<typeof store.getState>>);
    const run = keys.keyAction({ key, ctrlKey: false, metaKey: false, shiftKey: false, altKey: false, ...mods }, false);
    run?.();
    const s = store.getState() as unknown as Record<string, unknown>;
    expect(Object.fromEntries(Object.keys(after).map((k) => [k, s[k]]))).toEqual(after);
  });

  it('opens only the shortcuts without a drawing', () => {
    store.setState({ docs: [], active: null });
    const none = { ctrlKey: false, metaKey: false, shiftKey: false, altKey: false };
    expect(keys.keyAction({ ...none, key: 'c' }, false)).toBeNull();
    expect(keys.keyAction({ ...none, key: 'z', ctrlKey: true }, false)).toBeNull();
    expect(keys.keyAction({ ...none, key: '?', shiftKey: true }, true)).toBeNull();
    keys.keyAction({ ...none, key: '?', shiftKey: true }, false)!();
    expect(store.getState().dialog).toBe('shortcuts');
  });

  it('counts text inputs as fields but not check boxes', () => {
    const text = document.createElement('input');
    const box = document.createElement('input');
    box.type = 'checkbox';
    expect([keys.inField(text), keys.inField(box), keys.inField(document.createElement('textarea'))]).toEqual([true, false, true]);
  });
});
