import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { OpenedDoc } from '../engine';

type Store = typeof import('../store');
type Editor = typeof import('./textEdit');

let store: Store;
let editor: Editor;
let calls: { cmd: string; args: Record<string, unknown> }[];
let backEnd: (cmd: string, args: Record<string, unknown>) => unknown;

/** A one-line layout whose carets stand 10 pt apart from x = 100. */
function layoutOf(text: string) {
  const n = Array.from(text).length;
  return {
    uid: 7,
    text,
    lines: [{ start: 0, end: n, carets: Array.from({ length: n + 1 }, (_, i) => [100 + 10 * i, 40, 100 + 10 * i, 52]) }],
    rect: [100, 40, 10 * n, 12],
    font: 'Helvetica',
    substitute: null,
  };
}

const neutral = (meta: Record<string, unknown> = {}) => ({
  delta: {
    meta: { load: { state: 'ready' }, readonly: null, dirty: false, canUndo: false, canRedo: false, undoLabel: null, redoLabel: null, history: [], future: [], ...meta },
    changed: [],
    removed: [],
    scales: [null],
    created: [],
  },
});

async function load() {
  const { vi } = await import('vitest');
  vi.resetModules();
  calls = [];
  window.__SHELL__ = {
    label: 'main',
    invoke: async (cmd, args = {}) => {
      calls.push({ cmd, args });
      return backEnd(cmd, args);
    },
    listen: async () => () => {},
  };
  store = await import('../store');
  editor = await import('./textEdit');
  const opened: OpenedDoc = {
    id: 1,
    path: '/d/1.pdf',
    name: '1.pdf',
    pages: [{ uid: 7, w: 595, h: 842, label: null, rev: 0 }],
    openMs: 1,
    encrypted: false,
    guard: null,
  };
  store.setState((s) => ({ docs: [...s.docs, store.newDocState(opened)], active: 1 }));
}

/** Lets every queued update run. */
const settle = async () => {
  for (let i = 0; i < 20; i++) await new Promise((r) => setTimeout(r, 0));
};
const key = (k: string, extra: KeyboardEventInit = {}) => editor.editKey(new KeyboardEvent('keydown', { key: k, ...extra }));
const sentTexts = () => calls.filter((c) => c.cmd === 'text_edit_update').map((c) => c.args.text);

beforeEach(load);
afterEach(() => {
  delete window.__SHELL__;
});

describe('the text editor', () => {
  it('puts the caret at the click, sends updates in order, and keeps the edit with a last update', async () => {
    backEnd = (cmd, args) => {
      if (cmd === 'text_edit_begin') return { ...neutral(), layout: layoutOf('D-12') };
      if (cmd === 'text_edit_update') return { ...neutral(), layout: layoutOf(String(args.text)) };
      if (cmd === 'text_edit_end') return neutral({ undoLabel: 'Edit text', canUndo: true });
      throw new Error(`unexpected ${cmd}`);
    };
    expect(await editor.beginTextEdit(1, 7, [0], [138, 46])).toBe(true);
    expect(editor.textEdit()?.caret).toBe(4);
    key('Backspace');
    await settle();
    expect(sentTexts()).toEqual(['D-1']);
    // Typed while nothing has been answered yet: the queue sends the text as
    // it stands when its turn comes, once.
    key('4');
    key('ArrowLeft', { shiftKey: true });
    key('5');
    await settle();
    expect(sentTexts()).toEqual(['D-1', 'D-15']);
    await editor.commitTextEdit();
    expect(calls.at(-1)).toEqual({ cmd: 'text_edit_end', args: { doc: 1, commit: true } });
    expect(editor.textEdit()).toBeNull();
    expect(store.docById(1)?.meta.undoLabel).toBe('Edit text');
  });

  it('takes back a character the back end refuses and says so', async () => {
    backEnd = (cmd, args) => {
      if (cmd === 'text_edit_begin') return { ...neutral(), layout: layoutOf('ROOM') };
      if (cmd === 'text_edit_update') {
        if (String(args.text).includes('\u{1F600}')) throw 'Some of those characters can\'t be written with the fonts Velmo may use here.';
        return { ...neutral(), layout: layoutOf(String(args.text)) };
      }
      return neutral();
    };
    await editor.beginTextEdit(1, 7, [0], [140, 46]);
    editor.insertText('\u{1F600}');
    expect(editor.textEdit()?.chars.length).toBe(5);
    await settle();
    expect(editor.textEdit()?.chars.join('')).toBe('ROOM');
    expect(store.getState().toasts.map((t) => t.title)).toContain("That can't be typed here");
  });

  it('Escape ends without keeping, and an edit the back end has lost ends quietly', async () => {
    backEnd = (cmd) => {
      if (cmd === 'text_edit_begin') return { ...neutral(), layout: layoutOf('GRID') };
      if (cmd === 'text_edit_update') throw 'no text is being edited';
      return neutral();
    };
    await editor.beginTextEdit(1, 7, [0], [100, 46]);
    key('Escape');
    await settle();
    expect(calls.at(-1)).toEqual({ cmd: 'text_edit_end', args: { doc: 1, commit: false } });
    await editor.beginTextEdit(1, 7, [0], [100, 46]);
    key('X');
    await settle();
    expect(editor.textEdit()).toBeNull();
    expect(store.getState().toasts).toEqual([]);
  });
});
