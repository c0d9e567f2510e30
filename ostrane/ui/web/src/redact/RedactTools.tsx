// The redaction views: the floating redaction toolbar, the find-and-redact
// dialog and the apply dialog.
import { Modal } from '@velmo/Modal';
import { applyTitle, canMarkAll, labelNote } from '@velmo/redact/redactRules';
import { useEffect, useState } from 'react';
import { applyState, edit, plural, redactedPath, saveRedactedTo, undoAction } from '../base/actions';
import { errText, isDesktop, saveDialog } from '../base/bridge';
import { addRedactions, findPlaces, PATTERNS, regexError } from './redaction';
import { clearCurrentMark, stepMark, useMarks, useMarksRefresh } from './redactMarks';
import { activeDoc, setState, showToast, useStore } from '../base/store';
import { setTool, useTool } from '../base/toolState';

export const REDACT_DIALOGS = ['redactFind', 'redactApply'];
const LABEL_MAX = 40;

/** Annotate mode with the redact tool, no picture waiting, nothing selected. */
export function startRedacting(): void {
  setState({ mode: 'annotate' });
  setTool({ tool: 'redact', pending: null, selected: null });
}

function LabelBox({ placeholder, title }: { placeholder: string; title?: string }) {
  const label = useTool((t) => t.redactLabel);
  return (
    <input
      type="text"
      className="m-input"
      maxLength={LABEL_MAX}
      placeholder={placeholder}
      aria-label={title ?? 'Label for new marks'}
      title={title ? undefined : 'Shown on the mark now and printed on the box once applied, e.g. [name] or REDACTED'}
      value={label}
      onChange={(e) => setTool({ redactLabel: e.target.value.slice(0, LABEL_MAX) })}
    />
  );
}

export function RedactToolbar() {
  useMarksRefresh();
  const mode = useStore((s) => s.mode);
  const preview = useStore((s) => s.redactPreview);
  const tool = useTool((t) => t.tool);
  const marks = useMarks((m) => m.marks);
  const current = useMarks((m) => m.current);
  const doc = useStore((s) => activeDoc(s));
  if (!doc || mode !== 'annotate' || (tool !== 'redact' && marks.length === 0)) return null;
  const n = marks.length;
  const at = marks.findIndex((m) => m.id === current);
  const unmark = async () => {
    const mark = marks[at];
    if (!mark) return;
    setTool({ selected: null });
    clearCurrentMark();
    if (await edit({ kind: 'deleteAnnot', uid: mark.uid, id: mark.id })) showToast('info', 'Unmarked', undefined, undoAction());
  };
  const unmarkAll = async () => {
    if (await edit({ kind: 'removeRedactions' })) showToast('info', `${plural(n, 'mark')} removed`, 'Nothing was redacted.', undoAction());
  };
  return (
    <div className="redact-bar [&_.m-btn]:whitespace-nowrap [&_.m-input]:w-[150px] absolute bottom-11 left-1/2 [transform:translateX(-50%)] z-25 flex items-center gap-1.5 px-2 py-1.5 bg-surface border border-line rounded-[10px] [box-shadow:0_8px_24px_#0003]" role="toolbar" aria-label="Redaction">
      <span className="redact-count inline-flex items-center gap-1.5 text-[13px] whitespace-nowrap">
        <span className="redact-swatch w-3 h-3 border-[1.5px] border-dashed border-[#c4302b]" aria-hidden />
        {n ? `${n} marked` : 'Drag over text or an area to mark it'}
      </span>
      <LabelBox placeholder="Label (optional)" />
      {n > 0 && (
        <>
          <button type="button" className="m-btn" title="Previous mark" onClick={() => stepMark(-1)}>
            Previous mark
          </button>
          <span className="redact-step min-w-[3.5em] text-center text-[12px] text-muted">{at < 0 ? '' : `${at + 1} of ${n}`}</span>
          <button type="button" className="m-btn" title="Next mark (select it, then Unmark or Delete to take it off)" onClick={() => stepMark(1)}>
            Next mark
          </button>
          <button type="button" className="m-btn" title="Take the current mark off the page" disabled={at < 0} onClick={() => void unmark()}>
            Unmark
          </button>
          <button type="button" className="m-btn" title="Take every mark off the pages (one undo step)" onClick={() => void unmarkAll()}>
            Unmark all
          </button>
          <button type="button" className="m-btn" aria-pressed={preview} title="Show every mark as it will look once applied" onClick={() => setState({ redactPreview: !preview })}>
            Preview all
          </button>
        </>
      )}
      <button type="button" className="m-btn" onClick={() => setState({ dialog: 'redactFind' })}>
        Find and redact…
      </button>
      <button type="button" className="m-btn primary" disabled={n === 0} onClick={() => setState({ dialog: 'redactApply' })}>
        Apply…
      </button>
      <button type="button" className="m-btn" aria-label="Stop redacting" title="Stop redacting" onClick={() => setTool({ tool: 'select' })}>
        ×
      </button>
    </div>
  );
}

