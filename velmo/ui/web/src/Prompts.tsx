// The modal questions of a document's life: its password, and whether to save
// markups before closing.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { Icon } from './ContextMenu';
import { cancelPassword, openPath, resolveClosing } from './actions';
import { fileName } from './paths';
import { docById, useStore } from './store';

const FOCUSABLE = 'button:not(:disabled), input:not(:disabled), select, textarea, [tabindex]:not([tabindex="-1"])';

/** A panel over the dimmed window: Escape or a press outside closes it, Tab stays inside. */
export function Modal({
  title,
  role = 'dialog',
  onClose,
  onOutside = onClose,
  children,
}: {
  title: string;
  role?: 'dialog' | 'alertdialog';
  onClose: () => void;
  /** A press beside the dialog; closes it unless told otherwise. */
  onOutside?: () => void;
  children: ReactNode;
}) {
  const panel = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const before = document.activeElement as HTMLElement | null;
    const first = panel.current?.querySelector<HTMLElement>('[data-autofocus]') ?? panel.current?.querySelector<HTMLElement>(FOCUSABLE);
    first?.focus();
    return () => before?.focus?.();
  }, []);
  const onKeyDown = (e: React.KeyboardEvent) => {
    if (e.key === 'Escape') {
      e.preventDefault();
      onClose();
      return;
    }
    if (e.key !== 'Tab') return;
    const items = Array.from(panel.current?.querySelectorAll<HTMLElement>(FOCUSABLE) ?? []);
    if (!items.length) return;
    const at = items.indexOf(document.activeElement as HTMLElement);
    const next = e.shiftKey ? (at <= 0 ? items.length - 1 : at - 1) : at === items.length - 1 ? 0 : at + 1;
    e.preventDefault();
    items[next].focus();
  };
  return (
    <div className="modal-backdrop" onPointerDown={(e) => e.target === e.currentTarget && onOutside()}>
      <div ref={panel} role={role} aria-modal="true" aria-label={title} className="modal m-in" onKeyDown={onKeyDown}>
        {children}
      </div>
    </div>
  );
}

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
