// Removing hidden information before a PDF goes outside: eight kinds, each
// a checkbox, removed in one undoable step that the next save makes final.
import { useState } from 'react';
import { edit, undoAction } from '../base/actions';
import { DocDialogFrame, closeDialog } from './DocDialogFrame';
import { setState, showToast, type Doc } from '../base/store';
import { CHOICE, HINT_TEXT } from './docDialogLook';

export const HIDDEN_INFO_OPTIONS = [
  { key: 'metadata', label: 'Document details', hint: 'Title, author, keywords, the app that made it, thumbnails', on: true },
  { key: 'comments', label: 'Comments and markup', hint: 'Notes, highlights, drawings, stamps (signatures stay)', on: true },
  { key: 'attachments', label: 'Attached files', hint: 'Files embedded in the PDF', on: true },
  { key: 'scripts', label: 'Scripts and automatic actions', hint: 'JavaScript, actions that open files or send data (links stay)', on: true },
  { key: 'bookmarks', label: 'Bookmarks', hint: 'The outline in the side panel', on: true },
  { key: 'forms', label: 'Form fields', hint: 'Fields become plain page content, with their answers', on: true },
  { key: 'outsideCrop', label: 'Content cut off by cropping', hint: 'Anything outside the visible page', on: true },
  { key: 'invisibleText', label: 'Invisible text', hint: 'Also removes text recognised from scans, so they stop being searchable', on: false },
] as const;

export type HiddenInfoKey = (typeof HIDDEN_INFO_OPTIONS)[number]['key'];

export const defaultChoices = (): Record<HiddenInfoKey, boolean> =>
  Object.fromEntries(HIDDEN_INFO_OPTIONS.map((o) => [o.key, o.on])) as Record<HiddenInfoKey, boolean>;

export async function removeHiddenInfo(doc: Doc, opts: Record<HiddenInfoKey, boolean>): Promise<void> {
  closeDialog();
  setState({ busy: 'Removing hidden information…' });
  try {
    if (await edit({ kind: 'sanitize', opts: { ...opts } }, doc))
      showToast('success', 'Hidden information removed', 'Save to make it permanent. Old versions and unused data inside the file go when you save.', undoAction());
  } finally {
    setState({ busy: null });
  }
}

export function HiddenInfoDialog({ doc }: { doc: Doc }) {
  const [opts, setOpts] = useState(defaultChoices);
  const any = HIDDEN_INFO_OPTIONS.some((o) => opts[o.key]);
  return (
    <DocDialogFrame title="Remove hidden information" name="sanitize" variant="hidden-info">
      <p>Before you send a PDF outside, take out what isn't on the page. Undo works until you close the file.</p>
      {doc.encrypted && (
        <p className="notice px-3 py-2 rounded-lg text-[13px] bg-[color-mix(in_srgb,var(--danger)_12%,transparent)]" role="status">
          This PDF has a password. Remove it first (Tools › Protect), then protect it again afterwards.
        </p>
      )}
      {HIDDEN_INFO_OPTIONS.map((o) => (
        <label key={o.key} className={CHOICE} data-option={o.key}>
          <input type="checkbox" checked={opts[o.key]} onChange={(e) => setOpts({ ...opts, [o.key]: e.target.checked })} />
          <span>
            {o.label}
            <span className={HINT_TEXT}>{o.hint}</span>
          </span>
        </label>
      ))}
      <div className="modal-buttons">
        <button type="button" className="m-btn" onClick={closeDialog}>
          Cancel
        </button>
        <button type="button" className="m-btn primary" disabled={!any || doc.encrypted} onClick={() => void removeHiddenInfo(doc, opts)}>
          Remove
        </button>
      </div>
    </DocDialogFrame>
  );
}
