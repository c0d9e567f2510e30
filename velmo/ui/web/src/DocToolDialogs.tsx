// The document tools dialogs: password protection, compression with its
// measured preview, and the document properties with editable details.
import { useEffect, useRef, useState } from 'react';
import { DetailButtons, DetailRows } from './DetailRows';
import * as engine from './engine';
import { errText, type DocTools } from './engine';
import {
  compressedSize, fileSizeMb, pdfDate, PERMISSION_DEFAULTS, protectPlan, protectProblem, savingText, sheetSizeMm,
  SHRINK_PRESETS, shrinkExplanation, type Permissions,
} from './docTools';
import { MarksDialog } from './MarksDialog';
import { Modal } from './Prompts';
import { SanitizeDialog } from './SanitizeDialog';
import { FlattenDialog } from './FlattenDialog';
import { applyDelta, edit, save } from './saving';
import { activeDoc, setState, toast, useStore, type DocState } from './store';

const closeDialog = () => setState({ dialog: null, presetPages: null });

// Set by the details entry of the palette and taken by the next opening of
// the properties dialog, which then starts editing as soon as it has read.
let detailsEditorWanted = false;

/** Opens the document properties straight in edit mode. */
export function openDetailsEditor(): void {
  detailsEditorWanted = true;
  setState({ dialog: 'properties', presetPages: null });
}

const saveNow = { label: 'Save now', run: () => void save() };

export function DocToolDialogs() {
  const dialog = useStore((s) => s.dialog);
  const doc = useStore(activeDoc);
  if (!doc) return null;
  if (dialog === 'protect') return <ProtectDialog key={doc.id} doc={doc} />;
  if (dialog === 'compress') return <CompressDialog key={doc.id} doc={doc} />;
  if (dialog === 'properties') return <PropertiesDialog key={doc.id} doc={doc} />;
  if (dialog === 'marks' || dialog === 'watermark' || dialog === 'background') return <MarksDialog key={doc.id} doc={doc} dialog={dialog} />;
  if (dialog === 'sanitize') return <SanitizeDialog key={doc.id} doc={doc} />;
  if (dialog === 'flatten') return <FlattenDialog key={doc.id} doc={doc} />;
  return null;
}

function Frame({ title, subtitle, children }: { title: string; subtitle?: string; children: React.ReactNode }) {
  return (
    <Modal title={title} onClose={closeDialog}>
      <div className="prompt page-dialog">
        <h2 className="modal-title">{title}</h2>
        {subtitle && <p className="muted">{subtitle}</p>}
        {children}
      </div>
    </Modal>
  );
}

/** The back end's document tools facts, read again when the document or its last step changes. */
function useDocTools(doc: DocState): DocTools | null {
  const [tools, setTools] = useState<DocTools | null>(null);
  const undoLabel = doc.meta.history.at(-1) ?? null;
  useEffect(() => {
    let live = true;
    setTools(null);
    engine.docTools(doc.id).then(
      (t) => live && setTools(t),
      () => live && setTools(null),
    );
    return () => {
      live = false;
    };
  }, [doc.id, JSON.stringify(undoLabel)]);
  return tools;
}

// ---------------------------------------------------------------------------
// Protection

const PERMISSION_LABELS: [keyof Permissions, string][] = [
  ['allowPrint', 'Allow printing'],
  ['allowCopy', 'Allow copying text and pictures'],
  ['allowComments', 'Allow markups and comments'],
  ['allowForms', 'Allow filling in forms'],
  ['allowEdit', 'Allow other changes'],
];

