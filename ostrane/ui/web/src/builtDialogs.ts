// The names of the dialogs this build has a view for, taken from the modules
// that show them where they name their own; any other name gets the "Not
// available yet" note instead of leaving the window waiting.
import { DOC_DIALOGS } from './dialogs/DocDialogs';
import { PAGE_SETUP_DIALOG } from './docs/PageSetupDialog';
import { MARK_DIALOGS } from './dialogs/MarksDialog';
import { REDACT_DIALOGS } from './redact/RedactTools';

// Dialogs that are one component each and name themselves inline.
const SINGLE_DIALOGS = ['shortcuts', 'export', 'print', 'crop', 'profile', 'labels', 'split', 'compare', 'ocr', 'sign', 'image'];

export const BUILT_DIALOGS: ReadonlySet<string> = new Set([
  ...SINGLE_DIALOGS,
  ...DOC_DIALOGS,
  ...REDACT_DIALOGS,
  ...MARK_DIALOGS,
  PAGE_SETUP_DIALOG,
]);
