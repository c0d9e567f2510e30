// Reducing the file size on save: a picture preset, fast web view, and the
// size now against the size after, measured on a copy.
import { useEffect, useRef, useState } from 'react';
import { COMPACT_SIZE, formatSize } from '@velmo/fileSize';
import { applyState, edit, save } from '../base/actions';
import { editDoc, errText, invoke } from '../base/bridge';
import { DocDialogFrame, closeDialog } from './DocDialogFrame';
import { setState, showToast, type Doc } from '../base/store';
import { NOTE, CHOICE, HINT_TEXT } from './docDialogLook';

export interface Shrink {
  dpi: number;
  quality: number;
}

export const PRESETS: { id: string; label: string; hint: string; shrink: Shrink | null }[] = [
  { id: 'keep', label: 'Keep pictures as they are', hint: 'Lossless', shrink: null },
  { id: 'print', label: 'Print', hint: 'Pictures at 220 dpi', shrink: { dpi: 220, quality: 85 } },
  { id: 'screen', label: 'Screen and email', hint: 'Pictures at 150 dpi', shrink: { dpi: 150, quality: 75 } },
  { id: 'small', label: 'Smallest', hint: 'Pictures at 100 dpi', shrink: { dpi: 100, quality: 60 } },
];

/** "2.50 MB" above a megabyte, else whole kilobytes, at least 1. */
export const sizeLabel = (bytes: number): string => formatSize(bytes, COMPACT_SIZE);

/** "37% smaller", or "Already compact" when nothing would be saved. */
export function savingText(now: number, after: number): string {
  if (now - after <= 0 || now <= 0) return 'Already compact';
  return `${Math.round(((now - after) / now) * 100)}% smaller`;
}

export function explanation(shrink: Shrink | null): string {
  return shrink
    ? `Pictures shown sharper than ${shrink.dpi} dpi are resampled and stored as JPEG. Text, drawings and black-and-white scans stay exactly as they are. Undo works until you close the file.`
    : 'Lossless: every image, font and page stays exactly as it is. Ostrane only removes duplicates and unused data and compresses better.';
}

export const optimizePreview = (doc: number, linearize: boolean, shrink: Shrink | null) =>
  invoke<[number, number]>('optimize_preview', { doc, linearize, shrink });

export function OptimizeDialog({ doc }: { doc: Doc }) {
  const [preset, setPreset] = useState('keep');
  const [linearize, setLinearize] = useState(true);
  const [sizes, setSizes] = useState<[number, number] | null>(null);
  const [unmeasured, setUnmeasured] = useState(false);
  const asked = useRef(0);
  const shrink = PRESETS.find((p) => p.id === preset)!.shrink;

  useEffect(() => {
    const ask = ++asked.current;
    setSizes(null);
    setUnmeasured(false);
    optimizePreview(doc.id, linearize, shrink).then(
      (answer) => ask === asked.current && setSizes(answer),
      (e) => {
        if (ask !== asked.current) return;
        setUnmeasured(true);
        showToast('error', "Couldn't measure", errText(e));
      },
    );
    // A choice changed or the dialog closed (Optimise and save closes it at
    // once): the answer of this measurement then concerns no one.
    return () => {
      asked.current += 1;
    };
  }, [doc.id, linearize, shrink]);

  const optimise = async () => {
    if (shrink) {
      setState({ busy: 'Making pictures smaller…' });
      try {
        applyState(await editDoc(doc.id, { kind: 'shrinkImages', shrink }));
      } catch (e) {
        const text = errText(e);
        if (!text.includes('no pictures are above that resolution')) {
          showToast('error', "Couldn't make the pictures smaller", text);
          return;
        }
        showToast('info', 'Pictures already small enough', 'Saving with lossless compression only.');
      } finally {
        setState({ busy: null });
      }
    }
    if (!(await edit({ kind: 'setOptimize', optimize: { linearize } }, doc))) return;
    closeDialog();
    await save(doc.id);
  };
  const stop = async () => {
    if (await edit({ kind: 'setOptimize', optimize: null }, doc)) closeDialog();
  };

  return (
    <DocDialogFrame title="Reduce file size" name="optimize">
      <div className="presets grid grid-cols-2 gap-2 my-2" role="radiogroup" aria-label="Pictures">
        {PRESETS.map((p) => (
          <label key={p.id} className="preset flex gap-2 items-start px-2.5 py-2 border border-line rounded-[10px] cursor-pointer has-checked:border-blue has-checked:bg-tint" data-preset={p.id}>
            <input type="radio" name="preset" checked={preset === p.id} onChange={() => setPreset(p.id)} />
            <span>
              {p.label}
              <span className={HINT_TEXT}>{p.hint}</span>
            </span>
          </label>
        ))}
      </div>
      <label className={CHOICE}>
        <input type="checkbox" checked={linearize} onChange={(e) => setLinearize(e.target.checked)} />
        <span>Fast web view (first page shows while the rest downloads)</span>
      </label>
      <div className="sizes grid grid-cols-2 gap-2 my-3">
        <div className="size-box px-3 py-2.5 border border-line rounded-[10px]" data-size="now">
          <div className={NOTE}>Now</div>
          <div className="size text-[20px] font-semibold">{sizes ? sizeLabel(sizes[0]) : '—'}</div>
        </div>
        <div className="size-box px-3 py-2.5 border border-line rounded-[10px]" data-size="after">
          <div className={NOTE}>After</div>
          <div className="size text-[20px] font-semibold">{sizes ? sizeLabel(sizes[1]) : unmeasured ? '—' : 'Measuring…'}</div>
          {sizes && <div className={NOTE}>{savingText(sizes[0], sizes[1])}</div>}
        </div>
      </div>
      <p className={NOTE}>{explanation(shrink)}</p>
      <div className="modal-buttons">
        {doc.optimize != null && (
          <button type="button" className="m-btn push-left" onClick={() => void stop()}>
            Stop optimising
          </button>
        )}
        <button type="button" className="m-btn" onClick={closeDialog}>
          Cancel
        </button>
        <button type="button" className="m-btn primary" onClick={() => void optimise()}>
          Optimise and save
        </button>
      </div>
    </DocDialogFrame>
  );
}
