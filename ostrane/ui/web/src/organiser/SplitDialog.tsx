// The split dialog: every k pages, typed ranges or the selected pages, each
// group written as a new PDF in a folder the user chooses.
import { useState } from 'react';
import { Modal } from '@velmo/Modal';
import { useDialogDoc } from '../base/dialogDoc';
import { splitGroups, type SplitWay } from './pageRanges';
import { indexesOf, splitInto } from '../pages/pageTools';
import { setState, type Doc } from '../base/store';
import { OPTION_ROW } from './optionRow';

export function SplitDialog() {
  const doc = useDialogDoc('split');
  if (!doc) return null;
  return <Split doc={doc} />;
}

function Split({ doc }: { doc: Doc }) {
  const [way, setWay] = useState<SplitWay>('every');
  const [every, setEvery] = useState('1');
  const [ranges, setRanges] = useState('');
  const n = doc.pages.length;
  const selected = indexesOf(doc, doc.sel);
  const made = splitGroups(way, way === 'every' ? every : ranges, n, selected);
  const close = () => setState({ dialog: null });
  const choice = (id: SplitWay, label: string) => (
    <input type="radio" name="split-way" aria-label={label} checked={way === id} onChange={() => setWay(id)} />
  );
  return (
    <Modal title={`Split ${doc.name}`} onClose={close}>
      <h2 className="modal-title">{`Split ${doc.name}`}</h2>
      <p>Makes new PDFs in a folder you choose. This file stays as it is.</p>
      <label className={OPTION_ROW}>
        {choice('every', 'Every')}
        Every
        <input
          className="m-input"
          type="number"
          aria-label="Pages per file"
          min={1}
          max={n}
          value={every}
          onFocus={() => setWay('every')}
          onChange={(e) => setEvery(e.target.value)}
        />
        pages
      </label>
      <label className={OPTION_ROW}>
        {choice('ranges', 'Ranges')}
        Ranges
        <input
          className="m-input"
          aria-label="Page ranges"
          placeholder={`1-3, 4, 5-${n}`}
          value={ranges}
          onFocus={() => setWay('ranges')}
          onChange={(e) => setRanges(e.target.value)}
        />
      </label>
      <label className={OPTION_ROW}>
        {choice('selected', `Selected pages only (${selected.length})`)}
        {`Selected pages only (${selected.length})`}
      </label>
      <p className={`split-status my-2 mx-0${'error' in made ? ' error text-danger' : ''}`} role="status">
        {'error' in made ? made.error : `Creates ${made.groups.length} file${made.groups.length === 1 ? '' : 's'}.`}
      </p>
      <div className="modal-buttons">
        <button type="button" className="m-btn" onClick={close}>
          Cancel
        </button>
        <button
          type="button"
          className="m-btn primary"
          disabled={'error' in made}
          onClick={() => 'groups' in made && void splitInto(made.groups.map((g) => g.map((i) => doc.pages[i].uid)), doc)}
        >
          Choose folder and split
        </button>
      </div>
    </Modal>
  );
}
