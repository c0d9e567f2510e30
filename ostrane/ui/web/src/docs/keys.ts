// The editor view's keys, held with Ctrl (or Cmd).
import type { Editor } from '@tiptap/core';
import { getState } from '../base/store';
import { newDocument } from './records';
import { saveDocument, saveDocumentAs } from './files';
import { exportDocumentPdf } from './print';

/** Binds the keys while the view is mounted; `zoom` gets +0.1, −0.1, or 0 for 100 %. */
export function bindDocKeys(editor: Editor, id: number, zoom: (step: number) => void, openFind: () => void): () => void {
  const onKey = (e: KeyboardEvent) => {
    const s = getState();
    if (!(e.ctrlKey || e.metaKey) || s.view !== 'doc' || s.tactive !== id || s.dialog || s.palette) return;
    const key = e.key.toLowerCase();
    const act = (f: () => unknown) => (e.preventDefault(), e.stopPropagation(), void f());
    if (key === 's') act(() => (e.shiftKey ? saveDocumentAs(id) : saveDocument(id)));
    else if (key === 'p' || (key === 'e' && e.shiftKey)) act(() => exportDocumentPdf(id));
    else if (key === '=' || key === '+') act(() => zoom(0.1));
    else if (key === '-') act(() => zoom(-0.1));
    else if (key === '0') act(() => zoom(0));
    else if (key === 'enter') act(() => editor.chain().focus().insertContent({ type: 'pageBreak' }).run());
    else if (key === 'f' || key === 'h') act(openFind);
    else if (key === 'n' && !e.shiftKey) act(() => newDocument());
  };
  window.addEventListener('keydown', onKey, true);
  return () => window.removeEventListener('keydown', onKey, true);
}
