// Files that reach the app other than through the open dialog: dropped on the
// window, handed over by later launches (with or without a verb), and chosen
// from the start screen's boxes.
import * as engine from './engine';
import type { DragEvent as ShellDrag } from './engine';
import { openPaths, pickAndOpen } from './opening';
import { featureReady, whenReady } from './features';
import { extension, uniquePaths } from './paths';
import { compareFiles } from './compare';
import { getState, setState, toast } from './store';

export const GATHER_MS = 900;

export type Verb = 'combine' | 'compress' | 'compare';
export type DropBox = 'combine' | 'compare' | 'compress' | 'sign' | 'images';

export const PICTURE_EXTENSIONS = ['png', 'jpg', 'jpeg', 'tif', 'tiff', 'bmp', 'gif', 'webp'];

// ---------------------------------------------------------------------------
// What a verb or a drop box does with its files. The tasks themselves come with
// the new-PDF operations; until an area installs them, files handed over with a
// verb open as tabs, and the start screen's boxes say that their task is not
// available yet (./features).

type Runner<K> = (kind: K, paths: string[]) => void | Promise<void>;

const runners: { explorer: Runner<Verb>; home: Runner<DropBox> } = {
  explorer: (_verb, paths) => openPaths(paths),
  home: (_kind, paths) => (paths.length ? openPaths(paths) : pickAndOpen()),
};

export function installRunners(r: Partial<typeof runners>): void {
  Object.assign(runners, r);
}

export const explorerAction = (verb: Verb, paths: string[]) =>
  verb === 'compare' && featureReady('compare') ? compareFiles(paths) : runners.explorer(verb, paths);
/** A drop box's task; a box whose task is not built yet says so instead of opening plain tabs. */
export function homeAction(kind: DropBox, paths?: string[]): void | Promise<void> {
  if (!featureReady(kind)) return whenReady(kind, () => {});
  if (kind === 'compare') return compareFromHome(paths ?? []);
  if (kind === 'sign') return signFromHome(paths ?? []);
  return runners.home(kind, paths ?? []);
}

// The start screen's sign box: the first PDF opens, then the sign dialog.
async function signFromHome(paths: string[]): Promise<void> {
  let pdf = paths.find((p) => extension(p) === 'pdf') ?? null;
  if (!paths.length) {
    const picked = await engine.openDialog({ filters: [{ name: 'PDF', extensions: ['pdf'] }] }).catch(() => null);
    pdf = (Array.isArray(picked) ? picked[0] : picked) ?? null;
    if (pdf === null) return;
  }
  if (!pdf) return toast('info', 'That needs a PDF', 'Drop a PDF here.');
  await openPaths([pdf]);
  if (getState().active !== null) setState({ dialog: 'sign' });
}

// The start screen's compare box: one PDF opens and asks for its previous
// revision; several compare the two newest.
async function compareFromHome(paths: string[]): Promise<void> {
  let pdfs = paths.filter((p) => extension(p) === 'pdf');
  if (!paths.length) {
    const picked = await engine
      .openDialog({ multiple: true, filters: [{ name: 'PDF', extensions: ['pdf'] }] })
      .catch(() => null);
    if (picked === null) return;
    pdfs = (Array.isArray(picked) ? picked : [picked]).filter((p) => extension(p) === 'pdf');
  }
  if (!pdfs.length) return toast('info', 'That needs a PDF', 'Drop a PDF here.');
  await compareFiles(pdfs);
}

// ---------------------------------------------------------------------------
// Gathering command-line jobs: quick later launches become one run.

const gathered = { verb: null as Verb | null, paths: [] as string[], timer: undefined as ReturnType<typeof setTimeout> | undefined };

export function fromExplorer(verb: Verb, paths: string[]): void {
  gathered.verb = verb;
  gathered.paths.push(...paths);
  clearTimeout(gathered.timer);
  gathered.timer = setTimeout(() => {
    const files = uniquePaths(gathered.paths);
    const run = gathered.verb as Verb;
    gathered.paths = [];
    void explorerAction(run, files);
  }, GATHER_MS);
}

export async function takeExplorer(): Promise<void> {
  const jobs = await engine.takeCliFiles().catch(() => []);
  for (const [verb, paths] of jobs) fromExplorer(verb as Verb, paths);
}

// ---------------------------------------------------------------------------
// Drag and drop through the shell's events

const insertable = (path: string) => extension(path) === 'pdf' || PICTURE_EXTENSIONS.includes(extension(path));

/** Inserts files as pages of the active document; the pages view installs it. */
let insertFiles: ((paths: string[]) => void) | null = null;
export function installInsertFiles(run: (paths: string[]) => void): void {
  insertFiles = run;
}

export function onDragEvent(e: ShellDrag): void {
  if (e.type === 'enter') {
    setState({ dragging: true });
    return;
  }
  if (e.type === 'leave') {
    setState({ dragging: false });
    return;
  }
  if (e.type !== 'drop') return;
  setState({ dragging: false });
  const ratio = window.devicePixelRatio || 1;
  const target = document.elementFromPoint(e.position.x / ratio, e.position.y / ratio);
  const s = getState();
  const box = target?.closest<HTMLElement>('[data-drop-box]');
  if (box && s.active === null) {
    void homeAction(box.dataset.dropBox as DropBox, e.paths);
    return;
  }
  if (s.pagesView && target?.closest('[data-pages-view]')) {
    const files = e.paths.filter(insertable);
    if (files.length) insertFiles?.(files);
    return;
  }
  void openPaths(e.paths);
}
