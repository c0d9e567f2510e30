// Removing hidden information: the things a PDF carries that nobody sees on
// the page, each a checkbox, removed in one undoable step.
import { useState } from 'react';
import { Modal } from './Prompts';
import { edit, save } from './saving';
import { setState, toast, type DocState } from './store';

export type SanitizeKey =
  | 'metadata'
  | 'review'
  | 'comments'
  | 'attachments'
  | 'scripts'
  | 'bookmarks'
  | 'forms'
  | 'outsideCrop'
  | 'invisibleText';

export const SANITIZE_OPTIONS: { key: SanitizeKey; label: string; explanation: string; on: boolean }[] = [
  {
    key: 'metadata',
    label: 'Document details and metadata',
    explanation: 'Title, author, keywords, the app that made it, XMP, thumbnails and private app data.',
    on: true,
  },
  {
    key: 'review',
    label: "Velmo's review data",
    explanation:
      "Status, assignee, comments, replies and names in markups, and Velmo's private data in each. Markups keep their look.",
    on: true,
  },
  {
    key: 'comments',
    label: 'Markups and comments',
    explanation: "Every markup and comment, Velmo's included. Signatures placed this session stay.",
    on: false,
  },
  { key: 'attachments', label: 'Attached files', explanation: 'Files embedded in the PDF.', on: true },
  {
    key: 'scripts',
    label: 'Scripts and automatic actions',
    explanation: 'JavaScript and actions that run, launch or send something. Links stay.',
    on: true,
  },
  { key: 'bookmarks', label: 'Bookmarks', explanation: 'The bookmarks list.', on: false },
  { key: 'forms', label: 'Form fields', explanation: 'Fields become plain page content with their values.', on: false },
  {
    key: 'outsideCrop',
    label: 'Content outside the crop',
    explanation: 'Anything hidden beyond the visible edges of each sheet.',
    on: true,
  },
  {
    key: 'invisibleText',
    label: 'Invisible text',
    explanation: 'Hidden text, including text recognised from scans (OCR): they stop being searchable.',
    on: false,
  },
];

export const defaultSanitize = (): Record<SanitizeKey, boolean> =>
  Object.fromEntries(SANITIZE_OPTIONS.map((o) => [o.key, o.on])) as Record<SanitizeKey, boolean>;

export const markupsText = (n: number): string => `${n} markup${n === 1 ? '' : 's'}`;

const closeDialog = () => setState({ dialog: null, presetPages: null });

export function SanitizeDialog({ doc }: { doc: DocState }) {
  const [opts, setOpts] = useState(defaultSanitize);
  const [running, setRunning] = useState(false);
  const chosen = SANITIZE_OPTIONS.some((o) => opts[o.key]);
  const markups = doc.markups.length;
  const title = 'Remove hidden information';

  const run = async () => {
    if (!chosen || running) return;
    setRunning(true);
    setState({ busy: 'Removing hidden information…' });
    try {
      if (!(await edit({ kind: 'sanitize', opts: { ...opts } }, doc.id))) return;
      closeDialog();
      toast('success', 'Hidden information removed', 'Save to write a clean file. Undo brings it all back until then.', {
        label: 'Save now',
        run: () => void save(),
      });
    } finally {
      setState({ busy: null });
      setRunning(false);
    }
  };

  return (
    <Modal title={title} onClose={closeDialog}>
      <div className="prompt page-dialog" data-dialog="sanitize">
        <h2 className="modal-title">{title}</h2>
        <p className="muted">Things a PDF carries that nobody sees on the page. One undo step; saving writes a clean file.</p>
        {SANITIZE_OPTIONS.map((o) => (
          <label key={o.key} className="clean-option" data-option={o.key}>
            <input type="checkbox" checked={opts[o.key]} onChange={(e) => setOpts({ ...opts, [o.key]: e.target.checked })} />{' '}
            {o.label} <span className="muted">{o.explanation}</span>
          </label>
        ))}
        {opts.comments && markups > 0 && (
          <p className="clean-notice" role="status">{`${markupsText(markups)} will leave this drawing and the markups list.`}</p>
        )}
        <div className="modal-buttons">
          <button type="button" className="m-btn" onClick={closeDialog}>
            Cancel
          </button>
          <button type="button" className="m-btn primary" disabled={!chosen || running} onClick={() => void run()}>
            Remove
          </button>
        </div>
      </div>
    </Modal>
  );
}
