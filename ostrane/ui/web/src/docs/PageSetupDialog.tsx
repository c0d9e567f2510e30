// "Page setup": paper, orientation, margins, header, footer and page numbers.
import { useState } from 'react';
import { Modal } from '@velmo/Modal';
import { setState, useStore } from '../base/store';
import { PAGE_MM, type PageSetup, type PaperSize, type TextDoc } from './model';
import { updateTextDoc } from './records';

const SIDES = [['top', 'Top'], ['bottom', 'Bottom'], ['left', 'Left'], ['right', 'Right']] as const;

export const PAGE_SETUP_DIALOG = 'pageSetup';

export function PageSetupDialog({ record }: { record: TextDoc }) {
  const open = useStore((s) => s.dialog === PAGE_SETUP_DIALOG && s.view === 'doc' && s.tactive === record.id);
  return open ? <PageSetupForm record={record} /> : null;
}

function PageSetupForm({ record }: { record: TextDoc }) {
  const [setup, setSetup] = useState<PageSetup>({ ...record.setup, margins: { ...record.setup.margins } });
  const [header, setHeader] = useState(record.header);
  const [footer, setFooter] = useState(record.footer);
  const [pageNumbers, setPageNumbers] = useState(record.pageNumbers);
  const close = () => setState({ dialog: null });
  const apply = () => {
    updateTextDoc(record.id, { setup, header, footer, pageNumbers, dirty: true });
    close();
  };
  return (
    <Modal title="Page setup" onClose={close}>
      <h2 className="modal-title">Page setup</h2>
      <label>Paper
        <select value={setup.size} onChange={(e) => setSetup({ ...setup, size: e.target.value as PaperSize })}>
          {Object.entries(PAGE_MM).map(([name, [w, h]]) => <option key={name} value={name}>{`${name} (${w} × ${h} mm)`}</option>)}
        </select>
      </label>
      <label>Orientation
        <select value={setup.orientation} onChange={(e) => setSetup({ ...setup, orientation: e.target.value as PageSetup['orientation'] })}>
          <option value="portrait">Portrait</option>
          <option value="landscape">Landscape</option>
        </select>
      </label>
      {SIDES.map(([side, label]) => (
        <label key={side}>{`${label} (mm)`}
          <input type="number" min={0} max={80} value={setup.margins[side]}
            onChange={(e) => setSetup({ ...setup, margins: { ...setup.margins, [side]: Number(e.target.value) } })} />
        </label>
      ))}
      <label>Header text<input value={header} placeholder="Shown at the top of every page" onChange={(e) => setHeader(e.target.value)} /></label>
      <label>Footer text<input value={footer} placeholder="Shown at the foot of every page" onChange={(e) => setFooter(e.target.value)} /></label>
      <label><input type="checkbox" checked={pageNumbers} onChange={(e) => setPageNumbers(e.target.checked)} /> Page numbers ("Page 1 of 3")</label>
      <div className="modal-buttons">
        <button type="button" className="m-btn" onClick={close}>Cancel</button>
        <button type="button" className="m-btn primary" onClick={apply}>Apply</button>
      </div>
    </Modal>
  );
}
