// The offer, at start, to bring back the crash copies earlier runs left, and
// the copying of every document with unsaved changes while this run goes on.
import { invoke, isDesktop } from '../base/bridge';
import { getState, showToast } from '../base/store';
import { decodeUtf8 } from './bytes';
import { AUTOSAVE_MS, keepCopy } from './crashCopies';
import { readDocumentBytes } from './files';
import { flushEdits } from './liveEdits';
import { newDocument, textDocs } from './records';

interface RecoveredCopy {
  path: string;
  title: string;
}

/** Opens each copy as a new, unsaved document, whose copy this run then keeps instead. */
export async function bringBack(copies: RecoveredCopy[]): Promise<void> {
  for (const copy of copies) {
    let doc;
    try {
      doc = newDocument(decodeUtf8(await readDocumentBytes(copy.path)).text, copy.title);
    } catch {
      // A copy that cannot be read any more is passed over.
      continue;
    }
    // The earlier run's copy goes only once this run holds one, so a crash
    // in between loses nothing.
    try {
      await keepCopy(doc);
      await invoke<null>('drop_recovered_copy', { path: copy.path });
    } catch {
      // Kept where it is, it is offered again next time.
    }
  }
}

/** Every 30 s, a copy of each document with unsaved changes, shown or not; returns what stops it. */
export function startAutosave(): () => void {
  if (!isDesktop) return () => {};
  const timer = setInterval(() => {
    const shown = getState().tactive;
    if (shown !== null) flushEdits(shown);
    for (const doc of textDocs()) if (doc.dirty) keepCopy(doc).catch(() => {});
  }, AUTOSAVE_MS);
  return () => clearInterval(timer);
}

export async function offerRecovery(): Promise<void> {
  if (!isDesktop) return;
  const copies = await invoke<RecoveredCopy[]>('recovered_documents').catch(() => []);
  if (copies.length === 0) return;
  const n = copies.length;
  showToast('info', 'Unsaved documents can be brought back',
    `${n} document${n === 1 ? '' : 's'} from earlier sessions ${n === 1 ? 'was' : 'were'} not saved before they ended.`,
    { label: 'Bring back', run: () => void bringBack(copies) });
}
