// Headers, footers, page and Bates numbers, watermarks and page backgrounds,
// written into the pages as one undoable step.
import { useEffect, useRef, useState } from 'react';
import * as engine from './engine';
import { errText } from './engine';
import {
  appendToken, BACKGROUND_SWATCHES, batesExample, MARK_TOKENS, marksAddedTitle, marksDate,
  marksNumberProblem, marksRecord, NUMBER_DEFAULTS, previewTiles, storedWatermark, WATERMARK_DEFAULTS,
  WATERMARK_FONTS, WATERMARK_SWATCHES, type MarksTab, type NumberFields, type Slots, type WatermarkForm,
} from './docTools';
import { fadedPng, readPicture } from './markPicture';
import { useSheetPicker } from './PageDialogs';
import { Modal } from './Prompts';
import { edit, undo } from './saving';
import { setState, toast, type DocState } from './store';

const closeDialog = () => setState({ dialog: null, presetPages: null });

const TABS: [MarksTab, string][] = [
  ['header', 'Header, footer, numbers'],
  ['watermark', 'Watermark'],
  ['background', 'Background'],
];

const tabOf = (dialog: string): MarksTab => (dialog === 'watermark' || dialog === 'background' ? dialog : 'header');

const PREVIEW_W = 150;
const PREVIEW_H = 212.27;

function SlotRow({ name, slots, onChange }: { name: string; slots: Slots; onChange: (s: Slots) => void }) {
  const names = { left: 'left', center: 'centre', right: 'right' } as const;
  return (
    <div className="crop-fields" data-slots={name.toLowerCase()}>
      {(Object.keys(names) as (keyof Slots)[]).map((k) => (
        <input
          key={k}
          className="m-input sm"
          aria-label={`${name} ${names[k]}`}
          placeholder={`${name} ${names[k]}`}
          value={slots[k]}
          onChange={(e) => onChange({ ...slots, [k]: e.target.value })}
        />
      ))}
    </div>
  );
}

function WatermarkPreview({ form, picture }: { form: WatermarkForm; picture: string | null }) {
  const font = WATERMARK_FONTS.find((f) => f.id === form.font) ?? WATERMARK_FONTS[1];
  const top = form.position === 'top' ? 22 : form.position === 'bottom' ? 78 : 50;
  const lines = (
    <div style={{ position: 'absolute', inset: '12px 10px', display: 'flex', flexDirection: 'column', gap: 5 }}>
      {Array.from({ length: 22 }, (_, i) => (
        <div key={i} style={{ height: 2, width: `${70 + ((i * 37) % 30)}%`, background: '#d1d5db' }} />
      ))}
    </div>
  );
  const mark = (left: number, at: number, key?: number) => {
    const style: React.CSSProperties = {
      position: 'absolute', left: `${left}%`, top: `${at}%`, transform: `translate(-50%, -50%) rotate(${-form.angle}deg)`,
      opacity: form.opacity, whiteSpace: 'nowrap', pointerEvents: 'none',
    };
    if (form.source === 'image')
      return picture ? <img key={key} src={picture} alt="" style={{ ...style, width: PREVIEW_W * form.scale }} /> : null;
    return (
      <span
        key={key}
        style={{ ...style, color: form.color, fontFamily: font.face, fontWeight: font.bold ? 700 : 400, fontSize: (form.size * PREVIEW_W) / 595 }}
      >
        {form.text}
      </span>
    );
  };
  const marks =
    form.tile && form.source === 'text'
      ? previewTiles().map((t, i) => mark(t.left, t.top, i))
      : [mark(50, top, 0)];
  return (
    <div
      className="crop-preview"
      data-preview
      style={{ position: 'relative', width: PREVIEW_W, height: PREVIEW_H, overflow: 'hidden' }}
    >
      {form.behind ? (
        <>
          {marks}
          {lines}
        </>
      ) : (
        <>
          {lines}
          {marks}
        </>
      )}
    </div>
  );
}