function RedactFindDialog() {
  const [text, setText] = useState('');
  const [matchCase, setMatchCase] = useState(false);
  const [wholeWord, setWholeWord] = useState(true);
  const [regex, setRegex] = useState(false);
  const [patterns, setPatterns] = useState<string[]>([]);
  const [progress, setProgress] = useState<string | null>(null);
  const label = useTool((t) => t.redactLabel);
  const running = progress !== null;
  const error = regex ? regexError(text, matchCase) : null;
  const canRun = canMarkAll({ query: text, regex, matchCase, wholeWord, patterns }, error, running);
  const close = () => {
    if (!running) setState({ dialog: null });
  };
  const run = async () => {
    const doc = activeDoc();
    if (!doc || !canRun) return;
    setProgress('');
    try {
      const items = await findPlaces(doc, { text, regex, matchCase, wholeWord, patterns, label }, setProgress);
      if (items.length === 0) {
        showToast('info', 'Nothing found to redact', 'Try other words, another expression or other patterns.');
        return;
      }
      const pages = new Set(items.map((i) => i.uid)).size;
      applyState(await addRedactions(doc.id, items));
      setState({ dialog: null });
      showToast(
        'success',
        `Marked ${plural(items.length, 'place')} on ${plural(pages, 'page')}`,
        'Step through them with the arrows; Unmark takes one off. Nothing is removed until you apply.',
        undoAction(),
      );
      setTool({ tool: 'redact' });
    } catch (e) {
      showToast('error', 'Find and redact stopped', errText(e));
    } finally {
      setProgress(null);
    }
  };
  return (
    <Modal title="Find and redact" onClose={close}>
      <h2 className="modal-title">Find and redact</h2>
      <p>Every match on every page is marked. Review the marks on the pages, then apply them.</p>
      <input
        type="text"
        className="m-input"
        data-autofocus
        aria-label={regex ? 'Regular expression to redact' : 'Words to redact'}
        placeholder={regex ? String.raw`A regular expression, e.g. \$[\d,]+\.\d{2}` : 'A word or phrase (optional)'}
        value={text}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={(e) => e.key === 'Enter' && void run()}
      />
      {error && <p className="field-error">{error}</p>}
      <label>
        <input type="checkbox" checked={matchCase} onChange={(e) => setMatchCase(e.target.checked)} /> Match case
      </label>
      <label>
        <input type="checkbox" checked={wholeWord} disabled={regex} onChange={(e) => setWholeWord(e.target.checked)} /> Whole words
      </label>
      <label>
        <input type="checkbox" checked={regex} onChange={(e) => setRegex(e.target.checked)} /> Regular expression
      </label>
      <h3>ALSO REDACT</h3>
      <div className="redact-patterns grid grid-cols-2 gap-x-4 gap-y-1">
        {PATTERNS.map((p) => (
          <label key={p.id}>
            <input
              type="checkbox"
              checked={patterns.includes(p.id)}
              onChange={(e) => setPatterns(e.target.checked ? [...patterns, p.id] : patterns.filter((id) => id !== p.id))}
            />{' '}
            {p.label}
          </label>
        ))}
      </div>
      <label>
        Label these marks <LabelBox placeholder="Optional, e.g. [name]" title="Label these marks" />
      </label>
      {running && <p className="redact-progress text-[12px] text-muted">{progress}</p>}
      <div className="modal-buttons">
        <button type="button" className="m-btn" disabled={running} onClick={close}>
          Cancel
        </button>
        <button type="button" className="m-btn primary" disabled={!canRun} onClick={() => void run()}>
          Mark all
        </button>
      </div>
    </Modal>
  );
}

