// "Save as": the document as a PDF, as pictures of its pages or as text.
import { Modal } from '@velmo/Modal';
import { useState } from 'react';
import { saveAs } from '../base/actions';
import { EXPORT_ERROR, EXPORT_HINT, EXPORT_RESOLUTION } from './exportLook';
import { exportImages, exportText, type PictureFormat } from './exporting';
import { usePageScope } from '../organiser/PageScope';
import { activeDoc, setState, useStore } from '../base/store';

type ExportType = 'pdf' | PictureFormat | 'txt';

export const EXPORT_TYPES: { type: ExportType; label: string; hint: string; button: string }[] = [
  { type: 'pdf', label: 'PDF', hint: 'The whole document as a PDF', button: 'Save as…' },
  { type: 'png', label: 'Images (PNG)', hint: 'Sharp, larger files', button: 'Save images…' },
  { type: 'jpg', label: 'Images (JPEG)', hint: 'Smaller files, for photos and scans', button: 'Save images…' },
  { type: 'tif', label: 'Images (TIFF)', hint: 'Lossless, for archives and print shops', button: 'Save images…' },
  { type: 'txt', label: 'Text', hint: 'All the text, page by page', button: 'Save text…' },
];

export const RESOLUTIONS: [number, string][] = [
  [72, '72 dpi (screen)'],
  [150, '150 dpi'],
  [300, '300 dpi (print)'],
  [600, '600 dpi'],
];

export function ExportDialog() {
  const open = useStore((s) => s.dialog === 'export' && !!activeDoc(s));
  const [type, setType] = useState<ExportType>('pdf');
  const [dpi, setDpi] = useState(150);
  const count = useStore((s) => activeDoc(s)?.pages.length ?? 0);
  const { scope, controls } = usePageScope(count, open);
  if (!open) return null;
  const close = () => setState({ dialog: null });
  const chosen = EXPORT_TYPES.find((t) => t.type === type)!;
  const pictures = type === 'png' || type === 'jpg' || type === 'tif';
  // Only picture export takes a page scope, so only it is held back by a bad one.
  const blocked = pictures && 'error' in scope;
  const run = () => {
    const doc = activeDoc();
    close();
    if (!doc) return;
    if (type === 'pdf') void saveAs(doc.id);
    else if (type === 'txt') void exportText(doc);
    else if ('pages' in scope) void exportImages(doc, scope.pages.map((i) => doc.pages[i].uid), type, dpi);
  };
  return (
    <Modal title="Save as" onClose={close}>
      <h2 className="modal-title">Save as</h2>
      <fieldset className="export-types border-0 mt-0 mx-0 mb-3 p-0 grid gap-1.5">
        <legend className="section-label">Save as type</legend>
        {EXPORT_TYPES.map((t) => (
          <label key={t.type} className="export-type grid grid-cols-[auto_9rem_1fr] items-center gap-2 cursor-pointer">
            <input type="radio" name="export-type" checked={type === t.type} onChange={() => setType(t.type)} />
            <span>{t.label}</span>
            <span className={EXPORT_HINT}>{t.hint}</span>
          </label>
        ))}
      </fieldset>
      {pictures && (
        <label className={EXPORT_RESOLUTION}>
          Resolution
          <select value={dpi} onChange={(e) => setDpi(Number(e.target.value))}>
            {RESOLUTIONS.map(([value, label]) => (
              <option key={value} value={value}>
                {label}
              </option>
            ))}
          </select>
        </label>
      )}
      {pictures && controls}
      {blocked && 'error' in scope && (
        <p className={EXPORT_ERROR} role="alert">
          {scope.error}
        </p>
      )}
      <div className="modal-buttons">
        <button type="button" className="m-btn" onClick={close}>
          Cancel
        </button>
        <button type="button" className="m-btn primary" data-autofocus disabled={blocked} onClick={run}>
          {chosen.button}
        </button>
      </div>
    </Modal>
  );
}
