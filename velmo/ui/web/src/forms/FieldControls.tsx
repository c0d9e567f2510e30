// A page's form fields as live controls over its picture, for any app: the
// picture shows the stored values; a text control shows its own text only
// while it has the focus. What a change sends, where suggestions are listed
// and what signing opens come from the app through `FieldLook`.
import './fieldControls.css';
import { useEffect, useRef, useState } from 'react';
import type { FieldValue } from '../engine';
import { controlName, fieldFontSize, type FormField } from './formRules';

const NO_CONTROL = new Set(['button', 'unknown']);

/** The app's own choices for the controls. */
export interface FieldLook {
  /** Extra class of the layer, for the app's colours. */
  className?: string;
  /** The id of a text field's suggestion list. */
  suggestId: (f: FormField) => string;
  /** What a click on a tick box or radio button sends; null sends nothing. */
  clickValue: (f: FormField) => boolean | null;
  /** Whether a list's empty first entry is hidden from the choices. */
  hideEmptyChoice: boolean;
  /** Opens the app's signing. */
  sign: () => void;
}

export interface FieldControlsProps {
  fields: readonly FormField[];
  /** Where the page's top-left corner lies in the layer, and its zoom. */
  x: number;
  y: number;
  zoom: number;
  highlight: boolean;
  /** False while another tool has the pointer: the controls let presses through. */
  live: boolean;
  /** The profile value a field suggests, or "". */
  suggest: (f: FormField) => string;
  send: (f: FormField, value: FieldValue) => void;
  look: FieldLook;
}

/** The fields of one page revision; a new revision keeps the old list until the new one arrives, another page does not. */
export function usePageFieldList(
  read: (uid: number, rev: number) => Promise<FormField[]>,
  doc: number,
  uid: number,
  rev: number,
): FormField[] {
  const [shown, setShown] = useState<{ uid: number; fields: FormField[] }>({ uid, fields: [] });
  useEffect(() => {
    let active = true;
    setShown((old) => (old.uid === uid ? old : { uid, fields: [] }));
    read(uid, rev)
      .then((fields) => active && setShown({ uid, fields }))
      .catch(() => active && setShown({ uid, fields: [] }));
    return () => {
      active = false;
    };
    // The reader is the app's cache; only the page and its revision decide.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [doc, uid, rev]);
  return shown.uid === uid ? shown.fields : [];
}

/** Fields that get a control: not read-only, not a push button, of a known kind. */
export const fieldsWithControls = (fields: readonly FormField[]): FormField[] =>
  fields.filter((f) => !f.readOnly && !NO_CONTROL.has(f.kind));

export function FieldControls({ fields, x, y, zoom, highlight, live, suggest, send, look }: FieldControlsProps) {
  const shown = fieldsWithControls(fields);
  if (!shown.length) return null;
  return (
    <div className={`form-layer${look.className ? ` ${look.className}` : ''}`} data-testid="form-layer" style={{ pointerEvents: 'none' }}>
      {shown.map((f) => (
        <div
          key={`${f.index}:${f.name}`}
          className={`form-field${highlight ? ' tinted' : ''}${f.required ? ' required' : ''}`}
          data-field={f.index}
          title={controlName(f)}
          style={{
            left: x + f.rect[0] * zoom,
            top: y + f.rect[1] * zoom,
            width: f.rect[2] * zoom,
            height: f.rect[3] * zoom,
            pointerEvents: live ? 'auto' : 'none',
          }}
          onPointerDown={(e) => e.stopPropagation()}
        >
          <FieldControl field={f} zoom={zoom} suggestion={f.kind === 'text' ? suggest(f) : ''} send={send} look={look} />
        </div>
      ))}
    </div>
  );
}

interface ControlProps {
  field: FormField;
  zoom: number;
  suggestion: string;
  send: (f: FormField, v: FieldValue) => void;
  look: FieldLook;
}

function FieldControl({ field, zoom, suggestion, send, look }: ControlProps) {
  const name = controlName(field);
  if (field.kind === 'text') return <TextControl field={field} zoom={zoom} suggestion={suggestion} send={send} look={look} />;
  if (field.kind === 'checkbox' || field.kind === 'radio') {
    return (
      <button
        type="button"
        className="form-check"
        role={field.kind === 'radio' ? 'radio' : 'checkbox'}
        aria-checked={field.checked}
        aria-label={name}
        onClick={() => {
          const v = look.clickValue(field);
          if (v !== null) send(field, { kind: 'checked', value: v });
        }}
      />
    );
  }
  if (field.kind === 'combo' || field.kind === 'list') {
    const none = field.selected.length === 0;
    return (
      <select
        className="form-choice"
        aria-label={name}
        value={field.selected[0] ?? ''}
        onChange={(e) => send(field, { kind: 'choice', value: e.target.value === '' ? [] : [Number(e.target.value)] })}
      >
        {(none || !look.hideEmptyChoice) && <option value="" hidden={look.hideEmptyChoice} />}
        {field.options.map((o, i) => (
          <option key={i} value={i}>
            {o}
          </option>
        ))}
      </select>
    );
  }
  return (
    <button type="button" className="form-sign m-btn sm" aria-label={`Sign: ${name}`} title="Click to sign" onClick={look.sign}>
      Sign here
    </button>
  );
}

function TextControl({ field, zoom, suggestion, send, look }: ControlProps) {
  const [draft, setDraft] = useState<string | null>(null);
  const dropped = useRef(false);
  const listId = look.suggestId(field);
  const props = {
    className: `form-text${draft !== null ? ' editing' : ''}`,
    'aria-label': controlName(field),
    value: draft ?? field.value,
    style: { fontSize: fieldFontSize(field.rect[3]) * zoom, fontFamily: 'Helvetica, Arial, "Liberation Sans", sans-serif' },
    onFocus: () => {
      dropped.current = false;
      setDraft(field.value);
    },
    onChange: (e: React.ChangeEvent<HTMLInputElement | HTMLTextAreaElement>) => setDraft(e.target.value),
    onBlur: () => {
      const text = draft;
      setDraft(null);
      if (!dropped.current && text !== null && text !== field.value) send(field, { kind: 'text', value: text });
    },
    onKeyDown: (e: React.KeyboardEvent<HTMLInputElement | HTMLTextAreaElement>) => {
      e.stopPropagation();
      if (e.key === 'Escape') {
        dropped.current = true;
        e.currentTarget.blur();
      } else if (e.key === 'Enter' && !field.multiline) {
        e.currentTarget.blur();
      }
    },
  };
  if (field.multiline) return <textarea {...props} />;
  return (
    <>
      <input {...props} list={suggestion ? listId : undefined} />
      {suggestion && (
        <datalist id={listId}>
          <option value={suggestion} />
        </datalist>
      )}
    </>
  );
}
