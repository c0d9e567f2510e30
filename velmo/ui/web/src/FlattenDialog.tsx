// Flattening: markups, comments and form fields drawn into the pages in one
// undoable step; links keep working.
import { useState } from 'react';
import { Modal } from './Prompts';
import { edit, undo } from './saving';
import { markupsText } from './SanitizeDialog';
import { setState, toast, type DocState } from './store';

const closeDialog = () => setState({ dialog: null, presetPages: null });

export const flattenedText = (n: number): string =>
  n === 0
    ? 'Comments and form fields are part of the pages now.'
    : `${n} markup${n === 1 ? ' is' : 's are'} part of the pages now and left the markups list. Undo brings them back.`;

export function FlattenDialog({ doc }: { doc: DocState }) {
  const [running, setRunning] = useState(false);
  const markups = doc.markups.length;
  const title = 'Flatten markups and fields';

  const run = async () => {
    if (running) return;
    setRunning(true);
    setState({ busy: 'Flattening…' });
    try {
      if (!(await edit({ kind: 'flatten' }, doc.id))) return;
      closeDialog();
      toast('success', 'Flattened', flattenedText(markups), { label: 'Undo', run: () => void undo() });
    } finally {
      setState({ busy: null });
      setRunning(false);
    }
  };

  return (
    <Modal title={title} onClose={closeDialog}>
      <div className="prompt page-dialog" data-dialog="flatten">
        <h2 className="modal-title">{title}</h2>
        <p>
          Markups, comments and form fields become part of the pages, so they print and show the same in every app and
          can't be moved or edited. Links keep working.
        </p>
        {markups > 0 && (
          <p className="clean-notice" role="status">
            <strong>{`${markupsText(markups)} will leave the markups list`}</strong>
            {' and the review panel: their status, comments and measurements are no longer listed. Undo brings them back until you close the drawing.'}
          </p>
        )}
        <div className="modal-buttons">
          <button type="button" className="m-btn" onClick={closeDialog}>
            Cancel
          </button>
          <button type="button" className="m-btn primary" data-autofocus disabled={running} onClick={() => void run()}>
            Flatten
          </button>
        </div>
      </div>
    </Modal>
  );
}
