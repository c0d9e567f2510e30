// Redaction on the page: the marks of the active drawing, stepping through
// them, marking areas and text, finding and marking, and applying the marks
// then saving the result as a new file. The rules the dialogs follow are
// plain functions here so they can be tested alone.
import { useEffect, useState } from 'react';
import * as engine from '../engine';
import type { Rect, RedactionReport } from '../engine';
import { setTool } from '../markup/editing';
import { samePath } from '../paths';
import { afterCommits, edit, redactedPath, saveTo, undo } from '../saving';
import { docById, focusRect, getState, setState, toast, updateDoc, useStore, type DocState } from '../store';
import { gotoPage } from '../view';
import { counted, labelOrNull, type FindForm } from './redactRules';

export * from './redactRules';

export const MARK_COLOUR = '#C4302B';
export const CURRENT_COLOUR = '#F06424';
export const LABEL_LIMIT = 40;

export const PATTERNS: readonly { id: string; label: string }[] = [
  { id: 'email', label: 'Email addresses' },
  { id: 'phone', label: 'Phone numbers' },
  { id: 'card', label: 'Card numbers' },
  { id: 'tfn', label: 'Tax file numbers (TFN)' },
  { id: 'abn', label: 'ABNs' },
  { id: 'date', label: 'Dates' },
];

export const EXAMPLE_EXPRESSION = String.raw`\$[\d,]+\.\d{2}`;

export interface Mark {
  uid: number;
  page: number;
  id: string;
  rect: Rect;
  rects: Rect[];
  label: string | null;
}

export const isRedactTool = (tool: string): boolean => tool === 'redact' || tool === 'redacttext';

/** What the tool-options strip says while a redaction tool is chosen. */
export const redactHint = (tool: string): string =>
  `${tool === 'redacttext' ? "Drag across the sheet's text to mark it." : 'Drag over any area to mark it.'} Nothing is removed until you apply.`;



/** Marks as the back end lists them; anything malformed is left out. */
export function readMarks(raw: unknown): Mark[] {
  if (!Array.isArray(raw)) return [];
  const rect = (v: unknown): v is Rect => Array.isArray(v) && v.length === 4 && v.every((n) => typeof n === 'number');
  const out: Mark[] = [];
  for (const m of raw as Record<string, unknown>[]) {
    if (typeof m?.uid !== 'number' || typeof m.page !== 'number' || typeof m.id !== 'string' || !rect(m.rect)) continue;
    const rects = Array.isArray(m.rects) ? (m.rects as unknown[]).filter(rect) : [];
    out.push({ uid: m.uid, page: m.page, id: m.id, rect: m.rect, rects, label: typeof m.label === 'string' ? m.label : null });
  }
  return out;
}




/** The `find` member of findAndRedact. */
export function findPayload(form: FindForm) {
  return {
    query: form.query,
    regex: form.regex,
    matchCase: form.matchCase,
    wholeWord: form.regex ? false : form.wholeWord,
    patterns: PATTERNS.map((p) => p.id).filter((id) => form.patterns.includes(id)),
  };
}

export function foundText(marks: Mark[]): [string, string] {
  const sheets = new Set(marks.map((m) => m.page)).size;
  return [
    `Marked ${counted(marks.length, 'place')} on ${counted(sheets, 'sheet')}`,
    'Step through them with the arrows; Unmark takes one off. Nothing is removed until you apply.',
  ];
}



/** A target the redacted file may not take: the drawing's own file. */
export const isOwnPath = (target: string, docPath: string): boolean => samePath(target, docPath);

// ---------------------------------------------------------------------------
// The marks of a drawing

/** The current mark: the one last stepped to. */
let currentMark: string | null = null;
const currentListeners = new Set<() => void>();
const setCurrent = (id: string | null) => {
  currentMark = id;
  for (const l of [...currentListeners]) l();
};
export const clearCurrentMark = () => setCurrent(null);

export function useCurrentMark(): string | null {
  const [id, setId] = useState(currentMark);
  useEffect(() => {
    const l = () => setId(currentMark);
    currentListeners.add(l);
    return () => void currentListeners.delete(l);
  }, []);
  return id;
}

