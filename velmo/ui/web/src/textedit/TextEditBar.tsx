// The text editor's strip in the tool options: what the open edit is written
// in, or how to start one.
import { useSyncExternalStore } from 'react';
import { useStore } from '../store';
import { commitTextEdit, observeTextEdit, textEdit } from './textEdit';

export function TextEditBar() {
  const edit = useSyncExternalStore(observeTextEdit, textEdit);
  const ocr = useStore((s) => s.ocr);
  if (!edit) {
    return (
      <span className="text-edit-bar tool-hint" role="status">
        Click any text on the sheet to change it. The paragraph reflows in its own font as you type.
        {ocr ? ' Scanned sheet? Drag a box around the words.' : ''}
      </span>
    );
  }
  const { font, substitute } = edit.layout;
  return (
    <span className="text-edit-bar" role="status" data-testid="text-edit-bar">
      <span>
        Editing in <b>{substitute || font || 'the original font'}</b>
      </span>
      {substitute && (
        <span>{`The file's own font doesn't have some of these characters, so this paragraph now uses ${substitute}.`}</span>
      )}
      <span>Enter keeps it, Shift+Enter starts a new line, Esc puts it back.</span>
      <button type="button" className="m-btn sm" onClick={() => void commitTextEdit()}>
        Done
      </button>
    </span>
  );
}