const samePath = (a: string, b: string) => a.toLowerCase() === b.toLowerCase();

function RedactApplyDialog() {
  const marks = useMarks((m) => m.marks);
  const doc = useStore((s) => activeDoc(s));
  const [white, setWhite] = useState(false);
  const [clean, setClean] = useState(true);
  const [dest, setDest] = useState<string | null>(null);
  useEffect(() => {
    if (doc) void redactedPath(doc).then(setDest);
  }, [doc?.id]);
  if (!doc) return null;
  const n = marks.length;
  const note = labelNote(marks, !white);
  const close = () => setState({ dialog: null });
  const change = async () => {
    const chosen = await saveDialog({ defaultPath: dest ?? undefined, filters: [{ name: 'PDF', extensions: ['pdf'] }] });
    if (!chosen) return;
    if (samePath(chosen, doc.path)) {
      showToast('error', 'Choose a new name', 'The redacted file is always a new file; the original stays as it was.');
      return;
    }
    setDest(chosen);
  };
  const apply = async () => {
    if (!dest) return;
    close();
    setState({ busy: 'Removing the marked content…' });
    try {
      const color = white ? [255, 255, 255] : [0, 0, 0];
      if (!(await edit({ kind: 'applyRedactions', color, clean }))) return;
      setState({ redactPreview: false });
      setTool({ tool: 'select', selected: null });
      const after = activeDoc();
      if (!after?.redaction) return;
      const traces = after.redaction.traces ?? 0;
      if (traces > 0) {
        showToast(
          'error',
          `Check failed: ${plural(traces, 'trace')} of marked content still found`,
          'Nothing was saved. Undo brings the content back; try marking a larger area.',
          undoAction(),
        );
        return;
      }
      setState({ busy: `Saving ${dest.split('/').pop()} and checking it…` });
      if (!(await saveRedactedTo(after, dest)))
        showToast(
          'error',
          'The redacted file was not saved',
          'The content is removed in this window only. Save as to choose another name, or Undo to bring it back.',
          undoAction(),
        );
    } finally {
      setState({ busy: null });
    }
  };
  const name = dest ? dest.split('/').pop() : '…';
  return (
    <Modal title="Apply redactions" onClose={close}>
      <h2 className="modal-title">{applyTitle(n)}</h2>
      <p>
        Text, pictures and drawings under the marks are removed from the pages (not just covered) and a box is drawn in their place. Comments and
        form fields touching a mark go too. The result is checked, then saved as a new file; the original is never changed.
      </p>
      <fieldset>
        <legend>Box colour</legend>
        <label>
          <input type="radio" name="box" checked={!white} onChange={() => setWhite(false)} /> Black
        </label>
        <label>
          <input type="radio" name="box" checked={white} onChange={() => setWhite(true)} /> White
        </label>
        {note && <p>{note}</p>}
      </fieldset>
      <label>
        <input type="checkbox" checked={clean} onChange={(e) => setClean(e.target.checked)} /> Also remove document metadata, bookmarks and attachments
      </label>
      <p className="hint">Title, author and other details, XMP metadata, the bookmarks tree and every attached file.</p>
      <p>
        Save as <span title={dest ?? undefined}>{name}</span>{' '}
        {isDesktop && (
          <button type="button" className="m-btn" onClick={() => void change()}>
            Change…
          </button>
        )}
      </p>
      <div className="modal-buttons">
        <button type="button" className="m-btn" onClick={close}>
          Cancel
        </button>
        <button type="button" className="m-btn primary" data-autofocus disabled={n === 0 || !dest} onClick={() => void apply()}>
          Apply and save
        </button>
      </div>
    </Modal>
  );
}

export function RedactDialogs() {
  const dialog = useStore((s) => s.dialog);
  if (dialog === 'redactFind') return <RedactFindDialog />;
  if (dialog === 'redactApply') return <RedactApplyDialog />;
  return null;
}
