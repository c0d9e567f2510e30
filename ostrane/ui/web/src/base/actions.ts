// What the user does with whole documents: open, combine, repair, close, save
// and edit them, and move between tabs. Every outcome is a toast.
import { fileName, isPdfPath, replacePdfEnding } from '@velmo/paths';
import { loadDeferredPartsOnceDrawn } from '@velmo/later';
import { reportFirstPaint } from '@velmo/startTimes';
import { answerClosing, type SaveAnswer } from '@velmo/closing';
import {
  closePdf,
  combineFiles,
  destroyWindow,
  editDoc,
  errText,
  invoke,
  perfReport,
  isDesktop,
  openDialog,
  openPdf,
  saveDialog,
  saveDoc,
  type DocState,
  type Edit,
  type FileFilter,
} from './bridge';
import { addRecent, removeRecent, restorePlace } from './prefs';
import { activeDoc, docById, getState, patchDoc, setState, showToast, type Doc, type ToastAction } from './store';

const PICTURES = ['png', 'jpg', 'jpeg', 'tif', 'tiff', 'webp', 'bmp', 'gif'];
const PDF_FILTER: FileFilter = { name: 'PDF', extensions: ['pdf'] };

export const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? '' : 's'}`;

/** A new tab's view fields. */
export const freshDoc = (state: DocState): Doc => ({ ...state, zoom: 1, fit: 'width', page: 0, search: null, sel: [] });

export function addTab(doc: Doc): void {
  setState((s) => ({ docs: [...s.docs, doc], active: doc.id, view: 'pdf' }));
}

// ---------------------------------------------------------------------------
// Opening

const openingNow = new Set<string>();
let openStarted = 0;

export const openStartedAt = () => openStarted;

export async function openPaths(paths: string[]): Promise<void> {
  const pictures: string[] = [];
  for (const path of paths) {
    if (isPdfPath(path)) await openPath(path);
    else if (PICTURES.includes(path.slice(path.lastIndexOf('.') + 1).toLowerCase())) pictures.push(path);
  }
  if (pictures.length) await combine(pictures);
}

export async function openPath(path: string, password?: string): Promise<void> {
  const open = getState().docs.find((d) => d.path === path);
  if (open) {
    setState({ active: open.id, view: 'pdf' });
    return;
  }
  if (openingNow.has(path)) return;
  openingNow.add(path);
  setState({ opening: path });
  openStarted = performance.now();
  try {
    const state = await openPdf(path, password ?? null);
    addTab(restorePlace(freshDoc(state)));
    setState({ opening: null, password: null });
    addRecent(path);
  } catch (e) {
    setState({ opening: null });
    openFailed(path, errText(e), password !== undefined);
  } finally {
    openingNow.delete(path);
  }
}

function openFailed(path: string, text: string, triedPassword: boolean): void {
  const name = fileName(path);
  if (text === 'password') {
    setState({ password: { path, retry: triedPassword } });
  } else if (text.startsWith('could not read file')) {
    setState({ password: null });
    showToast('error', 'Could not open', `${name} isn't there any more.`);
    removeRecent(path);
  } else if (text.includes('SecurityError') || text.includes('UnsupportedSecurityScheme')) {
    showToast(
      'error',
      'Could not open',
      `${name} uses publisher DRM (such as FileOpen) that only the publisher's own reader can open. Ostrane can't open it, and neither can most PDF editors.`,
    );
  } else {
    const repairAction = isDesktop ? { label: 'Try to repair', run: () => void repair(path) } : undefined;
    showToast('error', 'Could not open', `${name} looks damaged.`, repairAction);
  }
}

export const cancelPassword = () => setState({ password: null });

/** The native open dialog's choice as a list; empty when cancelled. */
async function choose(multiple: boolean, filter: FileFilter): Promise<string[]> {
  const picked = await openDialog({ multiple, filters: [filter] });
  return picked === null ? [] : Array.isArray(picked) ? picked : [picked];
}

export async function pickAndOpen(): Promise<void> {
  if (!isDesktop) return openPath('sample-24p.pdf');
  try {
    await openPaths(await choose(true, PDF_FILTER));
  } catch (e) {
    showToast('error', 'Could not open', errText(e));
  }
}

