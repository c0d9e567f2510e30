// The dialogs that turn sheets into output: printing, exporting pictures or
// text, splitting into several PDFs, and several sheets to a page.
import { useEffect, useState, type ReactNode } from 'react';
import { plural } from '../docTools';
import { Modal } from '../Prompts';
import { activeDoc, setState, useStore, type DocState } from '../store';
import { DEFAULT_EXPORT_DPI, EXPORT_FORMATS, EXPORT_RESOLUTIONS, exportSheets, type ExportKind } from './exportSheets';
import { NUP_CHOICES, nUp, type NUpChoice } from './nup';
import { DEFAULT_PRINT_DPI, PRINT_QUALITIES, printSheets, watchPrints } from './print';
import { useSheetChooser } from './SheetChooser';
import './output.css';
import { splitGroups, splitInto, type SplitWay } from './split';

const closeDialog = () => setState({ dialog: null, presetPages: null });

export function OutputDialogs() {
  const dialog = useStore((s) => s.dialog);
  const doc = useStore(activeDoc);
  useEffect(() => {
    const stop = watchPrints();
    return () => void stop.then((unlisten) => unlisten());
  }, []);
  if (!doc) return null;
  if (dialog === 'print') return <PrintDialog key={doc.id} doc={doc} />;
  if (dialog === 'exportPages') return <ExportDialog key={doc.id} doc={doc} />;
  if (dialog === 'split') return <SplitDialog key={doc.id} doc={doc} />;
  if (dialog === 'nup') return <NUpDialog />;
  return null;
}

function Frame({ title, subtitle, children }: { title: string; subtitle?: string; children: ReactNode }) {
  return (
    <Modal title={title} onClose={closeDialog}>
      <div className="prompt page-dialog output-dialog">
        <h2 className="modal-title">{title}</h2>
        {subtitle && <p className="muted">{subtitle}</p>}
        {children}
      </div>
    </Modal>
  );
}

function Buttons({ action, disabled, run }: { action: string; disabled: boolean; run: () => void }) {
  return (
    <div className="modal-buttons">
      <button type="button" className="m-btn" onClick={closeDialog}>
        Cancel
      </button>
      <button type="button" className="m-btn primary" disabled={disabled} onClick={run}>
        {action}
      </button>
    </div>
  );
}

function DpiSelect({ label, value, options, onChange }: {
  label: string;
  value: number;
  options: readonly { label: string; dpi: number }[];
  onChange: (dpi: number) => void;
}) {
  return (
    <label className="field-row">
      {label}{' '}
      <select className="m-input sm" value={value} onChange={(e) => onChange(Number(e.target.value))}>
        {options.map((o) => (
          <option key={o.dpi} value={o.dpi}>
            {o.label}
          </option>
        ))}
      </select>
    </label>
  );
}

function MarkupsBox({ value, onChange }: { value: boolean; onChange: (v: boolean) => void }) {
  return (
    <label>
      <input type="checkbox" checked={value} onChange={(e) => onChange(e.target.checked)} /> Include markups
    </label>
  );
}

// ---------------------------------------------------------------------------
// Print

function PrintDialog({ doc }: { doc: DocState }) {
  const { chooser, sheets } = useSheetChooser(doc);
  const [dpi, setDpi] = useState(DEFAULT_PRINT_DPI);
  const [markups, setMarkups] = useState(true);
  return (
    <Frame title="Print">
      {chooser}
      <DpiSelect label="Quality" value={dpi} options={PRINT_QUALITIES} onChange={setDpi} />
      <MarkupsBox value={markups} onChange={setMarkups} />
      <p className="muted">
        Printer, copies, paper size and duplex are chosen in the system print dialog next. Each sheet is scaled to fit the
        paper.
      </p>
      <Buttons action="Print…" disabled={!sheets} run={() => sheets && void printSheets(sheets, dpi, markups)} />
    </Frame>
  );
}

// ---------------------------------------------------------------------------
// Export

