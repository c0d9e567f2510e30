// The form layer of a page in the Read mode: the page's fillable fields as
// live controls, each change one undoable field edit of the document.
import './formLayer.css';
import type { FieldValue } from '@velmo/engine';
import { FieldControls, usePageFieldList, type FieldLook } from '@velmo/forms/FieldControls';
import type { FormField } from '@velmo/forms/formRules';
import { edit } from '../base/actions';
import type { PageRef } from '../base/bridge';
import { pageFields } from './formFilling';
import { suggestFor, useProfile } from './profile';
import { docById, setState, useStore } from '../base/store';

/** A radio button always turns on; a tick box turns over. */
export const clickedValue = (f: Pick<FormField, 'kind' | 'checked'>): boolean => f.kind === 'radio' || !f.checked;

const lookFor = (uid: number): FieldLook => ({
  className: 'pdf-form-layer',
  suggestId: (f) => `qz-suggest-${uid}-${f.index}`,
  clickValue: clickedValue,
  hideEmptyChoice: true,
  sign: () => setState({ dialog: 'sign' }),
});

export function sendField(doc: number, uid: number, index: number, value: FieldValue): void {
  void edit({ kind: 'setField', uid, index, value }, docById(doc));
}

export function FormLayer({ doc, page, zoom }: { doc: number; page: PageRef; zoom: number }) {
  const highlight = useStore((s) => s.highlightFields);
  const profile = useProfile();
  const fields = usePageFieldList((uid, rev) => pageFields(doc, uid, rev), doc, page.uid, page.rev);
  return (
    <FieldControls
      fields={fields}
      x={0}
      y={0}
      zoom={zoom}
      highlight={highlight}
      live
      suggest={(f) => suggestFor(f, profile)}
      send={(f, value) => sendField(doc, page.uid, f.index, value)}
      look={lookFor(page.uid)}
    />
  );
}
