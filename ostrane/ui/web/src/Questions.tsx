// The questions of a document's life: its password, and whether to save
// changes before closing.
import { Icon } from './Icon';
import { Modal } from '@velmo/Modal';
import { PasswordForm } from '@velmo/PasswordForm';
import { cancelPassword, openPath, resolveClosing } from './actions';
import { docById, setState, useStore } from './store';

export function PasswordDialog() {
  const password = useStore((s) => s.password);
  if (!password) return null;
  return (
    <PasswordForm
      title="This PDF is protected"
      icon={<Icon name="lock" />}
      path={password.path}
      retry={!!password.retry}
      retryClass="hint"
      onOpen={(given) => void openPath(password.path, given)}
      onCancel={cancelPassword}
    />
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
