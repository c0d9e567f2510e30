import { beforeEach, describe, expect, it } from 'vitest';
import { freshDoc } from './base/actions';
import { handleKey } from './keys';
import { getState, resetStore, setState, type AppState } from './base/store';
import { docState } from './testing/docs';
import { fakeShell } from './testing/fakeShell';
import { resetTools, setTool, toolState } from './base/toolState';

type Press = Parameters<typeof handleKey>[0];
const press = (key: string, mods: Partial<Omit<Press, 'key'>> = {}): Press => ({ key, ctrlKey: false, metaKey: false, shiftKey: false, altKey: false, ...mods });
const ctrl = (key: string, mods: Partial<Omit<Press, 'key'>> = {}) => press(key, { ctrlKey: true, ...mods });
const flush = async () => {
  for (let i = 0; i < 10; i++) await Promise.resolve();
};

function withDoc(patch: Partial<AppState> = {}, docPatch = {}) {
  const doc = { ...freshDoc(docState(1, '/a.pdf', 5, { canUndo: true, canRedo: true })), page: 2, ...docPatch };
  setState({ ready: true, docs: [doc, freshDoc(docState(2, '/b.pdf'))], active: 1, ...patch });
}

const edits = () => fakeShell.called('edit_doc').map((a) => a.edit);

beforeEach(() => {
  resetStore();
  resetTools();
  fakeShell.reset();
  fakeShell.answer('edit_doc', (a) => docState(a.doc as number, '/a.pdf', 5));
  document.body.innerHTML = '';
});

describe('window-wide keys', () => {
  it.each<[string, Press, (s: AppState) => unknown, unknown]>([
    ['Ctrl K opens the palette', ctrl('k'), (s) => s.palette, true],
    ['Ctrl Tab goes to the next tab', ctrl('Tab'), (s) => s.active, 2],
    ['Ctrl Shift Tab wraps to the last tab', ctrl('Tab', { shiftKey: true }), (s) => s.active, 2],
    ['Ctrl B hides the rail', ctrl('b'), (s) => s.rail, false],
    ['Ctrl P opens print', ctrl('p'), (s) => s.dialog, 'print'],
    ['Ctrl D opens the properties', ctrl('d'), (s) => s.dialog, 'properties'],
    ['Ctrl F opens find', ctrl('f'), (s) => s.find, true],
    ['Ctrl = zooms in a step', ctrl('='), (s) => s.docs[0].zoom, 1.1],
    ['Ctrl + zooms in a step', ctrl('+', { shiftKey: true }), (s) => s.docs[0].zoom, 1.1],
    ['Ctrl - zooms out a step', ctrl('-'), (s) => s.docs[0].zoom, 0.9],
    ['Ctrl 9 fits the page', ctrl('9'), (s) => s.docs[0].fit, 'page'],
    ['Ctrl 1 is 100 %', ctrl('1'), (s) => [s.docs[0].zoom, s.docs[0].fit], [1, null]],
    ['? lists the shortcuts', press('?', { shiftKey: true }), (s) => s.dialog, 'shortcuts'],
    ['Home goes to the first page', press('Home'), (s) => s.docs[0].page, 0],
    ['End goes to the last page', press('End'), (s) => s.docs[0].page, 4],
  ])('%s', (_, key, read, want) => {
    withDoc();
    expect(handleKey(key)).toBe(true);
    expect(read(getState())).toEqual(want);
  });

  it('sends undo, redo and saves to the back end', async () => {
    fakeShell.answer('save_doc', (a) => docState(a.doc as number, '/a.pdf', 5));
    withDoc();
    handleKey(ctrl('z'));
    handleKey(ctrl('y'));
    handleKey(ctrl('z', { shiftKey: true }));
    await flush();
    expect(edits()).toEqual([{ kind: 'undo' }, { kind: 'redo' }, { kind: 'redo' }]);
    handleKey(ctrl('s'));
    await flush();
    expect(fakeShell.called('save_doc')).toEqual([{ doc: 1, dest: null, copy: false, lock: true }]);
    expect(getState().toasts.at(-1)?.title).toBe('Saved');
  });

  it('shows a command the back end refuses as an error', async () => {
    fakeShell.answer('edit_doc', () => {
      throw 'rotating is not available yet';
    });
    withDoc();
    handleKey(ctrl(']'));
    await flush();
    expect(edits()).toEqual([{ kind: 'rotate', uids: [102], quarterTurns: 1 }]);
    expect(getState().toasts.at(-1)).toMatchObject({ kind: 'error', title: "That didn't work", body: 'rotating is not available yet' });
  });

  it('does nothing while busy, and only Ctrl K while a question or dialog is open', () => {
    withDoc({ busy: 'Combining 2 files…' });
    expect(handleKey(ctrl('k'))).toBe(false);
    for (const held of [{ dialog: 'print' }, { onboarding: true }, { password: { path: '/x.pdf', retry: false } }, { closing: { doc: 1, quit: false } }, { palette: true }]) {
      withDoc({ busy: null, ...held });
      expect(handleKey(ctrl('f')), JSON.stringify(held)).toBe(false);
      expect(getState().find).toBe(false);
    }
    withDoc({ busy: null, palette: true });
    expect(handleKey(ctrl('k'))).toBe(true);
    expect(getState().palette).toBe(false);
  });

  it('Ctrl K closes the open palette, a modal dialog itself, and opens none over another dialog', () => {
    const modal = document.body.appendChild(document.createElement('div'));
    modal.setAttribute('aria-modal', 'true');
    withDoc({ palette: true });
    expect(handleKey(ctrl('k'))).toBe(true);
    expect(getState().palette).toBe(false);
    expect(handleKey(ctrl('k'))).toBe(false);
    expect(getState().palette).toBe(false);
  });

  it('leaves Ctrl Z and ? to a text field that has the focus', async () => {
    withDoc();
    const input = document.body.appendChild(document.createElement('input'));
    input.focus();
    expect(handleKey(ctrl('z'))).toBe(false);
    expect(handleKey(press('?'))).toBe(false);
    await flush();
    expect(edits()).toEqual([]);
  });

  it('ignores a key while a modal dialog holds the keyboard', () => {
    withDoc();
    document.body.innerHTML = '<div role="dialog" aria-modal="true"></div>';
    expect(handleKey(ctrl('k'))).toBe(false);
  });
});

