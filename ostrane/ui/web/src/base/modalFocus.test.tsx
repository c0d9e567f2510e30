import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, expect, it, vi } from 'vitest';
import { Modal } from '@velmo/Modal';
import { bindModalFocus } from './modalFocus';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const stop = bindModalFocus();
afterEach(() => (document.body.innerHTML = ''));

it('keeps the focus in the top dialog and hands it an Escape pressed outside', async () => {
  const outside = document.body.appendChild(document.createElement('button'));
  const host = document.body.appendChild(document.createElement('div'));
  const close = vi.fn();
  const root = createRoot(host);
  await act(async () =>
    root.render(
      <Modal title="Question" onClose={close}>
        <button type="button">Inside</button>
      </Modal>,
    ),
  );
  const dialog = host.querySelector<HTMLElement>('[aria-modal="true"]')!;
  outside.focus();
  expect(dialog.contains(document.activeElement)).toBe(true);
  (document.activeElement as HTMLElement).blur();
  expect(document.activeElement).toBe(document.body);
  await act(async () => document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })));
  expect(close).toHaveBeenCalledOnce();
  await act(async () => root.unmount());
  stop();
});
