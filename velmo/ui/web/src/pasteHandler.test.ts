import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import type { Cmd, OpenedDoc } from './engine';

type Handler = typeof import('./pasteHandler');
type Store = typeof import('./store');

let handler: Handler;
let store: Store;
let sent: Cmd[];

beforeEach(async () => {
  vi.resetModules();
  sent = [];
  window.__SHELL__ = {
    label: 'main',
    invoke: async (cmd, args = {}) => {
      if (cmd !== 'markup_cmd') throw new Error(`unexpected command ${cmd}`);
      sent.push(args.cmd as Cmd);
      const d = store.docById(1)!;
      return { meta: d.meta, changed: [], removed: [], scales: d.scales, created: [] };
    },
    listen: async () => () => {},
  };
  store = await import('./store');
  handler = await import('./pasteHandler');
  const opened: OpenedDoc = { id: 1, path: '/a.pdf', name: 'a.pdf', pages: [{ uid: 1, w: 842, h: 595, label: null, rev: 0 }], openMs: 1, encrypted: false, guard: null };
  const d = store.newDocState(opened);
  store.setState({ docs: [{ ...d, meta: { ...d.meta, load: { state: 'ready' } } }], active: 1 });
});

afterEach(() => {
  delete window.__SHELL__;
  document.body.innerHTML = '';
});

const data = (text: string, files: File[] = []) => ({ files: files as unknown as FileList, getData: (t: string) => (t === 'text/plain' ? text : '') });

function paste(text: string, files: File[] = []) {
  const e = { clipboardData: data(text, files), preventDefault: vi.fn() } as unknown as ClipboardEvent;
  handler.onPaste(e);
  return e.preventDefault as unknown as ReturnType<typeof vi.fn>;
}

it('plain text becomes a text box; blank text is left alone', async () => {
  expect(paste('  \n ')).not.toHaveBeenCalled();
  expect(paste('Door D-04 swings the wrong way')).toHaveBeenCalled();
  await new Promise((r) => setTimeout(r, 0));
  expect(sent.map((c) => (c.drafts as { kind: string; text: string }[])[0])).toMatchObject([{ kind: 'text', text: 'Door D-04 swings the wrong way' }]);
});

it('a picture comes before the text and is not added as text; one that cannot be read says so', async () => {
  const png = new File([new Uint8Array([137, 80])], 'shot.png', { type: 'image/png' });
  expect(handler.pasteKind(data('caption', [png]))).toBe('picture');
  paste('caption', [png]);
  await new Promise((r) => setTimeout(r, 0));
  expect(sent).toEqual([]);
  expect(store.getState().placing).toBeNull();
  expect(store.getState().toasts.map((t) => t.title)).toEqual(["Couldn't read that picture"]);
});

it.each([
  ['a text field has the focus', () => document.body.appendChild(document.createElement('input')).focus()],
  ['the pages view shows', () => store.setState({ pagesView: true })],
  ['a dialog is open', () => store.setState({ dialog: 'scale' })],
  ['no drawing is open', () => store.setState({ active: null })],
])('ignored when %s', (_, setUp) => {
  setUp();
  expect(handler.pasteWanted()).toBe(false);
  expect(paste('words')).not.toHaveBeenCalled();
});
