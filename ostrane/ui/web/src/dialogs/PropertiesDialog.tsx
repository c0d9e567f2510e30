// The document's details as the back end reads them, with the four that can
// be changed (title, author, subject, keywords) sent as one undoable edit.
import { useEffect, useState } from 'react';
import { DETAILS_SIZE, formatSize } from '@velmo/fileSize';
import { DetailButtons, DetailRows } from '@velmo/DetailRows';
import { edit, undoAction } from '../base/actions';
import { errText, invoke } from '../base/bridge';
import { DocDialogFrame, closeDialog } from './DocDialogFrame';
import { showToast, type Doc } from '../base/store';
import { NOTE, PROBLEM, FIELDS } from './docDialogLook';

export interface DocProperties {
  title: string;
  author: string;
  subject: string;
  keywords: string;
  creator: string;
  producer: string;
  created: string;
  modified: string;
  version: string;
  pages: number;
  fileSize: number;
  encrypted: boolean;
  pageSize: [number, number];
  hasForm: boolean;
  tagged: boolean;
}

export const docProperties = (doc: number) => invoke<DocProperties>('doc_properties', { doc });

const PDF_DATE = /^D:(\d{4})(\d{2})(\d{2})(\d{2})(\d{2})?(\d{2})?/;

/** A PDF date as local date and time; any other text as it is. */
export function dateText(value: string): string {
  const m = PDF_DATE.exec(value);
  if (!m) return value;
  const [year, month, day, hour, minute] = m.slice(1, 6).map((part) => (part === undefined ? 0 : Number(part)));
  return new Date(year, month - 1, day, hour, minute).toLocaleString();
}

const mm = (points: number) => `${Math.round((points / 72) * 25.4)} mm`;
export const pageSizeText = ([w, h]: [number, number]) => `${mm(w)} × ${mm(h)}`;
export const megabytes = (bytes: number) => formatSize(bytes, DETAILS_SIZE);
const yesNo = (flag: boolean) => (flag ? 'Yes' : 'No');

/** The rows of the list, in order, as label and shown text. */
export function propertyRows(path: string, p: DocProperties): [string, string][] {
  const rows: [string, string][] = [
    ['File', path],
    ['Title', p.title],
    ['Author', p.author],
    ['Subject', p.subject],
    ['Keywords', p.keywords],
    ['Created', dateText(p.created)],
    ['Modified', dateText(p.modified)],
    ['Application', p.creator],
    ['PDF producer', p.producer],
    ['PDF version', p.version],
    ['Pages', String(p.pages)],
    ['Page size', pageSizeText(p.pageSize)],
    ['File size', megabytes(p.fileSize)],
    ['Security', p.encrypted ? 'Password protected' : 'None'],
    ['Fillable form', yesNo(p.hasForm)],
    ['Tagged (accessible)', yesNo(p.tagged)],
  ];
  return rows.map(([label, text]) => [label, text === '' ? '—' : text]);
}

type Details = Pick<DocProperties, 'title' | 'author' | 'subject' | 'keywords'>;
const DETAIL_FIELDS: [keyof Details, string][] = [
  ['title', 'Title'],
  ['author', 'Author'],
  ['subject', 'Subject'],
  ['keywords', 'Keywords'],
];

export function PropertiesDialog({ doc }: { doc: Doc }) {
  const [props, setProps] = useState<DocProperties | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [editing, setEditing] = useState<Details | null>(null);

  useEffect(() => {
    let current = true;
    setProps(null);
    setFailure(null);
    docProperties(doc.id).then(
      (p) => current && setProps(p),
      (e) => current && setFailure(errText(e)),
    );
    return () => {
      current = false;
    };
  }, [doc.id, doc.undoLabel, doc.redoLabel, doc.canUndo]);

  const saveDetails = async () => {
    if (!editing) return;
    if (!(await edit({ kind: 'setInfo', info: { ...editing } }, doc))) return;
    setEditing(null);
    showToast('success', 'Details changed', 'Saved with the file next time you save.', undoAction());
  };

  return (
    <DocDialogFrame title="Document properties" name="properties">
      {failure !== null && <p className={PROBLEM}>{`Couldn't read the details of this document. ${failure}`}</p>}
      {failure === null && !props && <p className={NOTE}>Reading…</p>}
      {props && !editing && (
        <DetailRows className="rows grid grid-cols-[150px_1fr] gap-x-3 gap-y-1 my-2 text-[13px] [&_dt]:text-muted [&_dd]:m-0 [&_dd]:[overflow-wrap:anywhere] [&_dd]:select-text" rows={propertyRows(doc.path, props)} />
      )}
      {editing && (
        <div className={FIELDS}>
          {DETAIL_FIELDS.map(([key, label], i) => (
            <label key={key}>
              <span className={NOTE}>{label}</span>
              <input className="m-input" aria-label={label} autoFocus={i === 0} value={editing[key]}
                onChange={(e) => setEditing({ ...editing, [key]: e.target.value })} />
            </label>
          ))}
        </div>
      )}
      <DetailButtons
        editing={!!editing}
        keepLabel="Save details"
        onCancel={() => setEditing(null)}
        onKeep={() => void saveDetails()}
        editButton={
          <button type="button" className="m-btn push-left" disabled={!props || doc.encrypted}
            title={doc.encrypted ? 'Remove the password to change the details' : undefined}
            onClick={() => props && setEditing({ title: props.title, author: props.author, subject: props.subject, keywords: props.keywords })}>
            Edit details
          </button>
        }
        onDone={closeDialog}
      />
    </DocDialogFrame>
  );
}