export async function pickAndCombine(): Promise<void> {
  if (!isDesktop) return;
  const paths = await choose(true, { name: 'PDF and images', extensions: ['pdf', ...PICTURES] }).catch(() => []);
  await combine(paths);
}

export async function combine(paths: string[]): Promise<void> {
  if (!paths.length) return;
  setState({ busy: paths.length > 1 ? `Combining ${paths.length} files…` : 'Creating PDF…' });
  try {
    const state = await combineFiles(paths);
    addTab(freshDoc(state));
    setState({ mode: 'pages' });
    showToast('success', 'Combined', `${plural(state.pages.length, 'page')}. Save to choose where it goes.`);
  } catch (e) {
    const text = errText(e);
    showToast('error', 'Could not combine', text === 'password' ? 'One of the PDFs is password protected.' : text);
  } finally {
    setState({ busy: null });
  }
}

export type HomeKind = 'combine' | 'compress' | 'sign' | 'images';

/** The home screen's drop tiles and the command line's combine and compress jobs. */
export async function homeAction(kind: HomeKind, given?: string[]): Promise<void> {
  let paths = given;
  if (!paths) {
    const filter =
      kind === 'images'
        ? { name: 'Pictures', extensions: PICTURES }
        : kind === 'combine'
          ? { name: 'PDFs and pictures', extensions: ['pdf', ...PICTURES] }
          : PDF_FILTER;
    paths = await choose(kind === 'combine' || kind === 'images', filter).catch(() => []);
    if (!paths.length) return;
  }
  if (kind === 'combine' || kind === 'images') return combine(paths);
  const pdf = paths.find(isPdfPath);
  if (!pdf) {
    showToast('info', 'That needs a PDF', 'Drop a PDF here.');
    return;
  }
  await openPath(pdf);
  if (!getState().docs.some((d) => d.path === pdf)) return;
  if (kind === 'compress') setState({ dialog: 'optimize' });
  else setState({ mode: 'annotate', dialog: 'sign' });
}

export async function repair(path: string): Promise<void> {
  setState({ busy: 'Repairing…' });
  try {
    const state = await invoke<DocState>('repair_pdf', { path });
    addTab(freshDoc(state));
    showToast('success', 'Repaired', 'Check it looks right, then save it.');
  } catch (e) {
    showToast('error', "Couldn't repair it", errText(e));
  } finally {
    setState({ busy: null });
  }
}

// ---------------------------------------------------------------------------
// Tabs

const reopenStack: string[] = [];
let pendingClose: number[] = [];

export function closeDoc(id: number, force = false): void {
  const s = getState();
  const doc = docById(id, s);
  if (!doc) return;
  if (doc.dirty && !force) {
    if (s.closing && s.closing.doc !== id) {
      if (!pendingClose.includes(id)) pendingClose.push(id);
      return;
    }
    setState({ closing: { doc: id, quit: false }, active: id, view: 'pdf' });
    return;
  }
  closePdf(id);
  if (!doc.untitled) reopenStack.push(doc.path);
  const at = s.docs.indexOf(doc);
  const docs = s.docs.filter((d) => d.id !== id);
  const active = s.active === id ? (docs[Math.min(at, docs.length - 1)]?.id ?? null) : s.active;
  setState({ docs, active });
}

export function cycleTab(d: 1 | -1): void {
  const { docs, active } = getState();
  if (docs.length < 2) return;
  const at = docs.findIndex((doc) => doc.id === active);
  setState({ active: docs[(at + d + docs.length) % docs.length].id, view: 'pdf' });
}

/** Pins or unpins a tab; pinned tabs stand first, each group in its order. */
export function togglePin(id: number): void {
  setState((s) => {
    const docs = s.docs.map((d) => (d.id === id ? { ...d, pinned: !d.pinned } : d));
    return { docs: [...docs.filter((d) => d.pinned), ...docs.filter((d) => !d.pinned)] };
  });
}

/** Drops a dragged tab on another of the same group: after it when dragged right, before it when dragged left. */
export function moveTab(id: number, target: number): void {
  const { docs } = getState();
  const from = docs.findIndex((d) => d.id === id);
  const to = docs.findIndex((d) => d.id === target);
  if (from < 0 || to < 0 || from === to || !!docs[from].pinned !== !!docs[to].pinned) return;
  const rest = docs.filter((d) => d.id !== id);
  const at = rest.findIndex((d) => d.id === target) + (from < to ? 1 : 0);
  setState({ docs: [...rest.slice(0, at), docs[from], ...rest.slice(at)] });
}

