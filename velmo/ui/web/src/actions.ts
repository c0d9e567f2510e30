// The life of a document on the page: start-up, opening (with the password
// prompt and the open errors), markups loading, the per-file memory of place
// and view, the tab strip's rules, and closing with the guard against losing
// unsaved markups. Settings actions live here too; saving is in ./saving and
// re-exported, so `actions` is the one module other areas call.
import * as engine from './engine';
import { errText, type OpenedDoc, type Rgb, type Settings } from './engine';
import { featureReady } from './features';
import { loadDeferredParts } from './later';
import { fileName, isPdfPath, pathKey, samePath } from './paths';
import { afterCommits, commandsRunning, save } from './saving';
import {
  docById,
  getState,
  newDocState,
  readSettings,
  setState,
  toast,
  updateDoc,
  type AppState,
  type DocState,
  type SettingsSubset,
} from './store';
import { centrePoint, viewerSize } from './view';
import { explorerAction, fromExplorer, onDragEvent, takeExplorer } from './handover';
import { installFileTools, startWithVerb } from './fileTools';
import { forgetPictures } from './docview/pictureCache';
import { updateReady } from './settings/updates';

export * from './saving';
export * from './fileTools';
export * from './scale/applyScale';
export { toggleList, togglePanel } from './panels/listActions';
export { toast } from './store';

// ---------------------------------------------------------------------------
// Settings

/** Writes keys the page owns outside the settings subset; failures only reach the console. */
export function persist(patch: Settings): void {
  engine.setSettings(patch).catch((e) => console.warn(`settings not saved: ${errText(e)}`));
}

export async function setSetting<K extends keyof SettingsSubset>(key: K, value: SettingsSubset[K]): Promise<void> {
  setState((s) => ({ settings: { ...s.settings, [key]: value } }));
  await engine.setSettings({ [key]: value });
  // Measurement texts come from the back end in the current units.
  if (key === 'lengthUnit' || key === 'areaUnit') await Promise.all(getState().docs.map((d) => loadMarkups(d.id)));
}

export function patchSettings(patch: Partial<SettingsSubset>): void {
  setState((s) => ({ settings: { ...s.settings, ...patch } }));
  engine.setSettings(patch as Settings).catch(() => {});
}

export function noteColor(color: Rgb): void {
  const same = (c: Rgb) => c[0] === color[0] && c[1] === color[1] && c[2] === color[2];
  const recent = [color, ...getState().settings.recentColors.filter((c) => !same(c))].slice(0, 10);
  patchSettings({ recentColors: recent });
}

// ---------------------------------------------------------------------------
// Page-level memory

export interface Place {
  page: number;
  zoom: number;
  cx: number;
  cy: number;
}

const memory = {
  pinned: [] as string[],
  closed: [] as string[],
  opening: new Set<string>(),
  passwordQueue: [] as string[],
  closeQueue: [] as number[],
  docViews: {} as Record<string, 'document' | 'sheet'>,
  places: {} as Record<string, Place>,
  openStart: 0,
  painted: false,
};

const defaultQuit = () => void engine.destroyWindow().catch(() => {});
let quitContinuation: () => void = defaultQuit;

/** Replaces what happens once quitting is allowed (an update install does). */
export function setQuitContinuation(run: () => void): void {
  quitContinuation = run;
}

export function runQuit(): void {
  const run = quitContinuation;
  quitContinuation = defaultQuit;
  run();
}

const isObject = (v: unknown): v is Record<string, unknown> => v !== null && typeof v === 'object' && !Array.isArray(v);

export function initReading(settings: Settings): void {
  memory.docViews = isObject(settings.docViews) ? (settings.docViews as typeof memory.docViews) : {};
  memory.places = isObject(settings.places) ? (settings.places as typeof memory.places) : {};
  memory.pinned = Array.isArray(settings.pinnedTabs)
    ? settings.pinnedTabs.filter((p): p is string => typeof p === 'string')
    : [];
}

/** The memory as it stands, for checks. */
export const readingMemory = () => ({ ...memory, opening: [...memory.opening] });

// Debounced writes: bursts of changes become one write.
function debounced(ms: number, write: () => void): { schedule: () => void; now: () => void } {
  let timer: ReturnType<typeof setTimeout> | undefined;
  return {
    schedule: () => {
      clearTimeout(timer);
      timer = setTimeout(write, ms);
    },
    now: () => {
      clearTimeout(timer);
      write();
    },
  };
}

const lastTabs = debounced(500, () => persist({ lastTabs: getState().docs.map((d) => d.path) }));
const placesWrite = debounced(800, () => persist({ places: memory.places }));

