// "Headers, footers, watermarks and backgrounds": one undoable step that
// draws the chosen marks onto the chosen pages.
import '../pages/pageDialogs.css';
import { useEffect, useRef, useState } from 'react';
import { Modal } from '@velmo/Modal';
import {
  appendToken, batesExample, MARK_TOKENS, marksAddedTitle, marksNumberProblem, marksRecord,
  NUMBER_DEFAULTS, previewTiles, storedWatermark, WATERMARK_FONTS, type MarksTab, type NumberFields, type Slots,
  type WatermarkForm,
} from '@velmo/docTools';
import { fadedPng, readPicture } from '@velmo/markPicture';
import { applyState, undoAction } from '../base/actions';
import { editDoc, errText, getSettings, setSettings } from '../base/bridge';
import { usePageScope } from '../organiser/PageScope';
import { activeDoc, setState, showToast, useStore, type Doc } from '../base/store';

export const WATERMARK_COLOURS = ['#c4302b', '#2855F9', '#181D28', '#6b7280', '#1d7a46', '#b45309'];
export const BACKGROUND_COLOURS = ['#fff8e7', '#eef3ff', '#f3f4f6', '#ecfaf1', '#fdf0f0'];
export const MARK_DIALOGS = new Set(['marks', 'watermark', 'background']);
const TABS: [MarksTab, string][] = [
  ['header', 'Header, footer, numbers'],
  ['watermark', 'Watermark'],
  ['background', 'Background'],
];
const PREVIEW_W = 150;
const PREVIEW_SCALE = PREVIEW_W / 595;
const EMPTY: Slots = { left: '', center: '', right: '' };

const close = () => setState({ dialog: null });

/** Each number as typed when it passes its own rule, else its default. */
const numbersToSend = (typed: NumberFields): NumberFields =>
  Object.fromEntries(
    (Object.keys(NUMBER_DEFAULTS) as (keyof NumberFields)[]).map((key) => [
      key,
      marksNumberProblem({ ...NUMBER_DEFAULTS, [key]: typed[key] }) ? NUMBER_DEFAULTS[key] : typed[key],
    ]),
  ) as unknown as NumberFields;
const tabOf = (dialog: string): MarksTab => (dialog === 'watermark' || dialog === 'background' ? dialog : 'header');

function SlotFields({ name, slots, onChange }: { name: string; slots: Slots; onChange: (s: Slots) => void }) {
  const labels: [keyof Slots, string][] = [['left', 'Left'], ['center', 'Centre'], ['right', 'Right']];
  return (
    <div className="marks-row grid grid-cols-[70px_repeat(3,1fr)] gap-1.5 items-center" data-row={name.toLowerCase()}>
      <span className="marks-row-name text-[12px] font-semibold text-muted">{name}</span>
      {labels.map(([key, label]) => (
        <input
          key={key}
          className="m-input sm"
          aria-label={`${name} ${label}`}
          placeholder={label}
          value={slots[key]}
          onChange={(e) => onChange({ ...slots, [key]: e.target.value })}
        />
      ))}
    </div>
  );
}

function Swatches({ colours, value, onChange, label }: { colours: string[]; value: string; onChange: (c: string) => void; label: string }) {
  return (
    <div className="marks-swatches flex gap-1.5 items-center" role="group" aria-label={label}>
      {colours.map((c) => (
        <button
          key={c}
          type="button"
          className="marks-swatch w-[22px] h-[22px] rounded-full border-2 border-transparent cursor-pointer aria-pressed:border-text"
          aria-label={c}
          aria-pressed={c.toLowerCase() === value.toLowerCase()}
          style={{ background: c }}
          onClick={() => onChange(c)}
        />
      ))}
      <input type="color" aria-label="Any colour" value={value} onChange={(e) => onChange(e.target.value)} />
    </div>
  );
}

