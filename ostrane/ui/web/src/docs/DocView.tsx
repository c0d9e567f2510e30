// The document editor view: the toolbar, the sheets with the text flowing
// over them and the status line.
import type { Editor } from '@tiptap/core';
import { memo, useEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { useStore } from '../base/store';
import { DocToolbar, zoomBy } from './DocToolbar';
import { createDocEditor, documentWordCount } from './editor';
import { registerFlush, whenQuiet } from './liveEdits';
import { FindBar } from './FindBar';
import { loadFontList, type FontEntry } from './fonts';
import { bindDocKeys } from './keys';
import { PAGE_MM, SHEET_GAP_PX, pageGeometry, type TextDoc } from './model';
import { PageSetupDialog } from './PageSetupDialog';
import { repaginate, type SheetLayout } from './pagination';
import { updateTextDoc } from './records';
import { loadInSteps, loadsInSteps, type StepwiseLoad } from './stepwiseLoad';
import { substitutionsOf } from './substitutions';
import './docs.css';

const STORE_AFTER_MS = 250;

const countsOf = (editor: Editor) => ({
  words: documentWordCount(editor.state.doc),
  characters: editor.storage.characterCount.characters() as number,
});

// Sheets and status line draw again only when what they show changes, not on every keystroke.
const Sheets = memo(function Sheets({ record, pages, zoom }: { record: TextDoc; pages: number; zoom: number }) {
  const g = pageGeometry(record.setup);
  const footerRow = record.footer || record.pageNumbers;
  const band = { left: g.margins.left * zoom, right: g.margins.right * zoom, fontSize: `${9 * zoom}pt` };
  return (
    <>
      {Array.from({ length: pages }, (_, i) => (
        <div key={i} className="qz-sheet" style={{ top: i * (g.height + SHEET_GAP_PX) * zoom, width: g.width * zoom, height: g.height * zoom }}>
          {record.header && <div className="qz-sheet-header" style={{ ...band, top: g.margins.top * 0.45 * zoom }}>{record.header}</div>}
          {footerRow && (
            <div className="qz-sheet-footer" style={{ ...band, bottom: g.margins.bottom * 0.45 * zoom }}>
              <span>{record.footer}</span>
              {record.pageNumbers && <span>{`Page ${i + 1} of ${pages}`}</span>}
            </div>
          )}
        </div>
      ))}
    </>
  );
});

interface StatusProps {
  record: TextDoc;
  pages: number;
  words: number;
  characters: number;
  zoom: number;
  /** The share of a long document put into the editor so far, while it is less than all. */
  loaded: number;
}

const StatusLine = memo(function StatusLine({ record, pages, words, characters, zoom, loaded }: StatusProps) {
  const [w, h] = PAGE_MM[record.setup.size];
  const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? '' : 's'}`;
  return (
    <div className="qz-doc-status">
      {loaded < 1 && <span className="qz-doc-loading" role="progressbar" aria-valuenow={Math.floor(loaded * 100)}>{`Opening… ${Math.floor(loaded * 100)}%`}</span>}
      <span>{plural(pages, 'page')}</span>
      <span>{plural(words, 'word')}</span>
      <span>{`${characters} characters`}</span>
      <span>{`${record.setup.size} ${record.setup.orientation}, ${w} × ${h} mm`}</span>
      <span>{record.path ?? 'Not saved yet'}</span>
      <span>{`${Math.round(zoom * 100)}%`}</span>
    </div>
  );
});

/** The print copy: the editor's content as laid out, page-start marks and all. */
function PrintCopy({ editor, record, loading }: { editor: Editor; record: TextDoc; loading: StepwiseLoad | null }) {
  // A document still coming in is printed whole.
  loading?.finish();
  const g = pageGeometry(record.setup);
  const style = { '--qz-font': `"${record.setup.font}"`, '--qz-size': `${record.setup.fontSize}pt`, width: g.width - g.margins.left - g.margins.right } as React.CSSProperties;
  return createPortal(
    <div className="qz-print-root" style={style}>
      <div className="qz-doc" dangerouslySetInnerHTML={{ __html: editor.view.dom.innerHTML }} />
    </div>,
    document.body,
  );
}

export function DocView({ record }: { record: TextDoc }) {
  const host = useRef<HTMLDivElement>(null);
  const [editor, setEditor] = useState<Editor | null>(null);
  const [zoom, setZoom] = useState(1);
  const [pages, setPages] = useState(1);
  const shownPages = useRef(pages);
  const [fonts, setFonts] = useState<FontEntry[]>([]);
  const [finding, setFinding] = useState(false);
  const [counts, setCounts] = useState({ words: 0, characters: 0 });
  const [loaded, setLoaded] = useState(1);
  const loadingRef = useRef<StepwiseLoad | null>(null);
  const printing = useStore((s) => s.printing);
  const sheet = useRef<SheetLayout>({ contentHeight: 0, marginTop: 0, marginBottom: 0, zoom: 1 });
  const g = pageGeometry(record.setup);
  sheet.current = { contentHeight: g.contentHeight, marginTop: g.margins.top, marginBottom: g.margins.bottom, zoom };

  useEffect(() => {
    let edited = false;
    let loading: StepwiseLoad | null = null;
    // Writing out a long document and counting its words takes longer than
    // a keystroke may: it waits until typing pauses.
    const store = whenQuiet(() => {
      if (made.isDestroyed) return;
      // Never a part of the document for the whole of it.
      loading?.finish();
      const html = made.getHTML();
      updateTextDoc(record.id, (d) => ({ html, dirty: d.dirty || edited }));
      edited = false;
      setCounts(countsOf(made));
    }, STORE_AFTER_MS);
    // A long document is made a share at a time: the editor begins empty.
    const inSteps = loadsInSteps(record.html);
    const made = createDocEditor({
      element: host.current!,
      html: inSteps ? '' : record.html,
      pagination: { layout: () => sheet.current, onLayout: (result) => {
        // Most runs find the count unchanged: no update is asked of React
        // then. Where the sheets begin is read from the editor when needed, as
        // it moves with every keystroke above them.
        if (shownPages.current === result.pages) return;
        shownPages.current = result.pages;
        setPages(result.pages);
      } },
      onChange: (_, byWriter) => {
        edited ||= byWriter;
        store.ask();
      },
    });
    loading = inSteps
      ? loadInSteps(made, record.html, { progress: setLoaded, done: () => setCounts(countsOf(made)) })
      : null;
    // While a long document comes in, the record holds all of it: only an
    // edit made meanwhile has the rest put in at once, to be written out.
    const unregister = registerFlush(record.id, store.now);
    loadingRef.current = loading;
    setCounts(countsOf(made));
    setEditor(made);
    return () => {
      loading?.cancel();
      loadingRef.current = null;
      store.now();
      unregister();
      made.destroy();
    };
    // The editor lives as long as the view of this record.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [record.id]);

  useEffect(() => void loadFontList().then(setFonts), []);
  useEffect(() => {
    if (editor) repaginate(editor.view);
  }, [editor, zoom, record.setup]);
  useEffect(() => {
    if (!editor || loaded < 1) return;
    const found = substitutionsOf(editor, fonts);
    if (JSON.stringify(found) !== JSON.stringify(record.substitutions)) updateTextDoc(record.id, { substitutions: found });
  }, [editor, fonts, record.html, record.id, record.substitutions, loaded]);
  useEffect(() => (editor ? bindDocKeys(editor, record.id, (step) => setZoom((z) => (step === 0 ? 1 : zoomBy(z, step))), () => setFinding(true)) : undefined), [editor, record.id]);

  const flow = {
    width: g.width * zoom,
    padding: `${g.margins.top * zoom}px ${g.margins.right * zoom}px ${g.margins.bottom * zoom}px ${g.margins.left * zoom}px`,
    minHeight: g.height * zoom,
    '--qz-font': `"${record.setup.font}"`,
    '--qz-size': `${record.setup.fontSize * zoom}pt`,
  } as React.CSSProperties;
  return (
    <div className="qz-docview" data-doc={record.id}>
      {editor && <DocToolbar editor={editor} record={record} zoom={zoom} setZoom={setZoom} openFind={() => setFinding(true)} fonts={fonts} />}
      {editor && finding && <FindBar editor={editor} close={() => setFinding(false)} />}
      {record.substitutions.length > 0 && (
        <div className="qz-subst">{record.substitutions.map((s) => `${s.wanted} (not installed, shown with ${s.shown})`).join(' · ')}</div>
      )}
      <div className="qz-desk">
        <div className="qz-pages" style={{ width: g.width * zoom }}>
          <Sheets record={record} pages={pages} zoom={zoom} />
          <div className="qz-flow" style={flow} ref={host} />
        </div>
      </div>
      <StatusLine record={record} pages={pages} words={counts.words} characters={counts.characters} zoom={zoom} loaded={loaded} />
      <PageSetupDialog record={record} />
      {printing && editor && <PrintCopy editor={editor} record={record} loading={loadingRef.current} />}
    </div>
  );
}
