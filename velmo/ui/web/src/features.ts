// Features whose controls are already in the window but whose work is not built
// yet. Their controls show disabled with a tooltip saying so, and their keys
// answer with a short note, instead of doing nothing or failing with the back
// end's "command not found". A feature turns all its controls on here, by
// becoming ready.
import { toast } from './store';

export type Feature =
  | 'palette'
  | 'settings'
  | 'scale'
  | 'exportMarkups'
  | 'combine'
  | 'compare'
  | 'compress'
  | 'sign'
  | 'images'
  | 'repair'
  | 'stamps'
  | 'print'
  | 'exportPages'
  | 'split'
  | 'nup'
  | 'marks'
  | 'sanitize'
  | 'flatten'
  | 'details'
  | 'redact'
  | 'forms'
  | 'editText'
  | 'readingModes'
  | 'pagesView'
  | 'savePictures';

/** What the user is told the control is for, as the start of "… is not available yet". */
const NAMES: Record<Feature, string> = {
  palette: 'The command palette',
  settings: 'The settings dialog',
  scale: 'Setting the sheet scale',
  exportMarkups: 'Exporting the markups list',
  combine: 'Combining files into one PDF',
  compare: 'Comparing revisions',
  compress: 'Compressing files',
  sign: 'Signing',
  images: 'Pictures to PDF',
  repair: 'Repairing damaged PDFs',
  stamps: 'Placing stamps',
  print: 'Printing',
  exportPages: 'Exporting sheets',
  split: 'Splitting into several PDFs',
  nup: 'Several sheets to a page',
  marks: 'Headers, footers and watermarks',
  sanitize: 'Removing hidden information',
  flatten: 'Flattening',
  details: 'Editing document details',
  redact: 'Redaction',
  forms: 'Form filling',
  editText: 'Editing text on the sheet',
  readingModes: 'The document view',
  pagesView: 'The pages view',
  savePictures: 'Saving pictures',
};

const READY: Record<Feature, boolean> = {
  palette: true,
  settings: true,
  scale: true,
  exportMarkups: true,
  combine: true,
  compare: true,
  compress: true,
  sign: true,
  images: true,
  repair: true,
  stamps: true,
  print: true,
  exportPages: true,
  split: true,
  nup: true,
  marks: true,
  sanitize: true,
  flatten: true,
  details: true,
  redact: true,
  forms: true,
  editText: true,
  readingModes: true,
  pagesView: true,
  savePictures: true,
};

export const featureReady = (feature: Feature): boolean => READY[feature];

export const notAvailableText = (feature: Feature): string => `${NAMES[feature]} is not available yet`;

/** The tooltip of a control: its own title when the feature is ready, else the note. */
export const featureTitle = (feature: Feature, title: string): string =>
  READY[feature] ? title : `${notAvailableText(feature)}.`;

/** Runs the feature's action, or tells the user it is not there yet. */
export function whenReady(feature: Feature, run: () => void): void {
  if (READY[feature]) run();
  else toast('info', notAvailableText(feature), 'It comes in a later version of Velmo.');
}

/**
 * Props of a control that starts a feature: when the feature is not ready the
 * control is dimmed and marked disabled for assistive technology, its tooltip
 * says so, and pressing it says so too. It stays focusable and hoverable so
 * the tooltip shows.
 */
export function featureControl(feature: Feature, title: string, run: () => void) {
  const ready = READY[feature];
  return {
    title: featureTitle(feature, title),
    'aria-disabled': ready ? undefined : true,
    'data-not-yet': ready ? undefined : feature,
    onClick: () => whenReady(feature, run),
  };
}
