// The note editor (a small panel for a comment) and the text editor (a dashed
// box typed on the page), for new notes and texts and for editing existing
// ones, and what saving them sends.
import { useRef, useState } from 'react';
import { edit } from '../base/actions';
import type { Point, Spec } from './annotShapes';
import type { Doc } from '../base/store';
import { toolState, type AnnotInfo } from '../base/toolState';

export interface Editor {
  kind: 'note' | 'text' | 'callout';
  at: Point;
  tip?: Point;
  /** The text the editor starts with. */
  text?: string;
  /** The annotation being edited: a text or callout whose spec is replaced, or another one whose comment changes. */
  editing?: { id: string; spec?: Spec };
}

const hex = (c: number[]) => `#${c.map((v) => v.toString(16).padStart(2, '0')).join('')}`;

/** The annotation's own description, or null when it has none or it cannot be read. */
export function specOf(info: AnnotInfo): Spec | null {
  if (typeof info.spec !== 'string') return null;
  try {
    const spec = JSON.parse(info.spec);
    return spec && typeof spec === 'object' && typeof spec.kind === 'string' ? spec : null;
  } catch {
    return null;
  }
}

/** The editor a double click on the annotation opens, or null for stamps and redaction marks. */
export function editorFor(info: AnnotInfo): Editor | null {
  if (info.kind === 'redact') return null;
  const spec = specOf(info);
  const [x, y, , h] = info.rect;
  const said = (v: unknown) => (typeof v === 'string' ? v : '');
  if (spec?.kind === 'text') return { kind: 'text', at: [x + 1, y + 1], text: said(spec.text), editing: { id: info.id, spec } };
  if (spec?.kind === 'callout') {
    return { kind: 'callout', at: [Number(spec.x), Number(spec.y)], text: said(spec.text), editing: { id: info.id, spec } };
  }
  if (info.kind === 'stamp') return null;
  return { kind: 'note', at: [x, y + h], text: said(info.contents), editing: { id: info.id } };
}

/** The change saving the editor's text makes, or null when it makes none. */
export function savedEdit(uid: number, editor: Editor, text: string): Spec | null {
  const s = toolState();
  const [x, y] = editor.at;
  const was = editor.editing;
  if (was?.spec) {
    if (text === (editor.text ?? '')) return null;
    if (!text.trim()) return { kind: 'deleteAnnot', uid, id: was.id };
    const spec = was.spec.kind === 'text' ? { ...was.spec, text, x, y } : { ...was.spec, text };
    return { kind: 'replaceAnnot', uid, id: was.id, spec };
  }
  if (was) return text === (editor.text ?? '') ? null : { kind: 'updateAnnot', uid, id: was.id, contents: text };
  if (!text.trim()) return null;
  if (editor.kind === 'note') return { kind: 'addAnnot', uid, spec: { kind: 'note', x, y, color: [40, 85, 249], contents: text } };
  const common = { x, y, text, size: s.fontSize, color: s.color, opacity: s.opacity };
  if (editor.kind === 'text') return { kind: 'addAnnot', uid, spec: { kind: 'text', ...common } };
  return { kind: 'addAnnot', uid, spec: { kind: 'callout', ...common, tip: editor.tip } };
}

export function saveEditor(doc: Doc, uid: number, editor: Editor, text: string | null): void {
  if (text === null) return;
  const change = savedEdit(uid, editor, text);
  if (change) void edit(change, doc);
}

export function EditorBox({ editor, zoom, done: finish }: { editor: Editor; zoom: number; done: (text: string | null) => void }) {
  const [text, setText] = useState(editor.text ?? '');
  // Closing takes the focus away, which must not save a second time.
  const closed = useRef(false);
  const done = (value: string | null) => {
    if (closed.current) return;
    closed.current = true;
    finish(value);
  };
  const note = editor.kind === 'note';
  const s = toolState();
  const spec = editor.editing?.spec;
  const size = (typeof spec?.size === 'number' ? spec.size : s.fontSize) * zoom;
  const colour = Array.isArray(spec?.color) ? (spec.color as number[]) : s.color;
  const typed = note ? undefined : { fontSize: size, color: hex(colour.slice(0, 3)) };
  return (
    <div className={note ? 'annot-note-editor absolute w-64 p-2 bg-surface text-text border border-line rounded-lg [box-shadow:0_6px_24px_#0003] [&_textarea]:w-full' : 'annot-text-editor absolute [&_textarea]:border [&_textarea]:border-dashed [&_textarea]:border-blue [&_textarea]:bg-transparent [&_textarea]:font-[Helvetica,Arial,"Liberation_Sans",sans-serif] [&_textarea]:leading-[1.2] [&_textarea]:resize-none'} style={{ left: editor.at[0] * zoom, top: editor.at[1] * zoom }} onPointerDown={(e) => e.stopPropagation()}>
      {note && <div className="annot-editor-head">{editor.editing ? 'Comment' : 'New note'}</div>}
      <textarea
        autoFocus
        aria-label={note ? 'Note text' : 'Text'}
        placeholder={note ? 'Write a comment' : 'Type here'}
        rows={note ? 4 : Math.max(1, text.split('\n').length)}
        value={text}
        style={typed}
        onChange={(e) => setText(e.target.value)}
        onBlur={() => !note && done(text)}
        onKeyDown={(e) => {
          if (e.key === 'Escape') done(null);
          else if (note && e.key === 'Enter' && e.ctrlKey) done(text);
          else if (!note && e.key === 'Enter' && !e.shiftKey) {
            e.preventDefault();
            done(text);
          }
        }}
      />
      {note && (
        <div className="annot-editor-buttons flex justify-end gap-1.5 mt-1.5">
          <button className="m-btn" onClick={() => done(null)}>Cancel</button>
          <button className="m-btn primary" aria-label="Save note" onClick={() => done(text)}>Save</button>
        </div>
      )}
    </div>
  );
}
