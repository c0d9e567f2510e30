// Comparing the active drawing with a previous revision: opening the revision
// in the background, pairing its sheets with the current ones, finding the
// changed regions of a pair of sheets, the word-by-word text comparison and
// turning changes into revision clouds.
import * as engine from './engine';
import { errText, type CompareTextResult, type OpenedDoc, type Rect } from './engine';
import { isDocumentLike, openErrorText, openPath } from './opening';
import { addMarkups, undo } from './saving';
import { activeDoc, docById, focusRect, getState, setState, toast, updateDoc, type DocState } from './store';

export type CompareShow = 'overlay' | 'current' | 'previous';
export type CompareKind = 'drawing' | 'text';

export interface WordRun {
  page: number;
  boxes: [number, Rect][];
  text?: string;
}

export interface TextChange {
  kind: 'insert' | 'delete' | 'replace';
  a: WordRun | null;
  b: WordRun | null;
  anchor: WordRun | null;
}

export interface TextResult extends Omit<CompareTextResult, 'changes'> {
  changes: TextChange[];
}

export interface TextState {
  result: TextResult | null;
  running: boolean;
  at: number;
}

export interface CompareState {
  /** The previous revision, opened without markups. */
  doc: OpenedDoc;
  /** Its id, also read when the current document closes. */
  prevDoc: number;
  page: number;
  show: CompareShow;
  kind: CompareKind;
  changes: Rect[] | null;
  rasterOnly: boolean;
  finding: boolean;
  text: TextState | null;
}

export const TEXT_KINDS = {
  insert: { label: 'Added', fill: 'rgba(29,122,70,.26)', solid: '#1D7A46' },
  delete: { label: 'Removed', fill: 'rgba(196,48,43,.24)', solid: '#C4302B' },
  replace: { label: 'Changed', fill: 'rgba(214,138,0,.30)', solid: '#D68A00' },
} as const;

export const ADDED_COLOUR = '#F06424';
export const REMOVED_COLOUR = '#2563EB';

export const compareOf = (d: DocState | null | undefined): CompareState | null =>
  (d?.compare as CompareState | null | undefined) ?? null;

function setCompare(docId: number, patch: Partial<CompareState> | ((c: CompareState) => Partial<CompareState>)): void {
  updateDoc(docId, (d) => {
    const c = compareOf(d);
    if (!c) return {};
    return { compare: { ...c, ...(typeof patch === 'function' ? patch(c) : patch) } as DocState['compare'] };
  });
}

// ---------------------------------------------------------------------------
// Pure rules

/** The previous sheet for a current one: the first with the same label, else the same index (capped). */
export function pairSheet(current: Pick<OpenedDoc, 'pages'>, index: number, previous: Pick<OpenedDoc, 'pages'>): number {
  const label = current.pages[index]?.label;
  if (label) {
    const match = previous.pages.findIndex((p) => p.label === label);
    if (match >= 0) return match;
  }
  return Math.max(0, Math.min(index, previous.pages.length - 1));
}

/** Current sheet width over the previous sheet's width (at least 1 pt). */
export function previousScale(d: DocState): number {
  const c = compareOf(d);
  if (!c) return 1;
  const prev = c.doc.pages[c.page];
  return d.pages[d.page].w / Math.max(1, prev?.w ?? 1);
}

/** The change shown after stepping by one from `at` in a list of `count`, wrapping at both ends. */
export function stepChange(at: number, count: number, by: 1 | -1): number {
  if (count <= 0) return -1;
  if (at < 0) return by > 0 ? 0 : count - 1;
  return (at + by + count) % count;
}

