// The questions of a document's life: its password, and whether to save
// changes before closing.
import { useState } from 'react';
import { fileName } from '@velmo/paths';
import { Icon } from './Icon';
import { Modal } from '@velmo/Modal';
import { cancelPassword, openPath, resolveClosing } from './actions';
import { docById, setState, useStore } from './store';

export function PasswordDialog() {
  const password = useStore((s) => s.password);
  const [typed, setTyped] = useState('');
  if (!password) return null;
  const close = () => {
    setTyped('');
    cancelPassword();
  };
  const submit = (e: React.FormEvent) => {
    e.preventDefault();
    if (!typed) return;
    const given = typed;
    setTyped('');
    void openPath(password.path, given);
  };
  return (
    <Modal title="This PDF is protected" onClose={close}>
      <form onSubmit={submit}>
        <h2 className="modal-title">
          <Icon name="lock" />
          This PDF is protected
        </h2>
        <p>{`Enter the password for ${fileName(password.path)}.`}</p>
        <input type="password" className="m-input" aria-label="Password" value={typed} data-autofocus onChange={(e) => setTyped(e.target.value)} />
        {password.retry && <p className="hint">That password didn't work. Try again.</p>}
        <div className="modal-buttons">
          <button type="button" className="m-btn" onClick={close}>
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

export function CloseQuestion() {
  const closing = useStore((s) => s.closing);
  const doc = useStore((s) => (s.closing ? docById(s.closing.doc, s) : null));
  if (!closing || !doc) return null;
  const title = `Save changes to ${doc.name}?`;
  return (
    <Modal title={title} role="alertdialog" onClose={() => void resolveClosing('cancel')} onOutside={() => {}}>
      <h2 className="modal-title">{title}</h2>
      <p>{doc.untitled ? "This document hasn't been saved yet." : 'Your changes will be lost if you close without saving.'}</p>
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

interface TextDoc {
  id: number;
  title: string;
}

/** The rich-text editor registers how its records are saved and closed; until then none are open. */
export interface TextDocHooks {
  save: (id: number) => Promise<boolean>;
  close: (id: number, force: boolean) => void;
}

let textDocHooks: TextDocHooks | null = null;
export const setTextDocHooks = (hooks: TextDocHooks | null) => (textDocHooks = hooks);

export function TextDocCloseQuestion() {
  const id = useStore((s) => s.closingDoc);
  const record = useStore((s) => (s.tdocs as TextDoc[]).find((d) => d.id === s.closingDoc) ?? null);
  if (id === null) return null;
  const clear = () => setState({ closingDoc: null });
  const title = `Save changes to ${record?.title ?? 'this document'}?`;
  return (
    <Modal title={title} role="alertdialog" onClose={clear}>
      <h2 className="modal-title">{title}</h2>
      <p>If you close without saving, the changes are gone.</p>
      <div className="modal-buttons">
        <button type="button" className="m-btn" onClick={clear}>
          Cancel
        </button>
        <button
          type="button"
          className="m-btn"
          onClick={() => {
            clear();
            textDocHooks?.close(id, true);
          }}
        >
          Close without saving
        </button>
        <button
          type="button"
          className="m-btn primary"
          data-autofocus
          onClick={async () => {
            if (!textDocHooks || !(await textDocHooks.save(id))) return;
            clear();
            textDocHooks.close(id, true);
          }}
        >
          Save
        </button>
      </div>
    </Modal>
  );
}
