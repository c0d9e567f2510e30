// The life of a document on the page: start-up, the per-file memory of place,
// the tab strip's rules, and closing with the guard against losing unsaved
// markups. Settings actions live here too. Opening is in ./opening, quitting in
// ./quitting and saving in ./saving, all re-exported, so `actions` is the one
// module other areas call; the modules below it import what they need directly.
import * as engine from './engine';
import { type Rgb, type Settings } from './engine';
import { initReading, lastTabs, memory, newestFirst, persist, placesWrite, type Place } from './docMemory';
import { loadDeferredPartsOnceDrawn } from './later';
import { loadMarkups, openPath, openPaths, pinnedFirst } from './opening';
import { isPdfPath, pathKey, samePath } from './paths';
import { cancelQuit, requestQuit, runQuit } from './quitting';
import { save } from './saving';
import {
  docById,
  getState,
  readSettings,
  setState,
  toast,
  type AppState,
  type SettingsSubset,
} from './store';
import { centrePoint, viewerSize } from './view';
import { explorerAction, fromExplorer, onDragEvent, takeExplorer } from './handover';
import { installFileTools, startWithVerb } from './fileTools';
import { forgetPictures } from './docview/pictureCache';
import { updateReady } from './settings/updates';
import { reportFirstPaint } from './startTimes';
import { answerClosing, type SaveAnswer } from './closing';

export * from './saving';
export * from './fileTools';
export * from './opening';
export * from './quitting';
export { initReading, persist, readingMemory, type Place } from './docMemory';
export * from './scale/applyScale';
export { toggleList, togglePanel } from './panels/listActions';
export { toast } from './store';

// ---------------------------------------------------------------------------
// Settings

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

export function notePagePainted(docId: number): void {
  if (memory.painted) return;
  const d = docById(docId);
  if (!d) return;
  memory.painted = true;
  loadDeferredPartsOnceDrawn(() => {
    const ui = performance.now() - memory.openStart;
    const detail = `${d.name} pages=${d.pages.length} open=${d.openMs.toFixed(1)}ms ui=${ui.toFixed(1)}ms`;
    void reportFirstPaint((label, text) => engine.perfReport(label, text), detail);
  });
}

// ---------------------------------------------------------------------------
// View choice and place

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

export async function resolveClosing(choice: SaveAnswer): Promise<void> {
  await answerClosing(choice, {
    closing: () => getState().closing,
    clear: () => setState({ closing: null }),
    cancelled: () => {
      cancelQuit();
      memory.closeQueue = [];
    },
    save: (doc) => save(doc),
    close: (doc) => closeDoc(doc, true),
    quit: async () => {
      if (await requestQuit()) runQuit();
    },
    closeNext: () => {
      const next = memory.closeQueue.shift();
      if (next !== undefined) closeDoc(next);
    },
  });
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
  // Asked with the rest, not after them: the launch file's opening waits for it.
  const action = orNull(engine.startupAction());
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
    startupOpening: startupFiles.some(isPdfPath),
  };
  setState(patch);
  initReading(settings);
  setState({ ready: true });
  try {
    return await startWithFiles(settings, startupFiles, build, action);
  } finally {
    setState({ startupOpening: false });
  }
}

// What start-up does once the settings are in: subscribe, then open the files.
async function startWithFiles(
  settings: Settings,
  startupFiles: string[],
  build: engine.BuildInfo | null,
  startupAction: Promise<Awaited<ReturnType<typeof engine.startupAction>> | null>,
): Promise<() => void> {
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
  const action = await startupAction;
  await openStartTabs(settings, startupFiles);
  if (startupFiles.length && action) fromExplorer(action, startupFiles);
  else await openPaths(startupFiles);
  if (!startupFiles.length && action) void startWithVerb(action);
  await takeExplorer();
  return () => unlisten.forEach((off) => off());
}

export { explorerAction };
