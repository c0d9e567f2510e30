// The modal questions of a document's life: its password, and whether to save
// markups before closing.
import { Icon } from './ContextMenu';
import { Modal } from './Modal';
import { cancelPassword, openPath, resolveClosing } from './actions';
import { PasswordForm } from './PasswordForm';
import { docById, useStore } from './store';

export { Modal };

export function PasswordPrompt() {
  const password = useStore((s) => s.password);
  if (!password) return null;
  return (
    <PasswordForm
      title="This drawing is protected"
      icon={<Icon name="lock" />}
      path={password.path}
      retry={!!password.retry}
      retryClass="danger"
      formClass="prompt"
      onOpen={(given) => void openPath(password.path, given)}
      onCancel={cancelPassword}
    />
  );
}

export function CloseGuard() {
  const closing = useStore((s) => s.closing);
  const doc = useStore((s) => (s.closing ? docById(s.closing.doc, s) : null));
  if (!closing || !doc) return null;
  const title = `Save markups in ${doc.name}?`;
  return (
    <Modal title={title} role="alertdialog" onClose={() => void resolveClosing('cancel')}>
      <h2 className="modal-title">{title}</h2>
      <p>Your markup changes will be lost if you close without saving.</p>
      <div className="modal-buttons">
        <button type="button" className="m-btn" onClick={() => void resolveClosing('cancel')}>
          Cancel
        </button>
        <button type="button" className="m-btn" onClick={() => void resolveClosing('discard')}>
          Don't save
        </button>
        <button type="button" className="m-btn primary" data-autofocus onClick={() => void resolveClosing('save')}>
          Save
        </button>
      </div>
    </Modal>
  );
}
