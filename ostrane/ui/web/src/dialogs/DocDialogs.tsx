// The four document dialogs, each shown while the store's `dialog` names it
// and a PDF is in front; a new form for every document it is opened on.
import { HiddenInfoDialog } from './HiddenInfoDialog';
import { OptimizeDialog } from './OptimizeDialog';
import { PropertiesDialog } from './PropertiesDialog';
import { ProtectDialog } from './ProtectDialog';
import { activeDoc, useStore } from '../base/store';

export const DOC_DIALOGS = ['protect', 'optimize', 'properties', 'sanitize'];

export function DocDialogs() {
  const dialog = useStore((s) => s.dialog);
  const doc = useStore((s) => activeDoc(s));
  if (!doc || !dialog || !DOC_DIALOGS.includes(dialog)) return null;
  if (dialog === 'protect') return <ProtectDialog key={doc.id} doc={doc} />;
  if (dialog === 'optimize') return <OptimizeDialog key={doc.id} doc={doc} />;
  if (dialog === 'properties') return <PropertiesDialog key={doc.id} doc={doc} />;
  return <HiddenInfoDialog key={doc.id} doc={doc} />;
}