function Preview({ w, picture }: { w: WatermarkForm; picture: HTMLImageElement | null }) {
  const top = w.position === 'top' ? 22 : w.position === 'bottom' ? 78 : 50;
  const font = WATERMARK_FONTS.find((f) => f.id === w.font) ?? WATERMARK_FONTS[1];
  const mark = (left: number, at: number, key?: number) => (
    <span
      key={key}
      className="marks-preview-text absolute whitespace-nowrap leading-none"
      style={{
        left: `${left}%`, top: `${at}%`, color: w.color, opacity: w.opacity, fontFamily: font.face,
        fontWeight: font.bold ? 700 : 400, fontSize: `${w.size * PREVIEW_SCALE}px`,
        transform: `translate(-50%, -50%) rotate(${-w.angle}deg)`,
      }}
    >
      {w.text}
    </span>
  );
  const drawn =
    w.source === 'image'
      ? picture && (
          <img
            className="marks-preview-text absolute whitespace-nowrap leading-none"
            alt=""
            src={picture.src}
            style={{ left: '50%', top: `${top}%`, width: PREVIEW_W * w.scale, opacity: w.opacity, transform: `translate(-50%, -50%) rotate(${-w.angle}deg)` }}
          />
        )
      : w.tile
        ? previewTiles().map((t, i) => mark(t.left, t.top, i))
        : mark(50, top);
  return (
    <div className="marks-preview relative flex-none overflow-hidden bg-white [box-shadow:0_1px_4px_#0003]" data-behind={w.behind} style={{ width: PREVIEW_W, height: 842 * PREVIEW_SCALE }}>
      <div className={`marks-preview-mark absolute inset-0 ${w.behind ? 'z-0' : 'z-1'}`}>{drawn}</div>
      <div className={`marks-preview-lines absolute inset-[10%] flex flex-col gap-1 [&_i]:block [&_i]:h-[3px] [&_i]:bg-[#c8ccd4]${w.behind ? ' z-1' : ''}`}>
        {Array.from({ length: 22 }, (_, i) => (
          <i key={i} style={{ width: `${70 + ((i * 37) % 30)}%` }} />
        ))}
      </div>
    </div>
  );
}

