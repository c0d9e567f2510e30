// "Crop pages": margins typed in millimetres, with the first chosen page's
// thumbnail showing what stays; or white margins found and cropped away.
import '../pages/pageDialogs.css';
import { useLayoutEffect, useRef, useState } from 'react';
import { Modal } from '@velmo/Modal';
import { applyState, undoAction } from '../base/actions';
import { editDoc, errText, requestBitmap, type PageInfo } from '../base/bridge';
import { cropMargins } from './cropRules';
import { usePageScope } from '../organiser/PageScope';
import { activeDoc, setState, showToast, useStore, type Doc } from '../base/store';

const SIDES = ['Left', 'Top', 'Right', 'Bottom'] as const;
const PREVIEW_W = 220;
const close = () => setState({ dialog: null });

function CropPreview({ doc, page, margins }: { doc: Doc; page: PageInfo; margins: number[] | null }) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const h = Math.round((PREVIEW_W * page.h) / page.w);
  useLayoutEffect(() => {
    let live = true;
    void requestBitmap(doc.id, page, PREVIEW_W * 2, true).then((bitmap) => {
      const g = canvas.current?.getContext('2d');
      if (!live || !g) return;
      g.clearRect(0, 0, PREVIEW_W, h);
      if (bitmap) g.drawImage(bitmap.bmp, 0, 0, PREVIEW_W, h);
      if (!margins) return;
      const k = PREVIEW_W / page.w;
      const [l, t, r, b] = margins.map((m) => m * k);
      const kept = [l, t, Math.max(0, PREVIEW_W - l - r), Math.max(0, h - t - b)] as const;
      g.fillStyle = '#0008';
      g.fillRect(0, 0, PREVIEW_W, h);
      if (bitmap) g.drawImage(bitmap.bmp, kept[0] / k * (bitmap.w / page.w), kept[1] / k * (bitmap.h / page.h),
        kept[2] / k * (bitmap.w / page.w), kept[3] / k * (bitmap.h / page.h), ...kept);
      g.setLineDash([4, 3]);
      g.strokeStyle = '#2855f9';
      g.strokeRect(...kept);
    });
    return () => {
      live = false;
    };
  }, [doc.id, page, h, margins]);
  return <canvas ref={canvas} className="crop-preview [box-shadow:0_1px_4px_#0003]" width={PREVIEW_W} height={h} aria-label="What stays" />;
}

function CropForm({ doc }: { doc: Doc }) {
  const [typed, setTyped] = useState(['10', '10', '10', '10']);
  const [same, setSame] = useState(true);
  const [busy, setBusy] = useState(false);
  const { controls: picker, scope } = usePageScope(doc.pages.length, true);
  const pages = 'pages' in scope ? scope.pages : [];
  const first = pages.length ? doc.pages[pages[0]] : null;
  const result = cropMargins(typed, first);
  const problem = 'error' in scope ? scope.error : 'error' in result ? result.error : null;
  const uids = pages.map((i) => doc.pages[i].uid);

  const type = (i: number, value: string) => setTyped(same ? [value, value, value, value] : typed.map((v, k) => (k === i ? value : v)));
  const run = async (change: Record<string, unknown>, title: string, body?: string) => {
    setBusy(true);
    try {
      applyState(await editDoc(doc.id, { kind: String(change.kind), ...change }));
      close();
      showToast('success', title, body, undoAction());
    } catch (e) {
      showToast('error', "That didn't work", errText(e));
    } finally {
      setState({ busy: null });
      setBusy(false);
    }
  };
  const crop = () =>
    'margins' in result &&
    run({ kind: 'crop', uids, margins: result.margins }, 'Pages cropped', 'Nothing is deleted: the hidden edges come back with Undo.');
  const whiteMargins = () => {
    setState({ busy: 'Looking for white margins…' });
    void run({ kind: 'cropToContent', uids, pad: 6 }, 'White margins removed');
  };

  return (
    <div className="crop-dialog">
      <h2 className="modal-title">Crop pages</h2>
      <p className="muted">Hides the edges of the page. The content stays in the file, so it can be uncropped.</p>
      <div className="crop-body flex gap-[18px] items-start">
        <div className="crop-fields grid grid-cols-2 gap-2 text-[13px] [&_label]:flex [&_label]:flex-col [&_label]:gap-1">
          {SIDES.map((side, i) => (
            <label key={side}>
              {side} (mm)
              <input className="m-input sm" inputMode="decimal" value={typed[i]} onChange={(e) => type(i, e.target.value)} />
            </label>
          ))}
          <label>
            <input type="checkbox" checked={same} onChange={(e) => setSame(e.target.checked)} /> Same on all sides
          </label>
        </div>
        {first && <CropPreview doc={doc} page={first} margins={'margins' in result ? result.margins : null} />}
      </div>
      {picker}
      {problem && (
        <p className="hint text-danger w-full m-0" role="alert">
          {problem}
        </p>
      )}
      <div className="modal-buttons">
        <button type="button" className="m-btn link" title="Find where the content ends on each page and crop to it" disabled={busy || 'error' in scope} onClick={whiteMargins}>
          Remove white margins automatically
        </button>
        <button type="button" className="m-btn" onClick={close}>
          Cancel
        </button>
        <button type="button" className="m-btn primary" disabled={busy || !!problem} onClick={() => void crop()}>
          Crop
        </button>
      </div>
    </div>
  );
}

export function CropDialog() {
  const dialog = useStore((s) => s.dialog);
  const doc = useStore(activeDoc);
  if (dialog !== 'crop' || !doc) return null;
  return (
    <Modal title="Crop pages" onClose={close}>
      <CropForm key={doc.id} doc={doc} />
    </Modal>
  );
}