/** The drawing's marks, read again when the document, its pages, history or redactRev change. */
export function useMarks(doc: DocState | null): Mark[] {
  const rev = useStore((s) => s.redactRev);
  const [marks, setMarks] = useState<Mark[]>([]);
  const pagesKey = doc ? doc.pages.map((p) => `${p.uid}:${p.rev}`).join(',') : '';
  const undoLabel = doc?.meta.undoLabel ?? null;
  const redoLabel = doc?.meta.redoLabel ?? null;
  useEffect(() => {
    if (!doc) {
      setMarks([]);
      return;
    }
    let live = true;
    engine.redactionMarks(doc.id).then(
      (raw) => live && setMarks(readMarks(raw)),
      () => live && setMarks([]),
    );
    return () => {
      live = false;
    };
  }, [doc?.id, rev, pagesKey, undoLabel, redoLabel]);
  return marks;
}

export async function readMarksOf(docId: number): Promise<Mark[]> {
  return readMarks(await engine.redactionMarks(docId).catch(() => []));
}

// ---------------------------------------------------------------------------
// Actions

/** One mark from a drag over the sheet. */
export async function markAreas(doc: DocState, page: number, rects: Rect[]): Promise<boolean> {
  const uid = doc.pages[page]?.uid;
  if (uid === undefined || !rects.length) return false;
  return edit({ kind: 'addRedactions', items: [{ uid, rects, label: labelOrNull(getState().redactLabel) }] }, doc.id);
}

export function gotoMark(doc: DocState, mark: Mark): void {
  setCurrent(mark.id);
  if (getState().active === doc.id) gotoPage(mark.page);
  else updateDoc(doc.id, { page: mark.page, view: null });
  requestAnimationFrame(() => focusRect({ doc: doc.id, page: mark.page, rect: mark.rect, zoom: true }));
}

const undoAction = { label: 'Undo', run: () => void undo() };

export async function unmarkCurrent(doc: DocState, marks: Mark[]): Promise<void> {
  const mark = marks.find((m) => m.id === currentMark);
  setCurrent(null);
  if (!mark) return;
  if (await edit({ kind: 'unmark', uid: mark.uid, id: mark.id }, doc.id)) toast('info', 'Unmarked', undefined, undoAction);
}

export async function unmarkAll(doc: DocState, marks: Mark[]): Promise<void> {
  setCurrent(null);
  if (await edit({ kind: 'removeRedactions' }, doc.id))
    toast('info', `${counted(marks.length, 'mark')} removed`, 'Nothing was redacted.', undoAction);
}

/** Marks every match; true when the dialog may close. */
export async function runFind(doc: DocState, form: FindForm): Promise<boolean> {
  const before = new Set((await readMarksOf(doc.id)).map((m) => m.id));
  const done = await edit({ kind: 'findAndRedact', find: findPayload(form), label: labelOrNull(getState().redactLabel) }, doc.id);
  if (!done) return false;
  const added = (await readMarksOf(doc.id)).filter((m) => !before.has(m.id));
  setState((s) => ({ redactRev: s.redactRev + 1 }));
  const [title, body] = foundText(added);
  toast('success', title, body, undoAction);
  if (!isRedactTool(getState().tool)) setTool('redact');
  return true;
}

export async function defaultTarget(doc: DocState): Promise<string> {
  const report = await engine.redactionReport(doc.id).catch(() => null);
  return redactedPath(doc.path, report);
}

/** Applies every mark, checks the result, and saves it to `target`. */
export async function applyAndSave(docId: number, target: string, black: boolean, clean: boolean): Promise<void> {
  await afterCommits();
  setState({ dialog: null, busy: 'Removing the marked content…' });
  try {
    const applied = await edit({ kind: 'applyRedactions', color: black ? [0, 0, 0] : [255, 255, 255], clean }, docId);
    if (!applied) return;
    setState({ redactPreview: false });
    setCurrent(null);
    setTool('select');
    const report = (await engine.redactionReport(docId).catch(() => null)) as RedactionReport | null;
    if (!report) return;
    const traces = typeof report.traces === 'number' ? report.traces : 0;
    if (traces > 0) {
      toast(
        'error',
        `Check failed: ${counted(traces, 'trace')} of marked content still found`,
        'Nothing was saved. Undo brings the content back; try marking a larger area.',
        undoAction,
      );
      return;
    }
    const name = target.split('/').pop() || target;
    setState({ busy: `Saving ${name} and checking it…` });
    const saved = docById(docId) ? await saveTo(docId, target, false) : false;
    if (!saved)
      toast(
        'error',
        'The redacted file was not saved',
        'The content is removed in this window only. Save as to choose another name, or Undo to bring it back.',
        undoAction,
      );
  } finally {
    setState({ busy: null });
  }
}
