// The active PDF while the named dialog is open, for the dialogs that work on it.
import { activeDoc, useStore, type Doc } from './store';

export function useDialogDoc(name: string): Doc | null {
  const open = useStore((s) => s.dialog === name);
  const doc = useStore(activeDoc);
  return open ? doc : null;
}
