// The "Find and redact" and "Apply redactions" dialogs.
import { useEffect, useState } from 'react';
import * as engine from '../engine';
import { errText } from '../engine';
import { Modal } from '../Prompts';
import { activeDoc, setState, toast, useStore, type DocState } from '../store';
import {
  applyAndSave, applyTitle, canMarkAll, defaultTarget, EXAMPLE_EXPRESSION, isOwnPath, LABEL_LIMIT, labelNote,
  PATTERNS, runFind, useMarks, type FindForm,
} from './redaction';
import './redact.css';

const closeDialog = () => setState({ dialog: null });

export function RedactDialogs() {
  const dialog = useStore((s) => s.dialog);
  const doc = useStore(activeDoc);
  if (!doc) return null;
  if (dialog === 'redactFind') return <FindDialog key={doc.id} doc={doc} />;
  if (dialog === 'redactApply') return <ApplyDialog key={doc.id} doc={doc} />;
  return null;
}

function Frame({
  title,
  subtitle,
  locked = false,
  children,
}: {
  title: string;
  subtitle?: string;
  locked?: boolean;
  children: React.ReactNode;
}) {
  const close = locked ? () => {} : closeDialog;
  return (
    <Modal title={title} onClose={close} onOutside={close}>
      <div className="prompt page-dialog redact-dialog">
        <h2 className="modal-title">{title}</h2>
        {subtitle && <p className="muted">{subtitle}</p>}
        {children}
      </div>
    </Modal>
  );
}

export function LabelField({ ariaLabel, placeholder, title }: { ariaLabel: string; placeholder: string; title?: string }) {
  const label = useStore((s) => s.redactLabel);
  return (
    <input
      className="m-input"
      aria-label={ariaLabel}
      placeholder={placeholder}
      title={title}
      maxLength={LABEL_LIMIT}
      value={label}
      onChange={(e) => setState({ redactLabel: e.target.value.slice(0, LABEL_LIMIT) })}
    />
  );
}

function FindDialog({ doc }: { doc: DocState }) {
  const [form, setForm] = useState<FindForm>({ query: '', regex: false, matchCase: false, wholeWord: true, patterns: [] });
  const [regexError, setRegexError] = useState<string | null>(null);
  const [running, setRunning] = useState(false);

  // The back end judges the expression, exactly as the search will compile it.
  useEffect(() => {
    setRegexError(null);
    if (!form.regex || form.query.trim() === '') return;
    let live = true;
    engine.redactRegexError(form.query, form.matchCase).then(
      (text) => live && setRegexError(text ?? null),
      (e) => live && setRegexError(errText(e)),
    );
    return () => {
      live = false;
    };
  }, [form.regex, form.query, form.matchCase]);

  const ready = canMarkAll(form, regexError, running);
  const run = async () => {
    if (!ready) return;
    setRunning(true);
    const closed = await runFind(doc, form);
    setRunning(false);
    if (closed) closeDialog();
  };
  const toggle = (id: string) =>
    setForm({ ...form, patterns: form.patterns.includes(id) ? form.patterns.filter((p) => p !== id) : [...form.patterns, id] });

  return (
    <Frame
      title="Find and redact"
      subtitle="Every match on every sheet is marked at once. Review the marks on the sheets, then apply them."
      locked={running}
    >
      <form
        className="redact-find"
        onSubmit={(e) => {
          e.preventDefault();
          void run();
        }}
      >
        <input
          className="m-input"
          data-autofocus
          aria-label={form.regex ? 'Regular expression to redact' : 'Words to redact'}
          aria-invalid={regexError !== null || undefined}
          placeholder={form.regex ? `A regular expression, e.g. ${EXAMPLE_EXPRESSION}` : 'A word or phrase (optional)'}
          value={form.query}
          onChange={(e) => setForm({ ...form, query: e.target.value })}
        />
        {regexError !== null && (
          <p className="danger" role="alert" data-regex-error>
            {regexError}
          </p>
        )}
        <div className="redact-options">
          <label>
            <input type="checkbox" checked={form.matchCase} onChange={(e) => setForm({ ...form, matchCase: e.target.checked })} />{' '}
            Match case
          </label>
          <label className={form.regex ? 'dimmed' : undefined}>
            <input
              type="checkbox"
              checked={form.wholeWord}
              disabled={form.regex}
              onChange={(e) => setForm({ ...form, wholeWord: e.target.checked })}
            />{' '}
            Whole words
          </label>
          <label>
            <input type="checkbox" checked={form.regex} onChange={(e) => setForm({ ...form, regex: e.target.checked })} />{' '}
            Regular expression
          </label>
        </div>
        <h3 className="redact-heading">ALSO REDACT</h3>
        <div className="redact-patterns">
          {PATTERNS.map((p) => (
            <label key={p.id}>
              <input type="checkbox" checked={form.patterns.includes(p.id)} onChange={() => toggle(p.id)} /> {p.label}
            </label>
          ))}
        </div>
        <label className="redact-label-field">
          Label these marks <LabelField ariaLabel="Label these marks" placeholder="Optional, e.g. [name]" />
        </label>
        {running && <p className="muted">Looking on every sheet…</p>}
        <div className="modal-buttons">
          <button type="button" className="m-btn" disabled={running} onClick={closeDialog}>
            Cancel
          </button>
          <button type="submit" className="m-btn primary" disabled={!ready}>
            Mark all
          </button>
        </div>
      </form>
    </Frame>
  );
}