export const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? '' : 's'}`;

/** The four corners of a region, clockwise from the top-left. */
export function regionCorners([x, y, w, h]: Rect): [number, number][] {
  return [
    [x, y],
    [x + w, y],
    [x + w, y + h],
    [x, y + h],
  ];
}

function placePage(run: WordRun | null, fallback: number, last: number): number {
  const page = run?.boxes[0]?.[0] ?? run?.page ?? fallback;
  return Math.max(0, Math.min(page, last));
}

// ---------------------------------------------------------------------------
// Starting and stopping

export async function chooseCompare(kind?: CompareKind): Promise<void> {
  const d = activeDoc(getState());
  if (!d) return;
  try {
    const picked = await engine.openDialog({
      multiple: false,
      title: 'Choose the previous revision',
      filters: [{ name: 'PDF drawings', extensions: ['pdf'] }],
    });
    if (picked === null) return;
    const path = Array.isArray(picked) ? picked[0] : picked;
    if (path) await compareWith(path, kind ?? compareOf(d)?.kind);
  } catch (e) {
    toast('error', 'Could not show the open dialog', errText(e));
  }
}

export async function compareWith(path: string, kind?: CompareKind): Promise<void> {
  const d = activeDoc(getState());
  if (!d) return;
  setState({ busy: 'Opening the previous revision…' });
  try {
    let opened: OpenedDoc;
    try {
      opened = await engine.openPdf(path, null, false);
    } catch (e) {
      const text = errText(e);
      toast(
        'error',
        'Could not open that revision',
        text === 'password'
          ? "It's protected with a password, and Velmo can't compare protected revisions yet."
          : openErrorText(text),
      );
      return;
    }
    const old = compareOf(docById(d.id));
    if (old) engine.closePdf(old.prevDoc);
    const current = docById(d.id) ?? d;
    const chosen: CompareKind = kind ?? (isDocumentLike(current) && isDocumentLike(opened) ? 'text' : 'drawing');
    const state: CompareState = {
      doc: opened,
      prevDoc: opened.id,
      page: pairSheet(current, current.page, opened),
      show: chosen === 'text' ? 'current' : 'overlay',
      changes: null,
      rasterOnly: false,
      finding: false,
      kind: chosen,
      text: null,
    };
    updateDoc(d.id, { compare: state as unknown as DocState['compare'] });
    setState({ mode: 'compare', tool: 'select' });
    if (chosen === 'text') void runTextCompare(d.id);
    else void findChanges(d.id);
  } finally {
    setState({ busy: null });
  }
}

/** Opens the newer of two revisions and compares it with the older one. */
export async function compareFiles(paths: string[]): Promise<void> {
  const pdfs = paths.filter((p) => p.toLowerCase().endsWith('.pdf'));
  if (!pdfs.length) return;
  const ordered = await engine.compareOrder(pdfs).catch(() => pdfs);
  const newest = ordered[ordered.length - 1];
  await openPath(newest);
  if (ordered.length === 1) return void chooseCompare();
  const older = ordered[ordered.length - 2];
  const name = (p: string) => p.split(/[\\/]/).pop() ?? p;
  if (ordered.length > 2) toast('info', 'Comparing the two newest files', `${name(newest)} against ${name(older)}.`);
  await compareWith(older);
}

export function closeCompare(docId = getState().active): void {
  const d = docById(docId);
  const c = compareOf(d);
  if (!d || !c) return;
  engine.closePdf(c.prevDoc);
  updateDoc(d.id, { compare: null });
  setState({ mode: 'select', tool: 'select' });
}

// ---------------------------------------------------------------------------
// Drawing changes

export async function findChanges(docId = getState().active): Promise<void> {
  const d = docById(docId);
  const c = compareOf(d);
  if (!d || !c || c.kind === 'text') return;
  const asked = { page: d.page, prev: c.page, prevDoc: c.prevDoc };
  setCompare(d.id, { finding: true });
  try {
    const found = await engine.compareChanges(d.id, asked.page, asked.prevDoc, asked.prev);
    const now = docById(d.id);
    const still = compareOf(now);
    // An answer for a pair that is no longer shown is dropped.
    if (!now || !still || now.page !== asked.page || still.page !== asked.prev || still.prevDoc !== asked.prevDoc) return;
    setCompare(d.id, { changes: found.regions, rasterOnly: found.rasterOnly, finding: false });
  } catch (e) {
    setCompare(d.id, { finding: false });
    toast('error', 'Could not compare', errText(e));
  }
}

/** The current sheet changed while comparing: pair again and look for changes. */
export function currentSheetChanged(docId: number): void {
  const d = docById(docId);
  const c = compareOf(d);
  // A text change being shown picks both sheets itself.
  if (!d || !c || c.kind === 'text') return;
  setCompare(d.id, { changes: null, page: pairSheet(d, d.page, c.doc) });
  void findChanges(d.id);
}

export function setComparePage(index: number, docId = getState().active): void {
  const d = docById(docId);
  if (!compareOf(d) || !d) return;
  setCompare(d.id, { page: index, changes: null });
  void findChanges(d.id);
}

export function setCompareShow(show: CompareShow, docId = getState().active): void {
  if (docId !== null) setCompare(docId, { show });
}

export function setCompareKind(kind: CompareKind, docId = getState().active): void {
  const d = docById(docId);
  const c = compareOf(d);
  if (!d || !c || c.kind === kind) return;
  if (kind === 'text') {
    setCompare(d.id, { kind, show: c.show === 'overlay' ? 'current' : c.show });
    if (!c.text?.result) void runTextCompare(d.id);
  } else {
    setCompare(d.id, { kind });
    if (!c.changes) void findChanges(d.id);
  }
}

/** Clouds the regions on the current sheet, all in one markup command. */
export async function cloudChanges(regions: Rect[], docId = getState().active): Promise<void> {
  const d = docById(docId);
  if (!d || !regions.length) return;
  const drafts = regions.map((r) => ({
    kind: 'cloud',
    page: d.page,
    geom: { t: 'poly', pts: regionCorners(r) },
    subject: 'Revision change',
  }));
  const change = await addMarkups(drafts);
  if (!change) return;
  const title = regions.length === 1 ? 'Change clouded' : `${regions.length} changes clouded`;
  toast('success', title, 'Add a comment to each in the review panel.', {
    label: 'Undo',
    run: () => void undo(),
  });
}

export function focusRegion(rect: Rect, docId = getState().active): void {
  const d = docById(docId);
  if (d) focusRect({ doc: d.id, page: d.page, rect, zoom: true });
}

// ---------------------------------------------------------------------------
// Text changes

export async function runTextCompare(docId = getState().active): Promise<void> {
  const d = docById(docId);
  const c = compareOf(d);
  if (!d || !c) return;
  setCompare(d.id, { text: { result: null, running: true, at: -1 } });
  try {
    const result = (await engine.compareText(d.id, c.prevDoc)) as unknown as TextResult;
    setCompare(d.id, { text: { result, running: false, at: -1 } });
    if (result && !result.changes.length)
      toast('success', 'No differences in the text', 'The two files say the same thing, word for word.');
  } catch (e) {
    setCompare(d.id, { text: null });
    toast('error', 'Could not compare the text', errText(e));
  }
}

export function showTextChange(index: number, docId = getState().active): void {
  const d = docById(docId);
  const c = compareOf(d);
  const change = c?.text?.result?.changes[index];
  if (!d || !c || !change) return;
  const before = change.a ?? change.anchor;
  const now = change.b ?? change.anchor;
  const side: CompareShow =
    change.kind === 'delete' ? 'previous' : change.kind === 'insert' ? 'current' : c.show === 'previous' ? 'previous' : 'current';
  const page = placePage(now, d.page, d.pages.length - 1);
  const prevPage = placePage(before, c.page, c.doc.pages.length - 1);
  updateDoc(d.id, (doc) => ({
    page,
    view: page === doc.page ? doc.view : null,
    compare: { ...(doc.compare as object), page: prevPage, show: side, text: { ...c.text!, at: index } } as DocState['compare'],
  }));
  const place = side === 'previous' ? before : now;
  const sheet = side === 'previous' ? prevPage : page;
  const box = place?.boxes.find(([p]) => p === sheet)?.[1];
  if (!box) return;
  const after = docById(d.id);
  const k = side === 'previous' && after ? previousScale(after) : 1;
  const rect: Rect = [box[0] * k, box[1] * k, box[2] * k, box[3] * k];
  requestAnimationFrame(() => focusRect({ doc: d.id, page, rect, zoom: true }));
}

export function stepTextChange(by: 1 | -1, docId = getState().active): void {
  const c = compareOf(docById(docId));
  const count = c?.text?.result?.changes.length ?? 0;
  if (!count) return;
  showTextChange(stepChange(c!.text!.at, count, by), docId);
}

/** What the sheet shows for a picture while comparing: the key part and how to fetch it. */
export function comparePicture(
  d: DocState,
  mode: string,
): { source: string; fetch: (region: engine.RenderRegion, kind: engine.RenderKind) => Promise<engine.Picture | null> } | null {
  const c = compareOf(d);
  if (mode !== 'compare' || !c || c.show === 'current') return null;
  if (c.show === 'overlay') {
    return {
      source: `overlay:${c.prevDoc}:${c.page}`,
      fetch: (region) => engine.renderOverlay(d.id, d.page, c.prevDoc, c.page, region),
    };
  }
  const k = previousScale(d);
  return {
    source: `previous:${c.prevDoc}:${c.page}`,
    fetch: (region, kind) => engine.render(c.prevDoc, c.page, { ...region, scale: region.scale * k }, kind),
  };
}
