import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshDoc } from '../base/actions';
import { forgetAnnots } from './annotCache';
import { CommentsPanel, ROWS_AT_ONCE } from './CommentsPanel';
import { setState } from '../base/store';
import { docState } from '../testing/docs';
import { fakeShell } from '../testing/fakeShell';
import { resetTools, toolState } from '../base/toolState';
import { type Mounted, renderFresh, settle } from '../testing/mount';

let host: HTMLDivElement;
let mounted: Mounted;
const flush = () => settle(30);
const heads = () => Array.from(host.querySelectorAll('.comment-head')).map((h) => h.textContent);
const itemOf = (id: string) => host.querySelector<HTMLLIElement>(`[data-comment="${id}"]`)!;
const buttonIn = (el: Element, text: string) => Array.from(el.querySelectorAll('button')).find((b) => b.textContent === text || b.getAttribute('aria-label') === text)!;

const LISTS: Record<number, unknown[]> = {
  0: [
    { id: 'a', kind: 'square', rect: [10, 20, 30, 40], color: [40, 85, 249, 255], contents: 'Too close', author: 'Ana', modified: "D:20251215100000+02'00'", movable: true },
    { id: 'r', kind: 'redact', rect: [0, 0, 5, 5], movable: false },
  ],
  1: [],
  2: [{ id: 'b', kind: 'ink', rect: [1, 2, 3, 4], color: null, contents: '', author: 'Bo', modified: '', movable: true, status: 'Resolved', replies: '[{"author":"Cy","date":"2025-12-15T09:30:00Z","text":"Done"}]' }],
};

const FIRST_PAGE = LISTS[0];
let pending: (() => void) | null;

beforeEach(async () => {
  ({ host } = mounted = await renderFresh(<CommentsPanel />, () => {
    resetTools();
    forgetAnnots();
    pending = null;
    const doc = freshDoc(docState(1, '/d/plan.pdf', 3));
    fakeShell.answer('list_annots', (a) => {
      const index = doc.pages.findIndex((p) => p.uid === a.uid);
      return index === 0 ? new Promise((done) => (pending = () => done(LISTS[0]))) : LISTS[index];
    });
    setState({ ready: true, docs: [doc], active: 1, mode: 'annotate', comments: true });
  }));
});
afterEach(async () => {
  await mounted.unmount();
});

describe('the comments panel', () => {
  it('counts "…" until the list comes, then lists the pages in order without redaction marks', async () => {
    expect(host.querySelector('.comments-count')!.textContent).toBe('…');
    expect(host.querySelector('.comments-empty')).toBeNull();
    pending!();
    await flush();
    expect(host.querySelector('.comments-count')!.textContent).toBe('2');
    expect(heads()).toEqual(['Rectangle · p. 1', 'Drawing · p. 3 Resolved']);
    // The icon in the annotation's colour on an 18 % tint of it; one without colour in grey.
    const icon = itemOf('a').querySelector<HTMLElement>('.comment-icon')!;
    expect([icon.style.color, icon.style.background]).toEqual(['rgb(40, 85, 249)', 'rgba(40, 85, 249, 0.18)']);
    expect(itemOf('b').querySelector<HTMLElement>('.comment-icon')!.style.color).toBe('rgb(90, 96, 110)');
    expect(itemOf('a').classList.contains('resolved')).toBe(false);
    expect(itemOf('b').classList.contains('resolved')).toBe(true);
    expect(itemOf('b').querySelector('.comment-reply')!.textContent).toMatch(/^DoneCy · /);
    expect(fakeShell.called('list_annots').map((a) => a.uid)).toEqual(freshDoc(docState(1, '/d/plan.pdf', 3)).pages.map((p) => p.uid));
  });

  it('selects a clicked comment and sends resolve, reopen and delete as edits', async () => {
    pending!();
    await flush();
    fakeShell.answer('edit_doc', () => docState(1, '/d/plan.pdf', 3));
    await act(async () => itemOf('a').click());
    expect(toolState()).toMatchObject({ tool: 'select', selected: { id: 'a' } });
    await act(async () => buttonIn(itemOf('a'), 'Resolve').click());
    await act(async () => buttonIn(itemOf('b'), 'Reopen').click());
    await act(async () => buttonIn(itemOf('b'), 'Delete comment').click());
    await flush();
    const uids = freshDoc(docState(1, '/d/plan.pdf', 3)).pages.map((p) => p.uid);
    expect(fakeShell.called('edit_doc').map((a) => a.edit)).toEqual([
      { kind: 'updateAnnot', uid: uids[0], id: 'a', status: 'Resolved' },
      { kind: 'updateAnnot', uid: uids[2], id: 'b', status: '' },
      { kind: 'deleteAnnot', uid: uids[2], id: 'b' },
    ]);
  });

  it('draws the rows of a long list as its end is scrolled to, counting them all at once', async () => {
    // The browser's visibility watch, driven by hand: `show` says the list's end came into view.
    const watched: ((entries: { isIntersecting: boolean }[]) => void)[] = [];
    vi.stubGlobal(
      'IntersectionObserver',
      class {
        constructor(seen: (entries: { isIntersecting: boolean }[]) => void) {
          watched.push(seen);
        }
        observe() {}
        disconnect() {}
      },
    );
    const many = Array.from({ length: 2 * ROWS_AT_ONCE + 50 }, (_, i) => ({ id: `n${i}`, kind: 'square', rect: [i, 0, 1, 1], color: null, contents: `c${i}`, author: '', modified: '', movable: true }));
    LISTS[0] = many;
    try {
      pending!();
      await flush();
      const rows = () => host.querySelectorAll('.comment-item').length;
      expect(host.querySelector('.comments-count')!.textContent).toBe(String(many.length + 1));
      expect(rows()).toBe(ROWS_AT_ONCE);
      await act(async () => watched.at(-1)!([{ isIntersecting: true }]));
      expect(rows()).toBe(2 * ROWS_AT_ONCE);
      await act(async () => watched.at(-1)!([{ isIntersecting: true }]));
      expect(rows()).toBe(many.length + 1);
      expect(host.querySelector('.comments-more')).toBeNull();
      // A filter starts from the first rows again, over the whole list.
      await act(async () => {
        const input = host.querySelector<HTMLInputElement>('[aria-label="Filter comments"]')!;
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(input, 'c2');
        input.dispatchEvent(new Event('input', { bubbles: true }));
      });
      const matching = many.filter((m) => m.contents.includes('c2')).length;
      expect(rows()).toBe(Math.min(matching, ROWS_AT_ONCE));
    } finally {
      LISTS[0] = FIRST_PAGE;
      vi.unstubAllGlobals();
    }
  });

  it('is not there outside the Annotate mode or with the comments flag off', async () => {
    pending!();
    await flush();
    await act(async () => setState({ comments: false }));
    expect(host.querySelector('.comments-panel')).toBeNull();
    await act(async () => setState({ comments: true, mode: 'read' }));
    expect(host.querySelector('.comments-panel')).toBeNull();
  });
});
