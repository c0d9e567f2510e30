// What the dialog tests share: a pretend shell that records every command it
// is sent and answers from `replies`, a fresh store for each test, and a React
// root in a host element. Only test files import this module.
import { act, type ReactElement } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, vi } from 'vitest';
import type { OpenedDoc } from '../engine';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

export type Store = typeof import('../store');
export type DocState = ReturnType<Store['newDocState']>;
export type State = ReturnType<Store['getState']>;
export type SentCommand = { cmd: string; args: Record<string, unknown> };

// Set again before each test; importers see the current values.
export let host: HTMLDivElement;
export let root: Root;
export let store: Store;
export let sent: SentCommand[];
/** The answer to a command: a value, or a function of the command's arguments.
 *  A command with no answer fails as an unknown command does. */
export let replies: Record<string, unknown>;

/** Puts the shell, store and root in place before each test and takes them
 *  away after it. `firstReplies` makes the answers each test starts with. */
export function installDialogHarness(firstReplies: () => Record<string, unknown> = () => ({})) {
  beforeEach(async () => {
    sent = [];
    replies = firstReplies();
    window.__SHELL__ = {
      label: 'main',
      invoke: async (cmd: string, args: Record<string, unknown>) => {
        sent.push({ cmd, args });
        const reply = replies[cmd];
        if (typeof reply === 'function') return reply(args);
        if (cmd in replies) return reply;
        throw `command ${cmd} not found`;
      },
      listen: async () => () => {},
    };
    vi.resetModules();
    store = await import('../store');
    host = document.createElement('div');
    document.body.append(host);
    root = createRoot(host);
  });

  afterEach(() => {
    act(() => root.unmount());
    host.remove();
    delete window.__SHELL__;
  });
}

/** An opened Site.pdf (document 4) with the given pages. */
export function openedSite(pages: OpenedDoc['pages']): OpenedDoc {
  return { id: 4, path: '/d/Site.pdf', name: 'Site.pdf', pages, openMs: 1, encrypted: false, guard: null };
}

/** Makes `doc` the one open, active document of a ready window, with any other state given. */
export function putDoc(doc: DocState, state: Partial<State> = {}) {
  store.setState({ docs: [doc], active: doc.id, ready: true, ...state });
}

export async function render(element: ReactElement) {
  await act(async () => root.render(element));
}

export const button = (text: string) =>
  [...host.querySelectorAll<HTMLButtonElement>('button')].find((b) => b.textContent === text)!;

/** Types `value` into the input labelled `label`, as the user would. */
export function typeInto(label: string, value: string) {
  const input = host.querySelector<HTMLInputElement>(`input[aria-label="${label}"]`)!;
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
  act(() => {
    setter.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

export const toastTitles = () => store.getState().toasts.map((t) => t.title);
