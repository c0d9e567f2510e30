// The page's road to the back end: thin wrappers around the document and
// system commands. In a plain browser (no shell bridge on the window) the
// wrappers answer from a small in-memory stand-in, so the interface can be
// worked on with the Vite server alone.
import { errText } from '@velmo/errText';

export { errText };

export interface ShellBridge {
  label: string;
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Promise<() => void>;
}

declare global {
  interface Window {
    __SHELL__?: ShellBridge;
  }
}

const shell: ShellBridge | undefined = typeof window !== 'undefined' ? window.__SHELL__ : undefined;

/** True when the page runs inside the desktop app. Fixed at load. */
export const isDesktop: boolean = shell !== undefined;

type Args = Record<string, unknown>;

/** The shell's call primitive; the rest of the page uses it for commands without a wrapper here. */
export function invoke<T>(cmd: string, args: Args = {}): Promise<T> {
  if (!shell) return Promise.reject(new Error(`${cmd} needs the desktop app`));
  return shell.invoke(cmd, args) as Promise<T>;
}

function invokeOr<T>(cmd: string, args: Args, stand: () => T | Promise<T>): Promise<T> {
  if (shell) return invoke<T>(cmd, args);
  try {
    return Promise.resolve(stand());
  } catch (e) {
    return Promise.reject(e);
  }
}

function invokeOrRefuse<T>(cmd: string, args: Args, text: string): Promise<T> {
  return shell ? invoke<T>(cmd, args) : Promise.reject(new Error(text));
}

/** Fire and forget: neither the answer nor a failure is of interest. */
function send(cmd: string, args: Args): void {
  if (shell) shell.invoke(cmd, args).catch(() => {});
}

// ---------------------------------------------------------------------------
// Records

export interface PageInfo {
  uid: number;
  rev: number;
  w: number;
  h: number;
}

export interface RedactionInfo {
  original?: string;
  marks?: number;
  traces?: number;
  notes?: string[];
  file?: { path: string; traces: number; error: string | null } | null;
}

/** One open PDF as the back end describes it. */
export interface DocState {
  id: number;
  path: string;
  name: string;
  pages: PageInfo[];
  dirty: boolean;
  canUndo: boolean;
  canRedo: boolean;
  undoLabel: string | null;
  redoLabel: string | null;
  openMs: number;
  untitled: boolean;
  encrypted: boolean;
  security: unknown;
  optimize: unknown;
  redacted: boolean;
  redaction: RedactionInfo | null;
  steps: string[];
  future: string[];
}

export type Edit = { kind: string } & Record<string, unknown>;
export type Settings = Record<string, unknown>;

// ---------------------------------------------------------------------------
// Document and settings commands

export const openPdf = (path: string, password?: string | null) =>
  invokeOr<DocState>('open_pdf', { path, password: password ?? null }, () => stand.open(path));

export const combineFiles = (paths: string[]) =>
  invokeOrRefuse<DocState>('combine_files', { paths }, 'Combining files needs the desktop app');

export const editDoc = (doc: number, edit: Edit) =>
  invokeOrRefuse<DocState>('edit_doc', { doc, edit }, 'Editing needs the desktop app');

export const saveDoc = (doc: number, dest: string | null, copy: boolean, lock = true) =>
  invokeOrRefuse<DocState>('save_doc', { doc, dest, copy, lock }, 'Saving needs the desktop app');

export const exportPages = (doc: number, uids: number[], dest: string) =>
  invokeOrRefuse<unknown>('export_pages', { doc, uids, dest }, 'Exporting needs the desktop app');

const SETTINGS_ITEM = 'ostrane.settings';

function storedSettings(): Settings {
  try {
    const value = JSON.parse(localStorage.getItem(SETTINGS_ITEM) ?? 'null');
    return value && typeof value === 'object' && !Array.isArray(value) ? value : {};
  } catch {
    return {};
  }
}

export const getSettings = () => invokeOr<Settings>('get_settings', {}, storedSettings);

export function setSettings(patch: Settings): Promise<Settings | void> {
  return invokeOr<Settings | void>('set_settings', { patch }, () => {
    try {
      localStorage.setItem(SETTINGS_ITEM, JSON.stringify({ ...storedSettings(), ...patch }));
    } catch {
      // a browser preview without storage keeps no settings
    }
  });
}

