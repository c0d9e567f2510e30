// The page's start: settings and command-line files, the remembered tabs, the
// batching of command-line jobs, the back end's events, dropped files and the
// window's close request. Returns the function that stops every listener.
import { uniquePaths } from '@velmo/paths';
import {
  destroyWindow,
  getSettings,
  invoke,
  isDesktop,
  listen,
  onCloseRequested,
  onDragDrop,
  startupFiles,
  type DragEvent,
  type Settings,
  type Unlisten,
} from './base/bridge';
import { homeAction, openPaths, requestQuit } from './base/actions';
import { insertFiles } from './pages/pageTools';
import { loadPlaces, rememberPlace, saveTabs } from './base/prefs';
import { loadProfile } from './forms/profile';
import { activeDoc, getState, setState, subscribe, type AppState, type Layout, type Theme } from './base/store';
import { loadToolPrefs, setTool } from './base/toolState';
import { loadCustomStamps } from './annotate/stamps';

const THEMES: Theme[] = ['system', 'light', 'dark', 'sepia', 'contrast'];

/** The store fields the settings decide at start; anything malformed gives the default. */
export function settingsState(settings: Settings, hasFiles: boolean): Partial<AppState> {
  const theme = THEMES.includes(settings.theme as Theme) ? (settings.theme as Theme) : 'system';
  const layout: Layout = settings.viewLayout === 'two' || settings.viewLayout === 'cover' ? settings.viewLayout : 'single';
  return {
    ready: true,
    theme,
    reopenTabs: settings.reopenTabs === true,
    rail: settings.rail !== false,
    recent: Array.isArray(settings.recent) ? settings.recent.filter((p): p is string => typeof p === 'string') : [],
    lockSignatures: settings.lockSignatures !== false,
    layout,
    night: settings.night === true,
    onboarding: !('onboarded' in settings) && !hasFiles,
  };
}

// ---------------------------------------------------------------------------
// Command-line jobs: launches close together become one action.

export const CLI_BATCH_MS = 900;

export type CliAction = 'combine' | 'compress';

export function cliBatcher(run: (kind: CliAction, paths: string[]) => void, waitMs = CLI_BATCH_MS) {
  let paths: string[] = [];
  let last: CliAction = 'combine';
  let timer: ReturnType<typeof setTimeout> | undefined;
  const add = (action: string, more: string[]) => {
    last = action === 'compress' ? 'compress' : 'combine';
    paths.push(...more);
    clearTimeout(timer);
    timer = setTimeout(() => {
      const batch = uniquePaths(paths);
      paths = [];
      if (batch.length) run(last, batch);
    }, waitMs);
  };
  return { add, stop: () => clearTimeout(timer) };
}

type CliJob = [string, string[]];

async function takeCliFiles(add: (action: string, paths: string[]) => void): Promise<void> {
  const jobs = await invoke<CliJob[]>('take_cli_files').catch(() => [] as CliJob[]);
  for (const job of Array.isArray(jobs) ? jobs : []) {
    if (Array.isArray(job) && typeof job[0] === 'string' && Array.isArray(job[1])) add(job[0], job[1]);
  }
}

// ---------------------------------------------------------------------------
// Dropped files

const DROPPABLE = /\.(pdf|png|jpe?g|tiff?|webp|bmp|gif)$/i;

/** The page index a drop at (x, y) lands on in the page grid: before the first cell it is above or left of. */
export function dropIndex(cells: DOMRect[], x: number, y: number, count: number): number {
  const at = cells.findIndex((r) => r.bottom > y && (y < r.top + r.height / 2 || x < r.left + r.width / 2));
  return at < 0 ? count : at;
}

