// The page's React set-up the component tests share: each test starts from a
// fresh store and shell stand-in, draws into an element of its own in the
// document, and removes it afterwards so that no test sees another's page.
import { act, type ReactNode } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { vi } from 'vitest';
import { resetStore } from '../base/store';
import { fakeShell } from './fakeShell';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

export interface Mounted {
  host: HTMLDivElement;
  root: Root;
  /** Unmounts the root and takes its element out of the document. */
  unmount(): Promise<void>;
}

/**
 * Resets the store and the shell stand-in, runs `prepare` (the test's store
 * state and shell answers), then makes an empty React root in a new element
 * of the page.
 */
export function freshRoot(prepare: () => void = () => {}): Mounted {
  resetStore();
  fakeShell.reset();
  prepare();
  const host = document.body.appendChild(document.createElement('div'));
  const root = createRoot(host);
  return {
    host,
    root,
    async unmount() {
      await act(async () => root.unmount());
      host.remove();
    },
  };
}

/** A fresh root (see freshRoot) with `node` drawn in it. */
export async function renderFresh(node: ReactNode, prepare?: () => void): Promise<Mounted> {
  const mounted = freshRoot(prepare);
  await act(async () => mounted.root.render(node));
  return mounted;
}

/** Lets the page's pending promise steps run, `rounds` of them, inside act. */
export const settle = (rounds = 20) =>
  act(async () => {
    for (let i = 0; i < rounds; i++) await Promise.resolve();
  });

/** Animation frames come on the next timer tick, so fake timers and a page without layout both reach them. */
export const framesOnNextTick = () => vi.stubGlobal('requestAnimationFrame', (f: FrameRequestCallback) => setTimeout(() => f(0), 0));
