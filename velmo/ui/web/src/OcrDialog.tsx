// The "Recognise text (OCR)" dialog: choose the language and the sheets, watch
// them being read, and stop at any time without changing anything.
import { useEffect, useRef, useState } from 'react';
import * as engine from './engine';
import { defaultLanguage, finishOcr, progressText, readSheets, rememberLanguage, SKIP_OPTION, type OcrProgress } from './ocr';
import { useSheetPicker } from './PageDialogs';
import { Modal } from './Prompts';
import { activeDoc, setState, useStore, type DocState } from './store';

const closeDialog = () => setState({ dialog: null, presetPages: null });

export function OcrDialogHost() {
  const dialog = useStore((s) => s.dialog);
  const ocr = useStore((s) => s.ocr);
  const doc = useStore(activeDoc);
  if (dialog !== 'ocr' || !ocr || !doc) return null;
  return <OcrDialog doc={doc} />;
}

type Langs = { state: 'asking' } | { state: 'failed'; text: string } | { state: 'ready'; list: engine.OcrLanguage[] };

function OcrDialog({ doc }: { doc: DocState }) {
  const { picker, pages } = useSheetPicker(doc);
  const [langs, setLangs] = useState<Langs>({ state: 'asking' });
  const [lang, setLang] = useState<string | null>(null);
  const [skip, setSkip] = useState(true);
  const [progress, setProgress] = useState<OcrProgress | null>(null);
  const stop = useRef(false);

  useEffect(() => {
    let live = true;
    engine
      .ocrLanguages()
      .then((list) => {
        if (!live) return;
        setLangs({ state: 'ready', list });
        setLang(defaultLanguage(list, navigator.language));
      })
      .catch((e) => live && setLangs({ state: 'failed', text: engine.errText(e) }));
    return () => {
      live = false;
    };
  }, []);

  const running = progress !== null;
  const list = langs.state === 'ready' ? langs.list : [];
  const canRun = !running && !!pages?.length && list.length > 0;

  const run = async () => {
    if (!canRun || !pages) return;
    rememberLanguage(lang);
    stop.current = false;
    setProgress({ done: 0, total: pages.length });
    const uids = pages.map((i) => doc.pages[i].uid);
    const outcome = await readSheets(doc.id, uids, lang, skip, () => stop.current, setProgress);
    closeDialog();
    await finishOcr(doc.id, outcome);
  };

  const cancel = () => {
    if (running) stop.current = true;
    else closeDialog();
  };

  const percent = progress ? Math.round((progress.done / Math.max(1, progress.total)) * 100) : 0;
  return (
    <Modal title="Recognise text (OCR)" onClose={cancel} onOutside={() => !running && closeDialog()}>
      <form
        className="prompt page-dialog ocr-dialog"
        data-testid="ocr-dialog"
        onSubmit={(e) => {
          e.preventDefault();
          void run();
        }}
      >
        <h2 className="modal-title">Recognise text (OCR)</h2>
        <p className="muted">
          Makes scanned sheets searchable: Find, copying text, and highlight, strike and underline then work on their words. The sheets look
          exactly the same. Runs on this computer with the Tesseract reader; nothing is sent anywhere.
        </p>
        {langs.state === 'failed' && <p className="danger" role="alert">{`Couldn't ask Tesseract which languages it can read. ${langs.text}`}</p>}
        {langs.state === 'ready' && !list.length && (
          <p className="danger" role="alert">
            Tesseract has no text recognition installed. Add a language with its <b>Optical character recognition</b> data in your package
            manager (the tesseract-ocr language packages), then try again.
          </p>
        )}
        {list.length > 0 && (
          <label className="field">
            Language
            <select className="m-input sm" value={lang ?? ''} disabled={running} onChange={(e) => setLang(e.target.value)}>
              {list.map((l) => (
                <option key={l.tag} value={l.tag}>
                  {l.name}
                </option>
              ))}
            </select>
          </label>
        )}
        <label>
          <input type="checkbox" checked={skip} disabled={running} onChange={(e) => setSkip(e.target.checked)} /> {SKIP_OPTION}
        </label>
        {picker}
        {progress && (
          <div className="ocr-progress" role="status" data-testid="ocr-progress">
            <span>{progressText(progress)}</span> <span>{`${percent}%`}</span>
            <progress max={100} value={percent} />
          </div>
        )}
        <div className="modal-buttons">
          <button type="button" className="m-btn" onClick={cancel}>
            {running ? 'Stop' : 'Cancel'}
          </button>
          <button type="submit" className="m-btn primary" disabled={!canRun}>
            Recognise text
          </button>
        </div>
      </form>
    </Modal>
  );
}

// ---------------------------------------------------------------------------
// Scan offer: a document whose first sheets have no text at all is likely a scan.

/** Documents whose offer was dismissed during this run. */
const dismissed = new Set<number>();
const OFFER_WAIT = 1000;
const SHEETS_LOOKED_AT = 3;

/** True when every page read is empty; a page whose read fails counts as having text. */
export async function looksScanned(docId: number, pageCount: number): Promise<boolean> {
  const n = Math.min(SHEETS_LOOKED_AT, pageCount);
  if (!n) return false;
  const texts = await Promise.all(
    Array.from({ length: n }, (_, i) => engine.pageText(docId, i).catch(() => 'unreadable')),
  );
  return texts.every((t) => !t.trim());
}

export function ScanOffer({ doc }: { doc: DocState }) {
  const ocr = useStore((s) => s.ocr);
  const tool = useStore((s) => s.tool);
  const pagesView = useStore((s) => s.pagesView);
  const [scan, setScan] = useState(false);
  const ready = doc.meta.load.state === 'ready';
  const undoState = `${doc.meta.canUndo}:${doc.meta.history.length}:${doc.meta.undoLabel}`;
  useEffect(() => {
    setScan(false);
    if (!ocr || !ready || dismissed.has(doc.id)) return;
    let live = true;
    const timer = setTimeout(() => {
      void looksScanned(doc.id, doc.pages.length).then((yes) => live && setScan(yes));
    }, OFFER_WAIT);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [doc.id, ocr, ready, undoState]);
  // The offers float over the sheets, never over the pages view and its tools.
  if (!scan || tool !== 'select' || pagesView || dismissed.has(doc.id)) return null;
  const dismiss = () => {
    dismissed.add(doc.id);
    setScan(false);
  };
  return (
    <div className="scan-offer" role="status" data-testid="scan-offer">
      <span>This looks like a scan: its text can't be searched yet.</span>
      <button
        type="button"
        className="m-btn sm primary"
        onClick={() => {
          dismiss();
          setState({ dialog: 'ocr', presetPages: null });
        }}
      >
        Recognise text
      </button>
      <button type="button" className="m-btn sm" onClick={dismiss}>
        Dismiss
      </button>
    </div>
  );
}
