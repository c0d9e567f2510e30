// Opening documents: the password prompt and its queue, the open errors (with
// repair of a damaged file), the recent list, markups loading, the file's facts
// and the choice between document and sheet view.
import * as engine from './engine';
import { errText, type OpenedDoc } from './engine';
import { memory, isObject, lastTabs, newestFirst, persist } from './docMemory';
import { featureReady } from './features';
import { whenDeferredPartsLoad } from './later';
import { fileName, isPdfPath, pathKey, samePath } from './paths';
import { docById, getState, newDocState, setState, toast, updateDoc, type DocState } from './store';

// ---------------------------------------------------------------------------
// Open errors

const missingFile = (t: string) =>
  /os error 2(?![A-Za-z0-9])|cannot find the (file|path)|no such file or directory|not a directory/i.test(t);

// A file that is gone leaves the recent list; a missing folder counts too.
const goneFromDisk = (t: string) => missingFile(t) || /os error 3(?![A-Za-z0-9])/.test(t);

const accessRefused = (t: string) =>
  /os error (5|32)(?![A-Za-z0-9])|denied|being used by another process|operation not permitted|device or resource busy/i.test(
    t,
  );

export function openErrorText(text: string): string {
  if (text.includes('FormatError') || text.includes('FileError'))
    return "This isn't a readable PDF. It may be damaged, empty, or not a PDF at all.";
  if (missingFile(text)) return 'The file is no longer there. It may have been moved, renamed or deleted.';
  if (accessRefused(text))
    return 'Linux would not let Velmo read it. Close it in other apps, check you have access, then try again.';
  if (text.includes('SecurityError') || text.includes('UnsupportedSecurityScheme'))
    return "It uses publisher DRM (such as FileOpen) that only the publisher's own reader can open. Velmo can't open it, and neither can most PDF editors.";
  return text;
}

// ---------------------------------------------------------------------------
// Opening

export function noteRecent(path: string): void {
  const recent = [path, ...getState().recent.filter((p) => p !== path)].slice(0, 8);
  setState({ recent });
  persist({ recent });
}

function forgetRecent(path: string): void {
  const recent = getState().recent.filter((p) => p !== path);
  setState({ recent });
  persist({ recent });
}

export const isDocumentLike = (d: Pick<OpenedDoc, 'pages'>): boolean =>
  d.pages.every((p) => Math.max(p.w, p.h) <= 1010);

export function initialDocView(d: OpenedDoc): boolean {
  if (!getState().docViewAuto) return false;
  const remembered = memory.docViews[pathKey(d.path)];
  if (remembered) return remembered === 'document';
  return isDocumentLike(d);
}

/** Pinned tabs first, each group in its order. */
export const pinnedFirst = (docs: DocState[]) => [...docs.filter((d) => d.pinned), ...docs.filter((d) => !d.pinned)];

function placeOf(d: DocState): Partial<DocState> {
  const p = memory.places[pathKey(d.path)];
  if (!isObject(p) || !(typeof p.zoom === 'number' && p.zoom > 0)) return {};
  const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
  return {
    page: Math.max(0, Math.min(d.pages.length - 1, Math.trunc(num(p.page)))),
    restore: { zoom: Math.min(16, Math.max(0.02, p.zoom)), cx: num(p.cx), cy: num(p.cy) },
  };
}

export async function openPaths(paths: string[]): Promise<void> {
  const skipped = paths.filter((p) => !isPdfPath(p));
  if (skipped.length) toast('info', 'Velmo opens PDF drawings', `Skipped ${skipped.map(fileName).join(', ')}.`);
  for (const p of paths.filter(isPdfPath)) await openPath(p);
}

/**
 * Run for every drawing opened, before its tab shows. The page's entry puts in
 * the asking for the sheet's first picture (firstPicture.ts), which works with
 * the view's functions, and these with the opening's.
 */
let beforeShowing: (doc: DocState) => Promise<Partial<DocState>> = () => Promise.resolve({});

/** `run` answers what to change in the document before it shows (its view, placed ahead). */
export function runBeforeShowing(run: (doc: DocState) => Promise<Partial<DocState>>): void {
  beforeShowing = run;
}

