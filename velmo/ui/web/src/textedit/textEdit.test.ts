import { act, createElement } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { OpenedDoc } from '../engine';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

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
afterEach(async () => {
  // Each loading of the editor leaves its key listener on the window: an
  // edit left open would take the next test's keys.
  await editor.cancelTextEdit();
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

describe('keys while an edit is open', () => {
  const keeping = (cmd: string, args: Record<string, unknown>) => {
    if (cmd === 'text_edit_begin') return { ...neutral(), layout: layoutOf('D-12') };
    if (cmd === 'text_edit_update') return { ...neutral(), layout: layoutOf(String(args.text)) };
    if (cmd === 'text_edit_end') return neutral({ undoLabel: 'Edit text', canUndo: true });
    throw new Error(`unexpected ${cmd}`);
  };
  /** A key as the page gets it, on the focused element; true when nothing took it. */
  const press = (key: string) =>
    (document.activeElement ?? document.body).dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
  const ended = () => calls.filter((c) => c.cmd === 'text_edit_end').map((c) => c.args.commit);

  // Frames are drawn only when the test says, so the palette's hidden
  // drawing stays on the page for as long as the test needs it there.
  const frames: FrameRequestCallback[] = [];
  const drawFrame = () => frames.splice(0).forEach((run) => run(performance.now()));
  // The palette is drawn in `host`; other markup goes in `overlay`.
  let host: HTMLDivElement;
  let root: Root;
  let overlay: HTMLDivElement;
  beforeEach(() => {
    vi.stubGlobal('requestAnimationFrame', (run: FrameRequestCallback) => frames.push(run));
    vi.stubGlobal('cancelAnimationFrame', () => {});
    host = document.createElement('div');
    overlay = document.createElement('div');
    document.body.append(host, overlay);
    root = createRoot(host);
  });
  afterEach(() => {
    act(() => root.unmount());
    host.remove();
    overlay.remove();
    frames.length = 0;
    vi.unstubAllGlobals();
  });

  it('reach the edit while the palette is drawn hidden as the page warms up', async () => {
    backEnd = keeping;
    await editor.beginTextEdit(1, 7, [0], [138, 46]);
    const { PaletteHost } = await import('../palette/Palette');
    await act(async () => root.render(createElement(PaletteHost)));
    const rehearsal = () => host.querySelector('.palette-rehearsal .palette');
    for (let i = 0; i < 100 && !rehearsal(); i++) await act(async () => (drawFrame(), await new Promise((r) => setTimeout(r, 20))));
    expect(rehearsal()).not.toBeNull();

    expect(['Backspace', '4', 'Enter'].map(press)).toEqual([false, false, false]);
    await settle();
    expect(rehearsal()).not.toBeNull();
    expect([editor.textEdit(), sentTexts().at(-1), ended(), store.docById(1)?.meta.undoLabel]).toEqual([null, 'D-14', [true], 'Edit text']);
  });

  it.each([
    ['an open dialog', '<div role="dialog" aria-label="Scale"><p>Set the scale</p></div>'],
    ['an open alert', '<div role="alertdialog" aria-label="Unsaved"><p>Save first?</p></div>'],
    ['an open menu', '<div role="menu" aria-label="Sheet"><button role="menuitem">Rotate</button></div>'],
    ['a text field with the focus', '<input aria-label="Page number" autofocus>'],
  ])('are left to %s', async (_what, markup) => {
    backEnd = keeping;
    await editor.beginTextEdit(1, 7, [0], [138, 46]);
    overlay.innerHTML = markup;
    overlay.querySelector<HTMLElement>('[autofocus]')?.focus();
    expect(press('Enter')).toBe(true);
    await settle();
    expect([editor.textEdit()?.chars.join(''), ended()]).toEqual(['D-12', []]);
  });
});
