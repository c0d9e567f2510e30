// The frame of the document dialogs: the dimmed window, a card of its own
// width that scrolls when taller than the window, the title, Escape to close.
import { Modal } from '@velmo/Modal';
import type { ReactNode } from 'react';
import './docDialogs.css';
import { setState } from '../base/store';

export const closeDialog = () => setState({ dialog: null });

export function DocDialogFrame({
  title,
  name,
  variant,
  children,
}: {
  title: string;
  /** The dialog's value of the store's `dialog`, for tests and styles. */
  name: string;
  variant?: 'wide' | 'hidden-info';
  children: ReactNode;
}) {
  return (
    <Modal title={title} onClose={closeDialog}>
      <div className={`doc-dialog ${variant ?? ''}`} data-dialog={name}>
        <h2 className="modal-title">{title}</h2>
        {children}
      </div>
    </Modal>
  );
}