export async function reopenClosed(): Promise<void> {
  while (reopenStack.length) {
    const path = reopenStack.pop()!;
    if (getState().docs.some((d) => d.path === path)) continue;
    await openPath(path);
    return;
  }
}

/** True when the window may close now; otherwise the first unsaved document is asked about. */
export function requestQuit(): boolean {
  const dirty = getState().docs.find((d) => d.dirty);
  if (!dirty) return true;
  setState({ closing: { doc: dirty.id, quit: true }, active: dirty.id, view: 'pdf' });
  return false;
}

export async function resolveClosing(choice: SaveAnswer): Promise<void> {
  await answerClosing(choice, {
    closing: () => getState().closing,
    clear: () => setState({ closing: null }),
    cancelled: () => {
      pendingClose = [];
    },
    save,
    close: (doc) => closeDoc(doc, true),
    quit: () => {
      if (requestQuit()) destroyWindow().catch(() => {});
    },
    closeNext: () => {
      while (pendingClose.length) {
        const next = pendingClose.shift()!;
        if (docById(next)) {
          closeDoc(next);
          return;
        }
      }
    },
  });
}

// ---------------------------------------------------------------------------
// Saving

const samePathIgnoringCase = (a: string | undefined, b: string) => a !== undefined && a.toLowerCase() === b.toLowerCase();

export const needsRedactedSaveAs = (doc: Doc): boolean => !!doc.redaction && samePathIgnoringCase(doc.redaction.original, doc.path);

export async function redactedPath(doc: Doc): Promise<string> {
  const base = doc.redaction?.original ?? doc.path;
  const proposed = replacePdfEnding(base, '-redacted.pdf');
  if (!isDesktop) return proposed;
  return invoke<string>('unique_path', { path: proposed }).catch(() => proposed);
}

/** Merges a new back-end state into its document record, keeping the view where it can. */
export function applyState(state: DocState): void {
  patchDoc(state.id, (d) => {
    const changed =
      d.pages.length !== state.pages.length || d.pages.some((p, i) => p.uid !== state.pages[i].uid || p.rev !== state.pages[i].rev);
    const uids = new Set(state.pages.map((p) => p.uid));
    return {
      ...state,
      page: Math.min(d.page, Math.max(0, state.pages.length - 1)),
      sel: d.sel.filter((u) => uids.has(u)),
      search: changed ? null : d.search,
    };
  });
}

export async function save(id: number | undefined = getState().active ?? undefined): Promise<boolean> {
  const doc = id === undefined ? null : docById(id);
  if (!doc) return false;
  if (doc.untitled || needsRedactedSaveAs(doc)) return saveAs(doc.id);
  const wasRedacted = doc.redacted;
  try {
    applyState(await saveDoc(doc.id, null, false, getState().lockSignatures));
  } catch (e) {
    showToast('error', 'Could not save', errText(e));
    return false;
  }
  if (wasRedacted) {
    showToast('success', 'Saved without the redacted content', 'Ostrane kept earlier versions of this file, which still contain it.', {
      label: 'Remove them',
      run: () => void forgetVersions(doc.path),
    });
  } else {
    showToast('success', 'Saved', `${doc.name}. The previous version is kept in case you need it.`);
  }
  return true;
}

async function forgetVersions(path: string): Promise<void> {
  try {
    const n = await invoke<number>('forget_versions', { path });
    showToast('success', n === 0 ? 'No earlier versions were kept' : `Removed ${plural(n, 'earlier version')}`);
  } catch (e) {
    showToast('error', 'Could not remove them', errText(e));
  }
}

export async function saveAs(id: number | undefined = getState().active ?? undefined): Promise<boolean> {
  const doc = id === undefined ? null : docById(id);
  if (!doc || !isDesktop) return false;
  const mustRename = needsRedactedSaveAs(doc);
  let dest: string | null;
  try {
    dest = await saveDialog({ defaultPath: mustRename ? await redactedPath(doc) : doc.path, filters: [PDF_FILTER] });
  } catch (e) {
    showToast('error', 'Could not save', errText(e));
    return false;
  }
  if (!dest) return false;
  if (doc.redaction && samePathIgnoringCase(doc.redaction.original, dest)) {
    showToast('error', 'Choose a new name', 'A redacted document is always saved as a new file, so the original stays as it was.');
    return false;
  }
  return saveRedactedTo(doc, dest, !mustRename);
}