export async function openPath(path: string, password: string | null = null): Promise<void> {
  const key = pathKey(path);
  const s = getState();
  const open = s.docs.find((d) => pathKey(d.path) === key);
  if (open) {
    setState({ active: open.id });
    return;
  }
  if (memory.opening.has(key)) return;
  if (s.password && !samePath(s.password.path, path)) {
    if (!memory.passwordQueue.some((p) => samePath(p, path))) memory.passwordQueue.push(path);
    return;
  }
  memory.opening.add(key);
  memory.openStart = performance.now();
  setState({ opening: path });
  try {
    const opened = await engine.openPdf(path, password, true);
    const base = newDocState(opened);
    const opening: DocState = {
      ...base,
      ...placeOf(base),
      docView: initialDocView(opened),
      pinned: memory.pinned.some((p) => samePath(p, opened.path)),
    };
    const doc: DocState = { ...opening, ...(await beforeShowing(opening)) };
    setState((st) => ({ docs: pinnedFirst([...st.docs, doc]), active: doc.id, opening: null, password: null }));
    noteRecent(opened.path);
    lastTabs.schedule();
    if (engine.isDesktop) void loadMarkups(doc.id);
    else updateDoc(doc.id, { meta: engine.emptyMeta() });
    engine
      .outline(doc.id)
      .then((outline) => outline.length && updateDoc(doc.id, { outline }))
      .catch(() => {});
    engine
      .listAttachments(doc.id)
      .then((attachments) => attachments.length && updateDoc(doc.id, { attachments }))
      .catch(() => {});
    setTimeout(() => void refreshFileFacts(doc.id), 700);
  } catch (e) {
    const text = errText(e);
    setState({ opening: null });
    if (text === 'password') {
      setState({ password: { path, retry: password !== null } });
    } else {
      setState({ password: null });
      const name = fileName(path);
      if (text.includes('FormatError') && featureReady('repair')) {
        toast(
          'error',
          `Could not open ${name}`,
          `${openErrorText(text)} Velmo can try to repair it into a new copy; the original stays as it is.`,
          { label: 'Repair', run: () => void repairAndOpen(path) },
        );
      } else {
        toast('error', `Could not open ${name}`, openErrorText(text));
      }
      if (goneFromDisk(text)) forgetRecent(path);
    }
  } finally {
    memory.opening.delete(key);
    if (!getState().password) void openNextNeedingPassword();
  }
}

export async function openNextNeedingPassword(): Promise<void> {
  const next = memory.passwordQueue.shift();
  if (next !== undefined) await openPath(next);
}

/** Closes the password prompt without opening its file. */
export function cancelPassword(): void {
  setState({ password: null });
  void openNextNeedingPassword();
}

const SAMPLE_PATH = '/drawings/Sample.pdf';

export async function pickAndOpen(): Promise<void> {
  if (!engine.isDesktop) return openPaths([SAMPLE_PATH]);
  try {
    const picked = await engine.openDialog({ multiple: true, filters: [{ name: 'PDF drawings', extensions: ['pdf'] }] });
    if (picked === null) return;
    await openPaths(Array.isArray(picked) ? picked : [picked]);
  } catch (e) {
    toast('error', 'Could not show the open dialog', errText(e));
  }
}

export async function repairAndOpen(path: string): Promise<void> {
  setState({ busy: 'Repairing…' });
  let repaired: string;
  try {
    repaired = await engine.repairPdf(path, null);
  } catch (e) {
    setState({ busy: null });
    toast('error', "Velmo couldn't repair it", errText(e));
    return;
  }
  setState({ busy: null });
  await openPath(repaired);
  toast('success', 'Repaired copy opened', `${fileName(repaired)}. The damaged original is unchanged.`, {
    label: 'Show',
    run: () => void engine.reveal(repaired).catch(() => {}),
  });
}

/**
 * Reads a document's markups into the store. Until the first sheet has
 * painted this waits: a new state for the document arriving while the window
 * renders for the first time would have that render start over.
 */
export function loadMarkups(docId: number, changed: [number, number][] = []): Promise<void> {
  return new Promise((resolve) => whenDeferredPartsLoad(() => resolve(readMarkups(docId, changed))));
}

async function readMarkups(docId: number, changed: [number, number][]): Promise<void> {
  if (changed.length) {
    updateDoc(docId, (d) => ({
      pages: d.pages.map((p, i) => {
        const c = changed.find(([index]) => index === i);
        return c ? { ...p, rev: c[1] } : p;
      }),
    }));
  }
  try {
    const state = await engine.markupsState(docId);
    const before = docById(docId);
    if (!before) return;
    updateDoc(docId, { markups: state.markups, meta: state.meta, scales: state.scales, viewports: state.viewports });
    if (state.meta.load.state === 'failed' && before.meta.load.state !== 'failed') {
      toast('info', 'Viewing only', `Velmo can't edit markups in ${before.name}: ${state.meta.load.reason ?? ''}`);
    }
  } catch (e) {
    console.warn(`markups of document ${docId} not loaded: ${errText(e)}`);
  }
}

export async function refreshFileFacts(docId: number): Promise<void> {
  if (!engine.isDesktop) return;
  try {
    const props = await engine.docProperties(docId);
    const size = typeof props.fileSize === 'number' && props.fileSize > 0 ? props.fileSize : null;
    updateDoc(docId, { fileSize: size, title: typeof props.title === 'string' ? props.title : '' });
    const d = docById(docId);
    if (d && d.pages.length <= 300) {
      const words = await engine.wordCount(docId);
      updateDoc(docId, { words });
    }
  } catch {
    // The facts stay unknown.
  }
}

export function setDocView(on: boolean, docId = getState().active): void {
  const d = docById(docId);
  if (!d) return;
  if (on) {
    const s = getState();
    if (s.mode !== 'select' || s.tool !== 'select') setState({ mode: 'select', tool: 'select', placing: null });
    setState({ pagesView: false });
  }
  updateDoc(d.id, { docView: on, view: null });
  memory.docViews = newestFirst(memory.docViews, pathKey(d.path), on ? 'document' : 'sheet', 200);
  persist({ docViews: memory.docViews });
}

