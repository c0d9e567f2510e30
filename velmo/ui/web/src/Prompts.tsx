// The modal questions of a document's life: its password, and whether to save
// markups before closing.
import { Icon } from './ContextMenu';
import { Modal } from './Modal';
import { cancelPassword, openPath, resolveClosing } from './actions';
import { PasswordForm } from './PasswordForm';
import { SaveQuestion } from './SaveQuestion';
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
  return (
    <SaveQuestion
      title={`Save markups in ${doc.name}?`}
      text="Your markup changes will be lost if you close without saving."
      onAnswer={(answer) => void resolveClosing(answer)}
    />
  );
}
