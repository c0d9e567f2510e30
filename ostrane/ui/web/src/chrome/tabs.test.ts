import { beforeEach, describe, expect, it } from 'vitest';
import { closeDoc, freshDoc, moveTab, resolveClosing, togglePin } from '../base/actions';
import { getState, resetStore, setState, type Doc } from '../base/store';
import { tabMenuItems } from './tabMenu';
import { docState } from '../testing/docs';
import { fakeShell } from '../testing/fakeShell';
import type { MenuItem } from '@velmo/ContextMenu';

const tab = (id: number, extra: Partial<Doc> = {}): Doc => ({ ...freshDoc(docState(id, `/d/${id}.pdf`)), ...extra });
const order = () => getState().docs.map((d) => (d.pinned ? `${d.id}*` : `${d.id}`));

beforeEach(() => {
  resetStore();
  fakeShell.reset();
});

describe('tab order', () => {
  it('moves a pinned tab to the end of the pinned group and back out again', () => {
    setState({ docs: [tab(1, { pinned: true }), tab(2), tab(3), tab(4)], active: 1 });
    togglePin(3);
    expect(order()).toEqual(['1*', '3*', '2', '4']);
    togglePin(1);
    expect(order()).toEqual(['3*', '1', '2', '4']);
  });

  it.each([
    ['right lands after the target', 1, 3, ['2', '3', '1', '4']],
    ['left lands before the target', 4, 2, ['1', '4', '2', '3']],
    ['onto itself does nothing', 2, 2, ['1', '2', '3', '4']],
    ['onto a missing tab does nothing', 2, 9, ['1', '2', '3', '4']],
  ])('dragging %s', (_, id, target, expected) => {
    setState({ docs: [tab(1), tab(2), tab(3), tab(4)], active: 1 });
    moveTab(id, target);
    expect(order()).toEqual(expected);
  });

  it('never mixes pinned and unpinned tabs by dragging', () => {
    setState({ docs: [tab(1, { pinned: true }), tab(2), tab(3)], active: 1 });
    moveTab(1, 3);
    moveTab(3, 1);
    expect(order()).toEqual(['1*', '2', '3']);
  });
});

describe('the tab menu', () => {
  const item = (items: ReturnType<typeof tabMenuItems>, id: string) => items.find((i) => i !== 'separator' && i.id === id) as MenuItem;

  it('offers Save only when dirty and the pin label by state, and disables closes that have nothing to close', () => {
    const docs = [tab(1, { pinned: true }), tab(2)];
    const items = tabMenuItems(docs[1], docs);
    expect(item(items, 'save').disabled).toBe(true);
    expect(item(items, 'close-others').disabled).toBe(true);
    expect(item(items, 'close-right').disabled).toBe(true);
    expect(item(tabMenuItems(docs[0], docs), 'pin').label).toBe('Unpin tab');
    expect(item(tabMenuItems({ ...docs[1], dirty: true }, docs), 'save').disabled).toBe(false);
  });

  it('closes other tabs but never pinned ones, asking about the dirty ones one after another', async () => {
    const docs = [tab(1, { pinned: true }), tab(2), tab(3, { dirty: true }), tab(4, { dirty: true }), tab(5)];
    setState({ docs, active: 2 });
    item(tabMenuItems(docs[1], docs), 'close-others').run();
    expect(order()).toEqual(['1*', '2', '3', '4']);
    expect(getState().closing).toEqual({ doc: 3, quit: false });
    await resolveClosing('discard');
    expect(getState().closing).toEqual({ doc: 4, quit: false });
    await resolveClosing('discard');
    expect(order()).toEqual(['1*', '2']);
    expect(fakeShell.called('close_pdf').map((a) => a.doc)).toEqual([5, 3, 4]);
  });

  it('closes only the unpinned tabs to the right', () => {
    const docs = [tab(1), tab(2), tab(3)];
    setState({ docs, active: 1 });
    item(tabMenuItems(docs[0], docs), 'close-right').run();
    expect(order()).toEqual(['1']);
  });
});

describe('closing tabs', () => {
  it('activates the right-hand neighbour, or the new last tab when the last one closes', () => {
    setState({ docs: [tab(1), tab(2), tab(3)], active: 2 });
    closeDoc(2);
    expect(getState().active).toBe(3);
    closeDoc(3);
    expect(getState().active).toBe(1);
  });

  it('keeps every tab of fifty while cycling and closing some of them', async () => {
    const { cycleTab } = await import('../base/actions');
    setState({ docs: Array.from({ length: 50 }, (_, i) => tab(i + 1)), active: 50 });
    cycleTab(1);
    expect(getState().active).toBe(1);
    cycleTab(-1);
    expect(getState().active).toBe(50);
    for (const id of [10, 20, 30]) closeDoc(id);
    expect(getState().docs).toHaveLength(47);
    expect(new Set(getState().docs.map((d) => d.id)).size).toBe(47);
  });
});
