import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import type { OpenedDoc } from '../engine';

type Store = typeof import('../store');

let store: Store;
let opened: string[];

const doc = (path: string): OpenedDoc => ({
  id: 7,
  path,
  name: path.split('/').pop()!,
  pages: [{ uid: 1, w: 595, h: 842, label: null, rev: 0 }],
  openMs: 1,
  encrypted: false,
  guard: null,
});

beforeEach(async () => {
  vi.resetModules();
  opened = [];
  window.__SHELL__ = {
    label: 'main',
    invoke: async (cmd, args = {}) => {
      if (cmd === 'open_pdf') {
        opened.push(args.path as string);
        return doc(args.path as string);
      }
      throw `command ${cmd} not found`;
    },
    listen: async () => () => {},
  };
  store = await import('../store');
});

afterEach(() => {
  delete window.__SHELL__;
});

it("the start screen's Sign box opens the first PDF dropped on it, then the sign dialog", async () => {
  const { homeAction } = await import('../handover');
  await homeAction('sign', ['/d/Notes.txt', '/d/Lease.pdf', '/d/Other.pdf']);
  expect(opened).toEqual(['/d/Lease.pdf']);
  expect([store.getState().active, store.getState().dialog]).toEqual([7, 'sign']);
});

it('a drop without a PDF opens nothing and says what it needs', async () => {
  const { homeAction } = await import('../handover');
  await homeAction('sign', ['/d/Photo.png']);
  expect(opened).toEqual([]);
  expect(store.getState().dialog).toBeNull();
  expect(store.getState().toasts.map((t) => t.title)).toEqual(['That needs a PDF']);
});
