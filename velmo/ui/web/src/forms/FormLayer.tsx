// A sheet's form fields as live controls over the sheet picture. The picture
// shows the stored values; a text control shows its own text only while it
// has the focus. Each change is one field edit.
import './forms.css';
import { useEffect, useRef, useState } from 'react';
import type { FieldValue } from '../engine';
import { openSign } from '../stamps/signing';
import { useStore, type DocState, type ViewTransform } from '../store';
import { pageFields, setField, useProfile } from './forms';
import { clickValue, controlName, fieldFontSize, valueFor, type FormField, type Profile } from './formRules';

const NO_CONTROL = new Set(['button', 'unknown']);

/** The controls of page `index` (the current page unless given), placed by `view`. */
export function FormLayer({ doc, view, live, index = doc.page }: { doc: DocState; view: ViewTransform; live: boolean; index?: number }) {
  const page = doc.pages[index];
  const highlight = useStore((s) => s.highlightFields);
  const details = useProfile();
  const [shown, setShown] = useState<{ uid: number; fields: FormField[] }>({ uid: page.uid, fields: [] });

  useEffect(() => {
    let active = true;
    // A new revision keeps the old controls until the new list arrives; another page does not.
    setShown((old) => (old.uid === page.uid ? old : { uid: page.uid, fields: [] }));
    pageFields(doc.id, page.uid, page.rev)
      .then((fields) => active && setShown({ uid: page.uid, fields }))
      .catch(() => active && setShown({ uid: page.uid, fields: [] }));
    return () => {
      active = false;
    };
  }, [doc.id, page.uid, page.rev]);

  const fields = shown.uid === page.uid ? shown.fields.filter((f) => !f.readOnly && !NO_CONTROL.has(f.kind)) : [];
  if (!fields.length) return null;
  const z = view.zoom;
  const send = (f: FormField, value: FieldValue) => void setField(page.uid, f.index, value);
  return (
    <div className="form-layer" data-testid="form-layer" style={{ pointerEvents: 'none' }}>
      {fields.map((f) => (
        <div
          key={`${f.index}:${f.name}`}
          className={`form-field${highlight ? ' tinted' : ''}${f.required ? ' required' : ''}`}
          data-field={f.index}
          style={{
            left: view.x + f.rect[0] * z,
            top: view.y + f.rect[1] * z,
            width: f.rect[2] * z,
            height: f.rect[3] * z,
            pointerEvents: live ? 'auto' : 'none',
          }}
          onPointerDown={(e) => e.stopPropagation()}
        >
          <FieldControl field={f} zoom={z} details={details} send={send} />
        </div>
      ))}
    </div>
  );
}

function FieldControl({
  field,
  zoom,
  details,
  send,
}: {
  field: FormField;
  zoom: number;
  details: Profile | null;
  send: (f: FormField, v: FieldValue) => void;
}) {
  const name = controlName(field);
  if (field.kind === 'text') return <TextControl field={field} zoom={zoom} details={details} send={send} />;
  if (field.kind === 'checkbox' || field.kind === 'radio') {
    return (
      <button
        type="button"
        className="form-check"
        role={field.kind === 'radio' ? 'radio' : 'checkbox'}
        aria-checked={field.checked}
        aria-label={name}
        onClick={() => {
          const v = clickValue(field);
          if (v !== null) send(field, { kind: 'checked', value: v });
        }}
      />
    );
  }
  if (field.kind === 'combo' || field.kind === 'list') {
    return (
      <select
        className="form-choice"
        aria-label={name}
        value={field.selected[0] ?? ''}
        onChange={(e) => send(field, { kind: 'choice', value: e.target.value === '' ? [] : [Number(e.target.value)] })}
      >
        <option value="" />
        {field.options.map((o, i) => (
          <option key={i} value={i}>
            {o}
          </option>
        ))}
      </select>
    );
  }
  return (
    <button type="button" className="form-sign m-btn sm" aria-label={`Sign: ${name}`} title="Click to sign" onClick={openSign}>
      Sign here
    </button>
  );
}

function TextControl({
  field,
  zoom,
  details,
  send,
}: {
  field: FormField;
  zoom: number;
  details: Profile | null;
  send: (f: FormField, v: FieldValue) => void;
}) {
  const [draft, setDraft] = useState<string | null>(null);
  const dropped = useRef(false);
  const suggestion = valueFor(field, details);
  const listId = `field-suggest-${field.index}-${field.name}`;
  const props = {
    className: `form-text${draft !== null ? ' editing' : ''}`,
    'aria-label': controlName(field),
    value: draft ?? field.value,
    style: { fontSize: fieldFontSize(field.rect[3]) * zoom, fontFamily: 'Helvetica, Arial, sans-serif' },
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
