import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let host: HTMLDivElement;
let root: Root;
let calls: string[];
let maximized: boolean;
let resized: ((payload: unknown) => void) | undefined;

beforeEach(() => {
  calls = [];
  maximized = false;
  resized = undefined;
  window.__SHELL__ = {
    label: 'main',
    invoke: async (cmd: string) => {
      calls.push(cmd);
      return cmd === 'plugin:window|is_maximized' ? maximized : null;
    },
    listen: async (event: string, handler: (payload: unknown) => void) => {
      if (event === 'shell:resized') resized = handler;
      return () => {};
    },
  };
  host = document.createElement('div');
  document.body.append(host);
  root = createRoot(host);
});

afterEach(() => {
  act(() => root.unmount());
  host.remove();
  delete window.__SHELL__;
});

async function showTitleBar() {
  vi.resetModules();
  const { TitleBar } = await import('./TitleBar');
  await act(async () => root.render(<TitleBar />));
}

const button = (name: string) => host.querySelector<HTMLButtonElement>(`button[aria-label="${name}"]`);
const mouseDown = (el: Element, detail = 1) =>
  act(() => {
    el.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0, detail }));
  });

it('moves the window from the bar, maximises on a double press, never from a button', async () => {
  await showTitleBar();
  calls = [];
  mouseDown(host.querySelector('.titlebar-fill')!);
  mouseDown(host.querySelector('.titlebar-name')!, 2);
  mouseDown(button('Minimise')!);
  expect(calls).toEqual(['plugin:window|start_dragging', 'plugin:window|internal_toggle_maximize']);
});

it('runs the window buttons and follows the maximised state', async () => {
  await showTitleBar();
  expect(button('Maximise')).not.toBeNull();
  calls = [];
  act(() => button('Minimise')!.click());
  act(() => button('Maximise')!.click());
  act(() => button('Close')!.click());
  expect(calls).toEqual(['plugin:window|minimize', 'plugin:window|toggle_maximize', 'plugin:window|close']);

  maximized = true;
  await act(async () => resized?.({ width: 1920, height: 1080, maximized: true }));
  expect(button('Maximise')).toBeNull();
  expect(button('Restore')?.title).toBe('Restore');
});

it('shows no window buttons without the desktop app', async () => {
  delete window.__SHELL__;
  await showTitleBar();
  expect(host.querySelector('.titlebar-name')?.textContent).toBe('Velmo');
  for (const name of ['Minimise', 'Maximise', 'Close']) expect(button(name)).toBeNull();
});
