// The page's one store. Views read it through selectors; actions replace its
// top-level members by merging a patch, never changing a record in place.
import { useStore as useZustand } from 'zustand';
import { createStore } from 'zustand/vanilla';
import { errText, type DocState as BackDoc, type FindHit } from './bridge';
import type { OpenTextEdit } from './textEditRecords';
import type { Toast, ToastAction, ToastKind } from '@velmo/windowState';
import { initialWindowState, type WindowState } from '@velmo/windowState';

export type Theme = 'system' | 'light' | 'dark' | 'sepia' | 'contrast';
export type Mode = 'read' | 'annotate' | 'edit' | 'pages';
export type Fit = 'width' | 'page' | null;
export type Layout = 'single' | 'two' | 'cover';

/** One open PDF: the back end's record plus the view fields the page owns. */
export interface Doc extends BackDoc {
  zoom: number;
  fit: Fit;
  page: number;
  search: SearchState | null;
  sel: number[];
  pinned?: boolean;
}

/** A running or finished search of one document. */
export interface SearchState {
  query: string;
  hits: FindHit[];
  done: boolean;
  /** Pages searched so far, of `total`. */
  scanned: number;
  total: number;
  /** The focused hit, −1 before the first jump. */
  index: number;
}

// Toasts are the drawing app's, shown by its toast list.
export type { Toast, ToastAction, ToastKind };

export interface AppState extends WindowState {
  ready: boolean;
  docs: Doc[];
  active: number | null;
  tdocs: unknown[];
  tactive: number | null;
  view: 'pdf' | 'doc';
  closingDoc: number | null;
  printing: boolean;
  mode: Mode;
  theme: Theme;
  rail: boolean;
  palette: boolean;
  find: boolean;
  presetPages: number[] | null;
  layout: Layout;
  night: boolean;
  presenting: boolean;
  redactPreview: boolean;
  compare: unknown;
  railTab: 'pages' | 'bookmarks' | 'files';
  bookmarkEdit: boolean;
  reading: { doc: number; page: number; paused: boolean } | null;
  findCase: boolean;
  findWord: boolean;
  findList: boolean;
  comments: boolean;
  highlightFields: boolean;
  busy: string | null;
  thumbSize: number;
  lockSignatures: boolean;
  ruler: boolean;
  split: boolean;
  reopenTabs: boolean;
  textEdit: OpenTextEdit | null;
}

export const START_STATE: AppState = {
  ready: false,
  docs: [],
  active: null,
  tdocs: [],
  tactive: null,
  view: 'pdf',
  closingDoc: null,
  printing: false,
  mode: 'read',
  theme: 'system',
  rail: true,
  palette: false,
  find: false,
  ...initialWindowState(),
  presetPages: null,
  layout: 'single',
  night: false,
  presenting: false,
  redactPreview: false,
  compare: null,
  railTab: 'pages',
  bookmarkEdit: false,
  reading: null,
  findCase: false,
  findWord: false,
  findList: false,
  comments: true,
  highlightFields: true,
  busy: null,
  thumbSize: 150,
  lockSignatures: true,
  ruler: false,
  split: false,
  reopenTabs: false,
  textEdit: null,
};

const store = createStore<AppState>(() => ({ ...START_STATE }));

export const getState = store.getState;
export const subscribe = store.subscribe;

export function setState(patch: Partial<AppState> | ((s: AppState) => Partial<AppState>)): void {
  store.setState(patch);
}

export function useStore<T>(selector: (s: AppState) => T): T {
  return useZustand(store, selector);
}

/** Back to the start values, for tests. */
export function resetStore(): void {
  store.setState({ ...START_STATE }, true);
}

/** A question, dialog, the palette or the presentation has the window; shortcuts and pastes wait. */
export const windowHeld = (s: AppState): boolean =>
  s.palette || s.onboarding || !!s.password || !!s.closing || !!s.dialog || s.presenting;

/** The active PDF, or null when none is active or a text document is in front. */
export function activeDoc(s: AppState = getState()): Doc | null {
  if (s.view === 'doc') return null;
  return s.docs.find((d) => d.id === s.active) ?? null;
}

export const docById = (id: number, s: AppState = getState()): Doc | null => s.docs.find((d) => d.id === id) ?? null;

export function patchDoc(id: number, patch: Partial<Doc> | ((d: Doc) => Partial<Doc>)): void {
  setState((s) => ({
    docs: s.docs.map((d) => (d.id === id ? { ...d, ...(typeof patch === 'function' ? patch(d) : patch) } : d)),
  }));
}

// ---------------------------------------------------------------------------
// Toasts: the newest four stay; errors stay longer than the rest.

export const TOASTS_KEPT = 4;
export const ERROR_TOAST_MS = 7000;
export const TOAST_MS = 4500;

let nextToast = 1;

export function showToast(kind: ToastKind, title: string, body?: string, action?: ToastAction): number {
  const id = nextToast++;
  let kept = action;
  if (action?.label === 'Undo') {
    // An undo belongs to the document that was in front when it was offered.
    const owner = getState().active;
    kept = {
      label: action.label,
      run: () => {
        if (owner === null || !docById(owner)) return;
        setState({ active: owner, view: 'pdf' });
        action.run();
      },
    };
  }
  const toast: Toast = { id, kind, title, ...(body !== undefined && { body }), ...(kept && { action: kept }) };
  setState((s) => ({ toasts: [...s.toasts.slice(-(TOASTS_KEPT - 1)), toast] }));
  setTimeout(() => dismissToast(id), kind === 'error' ? ERROR_TOAST_MS : TOAST_MS);
  return id;
}

export function dismissToast(id: number): void {
  setState((s) => (s.toasts.some((t) => t.id === id) ? { toasts: s.toasts.filter((t) => t.id !== id) } : {}));
}

export function toastError(e: unknown): void {
  showToast('error', "That didn't work", errText(e));
}

// ---------------------------------------------------------------------------
// Jumps: panels ask the page view to show a page.

type JumpListener = (doc: number, page: number, y?: number) => void;
const jumpListeners = new Set<JumpListener>();

export function jumpTo(doc: number, page: number, y?: number): void {
  jumpListeners.forEach((l) => l(doc, page, y));
}

export function onJump(listener: JumpListener): () => void {
  jumpListeners.add(listener);
  return () => jumpListeners.delete(listener);
}