function ProtectDialog({ doc }: { doc: DocState }) {
  const tools = useDocTools(doc);
  const [form, setForm] = useState({ requireOpen: true, open: '', again: '', restrict: false, owner: '' });
  const [permissions, setPermissions] = useState<Permissions>(PERMISSION_DEFAULTS);
  const problem = protectProblem(form);
  const showProblem = problem && (form.open.length > 0 || form.owner.length > 0);
  const pending = tools?.protect ?? null;
  const status =
    pending === 'remove'
      ? 'Protection will be removed when you save.'
      : pending === 'set'
        ? 'New protection will apply when you save.'
        : tools?.encrypted
          ? 'This file is protected.'
          : null;
  const canRemove = tools && pending !== 'remove' && (tools.encrypted || pending === 'set');
  const send = async (plan: engine.SecurityPlan, title: string, body: string) => {
    if (!(await edit({ kind: 'setSecurity', plan }, doc.id))) return;
    closeDialog();
    toast('success', title, body, saveNow);
  };
  const field = (key: 'open' | 'again' | 'owner', placeholder: string, autofocus = false) => (
    <input
      className="m-input"
      type="password"
      aria-label={placeholder}
      placeholder={placeholder}
      data-autofocus={autofocus || undefined}
      value={form[key]}
      onChange={(e) => setForm({ ...form, [key]: e.target.value })}
    />
  );
  return (
    <Frame
      title="Protect with a password"
      subtitle="AES-256 encryption, applied when you save. Your markups stay editable for anyone who opens it."
    >
      {status && (
        <p className="protect-status">
          {status}{' '}
          {canRemove && (
            <button
              type="button"
              className="m-btn sm"
              onClick={() =>
                void send({ kind: 'remove' }, 'Protection will be removed', 'Save to write the file without a password.')
              }
            >
              Remove protection
            </button>
          )}
        </p>
      )}
      <label>
        <input type="checkbox" checked={form.requireOpen} onChange={(e) => setForm({ ...form, requireOpen: e.target.checked })} />{' '}
        Require a password to open
      </label>
      {form.requireOpen && (
        <div className="crop-fields">
          {field('open', 'Password', true)}
          {field('again', 'Type it again')}
        </div>
      )}
      <label>
        <input type="checkbox" checked={form.restrict} onChange={(e) => setForm({ ...form, restrict: e.target.checked })} />{' '}
        Restrict printing, copying and editing
      </label>
      {form.restrict && (
        <div className="crop-fields">
          {field('owner', 'Permissions password')}
          {PERMISSION_LABELS.map(([key, label]) => (
            <label key={key}>
              <input
                type="checkbox"
                checked={permissions[key]}
                onChange={(e) => setPermissions({ ...permissions, [key]: e.target.checked })}
              />{' '}
              {label}
            </label>
          ))}
        </div>
      )}
      <p className="muted">Restrictions are honoured by PDF apps that respect them; only the open password truly locks the file.</p>
      <p className={showProblem ? 'danger' : 'muted'} role={showProblem ? 'alert' : undefined} data-problem>
        {problem ?? ''}
      </p>
      <div className="modal-buttons">
        <button type="button" className="m-btn" onClick={closeDialog}>
          Cancel
        </button>
        <button
          type="button"
          className="m-btn primary"
          disabled={problem !== null}
          onClick={() =>
            void send(
              protectPlan(form, permissions),
              'Protection set',
              'It is applied when you save. Keep the password somewhere safe: Velmo cannot recover it.',
            )
          }
        >
          Protect
        </button>
      </div>
    </Frame>
  );
}

// ---------------------------------------------------------------------------
// Compression

function CompressDialog({ doc }: { doc: DocState }) {
  const tools = useDocTools(doc);
  const [preset, setPreset] = useState('keep');
  const [linearize, setLinearize] = useState(true);
  const [sizes, setSizes] = useState<{ before: number; after: number } | null>(null);
  const [measuring, setMeasuring] = useState(false);
  const [running, setRunning] = useState(false);
  const shrink = SHRINK_PRESETS.find((p) => p.id === preset)?.shrink ?? null;
  const asked = useRef(0);

  useEffect(() => {
    const ask = ++asked.current;
    setSizes(null);
    setMeasuring(true);
    engine.compressPreview(doc.id, linearize, shrink).then(
      (s) => {
        if (ask !== asked.current) return;
        setSizes(s);
        setMeasuring(false);
      },
      (e) => {
        if (ask !== asked.current) return;
        setMeasuring(false);
        toast('error', "Couldn't measure", errText(e));
      },
    );
  }, [doc.id, preset, linearize]);

  const optimize = (tools?.optimize ?? null) as { linearize: boolean } | null;
  const run = async () => {
    if (running) return;
    setRunning(true);
    try {
      if (shrink) {
        setState({ busy: 'Making pictures smaller…' });
        try {
          applyDelta(doc.id, await engine.editPages(doc.id, { kind: 'shrinkImages', shrink: { ...shrink } }));
        } catch (e) {
          const text = errText(e);
          if (!text.includes('No pictures are above')) {
            toast('error', "Couldn't make the pictures smaller", text);
            return;
          }
          toast('info', 'Pictures already small enough', 'Saving with lossless compression only.');
        } finally {
          setState({ busy: null });
        }
      }
      const same = optimize !== null && optimize.linearize === linearize;
      if (!same && !(await edit({ kind: 'setOptimize', optimize: { linearize } }, doc.id))) return;
      closeDialog();
      await save(doc.id);
    } finally {
      setRunning(false);
    }
  };
  const stop = async () => {
    if (await edit({ kind: 'setOptimize', optimize: null }, doc.id)) closeDialog();
  };

  return (
    <Frame title="Compress (smaller file)" subtitle="Applied when the file is saved. Undo works until you close it.">
      <fieldset className="preset-list" aria-label="Pictures">
        {SHRINK_PRESETS.map((p) => (
          <label key={p.id}>
            <input type="radio" name="preset" checked={preset === p.id} onChange={() => setPreset(p.id)} /> {p.label}{' '}
            <span className="muted">{p.hint}</span>
          </label>
        ))}
      </fieldset>
      <p className="muted">{shrinkExplanation(shrink)}</p>
      <label>
        <input type="checkbox" checked={linearize} onChange={(e) => setLinearize(e.target.checked)} /> Fast web view (the
        first page shows while the rest downloads)
      </label>
      <div className="figures">
        <div className="figure" data-figure="now">
          Now
          <strong>{sizes ? compressedSize(sizes.before) : '…'}</strong>
        </div>
        <div className="figure" data-figure="after">
          After
          <strong>{measuring ? 'Measuring…' : sizes ? compressedSize(sizes.after) : '…'}</strong>
          {sizes && !measuring && <span className="muted">{savingText(sizes.before, sizes.after)}</span>}
        </div>
      </div>
      <div className="modal-buttons">
        {optimize && (
          <button type="button" className="m-btn" onClick={() => void stop()}>
            Stop compressing
          </button>
        )}
        <button type="button" className="m-btn" onClick={closeDialog}>
          Cancel
        </button>
        <button type="button" className="m-btn primary" data-autofocus disabled={running} onClick={() => void run()}>
          Compress and save
        </button>
      </div>
    </Frame>
  );
}

