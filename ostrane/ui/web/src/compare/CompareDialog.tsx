// "Compare files": which open document to compare the active one with, and
// which of the two is the older version.
import { useState } from 'react';
import { Modal } from '@velmo/Modal';
import { useDialogDoc } from '../base/dialogDoc';
import { openPath } from '../base/actions';
import { openDialog } from '../base/bridge';
import { runCompare } from './compare';
import { getState, setState, useStore, type Doc } from '../base/store';
import { OPTION_ROW } from '../organiser/optionRow';

export function CompareDialog() {
  const doc = useDialogDoc('compare');
  if (!doc) return null;
  return <CompareChoice doc={doc} />;
}

function CompareChoice({ doc }: { doc: Doc }) {
  const docs = useStore((s) => s.docs);
  const others = docs.filter((d) => d.id !== doc.id);
  const [other, setOther] = useState<number | null>(others[0]?.id ?? null);
  const [activeOlder, setActiveOlder] = useState(true);
  const chosen = others.find((d) => d.id === other) ?? null;
  const close = () => setState({ dialog: null });
  const chooseFile = async () => {
    const picked = await openDialog({ title: 'Compare with…', filters: [{ name: 'PDF', extensions: ['pdf'] }] }).catch(() => null);
    const path = Array.isArray(picked) ? picked[0] : picked;
    if (!path) return;
    await openPath(path);
    const opened = getState().docs.find((d) => d.path === path);
    setState({ active: doc.id, view: 'pdf', dialog: 'compare' });
    if (opened && opened.id !== doc.id) setOther(opened.id);
  };
  return (
    <Modal title="Compare files" onClose={close}>
      <h2 className="modal-title">Compare files</h2>
      <p>Every word of one file against the other: what was added, removed or changed, side by side.</p>
      <label className={OPTION_ROW}>
        {`Compare ${doc.name} with`}
        <select
          className="m-select"
          aria-label={`Compare ${doc.name} with`}
          value={other ?? ''}
          onChange={(e) => (e.target.value === 'choose' ? void chooseFile() : setOther(Number(e.target.value)))}
        >
          {!others.length && <option value="">No other file open</option>}
          {others.map((d) => (
            <option key={d.id} value={d.id}>
              {d.name}
            </option>
          ))}
          <option value="choose">Choose a file…</option>
        </select>
      </label>
      <label className={OPTION_ROW}>
        <input type="radio" name="older" checked={activeOlder} onChange={() => setActiveOlder(true)} />
        {`${doc.name} is the older version`}
      </label>
      <label className={OPTION_ROW}>
        <input type="radio" name="older" checked={!activeOlder} onChange={() => setActiveOlder(false)} />
        {`${chosen?.name ?? 'The other file'} is the older version`}
      </label>
      <div className="modal-buttons">
        <button type="button" className="m-btn" onClick={close}>
          Cancel
        </button>
        <button
          type="button"
          className="m-btn primary"
          disabled={!chosen}
          onClick={() => chosen && void runCompare(activeOlder ? doc.id : chosen.id, activeOlder ? chosen.id : doc.id)}
        >
          Compare
        </button>
      </div>
    </Modal>
  );
}
