import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import type { OpenedDoc } from './engine';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

type Store = typeof import('./store');

let host: HTMLDivElement;
let root: Root;
let store: Store;
let sent: { cmd: string; args: Record<string, unknown> }[];
let replies: Record<string, unknown>;

beforeEach(async () => {
  sent = [];
  replies = {};
  window.__SHELL__ = {
    label: 'main',
    invoke: async (cmd: string, args: Record<string, unknown>) => {
      sent.push({ cmd, args });
      if (cmd in replies) return replies[cmd];
      throw `command ${cmd} not found`;
    },
    listen: async () => () => {},
  };
  vi.resetModules();
  store = await import('./store');
  host = document.createElement('div');
  document.body.append(host);
  root = createRoot(host);
});

afterEach(() => {
  act(() => root.unmount());
  host.remove();
  delete window.__SHELL__;
});

const opened: OpenedDoc = {
  id: 4,
  path: '/d/Site.pdf',
  name: 'Site.pdf',
  pages: [{ uid: 1, w: 595, h: 842, label: '', rev: 0 }],
  openMs: 1,
  encrypted: false,
  guard: null,
};

async function showDialog(id: string) {
  const doc = store.newDocState(opened);
  store.setState({ docs: [doc], active: doc.id, ready: true, dialog: id });
  const { DocToolDialogs } = await import('./DocToolDialogs');
  await act(async () => root.render(<DocToolDialogs />));
}

function type(label: string, value: string) {
  const input = host.querySelector<HTMLInputElement>(`input[aria-label="${label}"]`)!;
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
  act(() => {
    setter.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

const button = (text: string) => [...host.querySelectorAll<HTMLButtonElement>('button')].find((b) => b.textContent === text)!;
const problem = () => host.querySelector('[data-problem]')!;

it('keeps Protect disabled for a 5-character open password and says why in red', async () => {
  replies.doc_tools = { encrypted: false, protect: null, optimize: null };
  await showDialog('protect');
  type('Password', 'abcde');
  type('Type it again', 'abcde');
  expect(button('Protect').disabled).toBe(true);
  expect([problem().textContent, problem().className]).toEqual(['Use at least 6 characters for the open password.', 'danger']);
});

it('sends the open password with every permission granted when restriction is off', async () => {
  replies.doc_tools = { encrypted: false, protect: null, optimize: null };
  replies.edit_pages = { changed: [], removed: [], meta: store.newDocState(opened).meta, scales: [] };
  await showDialog('protect');
  type('Password', 'secret12');
  type('Type it again', 'secret12');
  await act(async () => button('Protect').click());
  const edit = sent.find((c) => c.cmd === 'edit_pages')!;
  expect(edit.args.edit).toEqual({
    kind: 'setSecurity',
    plan: {
      kind: 'set',
      value: { userPassword: 'secret12', ownerPassword: '', allowPrint: true, allowCopy: true, allowEdit: true, allowComments: true, allowForms: true },
    },
  });
  expect(store.getState().dialog).toBeNull();
  expect(store.getState().toasts.map((t) => t.title)).toEqual(['Protection set']);
});

it('shows the compression preview, and Already compact when saving would not shrink the file', async () => {
  replies.doc_tools = { encrypted: false, protect: null, optimize: null };
  replies.compress_preview = [2_000_000, 2_100_000];
  await showDialog('compress');
  const figure = (name: string) => host.querySelector(`[data-figure="${name}"]`)!.textContent;
  expect(figure('now')).toBe('Now1.91 MB');
  expect(figure('after')).toBe('After2.00 MBAlready compact');
  expect(sent.find((c) => c.cmd === 'compress_preview')!.args).toEqual({ doc: 4, linearize: true, shrink: null });
  replies.compress_preview = [2_000_000, 500_000];
  await act(async () => host.querySelectorAll<HTMLInputElement>('input[type="radio"]')[2].click());
  expect(sent.filter((c) => c.cmd === 'compress_preview').at(-1)!.args).toEqual({
    doc: 4, linearize: true, shrink: { dpi: 150, quality: 75 },
  });
  expect(figure('after')).toBe('After488 KB75% smaller');
});
