import { act } from 'react';
import type { Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { App } from './App';
import { openPath } from './base/actions';
import { getState, setState } from './base/store';
import { docState } from './testing/docs';
import { fakeShell } from './testing/fakeShell';
import { framesOnNextTick, freshRoot, type Mounted, settle } from './testing/mount';

let host: HTMLDivElement;
let mounted: Mounted;
let root: Root;
const flush = () => settle();

beforeEach(() => {
  ({ host, root } = mounted = freshRoot(() => {
    framesOnNextTick();
  }));
});
afterEach(async () => {
  await mounted.unmount();
});

describe('recent files', () => {
  it('keeps eight paths, newest first, each once', async () => {
    let next = 1;
    fakeShell.answer('open_pdf', (a) => docState(next++, a.path as string));
    for (const n of [1, 2, 3, 4, 5, 6, 7, 8, 9, 3]) await openPath(`/d/${n}.pdf`);
    expect(getState().recent).toEqual(['/d/9.pdf', '/d/8.pdf', '/d/7.pdf', '/d/6.pdf', '/d/5.pdf', '/d/4.pdf', '/d/3.pdf', '/d/2.pdf']);
    expect(fakeShell.called('set_settings').at(-1)).toEqual({ patch: { recent: getState().recent } });
  });

  it('marks a gone file, and clicking it says so and drops it from the list', async () => {
    fakeShell.answer('paths_exist', (a) => (a.paths as string[]).map((p) => !p.includes('gone')));
    fakeShell.answer('open_pdf', () => {
      throw 'could not read file /d/gone plan.pdf: No such file or directory';
    });
    setState({ ready: true, recent: ['/d/gone plan.pdf', '/d/here.pdf'] });
    await act(async () => root.render(<App />));
    await flush();
    const entry = [...host.querySelectorAll<HTMLButtonElement>('.recent button')].find((b) => b.textContent?.includes('gone plan.pdf'))!;
    expect(entry.textContent).toContain('Moved or deleted');
    expect(entry.title).toBe('/d/gone plan.pdf\nMoved or deleted. Click to remove it from this list.');
    await act(async () => entry.click());
    await flush();
    expect(getState().toasts.map((t) => [t.title, t.body])).toEqual([['Could not open', "gone plan.pdf isn't there any more."]]);
    expect(getState().recent).toEqual(['/d/here.pdf']);
    expect(getState().docs).toEqual([]);
  });

  it('asks for the password of a protected recent file and opens no tab until it is given', async () => {
    fakeShell.answer('open_pdf', (a) => {
      if (a.password !== 'right') throw 'password';
      return docState(4, a.path as string);
    });
    await openPath('/d/locked.pdf');
    expect(getState().password).toEqual({ path: '/d/locked.pdf', retry: false });
    expect(getState().docs).toEqual([]);
    await openPath('/d/locked.pdf', 'wrong');
    expect(getState().password).toEqual({ path: '/d/locked.pdf', retry: true });
    await openPath('/d/locked.pdf', 'right');
    expect(getState().password).toBeNull();
    expect(getState().docs.map((d) => d.path)).toEqual(['/d/locked.pdf']);
  });
});

describe('the home screen', () => {
  it('runs each drop tile with its kind, asking for files first', async () => {
    fakeShell.answer('plugin:dialog|open', () => null);
    setState({ ready: true });
    await act(async () => root.render(<App />));
    const tiles = [...host.querySelectorAll<HTMLButtonElement>('[data-drop]')];
    expect(tiles.map((t) => t.dataset.drop)).toEqual(['combine', 'compress', 'sign', 'images']);
    for (const t of tiles) await act(async () => t.click());
    await flush();
    const filters = fakeShell.called('plugin:dialog|open').map((a) => [a.multiple, (a.filters as { name: string }[])[0].name]);
    expect(filters).toEqual([
      [true, 'PDFs and pictures'],
      [false, 'PDF'],
      [false, 'PDF'],
      [true, 'Pictures'],
    ]);
  });

  it('opens the chosen PDF of the compress tile and then the reduce-size dialog', async () => {
    fakeShell.answer('plugin:dialog|open', () => '/d/big.pdf');
    fakeShell.answer('open_pdf', (a) => docState(7, a.path as string));
    setState({ ready: true });
    await act(async () => root.render(<App />));
    await act(async () => host.querySelector<HTMLButtonElement>('[data-drop=compress]')!.click());
    await flush();
    expect(getState().docs.map((d) => d.path)).toEqual(['/d/big.pdf']);
    expect(getState().dialog).toBe('optimize');
  });
});
