// The text-document records in the application state.
import { getState, setState, type AppState } from '../base/store';
import { dropCopy } from './crashCopies';
import { flushEdits } from './liveEdits';
import { copyOfDefaultSetup, type TextDoc } from './model';

let lastId = 0;

export const textDocs = (s: AppState = getState()): TextDoc[] => s.tdocs as TextDoc[];

export const textDocById = (id: number, s: AppState = getState()): TextDoc | null => textDocs(s).find((d) => d.id === id) ?? null;

export function activeTextDoc(s: AppState = getState()): TextDoc | null {
  return s.view === 'doc' && s.tactive !== null ? textDocById(s.tactive, s) : null;
}

export function updateTextDoc(id: number, patch: Partial<TextDoc> | ((d: TextDoc) => Partial<TextDoc>)): void {
  setState((s) => ({
    tdocs: textDocs(s).map((d) => (d.id === id ? { ...d, ...(typeof patch === 'function' ? patch(d) : patch) } : d)),
  }));
}

export function showTextDoc(id: number): void {
  setState({ view: 'doc', tactive: id });
}

/** Adds a new record with the default setup and shows it. */
export function addTextDoc(fields: Pick<TextDoc, 'path' | 'title' | 'html' | 'dirty'>): TextDoc {
  lastId += 1;
  const doc: TextDoc = { id: lastId, ...fields, setup: copyOfDefaultSetup(), header: '', footer: '', pageNumbers: false, substitutions: [] };
  setState((s) => ({ tdocs: [...textDocs(s), doc] }));
  showTextDoc(doc.id);
  return doc;
}

export function newDocument(html = '<p></p>', title = 'Untitled document'): TextDoc {
  return addTextDoc({ path: null, title, html, dirty: html !== '<p></p>' });
}

/** Closes the record, or asks first when it has unsaved changes and `force` is not set. */
export function closeTextDoc(id: number, force = false): void {
  flushEdits(id);
  const s = getState();
  const doc = textDocById(id, s);
  if (!doc) return;
  if (doc.dirty && !force) {
    setState({ closingDoc: id });
    return;
  }
  // Closed without saving is let go: no later start offers it back.
  dropCopy(id);
  const at = textDocs(s).indexOf(doc);
  const tdocs = textDocs(s).filter((d) => d.id !== id);
  const next = tdocs[Math.min(at, tdocs.length - 1)]?.id ?? null;
  const view = tdocs.length ? 'doc' : s.docs.length ? 'pdf' : 'doc';
  setState({ tdocs, tactive: next, view, closingDoc: null });
}
