// "Print": the pages drawn as pictures at the chosen quality, then the
// system print dialog for printer, copies, paper and duplex.
import { Modal } from '@velmo/Modal';
import { useState } from 'react';
import { EXPORT_ERROR, EXPORT_HINT, EXPORT_RESOLUTION } from './exportLook';
import { printPages } from './exporting';
import { usePageScope } from '../organiser/PageScope';
import { activeDoc, setState, useStore } from '../base/store';

export const QUALITIES: [number, string][] = [
  [150, 'Draft (150 dpi)'],
  [200, 'Standard (200 dpi)'],
  [300, 'High (300 dpi)'],
];

export function PrintDialog() {
  const open = useStore((s) => s.dialog === 'print' && !!activeDoc(s));
  const [dpi, setDpi] = useState(200);
  const count = useStore((s) => activeDoc(s)?.pages.length ?? 0);
  const { scope, controls } = usePageScope(count, open);
  if (!open) return null;
  const close = () => setState({ dialog: null });
  const run = () => {
    const doc = activeDoc();
    close();
    if (doc && 'pages' in scope) void printPages(doc, scope.pages.map((i) => doc.pages[i]), dpi);
  };
  return (
    <Modal title="Print" onClose={close}>
      <h2 className="modal-title">Print</h2>
      {controls}
      {'error' in scope && (
        <p className={EXPORT_ERROR} role="alert">
          {scope.error}
        </p>
      )}
      <label className={EXPORT_RESOLUTION}>
        Quality
        <select value={dpi} onChange={(e) => setDpi(Number(e.target.value))}>
          {QUALITIES.map(([value, label]) => (
            <option key={value} value={value}>
              {label}
            </option>
          ))}
        </select>
      </label>
      <p className={EXPORT_HINT}>Printer, copies, paper and duplex are chosen in the system print dialog next.</p>
      <div className="modal-buttons">
        <button type="button" className="m-btn" onClick={close}>
          Cancel
        </button>
        <button type="button" className="m-btn primary" data-autofocus disabled={'error' in scope} onClick={run}>
          Continue
        </button>
      </div>
    </Modal>
  );
}
