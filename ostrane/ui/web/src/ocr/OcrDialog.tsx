// The "Recognise text" dialog: language, the skip option and the pages, then
// a run with its progress that Stop (or Escape) ends after the current page.
import { Modal } from '@velmo/Modal';
import { useEffect, useRef, useState } from 'react';
import { errText, invoke } from '../base/bridge';
import { defaultLanguage, finishOcr, progressPercent, progressText, readPages, SKIP_OPTION, type OcrLanguage, type OcrProgress } from './ocr';
import { usePageScope } from '../organiser/PageScope';
import { activeDoc, setState, useStore, type Doc } from '../base/store';

type Languages = { list: OcrLanguage[] } | { error: string } | null;

function LanguageNote({ langs }: { langs: Languages }) {
  if (langs && 'error' in langs) return <p className="ocr-note text-danger">{`Couldn't ask Tesseract which languages it can read. ${langs.error}`}</p>;
  if (langs && !langs.list.length)
    return (
      <p className="ocr-note text-danger">
        Tesseract has no text recognition installed. Add a language with its <b>tesseract-ocr language package</b> in your
        package manager, then try again.
      </p>
    );
  return null;
}

function OcrPanel({ doc }: { doc: Doc }) {
  const [langs, setLangs] = useState<Languages>(null);
  const [lang, setLang] = useState<string | null>(null);
  const [skip, setSkip] = useState(true);
  const picker = usePageScope(doc.pages.length, true);
  const [progress, setProgress] = useState<OcrProgress | null>(null);
  const stop = useRef(false);

  useEffect(() => {
    invoke<OcrLanguage[]>('ocr_languages').then(
      (list) => {
        setLangs({ list });
        setLang(defaultLanguage(list, navigator.language));
      },
      (e: unknown) => setLangs({ error: errText(e) }),
    );
  }, []);

  const chosen = 'error' in picker.scope ? picker.scope.error : picker.scope.pages;
  const ready = !!langs && 'list' in langs && langs.list.length > 0 && typeof chosen !== 'string' && chosen.length > 0;
  const running = progress !== null;
  const close = () => setState({ dialog: null });
  const dismiss = () => {
    if (running) stop.current = true;
    else close();
  };

  const run = async () => {
    if (typeof chosen === 'string') return;
    stop.current = false;
    setProgress({ done: 0, total: chosen.length });
    const uids = chosen.map((i) => doc.pages[i].uid);
    const outcome = await readPages(doc.id, uids, lang, skip, () => stop.current, setProgress);
    close();
    await finishOcr(doc.id, outcome);
  };

  return (
    <Modal title="Recognise text" onClose={dismiss} onOutside={() => {}}>
      <div className="ocr-dialog flex flex-col gap-2.5 max-w-[460px]">
        <h2 className="modal-title">Recognise text</h2>
        <p>Makes scanned pages searchable and lets you select and copy their text. The page pictures don't change. Runs on this computer with the Tesseract reader.</p>
        <LanguageNote langs={langs} />
        <label className="ocr-row flex items-center gap-2">
          Language
          <select value={lang ?? ''} disabled={running || !ready} onChange={(e) => setLang(e.target.value)}>
            {langs && 'list' in langs && langs.list.map((l) => <option key={l.tag} value={l.tag}>{l.name}</option>)}
          </select>
        </label>
        <label className="ocr-row flex items-center gap-2">
          <input type="checkbox" checked={skip} disabled={running} onChange={(e) => setSkip(e.target.checked)} /> {SKIP_OPTION}
        </label>
        <fieldset className="ocr-scope flex items-center gap-2.5 border-0 p-0 m-0" disabled={running}>
          {picker.controls}
        </fieldset>
        {typeof chosen === 'string' && <p className="ocr-error text-danger">{chosen}</p>}
        {progress && (
          <div className="ocr-progress flex flex-wrap gap-1.5 items-center" role="status">
            <span>{progressText(progress)}</span> <span>{`${progressPercent(progress)}%`}</span>
            <div className="ocr-bar basis-full h-1.5 rounded-[3px] bg-line overflow-hidden">
              <div className="h-full bg-blue [transition:width_0.2s]" style={{ width: `${progressPercent(progress)}%` }} />
            </div>
          </div>
        )}
        <div className="modal-buttons">
          <button type="button" className="m-btn" onClick={dismiss}>
            {running ? 'Stop' : 'Cancel'}
          </button>
          <button type="button" className="m-btn primary" data-autofocus disabled={!ready || running} onClick={() => void run()}>
            Recognise text
          </button>
        </div>
      </div>
    </Modal>
  );
}

export function OcrDialog() {
  const open = useStore((s) => s.dialog === 'ocr');
  const doc = useStore((s) => (s.dialog === 'ocr' ? activeDoc(s) : null));
  if (!open || !doc) return null;
  return <OcrPanel doc={doc} />;
}