export async function saveRedactedTo(doc: Doc, dest: string, announce = false): Promise<boolean> {
  let state: DocState;
  try {
    state = await saveDoc(doc.id, dest, false, getState().lockSignatures);
  } catch (e) {
    showToast('error', 'Could not save', errText(e));
    return false;
  }
  applyState(state);
  addRecent(state.path);
  if (!reportRedaction(state) && (announce || !state.redaction?.file)) showToast('success', 'Saved', fileName(state.path));
  return true;
}

export function reportRedaction(state: DocState): boolean {
  const r = state.redaction;
  if (!r?.file) return false;
  const name = fileName(r.file.path || state.path);
  if (r.file.error) {
    showToast('error', `${name} could not be checked`, `${r.file.error} Do not treat it as redacted until it has been checked.`);
    return false;
  }
  const traces = Math.max(r.traces ?? 0, r.file.traces ?? 0);
  if (traces > 0) {
    showToast('error', `Check failed: ${plural(traces, 'trace')} of marked content found`, `${name} may still hold what was marked. Do not share it as redacted.`);
    return false;
  }
  const notes = r.notes?.length ? ` ${r.notes.join(' ')}` : '';
  showToast(
    'success',
    `Checked: ${plural(r.marks ?? 0, 'mark')} applied, 0 traces found`,
    `Saved as ${name}. This is permanent in the new file; the original is untouched.${notes}`,
  );
  return true;
}

export async function saveCopy(): Promise<void> {
  const doc = activeDoc();
  if (!doc || !isDesktop) return;
  const dest = await saveDialog({ defaultPath: replacePdfEnding(doc.path, ' copy.pdf'), filters: [PDF_FILTER] }).catch(() => null);
  if (!dest) return;
  if (doc.redaction && samePathIgnoringCase(doc.redaction.original, dest)) {
    showToast('error', 'Choose a new name', 'A redacted document is never written over its original.');
    return;
  }
  try {
    await saveDoc(doc.id, dest, true, getState().lockSignatures);
    showToast('success', 'Copy saved', 'Your original stays as it was.');
  } catch (e) {
    showToast('error', 'Could not save the copy', errText(e));
  }
}

// ---------------------------------------------------------------------------
// Edits

export async function edit(change: Edit, doc: Doc | null = activeDoc()): Promise<boolean> {
  if (!doc) return false;
  try {
    applyState(await editDoc(doc.id, change));
    return true;
  } catch (e) {
    const text = errText(e);
    showToast('error', "That didn't work", text === 'password' ? 'That PDF is password protected. Open it first, then insert.' : text);
    return false;
  }
}

export async function undo(): Promise<void> {
  const doc = activeDoc();
  if (doc?.canUndo) await edit({ kind: 'undo' }, doc);
}

export async function redo(): Promise<void> {
  const doc = activeDoc();
  if (doc?.canRedo) await edit({ kind: 'redo' }, doc);
}

export async function undoIn(id: number): Promise<void> {
  const doc = docById(id);
  if (doc?.canUndo) await edit({ kind: 'undo' }, doc);
}

/** A toast action that undoes the last change of the document in front now. */
export function undoAction(): ToastAction {
  const id = getState().active;
  return { label: 'Undo', run: () => void (id !== null && undoIn(id)) };
}

// ---------------------------------------------------------------------------
// The first page drawn in this run is reported once, with how long it took.

let firstPaintReported = false;

export function notePagePainted(id: number): void {
  const doc = docById(id);
  if (firstPaintReported || !doc) return;
  firstPaintReported = true;
  loadDeferredPartsOnceDrawn(() => {
    const ui = performance.now() - openStarted;
    void reportFirstPaint(perfReport, `${doc.name} pages=${doc.pages.length} open=${doc.openMs.toFixed(1)}ms ui=${ui.toFixed(1)}ms`);
  });
}
