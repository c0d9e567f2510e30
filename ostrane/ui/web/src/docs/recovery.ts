// The offer, at start, to bring back the crash copies an earlier run left.
import { invoke, isDesktop } from '../bridge';
import { showToast } from '../store';
import { decodeUtf8 } from './bytes';
import { readDocumentBytes } from './files';
import { newDocument } from './records';

interface RecoveredCopy {
  path: string;
  title: string;
}

/** Opens each copy as a new, unsaved document. */
export async function bringBack(copies: RecoveredCopy[]): Promise<void> {
  for (const copy of copies) {
    try {
      newDocument(decodeUtf8(await readDocumentBytes(copy.path)).text, copy.title);
    } catch {
      // A copy that cannot be read any more is passed over.
    }
  }
}

export async function offerRecovery(): Promise<void> {
  if (!isDesktop) return;
  const copies = await invoke<RecoveredCopy[]>('recovered_documents').catch(() => []);
  if (copies.length === 0) return;
  const n = copies.length;
  showToast('info', 'Unsaved documents can be brought back',
    `${n} document${n === 1 ? '' : 's'} from the last session ${n === 1 ? 'was' : 'were'} not saved before it ended.`,
    { label: 'Bring back', run: () => void bringBack(copies) });
}
