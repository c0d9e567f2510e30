// The top bar's page-scale button: the sheet's scale at a glance, and the way
// into the scale dialog.
import { featureControl } from '../features';
import { setState, type DocState } from '../store';
import { sheetScaleOf } from './applyScale';

/** The scale label with its colon spaced ("1 : 100"), or "Not set". */
export function pageScaleValue(doc: DocState): string {
  const scale = sheetScaleOf(doc);
  return scale ? scale.label.replace(':', ' : ') : 'Not set';
}

export function PageScaleButton({ doc }: { doc: DocState }) {
  const value = pageScaleValue(doc);
  return (
    <button
      type="button"
      className="m-btn sm page-scale"
      data-testid="page-scale"
      {...featureControl('scale', 'Page scale: set it once per sheet, then every measurement uses it', () =>
        setState({ dialog: 'scale' }),
      )}
    >
      <span className="muted">Page scale</span> <strong className={value === 'Not set' ? 'accent' : undefined}>{value}</strong>
    </button>
  );
}
