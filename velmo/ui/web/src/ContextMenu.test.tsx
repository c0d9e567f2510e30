import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ContextMenu, type MenuItem } from './ContextMenu';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let host: HTMLDivElement;
let root: Root;

beforeEach(() => {
  host = document.createElement('div');
  document.body.append(host);
  root = createRoot(host);
});

afterEach(() => {
  act(() => root.unmount());
  host.remove();
});

function showMenu(items: (MenuItem | 'separator')[], onClose = vi.fn()) {
  act(() => root.render(<ContextMenu x={20} y={20} items={items} label="Sheet" onClose={onClose} />));
  return onClose;
}

const focusedLabel = () => document.activeElement?.textContent;
const press = (key: string) =>
  act(() => {
    document.activeElement!.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true }));
  });

describe('context menu', () => {
  const run = vi.fn();
  const items: (MenuItem | 'separator')[] = [
    { id: 'copy', label: 'Copy', hint: 'Ctrl C', run },
    { id: 'paste', label: 'Paste', disabled: true, run },
    'separator',
    { id: 'delete', label: 'Delete', run },
  ];

  it('focuses the first item and moves with the arrow keys, skipping disabled ones and wrapping', () => {
    showMenu(items);
    expect(focusedLabel()).toBe('CopyCtrl C');
    press('ArrowDown');
    expect(focusedLabel()).toBe('Delete');
    press('ArrowDown');
    expect(focusedLabel()).toBe('CopyCtrl C');
    press('ArrowUp');
    expect(focusedLabel()).toBe('Delete');
  });

  it.each(['Escape', 'Tab'])('closes on %s', (key) => {
    const onClose = showMenu(items);
    press(key);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('closes on a press outside and not on a press inside', () => {
    const onClose = showMenu(items);
    act(() => host.querySelector('[role="menu"]')!.dispatchEvent(new Event('pointerdown', { bubbles: true })));
    expect(onClose).not.toHaveBeenCalled();
    act(() => document.body.dispatchEvent(new Event('pointerdown', { bubbles: true })));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('runs a chosen item after closing', () => {
    const order: string[] = [];
    const onClose = vi.fn(() => order.push('close'));
    showMenu([{ id: 'delete', label: 'Delete', run: () => order.push('run') }], onClose);
    act(() => (document.activeElement as HTMLButtonElement).click());
    expect(order).toEqual(['close', 'run']);
  });

  it('opens a submenu with the right arrow, runs its item, and goes back with the left arrow', () => {
    const order: string[] = [];
    const onClose = vi.fn(() => order.push('close'));
    showMenu(
      [
        { id: 'dup', label: 'Duplicate', run },
        { id: 'move', label: 'Move', run, submenu: [{ id: 'end', label: 'To the end', run: () => order.push('end') }] },
      ],
      onClose,
    );
    press('ArrowDown');
    expect(focusedLabel()).toBe('Move\u25B8');
    press('ArrowRight');
    const sub = host.querySelector('[role="menu"] [role="menu"]')!;
    expect(sub.getAttribute('aria-label')).toBe('Move');
    act(() => (sub.querySelector('[role="menuitem"]') as HTMLButtonElement).focus());
    press('ArrowLeft');
    expect(host.querySelector('[role="menu"] [role="menu"]')).toBeNull();
    expect(focusedLabel()).toBe('Move\u25B8');
    press('ArrowRight');
    act(() => (host.querySelector('[role="menu"] [role="menu"] [role="menuitem"]') as HTMLButtonElement).click());
    expect(order).toEqual(['close', 'end']);
  });

  it('has every key while open, even over a view that listened first: Escape closes it and the view hears nothing', () => {
    // A view's own key listener, added before the menu opens (as a selected stamp's is).
    const heard: string[] = [];
    const viewKeys = (e: KeyboardEvent) => {
      heard.push(e.key);
      e.stopImmediatePropagation();
    };
    window.addEventListener('keydown', viewKeys, true);
    try {
      const onClose = showMenu(items);
      press('Escape');
      expect(onClose).toHaveBeenCalledTimes(1);
      expect(heard).toEqual([]);
      act(() => root.render(<></>));
      press('Escape');
      expect(heard).toEqual(['Escape']);
    } finally {
      window.removeEventListener('keydown', viewKeys, true);
    }
  });
});