export function handleDrop(e: DragEvent): void {
  if (e.type === 'over') return;
  if (e.type === 'enter') return setState({ dragging: true });
  if (e.type === 'leave') return setState({ dragging: false });
  setState({ dragging: false });
  const paths = e.paths.filter((p) => DROPPABLE.test(p));
  if (!paths.length) return;
  const ratio = window.devicePixelRatio || 1;
  const x = e.position.x / ratio;
  const y = e.position.y / ratio;
  const target = document.elementFromPoint?.(x, y)?.closest<HTMLElement>('[data-drop]');
  if (target) return void homeAction(target.dataset.drop as 'combine', paths);
  const doc = activeDoc();
  const grid = document.querySelector('[data-page-grid]');
  if (getState().mode === 'pages' && doc && grid) {
    // The grid builds only the rows near the view: its first cell says where they start.
    const cells = Array.from(grid.querySelectorAll<HTMLElement>('[data-page-cell]'));
    const first = Number(cells[0]?.dataset.index ?? 0);
    const boxes = cells.map((c) => c.getBoundingClientRect());
    return void insertFiles(paths, first + dropIndex(boxes, x, y, doc.pages.length - first));
  }
  void openPaths(paths);
}

// ---------------------------------------------------------------------------

/** What the store watch reacts to: the open paths and the active document's place. */
function placeKey(s: AppState): string {
  const doc = activeDoc(s);
  return JSON.stringify([s.docs.map((d) => d.path), doc?.id, doc?.page, doc?.zoom, doc?.fit]);
}

/** A new active document or mode starts without a selected annotation or a waiting picture. */
export function resetOnSwitch(s: AppState, prev: AppState): void {
  if (s.active === prev.active && s.mode === prev.mode) return;
  setTool({ selected: null, pending: null });
  if (s.mode === prev.mode) return;
  if (prev.mode === 'pages') setState({ docs: s.docs.map((d) => (d.sel.length ? { ...d, sel: [] } : d)) });
  if (s.mode === 'pages' && s.find) setState({ find: false });
}

/** The launch's files and what they are for ("combine", "compress" or null: open them). */
async function launchFiles(): Promise<{ files: string[]; action: string | null }> {
  const files = await startupFiles().catch(() => [] as string[]);
  const action = files.length && isDesktop ? await invoke<string | null>('startup_action').catch(() => null) : null;
  return { files, action };
}

export async function startPage(): Promise<Unlisten> {
  // Asked together, so that the first file is asked for before the window's
  // first render instead of after it.
  const [settings, { files, action }] = await Promise.all([getSettings().catch(() => ({}) as Settings), launchFiles()]);
  const safe = settings && typeof settings === 'object' ? settings : {};
  setState(settingsState(safe, files.length > 0));
  loadToolPrefs(safe);
  loadCustomStamps(safe);
  // A profile that cannot be read is reported when it is used.
  loadProfile().catch(() => {});
  loadPlaces(safe);

  const stops: Unlisten[] = [];
  const batch = cliBatcher((kind, paths) => void homeAction(kind, paths));
  stops.push(batch.stop);

  if (files.length && (action === 'combine' || action === 'compress')) {
    batch.add(action, files);
    await takeCliFiles(batch.add);
  } else if (files.length) {
    await openPaths(files);
  } else if (getState().reopenTabs && Array.isArray(safe.lastTabs)) {
    const tabs = safe.lastTabs.filter((p): p is string => typeof p === 'string');
    const exist = await invoke<boolean[]>('paths_exist', { paths: tabs }).catch(() => tabs.map(() => true));
    await openPaths(tabs.filter((_, i) => exist[i] !== false));
  }

  let key = placeKey(getState());
  stops.push(
    subscribe((s) => {
      const now = placeKey(s);
      if (now === key) return;
      key = now;
      rememberPlace();
      saveTabs();
    }),
    subscribe(resetOnSwitch),
  );

  if (isDesktop) {
    const offs = await Promise.all([
      listen<string[]>('open-files', (paths) => void openPaths(Array.isArray(paths) ? paths : [])),
      listen('cli-files', () => void takeCliFiles(batch.add)),
      onDragDrop(handleDrop),
      onCloseRequested(() => {
        // Refused while a question about unsaved changes is shown.
        if (requestQuit()) void destroyWindow().catch(() => {});
      }),
    ]);
    stops.push(...offs);
    await takeCliFiles(batch.add);
  }
  return () => stops.forEach((stop) => stop());
}
