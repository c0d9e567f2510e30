import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';

type Store = typeof import('../store');
type Menu = typeof import('./StampMenu');

let store: Store;
let menu: Menu;
let settings: Record<string, unknown>[];
let host: HTMLDivElement;
let root: Root;

beforeEach(async () => {
  vi.resetModules();
  settings = [];
  window.__SHELL__ = {
    label: 'main',
    invoke: async (cmd, args = {}) => {
      if (cmd !== 'set_settings') throw new Error(`unexpected command ${cmd}`);
      settings.push(args.patch as Record<string, unknown>);
      return {};
    },
    listen: async () => () => {},
  };
  (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
  store = await import('../store');
  menu = await import('./StampMenu');
  host = document.body.appendChild(document.createElement('div'));
  root = createRoot(host);
});

afterEach(() => {
  act(() => root.unmount());
  delete window.__SHELL__;
  document.body.innerHTML = '';
});

const byLabel = (name: string) => host.querySelector<HTMLElement>(`[aria-label="${name}"]`)!;
const button = (text: string) => [...document.querySelectorAll<HTMLButtonElement>('button')].find((b) => b.textContent === text)!;

function type(input: HTMLInputElement, value: string) {
  const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
  set.call(input, value);
  input.dispatchEvent(new Event('input', { bubbles: true }));
}

it('makes " paid " a PAID stamp, stores it as a setting and makes it current', async () => {
  await act(async () => root.render(<menu.StampOptions />));
  act(() => byLabel('Stamp: APPROVED. Choose a stamp or make your own').click());
  act(() => button('Make your own stamp…').click());
  const text = host.querySelector<HTMLInputElement>('input[placeholder="e.g. PAID, FOR REVIEW"]')!;
  act(() => type(text, 'approved'));
  expect(host.querySelector('[role="alert"]')?.textContent).toBe("There's already a stamp with that name.");
  expect(button('Save stamp').disabled).toBe(true);
  act(() => type(text, ' paid '));
  expect(host.querySelector('[role="alert"]')).toBeNull();
  act(() => byLabel('Colour #7c3aed').click());
  act(() => button('Save stamp').click());
  expect(store.getState().customStamps).toEqual([{ text: 'PAID', color: [124, 58, 237] }]);
  expect(store.getState().stamp).toEqual({ text: 'PAID', color: [124, 58, 237], signed: true });
  expect(settings.at(-1)).toEqual({ customStamps: [{ text: 'PAID', color: [124, 58, 237] }] });
  // Back in the list, with the new stamp under the user's own.
  expect(byLabel('Remove the PAID stamp')).not.toBeNull();
});

it('removing the current own stamp makes APPROVED current; other stamps stay', () => {
  store.setState({
    customStamps: [
      { text: 'PAID', color: [37, 99, 235] },
      { text: 'VOID', color: [229, 50, 45] },
    ],
    stamp: { text: 'PAID', color: [37, 99, 235], signed: false },
  });
  menu.removeCustomStamp('PAID');
  expect(store.getState().customStamps.map((s) => s.text)).toEqual(['VOID']);
  expect(store.getState().stamp).toEqual({ text: 'APPROVED', color: [14, 159, 110], signed: false });
  menu.removeCustomStamp('VOID');
  expect(store.getState().stamp.text).toBe('APPROVED');
  expect(settings.at(-1)).toEqual({ customStamps: [] });
});

it('editing a stamp keeps its name allowed and replaces it in place', () => {
  store.setState({ customStamps: [{ text: 'A', color: [1, 1, 1] }, { text: 'B', color: [2, 2, 2] }] });
  menu.saveCustomStamp({ text: 'A2', color: [3, 3, 3] }, 'A');
  expect(store.getState().customStamps.map((s) => s.text)).toEqual(['A2', 'B']);
});
