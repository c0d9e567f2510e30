// The modal questions of a document's life: its password, and whether to save
// markups before closing.
import { useState } from 'react';
import { Icon } from './ContextMenu';
import { Modal } from './Modal';
import { cancelPassword, openPath, resolveClosing } from './actions';
import { fileName } from './paths';
import { docById, useStore } from './store';

export { Modal };

export function PasswordPrompt() {
  const password = useStore((s) => s.password);
  const [typed, setTyped] = useState('');
  if (!password) return null;
  const submit = (e: React.FormEvent) => {
    e.preventDefault();
    if (!typed) return;
    const given = typed;
    setTyped('');
    void openPath(password.path, given);
  };
  return (
    <Modal title="This drawing is protected" onClose={cancelPassword}>
      <form onSubmit={submit} className="prompt">
        <h2 className="modal-title">
          <Icon name="lock" />
          This drawing is protected
        </h2>
        <p>{`Enter the password for ${fileName(password.path)}.`}</p>
        <input
          type="password"
          className="m-input"
          aria-label="Password"
          value={typed}
          data-autofocus
          autoComplete="off"
          onChange={(e) => setTyped(e.target.value)}
        />
        {password.retry && <p className="danger">That password didn't work. Try again.</p>}
        <div className="modal-buttons">
          <button type="button" className="m-btn" onClick={cancelPassword}>
            Cancel
          </button>
          <button type="submit" className="m-btn primary" disabled={!typed}>
            Open
          </button>
        </div>
      </form>
    </Modal>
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
