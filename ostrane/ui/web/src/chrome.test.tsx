import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { App } from './App';
import { freshDoc } from './base/actions';
import { getState, setState } from './base/store';
import { docState } from './testing/docs';
import { fakeShell } from './testing/fakeShell';
import { framesOnNextTick, type Mounted, renderFresh } from './testing/mount';

let host: HTMLDivElement;
let mounted: Mounted;
const q = <E extends Element = HTMLElement>(sel: string) => host.querySelector<E>(sel)!;

function type(input: HTMLInputElement, value: string) {
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(input, value);
  input.dispatchEvent(new Event('input', { bubbles: true }));
}
const key = (el: Element, k: string) => el.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true }));

beforeEach(async () => {
  ({ host } = mounted = await renderFresh(<App />, () => {
    framesOnNextTick();
    setState({ ready: true, docs: [freshDoc(docState(1, '/d/plan.pdf', 40)), freshDoc(docState(2, '/d/notes.pdf', 2))], active: 1 });
  }));
});
afterEach(async () => {
  await mounted.unmount();
});

describe('the title bar', () => {
  it('shows a tab per document with the active one selected, and switches on click', async () => {
    const tabs = Array.from(host.querySelectorAll('[role=tab]'));
    expect(tabs.map((t) => [t.textContent, t.getAttribute('aria-selected')])).toEqual([
      ['plan.pdf', 'true'],
      ['notes.pdf', 'false'],
    ]);
    expect(tabs[0].getAttribute('title')).toBe('/d/plan.pdf');
    await act(async () => (tabs[1] as HTMLElement).click());
    expect(getState().active).toBe(2);
    await act(async () => q('[aria-label="Close notes.pdf"]').click());
    expect(getState().docs.map((d) => d.id)).toEqual([1]);
  });

  it('cycles the theme from its button and names the theme', async () => {
    const names: string[] = [];
    for (let i = 0; i < 5; i++) {
      const button = q('[aria-label^="Theme:"]');
      names.push(button.getAttribute('aria-label')!);
      await act(async () => button.click());
    }
    expect(names).toEqual(['Theme: system', 'Theme: light', 'Theme: dark', 'Theme: sepia', 'Theme: contrast']);
    expect(getState().theme).toBe('system');
  });
});

describe('the toolbar', () => {
  it('keeps only digits in the page box, goes to the typed page and ignores 0', async () => {
    const box = q<HTMLInputElement>('[aria-label="Page number"]');
    await act(async () => box.focus());
    await act(async () => type(box, '1x2'));
    expect(box.value).toBe('12');
    await act(async () => key(box, 'Enter'));
    expect(getState().docs[0].page).toBe(11);
    await act(async () => box.focus());
    await act(async () => type(box, '0'));
    await act(async () => key(box, 'Enter'));
    expect(getState().docs[0].page).toBe(11);
    await act(async () => box.focus());
    await act(async () => type(box, '500'));
    await act(async () => key(box, 'Enter'));
    expect(getState().docs[0].page).toBe(39);
  });

  it('reads "Save a copy" while there is nothing unsaved and "Save" once there is', async () => {
    const main = () => q('.split-button .m-btn.primary').getAttribute('aria-label');
    expect(main()).toBe('Save a copy');
    await act(async () => setState((s) => ({ docs: s.docs.map((d) => ({ ...d, dirty: true })) })));
    expect(main()).toBe('Save');
  });

  it('names the undo step in its tooltip and disables undo and redo when there is none', async () => {
    expect(q('[aria-label="Undo"]').hasAttribute('disabled')).toBe(true);
    await act(async () => setState((s) => ({ docs: s.docs.map((d) => ({ ...d, canUndo: true, undoLabel: 'Rotate Pages' })) })));
    expect(q('[aria-label="Undo"]').getAttribute('title')).toBe('Undo rotate pages (Ctrl+Z)');
    expect(q('[aria-label="Redo"]').getAttribute('title')).toBe('Redo (Ctrl+Y)');
  });

  it('checks the current layout in the View menu and stores a new one', async () => {
    await act(async () => q('[aria-label="View"]').click());
    const checked = () => Array.from(host.querySelectorAll('[role=menuitemcheckbox][aria-checked=true]')).map((e) => e.textContent);
    expect(checked()).toEqual(['One page at a time']);
    const cover = Array.from(host.querySelectorAll<HTMLElement>('[role=menuitemcheckbox]')).find((e) => e.textContent === 'Two pages, cover on its own')!;
    await act(async () => cover.click());
    expect(getState().layout).toBe('cover');
    expect(fakeShell.called('set_settings')).toContainEqual({ patch: { viewLayout: 'cover' } });
  });

  it('hides page navigation in the Pages mode but keeps its place', async () => {
    await act(async () => setState({ mode: 'pages' }));
    expect(q<HTMLElement>('[aria-label="Page number"]').closest<HTMLElement>('.toolbar-group')!.style.visibility).toBe('hidden');
  });
});