function ApplyDialog({ doc }: { doc: DocState }) {
  const marks = useMarks(doc);
  const [black, setBlack] = useState(true);
  const [clean, setClean] = useState(true);
  const [target, setTarget] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    void defaultTarget(doc).then((t) => live && setTarget(t));
    return () => {
      live = false;
    };
  }, [doc.id]);

  const change = async () => {
    let chosen: string | null;
    try {
      const fixed = await engine.testSavePath().catch(() => null);
      chosen = fixed ?? (await engine.saveDialog({ title: 'Save the redacted file as', defaultPath: target ?? doc.path, filters: [{ name: 'PDF', extensions: ['pdf'] }] }));
    } catch (e) {
      toast('error', 'Could not choose the file', errText(e));
      return;
    }
    if (!chosen) return;
    if (isOwnPath(chosen, doc.path)) {
      toast('error', 'Choose a new name', 'The redacted file is always a new file; the original stays as it was.');
      return;
    }
    setTarget(chosen);
  };

  const note = labelNote(marks, black);
  const name = target ? target.split('/').pop() : '…';
  return (
    <Frame title={applyTitle(marks.length)}>
      <p>
        Text, pictures and drawings under the marks are removed from the sheets (not just covered) and a box is drawn in
        their place. Markups, comments and form fields touching a mark go too. The result is checked, then saved as a new
        file; the original is never changed, and undo ends once the new file is written.
      </p>
      <fieldset className="redact-colour">
        <legend>Box colour</legend>
        <label>
          <input type="radio" name="redact-colour" checked={black} onChange={() => setBlack(true)} /> Black
        </label>
        <label>
          <input type="radio" name="redact-colour" checked={!black} onChange={() => setBlack(false)} /> White
        </label>
        {note && <p className="muted" data-label-note>{note}</p>}
      </fieldset>
      <label>
        <input type="checkbox" checked={clean} onChange={(e) => setClean(e.target.checked)} /> Also remove document
        metadata, bookmarks and attachments
      </label>
      <p className="muted">Title, author and other details, XMP metadata, the bookmarks tree and every attached file.</p>
      <div className="redact-target">
        <span>Save as</span>
        <span className="redact-target-name" title={target ?? undefined} data-target>
          {name}
        </span>
        <button type="button" className="m-btn sm" onClick={() => void change()}>
          Change…
        </button>
      </div>
      <div className="modal-buttons">
        <button type="button" className="m-btn" onClick={closeDialog}>
          Cancel
        </button>
        <button
          type="button"
          className="m-btn primary"
          disabled={!marks.length || !target}
          onClick={() => target && void applyAndSave(doc.id, target, black, clean)}
        >
          Apply and save
        </button>
      </div>
    </Frame>
  );
}
