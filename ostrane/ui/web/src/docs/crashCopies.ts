// Crash copies of the text documents with unsaved changes: the back end keeps
// one per document in this run's recovery folder, and drops it once the
// document is saved or closed without saving, so a later start offers only
// what would otherwise be lost.
import { invoke, isDesktop } from '../base/bridge';
import type { TextDoc } from './model';

export const AUTOSAVE_MS = 30_000;

export async function keepCopy(doc: TextDoc): Promise<void> {
  await invoke<null>('autosave_document', { id: doc.id, title: doc.title, html: doc.html });
}

export function dropCopy(id: number): void {
  if (isDesktop) invoke<null>('drop_document_copy', { id }).catch(() => {});
}