export const secureGet = (name: string) =>
  invokeOr<string | null>('secure_get', { name }, () => localStorage.getItem(`ostrane.secure.${name}`));

export const secureSet = (name: string, value: string | null) =>
  invokeOr<void>('secure_set', { name, value }, () => {
    if (value === null) localStorage.removeItem(`ostrane.secure.${name}`);
    else localStorage.setItem(`ostrane.secure.${name}`, value);
  });

export const startupFiles = () => invokeOr<string[]>('startup_files', {}, () => []);

export const perfReport = (label: string, detail?: string | null) =>
  invokeOr<number | null>('perf_report', { label, detail: detail ?? null }, () => performance.now());

export function closePdf(doc: number): void {
  send('close_pdf', { doc });
}

export const setWanted = (doc: number, thumb: boolean, uids: number[]): void => send('set_wanted', { doc, thumb, uids });

// ---------------------------------------------------------------------------
// The window and the native dialogs (the shell's own commands)

export const minimizeWindow = () => invoke<void>('plugin:window|minimize');
export const destroyWindow = () => invoke<void>('plugin:window|destroy');
export const startDragging = () => invoke<void>('plugin:window|start_dragging');

export interface FileFilter {
  name: string;
  extensions: string[];
}

/** The native open dialog: a path, a list of paths (multiple), or null when cancelled. */
export const openDialog = (options: { multiple?: boolean; filters?: FileFilter[] }) =>
  invoke<string | string[] | null>('plugin:dialog|open', { ...options });

/** The native save dialog: the chosen path, or null when cancelled. */
export const saveDialog = (options: { defaultPath?: string; filters?: FileFilter[] }) =>
  invoke<string | null>('plugin:dialog|save', { ...options });

// ---------------------------------------------------------------------------
// Events

export type Unlisten = () => void;

/** Subscribes to a back-end or shell event; resolves with the unsubscribe function. */
export function listen<T = unknown>(event: string, handler: (payload: T) => void): Promise<Unlisten> {
  if (!shell) return Promise.resolve(() => {});
  return shell.listen(event, handler as (payload: unknown) => void);
}

export interface DragPosition {
  x: number;
  y: number;
}

export type DropEvent =
  | { type: 'enter' }
  | { type: 'leave' }
  | { type: 'drop'; paths: string[]; position: DragPosition };

/** Files dragged onto the window, with their local paths. */
export async function onDragDrop(handler: (e: DropEvent) => void): Promise<Unlisten> {
  type Moving = { paths?: string[]; position?: DragPosition };
  const offs = await Promise.all([
    listen('shell:drag-enter', () => handler({ type: 'enter' })),
    listen('shell:drag-leave', () => handler({ type: 'leave' })),
    listen<Moving>('shell:drag-drop', (p) =>
      handler({ type: 'drop', paths: p?.paths ?? [], position: p?.position ?? { x: 0, y: 0 } })),
  ]);
  return () => offs.forEach((off) => off());
}

/** While subscribed, the window no longer closes by itself: the page calls destroyWindow. */
export const onCloseRequested = (handler: () => void) => listen('shell:close-requested', () => handler());

// ---------------------------------------------------------------------------
// The stand-in back end of a plain browser

/** A freshly opened, unchanged document's record. */
export function blankDocState(id: number, path: string, pages: PageInfo[]): DocState {
  return {
    id,
    path,
    name: path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1),
    pages,
    dirty: false,
    canUndo: false,
    canRedo: false,
    undoLabel: null,
    redoLabel: null,
    openMs: 3,
    untitled: false,
    encrypted: false,
    security: { kind: 'keep' },
    optimize: null,
    redacted: false,
    redaction: null,
    steps: [],
    future: [],
  };
}

const wait = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

const stand = (() => {
  let next = 1;
  return {
    async open(path: string): Promise<DocState> {
      await wait(120);
      const count = Number(/(\d+)p/.exec(path)?.[1] ?? 24) || 24;
      const pages = Array.from({ length: count }, (_, i) =>
        i % 9 === 4 ? { uid: i + 1, rev: 0, w: 842, h: 595 } : { uid: i + 1, rev: 0, w: 595, h: 842 });
      return blankDocState(next++, path, pages);
    },
  };
})();