// ---------------------------------------------------------------------------
// Properties

type Props = Record<string, unknown>;
const DETAILS = ['title', 'author', 'subject', 'keywords'] as const;
const DETAIL_LABELS = { title: 'Title', author: 'Author', subject: 'Subject', keywords: 'Keywords' };
const text = (v: unknown) => (typeof v === 'string' && v ? v : '–');
const yesNo = (v: unknown) => (v ? 'Yes' : 'No');

function PropertiesDialog({ doc }: { doc: DocState }) {
  const [props, setProps] = useState<Props | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [words, setWords] = useState<number | null>(null);
  const [reads, setReads] = useState(0);
  const [editing, setEditing] = useState<Record<string, string> | null>(null);
  const [startEditing] = useState(() => {
    const wanted = detailsEditorWanted;
    detailsEditorWanted = false;
    return wanted;
  });

  useEffect(() => {
    let live = true;
    setProps(null);
    setWords(null);
    engine.docProperties(doc.id).then(
      (p) => {
        if (!live) return;
        setProps(p);
        if (startEditing && reads === 0) setEditing(details(p));
      },
      (e) => live && setFailure(errText(e)),
    );
    engine.wordCount(doc.id).then(
      (n) => live && setWords(n),
      () => {},
    );
    return () => {
      live = false;
    };
  }, [doc.id, reads]);

  const details = (p: Props) => Object.fromEntries(DETAILS.map((k) => [k, typeof p[k] === 'string' ? (p[k] as string) : '']));
  const change = async () => {
    if (!props || !editing) return;
    const before = details(props);
    if (DETAILS.some((k) => editing[k] !== before[k]) && !(await edit({ kind: 'setInfo', info: editing }, doc.id))) return;
    setEditing(null);
    setReads(reads + 1);
  };

  const size = Array.isArray(props?.pageSize) ? (props.pageSize as number[]) : null;
  const rows: [string, string][] = props
    ? [
        ['File', doc.path],
        ...DETAILS.map((k) => [DETAIL_LABELS[k], text(props[k])] as [string, string]),
        ['Created', typeof props.created === 'string' && props.created ? pdfDate(props.created) : '–'],
        ['Modified', typeof props.modified === 'string' && props.modified ? pdfDate(props.modified) : '–'],
        ['Made with', text(props.creator)],
        ['PDF producer', text(props.producer)],
        ['PDF version', String(props.version ?? '–')],
        ['Sheets', String(props.pages ?? doc.pages.length)],
        ['First sheet size', size ? sheetSizeMm(size[0], size[1]) : '–'],
        ['File size', fileSizeMb(Number(props.fileSize) || 0)],
        ['Words', words === null ? 'Counting…' : words.toLocaleString('en-AU')],
        ['Markups', String(doc.markups.length)],
        ['Attached files', String(props.attachments ?? doc.attachments.length)],
        ['Security', props.encrypted ? 'Password protected' : 'None'],
        ['Fillable form', yesNo(props.hasForm)],
        ['Tagged (accessible)', yesNo(props.tagged)],
      ]
    : [];

  return (
    <Frame title="Document properties">
      {failure ? (
        <p className="danger" role="alert">{`Velmo couldn't read the details of this drawing. ${failure}`}</p>
      ) : !props ? (
        <p className="muted">Reading…</p>
      ) : editing ? (
        <>
          <div className="crop-fields">
            {DETAILS.map((k, i) => (
              <label key={k}>
                {DETAIL_LABELS[k]}
                <input
                  className="m-input"
                  data-autofocus={i === 0 || undefined}
                  value={editing[k]}
                  onChange={(e) => setEditing({ ...editing, [k]: e.target.value })}
                />
              </label>
            ))}
          </div>
          <p className="muted">
            Saved in the PDF's document details and, when the file has them, its XMP metadata, so every PDF app shows the
            same. One undo step.
          </p>
        </>
      ) : (
        <DetailRows className="doc-rows" rows={rows} />
      )}
      <DetailButtons
        editing={!!editing}
        keepLabel="Change details"
        onCancel={() => setEditing(null)}
        onKeep={() => void change()}
        editButton={
          props && (
            <button type="button" className="m-btn" onClick={() => setEditing(details(props))}>
              Edit details
            </button>
          )
        }
        onDone={closeDialog}
      />
    </Frame>
  );
}
