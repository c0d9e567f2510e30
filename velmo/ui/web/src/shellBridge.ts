// The desktop shell's side of the page, alike in both programs: the bridge the
// window puts on the page, the call primitives the command wrappers are made
// of, the window's own operations, the native dialogs and the shell's events.
// In a plain browser there is no bridge; callers then answer from stand-ins.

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

export type Args = Record<string, unknown>;

/** The command's answer; refused outside the desktop app. */
export function call<T>(cmd: string, args: Args = {}): Promise<T> {
  if (!shell) return Promise.reject(new Error(`${cmd} needs the desktop app`));
  return shell.invoke(cmd, args) as Promise<T>;
}

/** With the bridge: the command's answer. Without: the given stand-in. */
export function callOr<T>(cmd: string, args: Args, standIn: () => T | Promise<T>): Promise<T> {
  if (shell) return call<T>(cmd, args);
  try {
    return Promise.resolve(standIn());
  } catch (e) {
    return Promise.reject(e);
  }
}

/** With the bridge: the command's answer. Without: refused with the given reason. */
export function callOrRefuse<T>(cmd: string, args: Args, refusal: unknown): Promise<T> {
  return shell ? call<T>(cmd, args) : Promise.reject(refusal);
}

/** Fire and forget: the answer and any failure are of no interest. */
export function send(cmd: string, args: Args): void {
  if (shell) shell.invoke(cmd, args).catch(() => {});
}

// ---------------------------------------------------------------------------
// The window and the native dialogs (the shell's own commands)

export const minimizeWindow = () => call<void>('plugin:window|minimize');
export const toggleMaximize = () => call<void>('plugin:window|toggle_maximize');
/** Asks the window to close; the page's close handler decides. */
export const closeWindow = () => call<void>('plugin:window|close');
export const destroyWindow = () => call<void>('plugin:window|destroy');
export const startDragging = () => call<void>('plugin:window|start_dragging');
export const internalToggleMaximize = () => call<void>('plugin:window|internal_toggle_maximize');
export const setFullscreen = (fullscreen: boolean) => call<void>('plugin:window|set_fullscreen', { fullscreen });
export const isMaximized = () => callOr<boolean>('plugin:window|is_maximized', {}, () => false);

export interface FileFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  title?: string;
  multiple?: boolean;
  directory?: boolean;
  defaultPath?: string;
  filters?: FileFilter[];
}

export interface SaveDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: FileFilter[];
}

/** The native open dialog: a path, a list of paths (multiple), or null when cancelled. */
export const openDialog = (options: OpenDialogOptions = {}) =>
  call<string | string[] | null>('plugin:dialog|open', { ...options });

/** The native save dialog: the chosen path, or null when cancelled. */
export const saveDialog = (options: SaveDialogOptions = {}) =>
  call<string | null>('plugin:dialog|save', { ...options });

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

export type DragEvent =
  | { type: 'enter'; paths: string[]; position: DragPosition }
  | { type: 'over'; position: DragPosition }
  | { type: 'drop'; paths: string[]; position: DragPosition }
  | { type: 'leave' };

/** Files dragged onto the window, with their local paths. */
export async function onDragDrop(handler: (e: DragEvent) => void): Promise<Unlisten> {
  type Moving = { paths?: string[]; position?: DragPosition } | null;
  const paths = (p: Moving) => p?.paths ?? [];
  const position = (p: Moving) => p?.position ?? { x: 0, y: 0 };
  const offs = await Promise.all([
    listen<Moving>('shell:drag-enter', (p) => handler({ type: 'enter', paths: paths(p), position: position(p) })),
    listen<Moving>('shell:drag-over', (p) => handler({ type: 'over', position: position(p) })),
    listen<Moving>('shell:drag-drop', (p) => handler({ type: 'drop', paths: paths(p), position: position(p) })),
    listen('shell:drag-leave', () => handler({ type: 'leave' })),
  ]);
  return () => offs.forEach((off) => off());
}

/** While subscribed, the window no longer closes by itself: the page calls destroyWindow. */
export const onCloseRequested = (handler: () => void) => listen('shell:close-requested', () => handler());

export interface WindowSize {
  width: number;
  height: number;
  maximized: boolean;
}

export const onResized = (handler: (size: WindowSize) => void) => listen<WindowSize>('shell:resized', handler);