export function MarksDialog({ doc, dialog }: { doc: DocState; dialog: string }) {
  const [tab, setTab] = useState<MarksTab>(tabOf(dialog));
  const [header, setHeader] = useState<Slots>({ left: '', center: '', right: '' });
  const [footer, setFooter] = useState<Slots>({ left: '', center: 'Page {page} of {pages}', right: '' });
  const [numbers, setNumbers] = useState<NumberFields>(NUMBER_DEFAULTS);
  const [prefix, setPrefix] = useState('');
  const [watermark, setWatermarkState] = useState<WatermarkForm>(WATERMARK_DEFAULTS);
  const [background, setBackground] = useState(BACKGROUND_SWATCHES[0]);
  const [picture, setPicture] = useState<{ image: HTMLImageElement; url: string } | null>(null);
  const [running, setRunning] = useState(false);
  const touched = useRef(false);
  const sheets = useSheetPicker(doc);

  const setWatermark = (next: WatermarkForm) => {
    touched.current = true;
    setWatermarkState(next);
  };

  useEffect(() => {
    let live = true;
    engine.getSettings().then(
      (s) => {
        if (live && !touched.current && s && 'lastWatermark' in s) setWatermarkState(storedWatermark(s.lastWatermark));
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);

  const numberProblem = tab === 'header' ? marksNumberProblem(numbers) : null;
  const blocked = numberProblem !== null || sheets.pages === null || running;

  const choosePicture = async (file: File | undefined) => {
    if (!file) return;
    try {
      const image = await readPicture(file);
      setPicture({ image, url: image.src });
      setWatermark({ ...watermark, source: 'image', opacity: Math.max(watermark.opacity, 0.25) });
    } catch {
      toast('error', "Couldn't read that picture", 'Choose a PNG, JPEG, WebP, GIF or BMP picture.');
    }
  };

  const add = async () => {
    if (blocked || !sheets.pages) return;
    if (tab === 'watermark' && watermark.source === 'image' && !picture) {
      toast('info', 'Choose a picture first', 'A logo works well.');
      return;
    }
    setRunning(true);
    try {
      let png: string | null = null;
      try {
        if (tab === 'watermark' && watermark.source === 'image' && picture) png = fadedPng(picture.image, watermark.opacity);
      } catch (e) {
        toast('error', "Couldn't add that", errText(e));
        return;
      }
      const uids = sheets.pages.length >= doc.pages.length ? [] : sheets.pages.map((i) => doc.pages[i].uid);
      const marks = marksRecord({
        tab, header, footer, numbers, batesPrefix: prefix, watermark, png, background, uids, date: marksDate(new Date()),
      });
      if (!marks) {
        toast('info', 'Nothing to add', 'Type some text first.');
        return;
      }
      if (!(await edit({ kind: 'addMarks', marks }, doc.id))) return;
      if (tab === 'watermark') void engine.setSettings({ lastWatermark: watermark }).catch(() => {});
      closeDialog();
      toast('success', marksAddedTitle(tab), 'They are part of the pages now; Undo takes them off.', {
        label: 'Undo',
        run: () => void undo(),
      });
    } finally {
      setRunning(false);
    }
  };

  const number = (key: keyof NumberFields, label: string) => (
    <label>
      {label}
      <input
        className="m-input sm"
        inputMode="numeric"
        aria-label={label}
        value={numbers[key]}
        onChange={(e) => setNumbers({ ...numbers, [key]: e.target.value })}
      />
    </label>
  );
  const swatch = (hex: string, chosen: string, pick: (hex: string) => void) => (
    <button
      key={hex}
      type="button"
      className="m-btn sm"
      aria-label={hex}
      aria-pressed={hex === chosen}
      style={{ background: hex, width: 24, height: 24, padding: 0, outline: hex === chosen ? '2px solid var(--orange)' : undefined }}
      onClick={() => pick(hex)}
    />
  );

  return (
    <Modal title="Headers, footers, watermarks and backgrounds" onClose={closeDialog}>
      <div className="prompt page-dialog" data-dialog="marks">
        <h2 className="modal-title">Headers, footers, watermarks and backgrounds</h2>
        <p className="muted">Written into the pages, the way every PDF app shows them. Markups stay on top as markups.</p>
        <div className="rail-tabs" role="tablist" aria-label="What to add">
          {TABS.map(([id, label]) => (
            <button
              key={id}
              type="button"
              role="tab"
              data-tab={id}
              aria-selected={tab === id}
              className={`rail-tab${tab === id ? ' on' : ''}`}
              onClick={() => setTab(id)}
            >
              {label}
            </button>
          ))}
        </div>

        {tab === 'header' && (
          <>
            <SlotRow name="Header" slots={header} onChange={setHeader} />
            <SlotRow name="Footer" slots={footer} onChange={setFooter} />
            <div className="crop-fields">
              Insert:
              {MARK_TOKENS.map((t) => (
                <button
                  key={t}
                  type="button"
                  className="m-btn sm"
                  title={`Add ${t} to the footer centre`}
                  onClick={() => setFooter({ ...footer, center: appendToken(footer.center, t) })}
                >
                  {t}
                </button>
              ))}
            </div>
            <div className="crop-fields">
              {number('size', 'Size')}
              {number('first', 'First page number')}
            </div>
            <fieldset className="crop-fields">
              <legend>Bates numbering {'{bates}'}</legend>
              <label>
                Prefix
                <input className="m-input sm" aria-label="Prefix" placeholder="ABC" value={prefix} onChange={(e) => setPrefix(e.target.value)} />
              </label>
              {number('batesStart', 'Start')}
              {number('batesDigits', 'Digits')}
              <span className="muted" data-bates-example>
                {batesExample(prefix, numbers.batesStart, numbers.batesDigits)}
              </span>
            </fieldset>
            {numberProblem && (
              <p className="danger" role="alert">
                {numberProblem}
              </p>
            )}
          </>
        )}

        {tab === 'watermark' && (
          <>
            <div className="crop-fields" role="radiogroup" aria-label="Watermark source">
              <label>
                <input type="radio" checked={watermark.source === 'text'} onChange={() => setWatermark({ ...watermark, source: 'text' })} /> Text
              </label>
              <label>
                <input type="radio" checked={watermark.source === 'image'} onChange={() => setWatermark({ ...watermark, source: 'image' })} />{' '}
                Picture or logo
              </label>
            </div>
            <div style={{ display: 'flex', gap: 12 }}>
              <div style={{ display: 'flex', flexDirection: 'column', gap: 8, flex: 1 }}>
                {watermark.source === 'text' ? (
                  <>
                    <input
                      className="m-input"
                      aria-label="Watermark text"
                      placeholder="CONFIDENTIAL"
                      value={watermark.text}
                      onChange={(e) => setWatermark({ ...watermark, text: e.target.value })}
                    />
                    <select
                      className="m-input"
                      aria-label="Font"
                      value={watermark.font}
                      onChange={(e) => setWatermark({ ...watermark, font: e.target.value })}
                    >
                      {WATERMARK_FONTS.map((f) => (
                        <option key={f.id} value={f.id}>
                          {f.label}
                        </option>
                      ))}
                    </select>
                    <div className="crop-fields">
                      {WATERMARK_SWATCHES.map((hex) => swatch(hex, watermark.color, (c) => setWatermark({ ...watermark, color: c })))}
                      <label title="Any colour">
                        <input type="color" aria-label="Any colour" value={watermark.color} onChange={(e) => setWatermark({ ...watermark, color: e.target.value })} />
                      </label>
                    </div>
                    <label>
                      Size {`${watermark.size} pt`}
                      <input type="range" min={12} max={160} step={2} value={watermark.size} onChange={(e) => setWatermark({ ...watermark, size: Number(e.target.value) })} />
                    </label>
                  </>
                ) : (
                  <>
                    <label className="m-btn sm">
                      {picture ? 'Choose another picture…' : 'Choose a picture…'}
                      <input
                        type="file"
                        hidden
                        accept="image/png,image/jpeg,image/webp,image/gif,image/bmp"
                        onChange={(e) => void choosePicture(e.target.files?.[0])}
                      />
                    </label>
                    <label>
                      Width {`${Math.round(watermark.scale * 100)}% of the page`}
                      <input type="range" min={0.1} max={1} step={0.05} value={watermark.scale} onChange={(e) => setWatermark({ ...watermark, scale: Number(e.target.value) })} />
                    </label>
                  </>
                )}
                <label>
                  Opacity {`${Math.round(watermark.opacity * 100)}%`}
                  <input type="range" min={0.05} max={1} step={0.05} value={watermark.opacity} onChange={(e) => setWatermark({ ...watermark, opacity: Number(e.target.value) })} />
                </label>
                <label>
                  Angle {`${watermark.angle}°`}
                  <input type="range" min={-90} max={90} step={5} value={watermark.angle} onChange={(e) => setWatermark({ ...watermark, angle: Number(e.target.value) })} />
                </label>
                <div className="crop-fields" role="radiogroup" aria-label="Position">
                  Position:
                  {(['top', 'center', 'bottom'] as const).map((p) => (
                    <label key={p}>
                      <input type="radio" checked={watermark.position === p} onChange={() => setWatermark({ ...watermark, position: p, tile: false })} />{' '}
                      {p === 'top' ? 'Top' : p === 'center' ? 'Middle' : 'Bottom'}
                    </label>
                  ))}
                </div>
                {watermark.source === 'text' && (
                  <label>
                    <input type="checkbox" checked={watermark.tile} onChange={(e) => setWatermark({ ...watermark, tile: e.target.checked })} /> Repeat across the page
                  </label>
                )}
                <label>
                  <input type="checkbox" checked={watermark.behind} onChange={(e) => setWatermark({ ...watermark, behind: e.target.checked })} /> Put it behind the drawing
                </label>
              </div>
              <WatermarkPreview form={watermark} picture={picture?.url ?? null} />
            </div>
          </>
        )}

        {tab === 'background' && (
          <>
            <p>A soft colour behind everything on the page, for marking copies or easier reading on screen.</p>
            <div className="crop-fields">
              {BACKGROUND_SWATCHES.map((hex) => swatch(hex, background, setBackground))}
              <label title="Any colour">
                <input type="color" aria-label="Any colour" value={background} onChange={(e) => setBackground(e.target.value)} />
              </label>
            </div>
            <div data-background-sample style={{ width: 120, height: 60, background, boxShadow: '0 0 0 1px var(--line)' }} />
          </>
        )}

        {sheets.picker}
        <div className="modal-buttons">
          <button type="button" className="m-btn" onClick={closeDialog}>
            Cancel
          </button>
          <button type="button" className="m-btn primary" data-autofocus disabled={blocked} onClick={() => void add()}>
            Add to pages
          </button>
        </div>
      </div>
    </Modal>
  );
}
