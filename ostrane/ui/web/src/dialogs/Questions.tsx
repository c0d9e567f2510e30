// The questions of a document's life: its password, and whether to save
// changes before closing.
import { Icon } from '../base/Icon';
import { PasswordForm } from '@velmo/PasswordForm';
import { SaveQuestion, type SaveAnswer } from '@velmo/SaveQuestion';
import { cancelPassword, openPath, resolveClosing } from '../base/actions';
import { docById, setState, useStore } from '../base/store';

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
  return (
    <SaveQuestion
      title={`Save changes to ${doc.name}?`}
      text={doc.untitled ? "This document hasn't been saved yet." : 'Your changes will be lost if you close without saving.'}
      onAnswer={(answer) => void resolveClosing(answer)}
      onOutside={() => {}}
    />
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
  const answer = async (given: SaveAnswer) => {
    if (given === 'save' && (!textDocHooks || !(await textDocHooks.save(id)))) return;
    clear();
    if (given !== 'cancel') textDocHooks?.close(id, true);
  };
  return (
    <SaveQuestion
      title={`Save changes to ${record?.title ?? 'this document'}?`}
      text="If you close without saving, the changes are gone."
      discardLabel="Close without saving"
      onAnswer={(given) => void answer(given)}
    />
  );
}
