// The dialogs of the page tools: cropping sheets and numbering them (page labels).
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import * as engine from './engine';
import type { LabelRange, PageInfo } from './engine';
import { paintPicture } from './paint';
import { cropMargins, cropSheets, numberSheets } from './pages';
import { DEFAULT_RANGE, LABEL_STYLES, labelsPreview, nextRange } from './pageLabels';
import { Modal } from './Prompts';
import { parseSheets } from './reading';
import { activeDoc, setState, useStore, type DocState } from './store';
import { pageLabel } from './view';

const closeDialog = () => setState({ dialog: null, presetPages: null });

export function PageDialogHost() {
  const dialog = useStore((s) => s.dialog);
  const doc = useStore(activeDoc);
  if (!doc) return null;
  if (dialog === 'crop') return <CropDialog doc={doc} />;
  if (dialog === 'labels') return <LabelsDialog doc={doc} />;
  return null;
}

// ---------------------------------------------------------------------------
// Sheet picker

function presetText(doc: DocState, preset: number[] | null): string | null {
  if (!preset?.length || preset.length >= doc.pages.length) return null;
  return preset
    .filter((i) => doc.pages[i])
    .map((i) => pageLabel(doc.pages[i], i))
    .join(', ');
}

/** "All sheets" or "These:" with a typed list; answers the chosen indexes or the list's message. */
export function useSheetPicker(doc: DocState) {
  const preset = useStore((s) => s.presetPages);
  const [initial] = useState(() => presetText(doc, preset));
  const [all, setAll] = useState(initial === null);
  const [text, setText] = useState(initial ?? '');
  const parsed = all ? { pages: doc.pages.map((_, i) => i) } : parseSheets(text, doc.pages);
  const picker = (
    <fieldset className="sheet-picker-field">
      <label>
        <input type="radio" name="sheets" checked={all} onChange={() => setAll(true)} /> All sheets
      </label>
      <label>
        <input type="radio" name="sheets" checked={!all} onChange={() => setAll(false)} /> These:
      </label>
      <input
        className="m-input sm"
        aria-label="Sheets"
        placeholder="1-3, 5"
        value={text}
        onFocus={() => setAll(false)}
        onChange={(e) => setText(e.target.value)}
      />
      {'error' in parsed && (
        <p className="danger" role="alert">
          {parsed.error}
        </p>
      )}
    </fieldset>
  );
  return { picker, pages: 'pages' in parsed ? parsed.pages : null };
}

// ---------------------------------------------------------------------------
// Crop

const MARGINS = ['Left', 'Top', 'Right', 'Bottom'] as const;
const PREVIEW_W = 220;

function CropPreview({ doc, page, margins }: { doc: DocState; page: PageInfo; margins: number[] | null }) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const index = doc.pages.indexOf(page);
  const h = Math.round((PREVIEW_W * page.h) / page.w);
  useLayoutEffect(() => {
    let live = true;
    const wide = PREVIEW_W * 2;
    void engine
      .render(doc.id, index, { scale: wide / page.w, x: 0, y: 0, w: wide, h: Math.ceil((page.h * wide) / page.w) }, 'thumb')
      .then((picture) => live && picture && canvas.current && paintPicture(canvas.current, picture));
    return () => {
      live = false;
    };
  }, [doc.id, index, page.uid, page.rev, page.w, page.h]);
  const k = PREVIEW_W / page.w;
  const [l, t, r, b] = (margins ?? [0, 0, 0, 0]).map((m) => m * k);
  const kept = { x: l, y: t, w: Math.max(0, PREVIEW_W - l - r), h: Math.max(0, h - t - b) };
  return (
    <div className="crop-preview" style={{ width: PREVIEW_W, height: h }}>
      <canvas ref={canvas} style={{ width: PREVIEW_W, height: h }} />
      <svg width={PREVIEW_W} height={h} aria-hidden>
        <path
          d={`M0 0H${PREVIEW_W}V${h}H0Z M${kept.x} ${kept.y}v${kept.h}h${kept.w}v${-kept.h}Z`}
          fill="rgb(24 29 40 / 45%)"
          fillRule="evenodd"
        />
        <rect x={kept.x} y={kept.y} width={kept.w} height={kept.h} fill="none" stroke="var(--orange)" strokeDasharray="4 3" />
      </svg>
    </div>
  );
}

