// A sheet's form fields as live controls over the sheet picture. Each change
// is one field edit.
import './forms.css';
import { openSign } from '../stamps/signing';
import { useStore, type DocState, type ViewTransform } from '../store';
import { FieldControls, usePageFieldList, type FieldLook } from './FieldControls';
import { pageFields, setField, useProfile } from './forms';
import { clickValue, valueFor } from './formRules';

const VELMO_LOOK: FieldLook = {
  suggestId: (f) => `field-suggest-${f.index}-${f.name}`,
  clickValue,
  hideEmptyChoice: false,
  sign: openSign,
};

/** The controls of page `index` (the current page unless given), placed by `view`. */
export function FormLayer({ doc, view, live, index = doc.page }: { doc: DocState; view: ViewTransform; live: boolean; index?: number }) {
  const page = doc.pages[index];
  const highlight = useStore((s) => s.highlightFields);
  const details = useProfile();
  const fields = usePageFieldList((uid, rev) => pageFields(doc.id, uid, rev), doc.id, page.uid, page.rev);
  return (
    <FieldControls
      fields={fields}
      x={view.x}
      y={view.y}
      zoom={view.zoom}
      highlight={highlight}
      live={live}
      suggest={(f) => valueFor(f, details)}
      send={(f, value) => void setField(page.uid, f.index, value)}
      look={VELMO_LOOK}
    />
  );
}
