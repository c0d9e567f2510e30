// What the rail's panels read and change: page labels, bookmarks and attached
// files. Every change is one undoable edit.
import { attachmentFileName } from '@velmo/paths';
import { labelUnder } from '@velmo/pageLabels';
import type { LabelRange } from '@velmo/engine';
import { errText, invoke, isDesktop, openDialog, saveDialog } from '../base/bridge';
import { edit, plural, undoAction } from '../base/actions';
import { activeDoc, showToast, type Doc } from '../base/store';

export type { LabelRange };

/** The reply of `page_labels`: the ranges and every page's label. */
export type PageLabels = [LabelRange[], string[]];

export interface Attachment {
  name: string;
  size: number;
}

/** The label of the page at `index` under the ranges. */
export const pageLabel = (ranges: readonly LabelRange[], index: number): string => labelUnder(ranges, index);

/** Changes when an edit, undo or redo may have changed what the panels show. */
export const historyKey = (doc: Doc): string => [doc.id, doc.undoLabel, doc.redoLabel, doc.canUndo, doc.canRedo].join('|');

/** Each chosen file is its own attach edit, in order; one toast for all that went in. */
export async function attachFiles(doc: Doc | null = activeDoc()): Promise<void> {
  if (!doc || !isDesktop) return;
  const picked = await openDialog({ multiple: true, title: 'Attach files to this PDF' }).catch(() => null);
  const paths = picked === null ? [] : Array.isArray(picked) ? picked : [picked];
  let attached = 0;
  for (const path of paths) if (await edit({ kind: 'attach', path }, doc)) attached += 1;
  if (!attached) return;
  showToast('success', attached === 1 ? 'File attached' : `${plural(attached, 'file')} attached`, 'They travel inside the PDF when you save.', undoAction());
}

export async function saveAttachment(doc: Doc, name: string): Promise<void> {
  const dest = await saveDialog({ title: `Save ${name}`, defaultPath: attachmentFileName(name) }).catch(() => null);
  if (!dest) return;
  try {
    await invoke('save_attachment', { doc: doc.id, name, dest });
    showToast('success', 'Saved', dest);
  } catch (e) {
    showToast('error', 'Could not save', errText(e));
  }
}

export async function detach(doc: Doc, name: string): Promise<void> {
  if (await edit({ kind: 'detach', name }, doc)) showToast('info', `Removed ${name}`, undefined, undoAction());
}