function ExportDialog({ doc }: { doc: DocState }) {
  const { chooser, sheets } = useSheetChooser(doc);
  const [format, setFormat] = useState<ExportKind>('png');
  const [dpi, setDpi] = useState(DEFAULT_EXPORT_DPI);
  const [markups, setMarkups] = useState(true);
  const text = format === 'txt';
  return (
    <Frame title="Export sheets">
      <fieldset className="preset-list" aria-label="Export as">
        <legend>Export as</legend>
        {EXPORT_FORMATS.map((f) => (
          <label key={f.id}>
            <input type="radio" name="format" checked={format === f.id} onChange={() => setFormat(f.id)} /> {f.label}{' '}
            <span className="muted">{f.hint}</span>
          </label>
        ))}
      </fieldset>
      {!text && (
        <>
          {chooser}
          <DpiSelect label="Resolution" value={dpi} options={EXPORT_RESOLUTIONS} onChange={setDpi} />
          <MarkupsBox value={markups} onChange={setMarkups} />
          <p className="muted">
            Very large sheets are kept under 40 megapixels, so an A0 at 300 dpi comes out a little smaller.
          </p>
        </>
      )}
      <Buttons
        action={text ? 'Export text…' : 'Choose a folder…'}
        disabled={!text && !sheets}
        run={() => void exportSheets(format, text ? [] : (sheets ?? []), dpi, markups)}
      />
    </Frame>
  );
}

// ---------------------------------------------------------------------------
// Split

function SplitDialog({ doc }: { doc: DocState }) {
  const [way, setWay] = useState<SplitWay>('every');
  const [every, setEvery] = useState('1');
  const [ranges, setRanges] = useState('');
  const result = splitGroups(way, way === 'every' ? every : ranges, doc.pages, doc.pageSel);
  const message = 'error' in result ? result.error : null;
  const groups = 'groups' in result ? result.groups : [];
  const run = () => void splitInto(doc.id, groups.map((g) => g.map((i) => doc.pages[i].uid)));
  return (
    <Frame title={`Split ${doc.name}`} subtitle="Makes new PDFs, with their markups, in a folder you choose. This file stays as it is.">
      <fieldset className="preset-list split-ways" aria-label="How to split">
        <label className="bordered-row">
          <input type="radio" name="split" checked={way === 'every'} onChange={() => setWay('every')} /> Every{' '}
          <input
            className="m-input sm"
            type="number"
            aria-label="Sheets per file"
            min={1}
            max={doc.pages.length}
            value={every}
            onFocus={() => setWay('every')}
            onChange={(e) => setEvery(e.target.value)}
          />{' '}
          sheets
        </label>
        <label className="bordered-row">
          <input type="radio" name="split" checked={way === 'ranges'} onChange={() => setWay('ranges')} /> Ranges{' '}
          <input
            className="m-input sm"
            aria-label="Sheet ranges"
            placeholder={`1-3, 4, 5-${doc.pages.length}`}
            value={ranges}
            onFocus={() => setWay('ranges')}
            onChange={(e) => setRanges(e.target.value)}
          />
        </label>
        <label className="bordered-row">
          <input type="radio" name="split" checked={way === 'selection'} onChange={() => setWay('selection')} /> Selected
          sheets only ({doc.pageSel.length})
        </label>
      </fieldset>
      {message ? (
        <p className="danger" role="alert">
          {message}
        </p>
      ) : (
        <p className="muted" role="status">
          Makes {plural(groups.length, 'file')}.
        </p>
      )}
      <Buttons action="Choose folder and split" disabled={message !== null} run={run} />
    </Frame>
  );
}

// ---------------------------------------------------------------------------
// Several sheets to a page

function NUpDialog() {
  const [choice, setChoice] = useState<NUpChoice>(NUP_CHOICES[0]);
  return (
    <Frame title="Several sheets to a page" subtitle="A new PDF beside this one, with the markups printed in. This file stays as it is.">
      <fieldset className="preset-list" aria-label="Layout">
        {NUP_CHOICES.map((c) => (
          <label key={c.id} className="bordered-row">
            <input type="radio" name="nup" checked={choice.id === c.id} onChange={() => setChoice(c)} /> {c.title}{' '}
            <span className="muted">{c.hint}</span>
          </label>
        ))}
      </fieldset>
      <Buttons action="Choose where and make it" disabled={false} run={() => void nUp(choice.cols, choice.rows, choice.booklet)} />
    </Frame>
  );
}