function CropDialog({ doc }: { doc: DocState }) {
  const { picker, pages } = useSheetPicker(doc);
  const [values, setValues] = useState(['10', '10', '10', '10']);
  const [same, setSame] = useState(true);
  const [running, setRunning] = useState(false);
  const mm = values.map((v) => (v.trim() === '' ? NaN : Number(v)));
  const numbersOk = mm.every((v) => Number.isFinite(v) && v >= 0);
  const first = pages?.length ? doc.pages[pages[0]] : null;
  const margins = numbersOk ? cropMargins(mm) : null;
  const tooSmall = !!(first && margins) && (first.w - margins[0] - margins[2] < 18 || first.h - margins[1] - margins[3] < 18);
  const uids = (pages ?? []).map((i) => doc.pages[i].uid);
  const canCrop = !running && !!pages?.length && numbersOk && !tooSmall;
  const run = async (go: () => Promise<boolean>) => {
    setRunning(true);
    const done = await go();
    setRunning(false);
    if (done) closeDialog();
  };
  const crop = () => {
    if (canCrop) void run(() => cropSheets(doc.id, uids, mm));
  };
  return (
    <Modal title="Crop sheets" onClose={closeDialog}>
      <form
        className="prompt page-dialog"
        onSubmit={(e) => {
          e.preventDefault();
          crop();
        }}
      >
        <h2 className="modal-title">Crop sheets</h2>
        <p className="muted">Hides the edges of the sheet. The content stays in the file, so it can be uncropped.</p>
        {picker}
        <div className="crop-fields">
          {MARGINS.map((name, i) => (
            <label key={name}>
              {`${name} (mm)`}
              <input
                className="m-input sm"
                type="number"
                min={0}
                data-autofocus={i === 0 ? true : undefined}
                value={values[i]}
                onChange={(e) => {
                  const v = e.target.value;
                  setValues(same ? [v, v, v, v] : values.map((x, k) => (k === i ? v : x)));
                }}
              />
            </label>
          ))}
          <label>
            <input type="checkbox" checked={same} onChange={(e) => setSame(e.target.checked)} /> Same on all sides
          </label>
        </div>
        {!numbersOk && (
          <p className="danger" role="alert">
            Each margin is a number of millimetres, 0 or more.
          </p>
        )}
        {tooSmall && (
          <p className="danger" role="alert">
            That would leave almost nothing of the sheet.
          </p>
        )}
        {first && <CropPreview doc={doc} page={first} margins={margins} />}
        <div className="modal-buttons">
          <button type="button" className="m-btn" onClick={closeDialog}>
            Cancel
          </button>
          <button
            type="button"
            className="m-btn"
            title="Find where the drawing ends on each sheet and crop to it"
            disabled={running || !pages?.length}
            onClick={() => void run(() => cropSheets(doc.id, uids, null))}
          >
            Remove white margins
          </button>
          <button type="submit" className="m-btn primary" disabled={!canCrop} onClick={(e) => (e.preventDefault(), crop())}>
            Crop
          </button>
        </div>
      </form>
    </Modal>
  );
}

// ---------------------------------------------------------------------------
// Labels

function LabelsDialog({ doc }: { doc: DocState }) {
  const [ranges, setRanges] = useState<LabelRange[] | null>(null);
  const [running, setRunning] = useState(false);
  const n = doc.pages.length;
  useEffect(() => {
    let live = true;
    engine
      .labelRanges(doc.id)
      .then((got) => live && setRanges(got.length ? got : [{ ...DEFAULT_RANGE }]))
      .catch(() => live && setRanges([{ ...DEFAULT_RANGE }]));
    return () => {
      live = false;
    };
  }, [doc.id]);
  const change = (i: number, patch: Partial<LabelRange>) =>
    setRanges((list) => list && list.map((r, k) => (k === i ? { ...r, ...patch } : r)));
  const whole = (text: string, lo: number, hi: number) => Math.min(hi, Math.max(lo, Math.round(Number(text) || lo)));
  return (
    <Modal title="Number sheets" onClose={closeDialog}>
      <form
        className="prompt page-dialog"
        onSubmit={(e) => {
          e.preventDefault();
          if (!ranges || running) return;
          setRunning(true);
          void numberSheets(doc.id, ranges).then((done) => {
            setRunning(false);
            if (done) closeDialog();
          });
        }}
      >
        <h2 className="modal-title">Number sheets</h2>
        <p className="muted">What sheets are called in the rail, lists and exports, like A-101, A-102. The drawings themselves don't change.</p>
        {!ranges ? (
          <p role="status">Reading…</p>
        ) : (
          <>
            {ranges.map((r, i) => (
              <div className="label-range" key={i} data-range={i}>
                <label>
                  From sheet
                  <input
                    className="m-input sm"
                    type="number"
                    min={1}
                    max={n}
                    disabled={i === 0}
                    value={i === 0 ? 1 : r.start + 1}
                    onChange={(e) => change(i, { start: whole(e.target.value, 1, n) - 1 })}
                  />
                </label>
                <select className="m-input sm" aria-label="Style" value={r.style} onChange={(e) => change(i, { style: e.target.value })}>
                  {LABEL_STYLES.map((s) => (
                    <option key={s.id} value={s.id}>
                      {s.label}
                    </option>
                  ))}
                </select>
                <input
                  className="m-input sm"
                  aria-label="Prefix"
                  placeholder="Prefix, like A-"
                  value={r.prefix}
                  onChange={(e) => change(i, { prefix: e.target.value })}
                />
                <label>
                  start at
                  <input
                    className="m-input sm"
                    type="number"
                    min={1}
                    value={r.first}
                    onChange={(e) => change(i, { first: whole(e.target.value, 1, Number.MAX_SAFE_INTEGER) })}
                  />
                </label>
                {i > 0 && (
                  <button type="button" className="m-btn sm" onClick={() => setRanges(ranges.filter((_, k) => k !== i))}>
                    Remove range
                  </button>
                )}
              </div>
            ))}
            <button type="button" className="m-btn sm" onClick={() => setRanges([...ranges, nextRange(ranges, n)])}>
              Add a range
            </button>
            <p className="muted" data-testid="labels-preview">
              {labelsPreview(ranges, n)}
            </p>
          </>
        )}
        <div className="modal-buttons">
          <button type="button" className="m-btn" onClick={closeDialog}>
            Cancel
          </button>
          <button type="submit" className="m-btn primary" disabled={!ranges || running}>
            Save
          </button>
        </div>
      </form>
    </Modal>
  );
}