function MarksForm({ doc, dialog }: { doc: Doc; dialog: string }) {
  const [tab, setTab] = useState<MarksTab>(tabOf(dialog));
  const [header, setHeader] = useState<Slots>(EMPTY);
  const [footer, setFooter] = useState<Slots>({ ...EMPTY, center: 'Page {page} of {pages}' });
  const [numbers, setNumbers] = useState<NumberFields>(NUMBER_DEFAULTS);
  const [prefix, setPrefix] = useState('');
  const [w, setW] = useState<WatermarkForm>(storedWatermark(null));
  const [background, setBackground] = useState(BACKGROUND_COLOURS[0]);
  const [picture, setPicture] = useState<HTMLImageElement | null>(null);
  const [adding, setAdding] = useState(false);
  const touched = useRef(false);
  const file = useRef<HTMLInputElement>(null);
  const { controls: picker, scope, all } = usePageScope(doc.pages.length, true);

  useEffect(() => {
    getSettings().then(
      (s) => !touched.current && setW(storedWatermark((s as Record<string, unknown>).lastWatermark)),
      () => {},
    );
  }, []);
  const patchW = (patch: Partial<WatermarkForm>) => {
    touched.current = true;
    setW((old) => ({ ...old, ...patch }));
  };

  const numberProblem = marksNumberProblem(numbers);
  const scopeProblem = 'error' in scope ? scope.error : null;
  const blocked = !!scopeProblem || (tab === 'header' && !!numberProblem);

  const choosePicture = async (chosen: File | undefined) => {
    if (!chosen) return;
    try {
      setPicture(await readPicture(chosen));
      patchW({ source: 'image', opacity: Math.max(w.opacity, 0.25) });
    } catch {
      showToast('error', "Couldn't read that picture", 'Choose a PNG, JPEG, WebP, GIF or BMP image.');
    }
  };

  const add = async () => {
    if ('error' in scope) return;
    if (tab === 'watermark' && w.source === 'image' && !picture) {
      showToast('info', 'Choose a picture first', 'A logo or signature image works well.');
      return;
    }
    setAdding(true);
    try {
      let png: string | null = null;
      if (tab === 'watermark' && w.source === 'image' && picture) {
        setState({ busy: 'Preparing the picture…' });
        png = fadedPng(picture, w.opacity);
      }
      const uids = all ? [] : scope.pages.map((i) => doc.pages[i].uid);
      const marks = marksRecord({
        tab, header, footer, numbers: numbersToSend(numbers), batesPrefix: prefix, watermark: w, png, background, uids,
        date: new Date().toLocaleDateString(),
      });
      if (!marks) {
        showToast('info', 'Nothing to add', 'Type some text first.');
        return;
      }
      applyState(await editDoc(doc.id, { kind: 'addMarks', marks }));
      if (tab === 'watermark') void setSettings({ lastWatermark: w }).catch(() => {});
      close();
      showToast('success', marksAddedTitle(tab), undefined, undoAction());
    } catch (e) {
      showToast('error', "Couldn't add that", errText(e));
    } finally {
      setState({ busy: null });
      setAdding(false);
    }
  };

  const addToken = (token: string) => setFooter((f) => ({ ...f, center: appendToken(f.center, token) }));
  const number = (key: keyof NumberFields, label: string, extra: Record<string, string | number> = {}) => (
    <label className="marks-number flex flex-col gap-1 text-[13px] [&_.m-input]:w-[90px]">
      {label}
      <input className="m-input sm" inputMode="numeric" value={numbers[key]} {...extra} onChange={(e) => setNumbers({ ...numbers, [key]: e.target.value })} />
    </label>
  );

  return (
    <div className="marks-dialog">
      <h2 className="modal-title">Headers, footers, watermarks and backgrounds</h2>
      <div className="marks-tabs flex gap-1.5 mt-2 mb-[14px]" role="tablist">
        {TABS.map(([id, label]) => (
          <button key={id} type="button" role="tab" className="m-btn" aria-selected={tab === id} aria-pressed={tab === id} onClick={() => setTab(id)}>
            {label}
          </button>
        ))}
      </div>
      {tab === 'header' && (
        <div className="marks-tab flex flex-col gap-2.5" data-tab="header">
          <SlotFields name="HEADER" slots={header} onChange={setHeader} />
          <SlotFields name="FOOTER" slots={footer} onChange={setFooter} />
          <div className="marks-tokens flex flex-wrap gap-1.5 items-center text-[13px]">
            Insert:
            {MARK_TOKENS.map((t) => (
              <button key={t} type="button" className="m-btn sm" title={`Add ${t} to the footer centre`} onClick={() => addToken(t)}>
                {t}
              </button>
            ))}
          </div>
          <div className="marks-numbers flex flex-wrap gap-3 items-end">
            {number('size', 'Size')}
            {number('first', 'First page number')}
          </div>
          <fieldset className="marks-bates flex flex-wrap gap-3 items-end border border-line rounded-lg px-3 py-2">
            <legend>Bates numbering {'{bates}'}</legend>
            <label className="marks-number flex flex-col gap-1 text-[13px] [&_.m-input]:w-[90px]">
              Prefix
              <input className="m-input sm" placeholder="ABC" value={prefix} onChange={(e) => setPrefix(e.target.value)} />
            </label>
            {number('batesStart', 'Start')}
            {number('batesDigits', 'Digits')}
            <span className="muted" data-example>
              {batesExample(prefix, numbers.batesStart, numbers.batesDigits)}
            </span>
          </fieldset>
          {numberProblem && (
            <p className="hint text-danger w-full m-0" role="alert">
              {numberProblem}
            </p>
          )}
        </div>
      )}
      {tab === 'watermark' && (
        <div className="marks-tab marks-watermark flex gap-[18px]" data-tab="watermark">
          <div className="marks-watermark-fields flex flex-col flex-1 gap-2 text-[13px]">
            <div className="marks-source flex gap-3.5" role="radiogroup" aria-label="Source">
              <label>
                <input type="radio" checked={w.source === 'text'} onChange={() => patchW({ source: 'text' })} /> Text
              </label>
              <label>
                <input type="radio" checked={w.source === 'image'} onChange={() => patchW({ source: 'image' })} /> Picture or logo
              </label>
            </div>
            {w.source === 'text' ? (
              <>
                <input className="m-input" aria-label="Watermark text" placeholder="CONFIDENTIAL" value={w.text} onChange={(e) => patchW({ text: e.target.value })} />
                <select className="m-input sm" aria-label="Font" value={w.font} onChange={(e) => patchW({ font: e.target.value })}>
                  {WATERMARK_FONTS.map((f) => (
                    <option key={f.id} value={f.id}>
                      {f.label}
                    </option>
                  ))}
                </select>
                <Swatches label="Colour" colours={WATERMARK_COLOURS} value={w.color} onChange={(color) => patchW({ color })} />
                <label className="marks-slider flex gap-2 items-center">
                  Size <input type="range" min={12} max={160} step={2} value={w.size} onChange={(e) => patchW({ size: +e.target.value })} /> {w.size} pt
                </label>
              </>
            ) : (
              <>
                <button type="button" className="m-btn" onClick={() => file.current?.click()}>
                  {picture ? 'Choose another picture…' : 'Choose a picture…'}
                </button>
                <input
                  ref={file}
                  type="file"
                  hidden
                  accept="image/png,image/jpeg,image/webp,image/gif,image/bmp"
                  onChange={(e) => void choosePicture(e.target.files?.[0])}
                />
                <label className="marks-slider flex gap-2 items-center">
                  Width <input type="range" min={0.1} max={1} step={0.05} value={w.scale} onChange={(e) => patchW({ scale: +e.target.value })} />{' '}
                  {Math.round(w.scale * 100)}% of the page
                </label>
              </>
            )}
            <label className="marks-slider flex gap-2 items-center">
              Opacity <input type="range" min={0.05} max={1} step={0.05} value={w.opacity} onChange={(e) => patchW({ opacity: +e.target.value })} />{' '}
              {Math.round(w.opacity * 100)}%
            </label>
            <label className="marks-slider flex gap-2 items-center">
              Angle <input type="range" min={-90} max={90} step={5} value={w.angle} onChange={(e) => patchW({ angle: +e.target.value })} /> {w.angle}°
            </label>
            <div className="marks-source flex gap-3.5" role="radiogroup" aria-label="Position">
              {(['top', 'center', 'bottom'] as const).map((p) => (
                <label key={p}>
                  <input type="radio" checked={w.position === p} onChange={() => patchW({ position: p, tile: false })} />{' '}
                  {p === 'top' ? 'Top' : p === 'center' ? 'Middle' : 'Bottom'}
                </label>
              ))}
            </div>
            {w.source === 'text' && (
              <label>
                <input type="checkbox" checked={w.tile} onChange={(e) => patchW({ tile: e.target.checked })} /> Repeat across the page
              </label>
            )}
            <label>
              <input type="checkbox" checked={w.behind} onChange={(e) => patchW({ behind: e.target.checked })} /> Put it behind the page content
            </label>
          </div>
          <Preview w={w} picture={w.source === 'image' ? picture : null} />
        </div>
      )}
      {tab === 'background' && (
        <div className="marks-tab flex flex-col gap-2.5" data-tab="background">
          <p className="muted">A soft colour behind everything on the page. Handy for printing on screens or marking copies.</p>
          <Swatches label="Background colour" colours={BACKGROUND_COLOURS} value={background} onChange={setBackground} />
          <div className="marks-sample w-[150px] h-[90px] border border-line rounded-md" data-sample style={{ background }} />
        </div>
      )}
      {picker}
      {scopeProblem && (
        <p className="danger" role="alert">
          {scopeProblem}
        </p>
      )}
      <div className="modal-buttons">
        <button type="button" className="m-btn" onClick={close}>
          Cancel
        </button>
        <button type="button" className="m-btn primary" disabled={blocked || adding} onClick={() => void add()}>
          Add to pages
        </button>
      </div>
    </div>
  );
}

export function MarksDialog() {
  const dialog = useStore((s) => s.dialog);
  const doc = useStore(activeDoc);
  if (!dialog || !MARK_DIALOGS.has(dialog) || !doc) return null;
  return (
    <Modal title="Headers, footers, watermarks and backgrounds" onClose={close}>
      <MarksForm key={doc.id} doc={doc} dialog={dialog} />
    </Modal>
  );
}
