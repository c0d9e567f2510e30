// The sheet scale dialog: choose a standard scale, or say how far apart two
// picked points really are; then apply it to this sheet or to all of them.
import { useEffect, useState } from 'react';
import { Modal } from '../Prompts';
import { activeDoc, setState, useStore, type DocState } from '../store';
import { applyScale, sheetLabel, sheetScaleOf } from './applyScale';
import {
  calibratedScale,
  distanceBetween,
  distanceUnitFor,
  formatLength,
  parseDistance,
  PAPER_MM_PER_PT,
  SCALE_GROUPS,
  type DistanceUnit,
  type SheetScale,
} from './units';
import './scale.css';

export interface Calibration {
  doc: number;
  page: number;
  a: [number, number];
  b: [number, number];
}

export const BAD_DISTANCE = `Enter a distance like 6000, 6 m or 12'6".`;
const TIP = 'Tip: pick the longest dimension you can find for the best accuracy.';

export function ScaleDialogHost() {
  const dialog = useStore((s) => s.dialog);
  const doc = useStore(activeDoc);
  const calibrate = useStore((s) => s.calibrate);
  // A finished calibrate line asks for its real length, whichever view drew it.
  useEffect(() => {
    if (calibrate && dialog === null) setState({ dialog: 'scale' });
  }, [calibrate, dialog]);
  if (dialog !== 'scale' || !doc) return null;
  // Fresh state every time it opens: the key changes with the document.
  return <ScaleDialog key={doc.id} doc={doc} />;
}

function closeDialog(): void {
  setState({ dialog: null, calibrate: null });
}

function ScaleDialog({ doc }: { doc: DocState }) {
  const calibrate = useStore((s) => s.calibrate as Calibration | null);
  const lengthUnit = useStore((s) => s.settings.lengthUnit);
  const tool = useStore((s) => s.tool);
  const lastMeasure = useStore((s) => s.lastMeasure);
  const picked = calibrate && calibrate.doc === doc.id && calibrate.page < doc.pages.length ? calibrate : null;
  const page = picked ? picked.page : doc.page;

  const [presetKey, setPresetKey] = useState('');
  const [distance, setDistance] = useState('');
  const [unit, setUnit] = useState<DistanceUnit>(distanceUnitFor(lengthUnit));
  const [all, setAll] = useState(false);
  const [rescale, setRescale] = useState(true);

  const current = sheetScaleOf(doc, page);
  const points = picked ? distanceBetween(picked.a, picked.b) : 0;
  const result: SheetScale | null = picked
    ? calibratedScale(points, parseDistance(distance, unit))
    : (SCALE_GROUPS.flatMap((g) => g.presets).find((p) => p.label === presetKey) ?? null);
  const pages = all ? doc.pages.map((_, i) => i) : [page];

  const finish = () => {
    if (tool === 'calibrate') setState({ tool: lastMeasure });
  };
  const use = () => {
    if (!result) return;
    closeDialog();
    finish();
    void applyScale(pages, { mmPerPt: result.mmPerPt, label: result.label }, rescale);
  };
  const clear = () => {
    closeDialog();
    void applyScale(pages, null, false);
  };
  // Cancelling keeps the calibrate tool, so another dimension can be picked at once.
  const cancel = closeDialog;
  const startCalibrating = () => {
    closeDialog();
    setState({ mode: 'measure', tool: 'calibrate' });
  };

  const title = picked ? 'Calibrate the scale' : 'Page scale';
  const subline = `Sheet ${sheetLabel(doc, page)} · now ${current?.label ?? 'not set'}`;
  const viewports = (doc.viewports[page] ?? []).length;

  return (
    <Modal title={title} onClose={cancel}>
      <form
        className="prompt scale-dialog"
        onSubmit={(e) => {
          e.preventDefault();
          use();
        }}
      >
        <div>
          <h2 className="modal-title">{title}</h2>
          <p className="scale-sub">{subline}</p>
        </div>
        {picked ? (
          <>
            <p className="scale-paper">
              {`The two points you picked are ${formatLength(points * PAPER_MM_PER_PT, 'mm')} apart on the paper. How far apart are they on the real thing?`}
            </p>
            <div className="scale-distance">
              <input
                className="m-input"
                aria-label="Known distance"
                data-autofocus
                autoComplete="off"
                placeholder={unit === 'ft' ? `e.g. 12'6"` : 'e.g. 6000'}
                value={distance}
                onChange={(e) => setDistance(e.target.value)}
              />
              <select className="m-input" aria-label="Unit" value={unit} onChange={(e) => setUnit(e.target.value as DistanceUnit)}>
                <option value="mm">mm</option>
                <option value="m">m</option>
                <option value="ft">ft-in</option>
                <option value="in">in</option>
              </select>
            </div>
            <p className={result || !distance.trim() ? 'scale-result' : 'scale-result danger'} role="status">
              {result ? `That makes this sheet ${result.label}.` : distance.trim() ? BAD_DISTANCE : TIP}
            </p>
          </>
        ) : (
          <>
            <select
              className="m-input"
              aria-label="Choose a scale"
              data-autofocus
              value={presetKey}
              onChange={(e) => setPresetKey(e.target.value)}
            >
              <option value="" disabled>
                Choose a scale…
              </option>
              {SCALE_GROUPS.map((g) => (
                <optgroup key={g.name} label={g.name}>
                  {g.presets.map((p) => (
                    <option key={p.label} value={p.label}>
                      {p.label}
                    </option>
                  ))}
                </optgroup>
              ))}
            </select>
            <button type="button" className="m-btn" onClick={startCalibrating}>
              Calibrate from a known dimension on the drawing
            </button>
            <p className="scale-note">
              The scale printed on a sheet only holds at its original paper size. If the set was reduced or scanned,
              calibrate instead.
            </p>
            {viewports > 0 && (
              <p className="scale-note">
                {viewports === 1
                  ? 'One viewport on this sheet keeps its own scale; measurements inside it do not follow.'
                  : `${viewports} viewports on this sheet keep their own scales; measurements inside them do not follow.`}
              </p>
            )}
          </>
        )}
        <div className="scale-apply" role="radiogroup" aria-label="Apply to">
          <label>
            <input type="radio" name="scale-scope" checked={!all} onChange={() => setAll(false)} />
            This sheet
          </label>
          {doc.pages.length > 1 && (
            <label>
              <input type="radio" name="scale-scope" checked={all} onChange={() => setAll(true)} />
              {`All ${doc.pages.length} sheets`}
            </label>
          )}
        </div>
        <label className="scale-rescale">
          <input type="checkbox" checked={rescale} onChange={(e) => setRescale(e.target.checked)} />
          {`Update measurements already on ${all ? 'these sheets' : 'this sheet'}`}
        </label>
        <div className="modal-buttons">
          {!picked && current && (
            <button type="button" className="m-btn danger scale-clear" onClick={clear}>
              Clear scale
            </button>
          )}
          <button type="button" className="m-btn" onClick={cancel}>
            Cancel
          </button>
          <button type="submit" className="m-btn primary" disabled={!result}>
            {result ? `Use ${result.label}` : 'Use scale'}
          </button>
        </div>
      </form>
    </Modal>
  );
}
