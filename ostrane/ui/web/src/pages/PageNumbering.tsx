// The page-numbering dialog: ranges of page labels (i–iv, then 1, 2, 3),
// with a preview, saved as one undoable change.
import { useState } from 'react';
import { useReply } from './useReply';
import { Modal } from '@velmo/Modal';
import { useDialogDoc } from '../base/dialogDoc';
import { DEFAULT_RANGE, LABEL_STYLES, labelsPreview, nextRange, rangesToSend } from '@velmo/pageLabels';
import { invoke } from '../base/bridge';
import { edit, undoAction } from '../base/actions';
import type { LabelRange, PageLabels } from './railActions';
import { setState, showToast, type Doc } from '../base/store';
import './pageDialogs.css';

export function PageNumberingDialog() {
  const doc = useDialogDoc('labels');
  if (!doc) return null;
  return <Numbering doc={doc} />;
}

function Numbering({ doc }: { doc: Doc }) {
  const close = () => setState({ dialog: null });
  const count = doc.pages.length;
  const plain = (): LabelRange[] => [{ ...DEFAULT_RANGE }];
  const read = useReply(() => invoke<PageLabels>('page_labels', { doc: doc.id }).then(([r]) => (r.length ? r : plain())), plain, String(doc.id));
  const [edited, setRanges] = useState<LabelRange[] | null>(null);
  const ranges = edited ?? read;
  const change = (i: number, patch: Partial<LabelRange>) => ranges && setRanges(ranges.map((r, j) => (j === i ? { ...r, ...patch } : r)));
  const save = async () => {
    if (!ranges) return;
    close();
    if (await edit({ kind: 'setLabels', ranges: rangesToSend(ranges) }, doc)) showToast('success', 'Pages numbered', undefined, undoAction());
  };
  return (
    <Modal title="Number pages" onClose={close}>
      <h2 className="modal-title">Number pages</h2>
      <p>What pages are called in the page box and thumbnails, like i–iv for the front matter and then 1, 2, 3. The pages themselves don't change.</p>
      {!ranges ? (
        <p className="muted">Reading…</p>
      ) : (
        <>
          {/* A range's fields flow in rows, so three ranges leave the buttons in view. */}
          {ranges.map((r, i) => (
            <div key={i} className="label-range flex flex-wrap items-center gap-2 mt-0 mb-2 [&_label]:flex [&_label]:items-center [&_label]:gap-1.5 [&_input[type=number]]:w-[72px] [&_.m-input[aria-label=Prefix]]:w-[90px]" data-label-range>
              <label>
                From page{' '}
                <input
                  className="m-input"
                  type="number"
                  aria-label="From page"
                  min={1}
                  max={count}
                  disabled={i === 0}
                  value={r.start + 1}
                  onChange={(e) => change(i, { start: Math.min(count, Math.max(1, Number(e.target.value) || 1)) - 1 })}
                />
              </label>
              <select className="m-select" aria-label="Style" value={r.style} onChange={(e) => change(i, { style: e.target.value })}>
                {LABEL_STYLES.map((s) => (
                  <option key={s.id} value={s.id}>
                    {s.label}
                  </option>
                ))}
              </select>
              <input className="m-input" aria-label="Prefix" placeholder="Prefix" value={r.prefix} onChange={(e) => change(i, { prefix: e.target.value })} />
              <label>
                start at{' '}
                <input
                  className="m-input"
                  type="number"
                  aria-label="start at"
                  min={1}
                  value={r.first}
                  onChange={(e) => change(i, { first: Math.max(1, Math.floor(Number(e.target.value)) || 1) })}
                />
              </label>
              {i > 0 && (
                <button type="button" className="m-btn" onClick={() => setRanges(ranges.filter((_, j) => j !== i))}>
                  Remove range
                </button>
              )}
            </div>
          ))}
          <button type="button" className="m-btn" onClick={() => setRanges([...ranges, nextRange(ranges, count)])}>
            Add a range
          </button>
          <p className="label-preview">{labelsPreview(ranges, count, 'Pages')}</p>
        </>
      )}
      <div className="modal-buttons">
        <button type="button" className="m-btn" onClick={close}>
          Cancel
        </button>
        <button type="button" className="m-btn primary" disabled={!ranges} onClick={() => void save()}>
          Save
        </button>
      </div>
    </Modal>
  );
}