describe('Pages mode', () => {
  it('selects all, duplicates and deletes the selection, and clears it with Escape', async () => {
    withDoc({ mode: 'pages' });
    handleKey(ctrl('a'));
    expect(getState().docs[0].sel).toEqual([100, 101, 102, 103, 104]);
    handleKey(press('Delete'));
    expect(getState().toasts.at(-1)?.title).toBe('A PDF needs at least one page');
    setState({ docs: getState().docs.map((d) => (d.id === 1 ? { ...d, sel: [103, 101] } : d)) });
    handleKey(ctrl('d'));
    await flush();
    handleKey(press('Backspace'));
    await flush();
    expect(edits()).toEqual([
      { kind: 'duplicate', uids: [101, 103] },
      { kind: 'delete', uids: [101, 103] },
    ]);
    expect(getState().dialog).toBe(null);
    handleKey(press('Escape'));
    expect(getState().docs[0].sel).toEqual([]);
  });
});

describe('Annotate mode', () => {
  const select = (movable = true) =>
    setTool({ selected: { uid: 102, id: 'n1', info: { id: 'n1', kind: 'note', rect: [10, 20, 30, 40], movable } } });

  it('moves a selected annotation by 10 points with Shift Down, at once and in one edit', async () => {
    withDoc({ mode: 'annotate' });
    select();
    expect(handleKey(press('ArrowDown', { shiftKey: true }))).toBe(true);
    expect(toolState().selected?.info.rect).toEqual([10, 30, 30, 40]);
    handleKey(press('ArrowLeft'));
    await flush();
    expect(edits()).toEqual([
      { kind: 'updateAnnot', uid: 102, id: 'n1', rect: [10, 30, 30, 40] },
      { kind: 'updateAnnot', uid: 102, id: 'n1', rect: [9, 30, 30, 40] },
    ]);
  });

  it('deletes or duplicates the selection, and keeps Ctrl D from the properties', async () => {
    withDoc({ mode: 'annotate' });
    select(false);
    handleKey(press('ArrowUp'));
    handleKey(ctrl('d'));
    expect(getState().dialog).toBe(null);
    handleKey(press('Delete'));
    await flush();
    expect(toolState().selected).toBe(null);
    expect(edits()).toEqual([
      { kind: 'duplicateAnnot', uid: 102, id: 'n1' },
      { kind: 'deleteAnnot', uid: 102, id: 'n1' },
    ]);
  });

  it('chooses tools by key, switches the markup mode on a second press, and Escape goes back to select', () => {
    withDoc({ mode: 'annotate' });
    handleKey(press('h'));
    expect(toolState()).toMatchObject({ tool: 'highlight', markupMode: 'select', opacity: 0.45 });
    handleKey(press('H', { shiftKey: true }));
    expect(toolState()).toMatchObject({ tool: 'highlight', markupMode: 'draw' });
    handleKey(press('r'));
    expect(toolState().tool).toBe('rect');
    setTool({ picking: true });
    handleKey(press('Escape'));
    expect(toolState()).toMatchObject({ tool: 'rect', picking: false });
    handleKey(press('Escape'));
    expect(toolState().tool).toBe('select');
  });
});