/** Puts an entry first in a keyed record and keeps at most `limit` entries. */
function newestFirst<T>(record: Record<string, T>, key: string, value: T, limit: number): Record<string, T> {
  const out: Record<string, T> = { [key]: value };
  for (const [k, v] of Object.entries(record)) {
    if (Object.keys(out).length >= limit) break;
    if (k !== key) out[k] = v;
  }
  return out;
}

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
const pinnedFirst = (docs: DocState[]) => [...docs.filter((d) => d.pinned), ...docs.filter((d) => !d.pinned)];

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
    const doc: DocState = {
      ...base,
      ...placeOf(base),
      docView: initialDocView(opened),
      pinned: memory.pinned.some((p) => samePath(p, opened.path)),
    };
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

export async function loadMarkups(docId: number, changed: [number, number][] = []): Promise<void> {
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

export function notePagePainted(docId: number): void {
  if (memory.painted) return;
  const d = docById(docId);
  if (!d) return;
  memory.painted = true;
  loadDeferredParts();
  const ui = performance.now() - memory.openStart;
  const detail = `${d.name} pages=${d.pages.length} open=${d.openMs.toFixed(1)}ms ui=${ui.toFixed(1)}ms`;
  engine.perfReport('first-paint', detail).catch(() => {});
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

// ---------------------------------------------------------------------------
// View choice and place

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

export function notePlace(docId: number, immediately: boolean): void {
  const d = docById(docId);
  if (!d) return;
  const v = viewerSize();
  const p = d.pages[d.page];
  let place: Place;
  if (d.docView && !d.view) place = { page: d.page, zoom: d.dzoom.zoom, cx: p.w / 2, cy: p.h / 2 };
  else if (d.view && v.w > 0) {
    const [cx, cy] = centrePoint(d.view, v);
    place = { page: d.page, zoom: d.view.zoom, cx, cy };
  } else return;
  const key = pathKey(d.path);
  const old = memory.places[key];
  const same =
    old &&
    old.page === place.page &&
    Math.abs(old.zoom - place.zoom) <= 0.0001 &&
    Math.abs(old.cx - place.cx) <= 0.5 &&
    Math.abs(old.cy - place.cy) <= 0.5;
  if (!same) memory.places = newestFirst(memory.places, key, place, 60);
  if (immediately) placesWrite.now();
  else if (!same) placesWrite.schedule();
}

// ---------------------------------------------------------------------------
// Closing

function persistPinned(): void {
  persist({ pinnedTabs: memory.pinned });
}

export function closeDoc(docId = getState().active, force = false): void {
  const d = docById(docId);
  if (!d) return;
  const s = getState();
  if (d.meta.dirty && !force) {
    if (s.closing) {
      if (s.closing.doc !== d.id && !memory.closeQueue.includes(d.id)) memory.closeQueue.push(d.id);
    } else {
      setState({ closing: { doc: d.id, quit: false }, active: d.id });
    }
    return;
  }
  notePlace(d.id, true);
  memory.closed.push(d.path);
  if (d.pinned) {
    memory.pinned = memory.pinned.filter((p) => !samePath(p, d.path));
    persistPinned();
  }
  engine.closePdf(d.id);
  forgetPictures(d.id);
  const prev = (d.compare as { prevDoc?: unknown } | null)?.prevDoc;
  if (typeof prev === 'number') engine.closePdf(prev);
  setState((st) => {
    const index = st.docs.findIndex((x) => x.id === d.id);
    const docs = st.docs.filter((x) => x.id !== d.id);
    const active = st.active === d.id ? (docs[Math.min(index, docs.length - 1)]?.id ?? null) : st.active;
    return { docs, active };
  });
  lastTabs.schedule();
}

export async function resolveClosing(choice: 'cancel' | 'discard' | 'save'): Promise<void> {
  const closing = getState().closing;
  if (!closing) return;
  if (choice === 'cancel') {
    quitContinuation = defaultQuit;
    memory.closeQueue = [];
    setState({ closing: null });
    return;
  }
  if (choice === 'save' && !(await save(closing.doc))) return;
  setState({ closing: null });
  closeDoc(closing.doc, true);
  if (closing.quit) {
    if (await requestQuit()) runQuit();
    return;
  }
  const next = memory.closeQueue.shift();
  if (next !== undefined) closeDoc(next);
}

function focusedTextField(): HTMLElement | null {
  const el = document.activeElement as HTMLElement | null;
  return el?.matches('input, textarea, [contenteditable="true"]') ? el : null;
}

/** Whether the window may close now; otherwise it asks first or waits for running commands. */
export async function requestQuit(): Promise<boolean> {
  const field = focusedTextField();
  if (field || commandsRunning()) {
    field?.blur();
    void afterCommits().then(async () => {
      if (await requestQuit()) runQuit();
    });
    return false;
  }
  const dirty = getState().docs.find((d) => d.meta.dirty);
  if (dirty) {
    setState({ closing: { doc: dirty.id, quit: true }, active: dirty.id });
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Tabs

export function cycleTab(step: number): void {
  const { docs, active } = getState();
  if (docs.length < 2) return;
  const at = docs.findIndex((d) => d.id === active);
  setState({ active: docs[(((at + step) % docs.length) + docs.length) % docs.length].id });
}

export function togglePin(docId: number): void {
  const d = docById(docId);
  if (!d) return;
  const pinned = !d.pinned;
  setState((s) => ({ docs: pinnedFirst(s.docs.map((x) => (x.id === docId ? { ...x, pinned } : x))) }));
  memory.pinned = getState()
    .docs.filter((x) => x.pinned)
    .map((x) => x.path);
  persistPinned();
  const undo = { label: 'Undo', run: () => togglePin(docId) };
  if (pinned) toast('info', `Pinned ${d.name}`, 'It opens again every time Velmo starts.', undo);
  else toast('info', `Unpinned ${d.name}`, undefined, undo);
}

export function moveTab(fromId: number, toId: number): void {
  const { docs } = getState();
  const from = docs.findIndex((d) => d.id === fromId);
  const to = docs.findIndex((d) => d.id === toId);
  if (from < 0 || to < 0 || from === to || docs[from].pinned !== docs[to].pinned) return;
  const moved = docs[from];
  const rest = docs.filter((d) => d.id !== fromId);
  const target = rest.findIndex((d) => d.id === toId);
  rest.splice(from < to ? target + 1 : target, 0, moved);
  setState({ docs: rest });
  if (moved.pinned) {
    memory.pinned = rest.filter((d) => d.pinned).map((d) => d.path);
    persistPinned();
  }
  lastTabs.schedule();
}

export async function reopenClosed(): Promise<void> {
  for (;;) {
    const path = memory.closed.pop();
    if (path === undefined) {
      toast('info', 'No closed drawings to reopen', 'Drawings you close while Velmo is open come back with Ctrl+Shift+T.');
      return;
    }
    if (!getState().docs.some((d) => samePath(d.path, path))) return openPath(path);
  }
}

export function setReopenTabs(on: boolean): void {
  setState({ reopenTabs: on });
  persist({ reopenTabs: on });
  if (on)
    toast(
      'success',
      'Your drawings will open again next time',
      'The drawings open when you close Velmo come back when you start it.',
    );
  else toast('success', 'Velmo will start with no drawings open');
}

export async function openStartTabs(settings: Settings, startupFiles: string[]): Promise<void> {
  const candidates = [...memory.pinned];
  if (getState().reopenTabs && !startupFiles.length && Array.isArray(settings.lastTabs)) {
    for (const p of settings.lastTabs)
      if (typeof p === 'string' && !candidates.some((c) => samePath(c, p))) candidates.push(p);
  }
  if (!candidates.length) return;
  const exist = await engine.pathsExist(candidates).catch(() => candidates.map(() => false));
  for (let i = 0; i < candidates.length; i++) if (exist[i]) await openPath(candidates[i]);
}

// ---------------------------------------------------------------------------
// Start-up of the page

const orNull = <T>(p: Promise<T>): Promise<T | null> => p.catch(() => null);

export async function startPage(): Promise<() => void> {
  const [settings, startupFiles, mail, ocr, view, build] = await Promise.all([
    engine.getSettings(),
    engine.startupFiles(),
    orNull(engine.emailAvailable()),
    orNull(engine.ocrAvailable()),
    orNull(engine.testView()),
    orNull(engine.buildInfo()),
  ]);
  const patch: Partial<AppState> = {
    ...readSettings(settings),
    docViewAuto: view !== 'sheet',
    mail: mail === true,
    ocr: ocr === true,
    build,
    onboarding: settings.onboarded === undefined && startupFiles.length === 0,
  };
  setState(patch);
  initReading(settings);
  setState({ ready: true });

  if (!engine.isDesktop) {
    await openPaths(startupFiles);
    return () => {};
  }

  const offs: Promise<engine.Unlisten>[] = [
    engine.listen<{ doc: number; changed: [number, number][] }>('markups-ready', (p) => void loadMarkups(p.doc, p.changed)),
    engine.listen<string[]>('open-files', (paths) => void openPaths(paths)),
    engine.onDragDrop(onDragEvent),
    engine.listen('cli-files', () => void takeExplorer()),
    engine.onCloseRequested(() => {
      void requestQuit().then((ok) => ok && runQuit());
    }),
  ];
  if (build?.updates) {
    offs.push(engine.listen<engine.UpdateInfo>('update-ready', updateReady));
    engine
      .updateCheck(false)
      .then((r) => r.ready && updateReady(r.ready))
      .catch(() => {});
  }
  const unlisten = await Promise.all(offs);

  installFileTools();
  const action = await orNull(engine.startupAction());
  await openStartTabs(settings, startupFiles);
  if (startupFiles.length && action) fromExplorer(action, startupFiles);
  else await openPaths(startupFiles);
  if (!startupFiles.length && action) void startWithVerb(action);
  await takeExplorer();
  return () => unlisten.forEach((off) => off());
}

export { explorerAction };
