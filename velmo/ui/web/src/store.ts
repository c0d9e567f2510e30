// The page's one store. Views read it through selectors; actions replace its
// top-level members by merging a patch, never mutating in place.
import { create } from 'zustand';
import {
  emptyMeta,
  type AttachmentInfo,
  type BuildInfo,
  type DocMeta,
  type Markup,
  type OpenedDoc,
  type OutlineEntry,
  type Rect,
  type Rgb,
  type Scale,
  type UpdateInfo,
  type Viewport,
} from './engine';
import { readPreset, readPresets } from './panels/styleRules';
import { initialWindowState, type Toast, type ToastAction, type ToastKind, type WindowState } from './windowState';

export type Theme = 'system' | 'light' | 'dark';
export type LengthUnit = 'mm' | 'cm' | 'm' | 'in' | 'ft' | 'ftIn';
export type AreaUnit = 'mm2' | 'cm2' | 'm2' | 'in2' | 'ft2';

/** Screen pixels per page point, and where the page's top-left corner is on screen. */
export interface ViewTransform {
  zoom: number;
  x: number;
  y: number;
}

export interface Restore {
  zoom: number;
  cx: number;
  cy: number;
}

export interface DocZoom {
  zoom: number;
  fit: 'width' | 'page' | null;
}

/** One open drawing: what open_pdf answered plus the page's own view of it. */
export interface DocState extends OpenedDoc {
  page: number;
  view: ViewTransform | null;
  markups: Markup[];
  meta: DocMeta;
  scales: (Scale | null)[];
  viewports: Viewport[][];
  outline: OutlineEntry[];
  sel: number[];
  search: unknown;
  compare: { changes?: unknown; text?: unknown; [k: string]: unknown } | null;
  attachments: AttachmentInfo[];
  pinned: boolean;
  restore: Restore | null;
  pageSel: number[];
  docView: boolean;
  dzoom: DocZoom;
  fileSize: number | null;
  title: string;
  words: number | null;
}

export interface SavedStyle {
  id: string;
  name: string;
  kind?: unknown;
  style: Record<string, unknown>;
}

export interface SettingsSubset {
  author: string;
  lengthUnit: LengthUnit;
  areaUnit: AreaUnit;
  snap: boolean;
  wheel: 'zoom' | 'scroll';
  recentColors: Rgb[];
  toolDefaults: Record<string, unknown>;
  toolStyles: Record<string, unknown>;
  savedStyles: SavedStyle[];
  checkUpdates: boolean;
}

export type { Toast, ToastAction, ToastKind } from './windowState';

export interface CustomStamp {
  text: string;
  color: Rgb;
}

export interface AppState extends WindowState {
  ready: boolean;
  // The files of the command line are still being opened: the main area stays
  // empty until the first drawing is in, rather than show the start screen
  // for a moment first.
  startupOpening: boolean;
  docs: DocState[];
  active: number | null;
  mode: 'select' | 'markup' | 'measure' | 'compare';
  tool: string;
  lastMarkup: string;
  lastMeasure: string;
  theme: Theme;
  rail: boolean;
  panel: boolean;
  list: boolean;
  listHeight: number;
  palette: boolean;
  find: boolean;
  findFocus: number;
  build: BuildInfo | null;
  update: UpdateInfo | null;
  winW: number;
  overlay: 'rail' | 'panel' | null;
  pagesView: boolean;
  thumbSize: number;
  presetPages: number[] | null;
  mail: boolean;
  ocr: boolean;
  link: string | null;
  findCase: boolean;
  findWord: boolean;
  findList: boolean;
  reopenTabs: boolean;
  calibrate: unknown;
  busy: string | null;
  settings: SettingsSubset;
  styleFocus: number;
  editing: unknown;
  stamp: { text: string; color: Rgb; signed: boolean };
  redactLabel: string;
  redactPreview: boolean;
  redactRev: number;
  placing: unknown;
  stampSel: unknown;
  docLayout: 'single' | 'two' | 'cover';
  pageTheme: 'normal' | 'night' | 'sepia' | 'contrast';
  ruler: boolean;
  split: boolean;
  presenting: boolean;
  reading: { doc: number; page: number; paused: boolean } | null;
  docViewAuto: boolean;
  picking: unknown;
  customStamps: CustomStamp[];
  stampMenu: boolean | 'make';
  textSel: { doc: number; page: number; rect: Rect; lines: Rect[] } | null;
  highlightFields: boolean;
  lockSignatures: boolean;
}

export const defaultSettings = (): SettingsSubset => ({
  author: '',
  lengthUnit: 'mm',
  areaUnit: 'm2',
  snap: true,
  wheel: 'zoom',
  recentColors: [],
  toolDefaults: {},
  toolStyles: {},
  savedStyles: [],
  checkUpdates: true,
});

export const initialState = (): AppState => ({
  ready: false,
  startupOpening: false,
  docs: [],
  active: null,
  mode: 'select',
  tool: 'select',
  lastMarkup: 'cloud',
  lastMeasure: 'length',
  theme: 'system',
  rail: true,
  panel: true,
  list: false,
  listHeight: 240,
  palette: false,
  find: false,
  findFocus: 0,
  ...initialWindowState(),
  build: null,
  update: null,
  winW: typeof window !== 'undefined' && window.innerWidth > 0 ? window.innerWidth : 1440,
  overlay: null,
  pagesView: false,
  thumbSize: 150,
  presetPages: null,
  mail: false,
  ocr: false,
  link: null,
  findCase: false,
  findWord: false,
  findList: false,
  reopenTabs: false,
  calibrate: null,
  busy: null,
  settings: defaultSettings(),
  styleFocus: 0,
  editing: null,
  stamp: { text: 'APPROVED', color: [14, 159, 110], signed: true },
  redactLabel: '',
  redactPreview: false,
  redactRev: 0,
  placing: null,
  stampSel: null,
  docLayout: 'single',
  pageTheme: 'normal',
  ruler: false,
  split: false,
  presenting: false,
  reading: null,
  docViewAuto: true,
  picking: null,
  customStamps: [],
  stampMenu: false,
  textSel: null,
  highlightFields: true,
  lockSignatures: true,
});

/** A freshly opened document before its markups are known. */
export function newDocState(opened: OpenedDoc): DocState {
  return {
    ...opened,
    page: 0,
    view: null,
    markups: [],
    meta: { ...emptyMeta(), load: { state: 'loading' } },
    scales: opened.pages.map(() => null),
    viewports: opened.pages.map(() => []),
    outline: [],
    sel: [],
    search: null,
    compare: null,
    attachments: [],
    pinned: false,
    restore: null,
    pageSel: [],
    docView: false,
    dzoom: { zoom: 1, fit: 'width' },
    fileSize: null,
    title: '',
    words: null,
  };
}

export const useStore = create<AppState>()(initialState);

export const getState = useStore.getState;
export const setState = useStore.setState;
export const subscribe = useStore.subscribe;

/** Replaces members of one document; the others are untouched. */
export function updateDoc(id: number, patch: Partial<DocState> | ((d: DocState) => Partial<DocState>)): void {
  setState((s) => ({
    docs: s.docs.map((d) => (d.id === id ? { ...d, ...(typeof patch === 'function' ? patch(d) : patch) } : d)),
  }));
}

export const docById = (id: number | null | undefined, s: AppState = getState()): DocState | null =>
  s.docs.find((d) => d.id === id) ?? null;

// ---------------------------------------------------------------------------
// Selectors

export const activeDoc = (s: AppState): DocState | null => docById(s.active, s);
export const isNarrow = (s: AppState): boolean => s.winW < 900;
export const isDocumentView = (s: AppState, d: DocState | null): boolean =>
  !!d && d.docView && s.mode === 'select' && s.tool === 'select' && !s.pagesView;

// ---------------------------------------------------------------------------
// Toasts: at most four on screen, errors for 8 s, the others for 4.5 s.

let nextToastId = 1;

export function dismissToast(id: number): void {
  setState((s) => ({ toasts: s.toasts.filter((t) => t.id !== id) }));
}

export function toast(kind: ToastKind, title: string, body?: string, action?: ToastAction): void {
  const id = nextToastId++;
  const owner = getState().active;
  const wrapped = action && {
    label: action.label,
    run: () => {
      // The action belongs to the drawing that was active when it was offered.
      const s = getState();
      if (owner !== null && s.active !== owner && docById(owner, s)) setState({ active: owner });
      action.run();
    },
  };
  const t: Toast = { id, kind, title, ...(body !== undefined && { body }), ...(wrapped && { action: wrapped }) };
  setState((s) => ({ toasts: [...s.toasts.slice(-3), t] }));
  setTimeout(() => dismissToast(id), kind === 'error' ? 8000 : 4500);
}

// ---------------------------------------------------------------------------
// Settings read at start: a stored value of the wrong type or outside its list
// falls back to its default.

const LENGTH_UNITS: readonly LengthUnit[] = ['mm', 'cm', 'm', 'in', 'ft', 'ftIn'];
const AREA_UNITS: readonly AreaUnit[] = ['mm2', 'cm2', 'm2', 'in2', 'ft2'];

const isObject = (v: unknown): v is Record<string, unknown> => v !== null && typeof v === 'object' && !Array.isArray(v);

export const isColor = (v: unknown): v is Rgb =>
  Array.isArray(v) && v.length === 3 && v.every((c) => Number.isInteger(c) && c >= 0 && c <= 255);

function oneOf<T extends string>(v: unknown, list: readonly T[], fallback: T): T {
  return typeof v === 'string' && (list as readonly string[]).includes(v) ? (v as T) : fallback;
}

const listOf = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);

export function readSettingsSubset(raw: Record<string, unknown>): SettingsSubset {
  return {
    author: typeof raw.author === 'string' ? raw.author : '',
    lengthUnit: oneOf(raw.lengthUnit, LENGTH_UNITS, 'mm'),
    areaUnit: oneOf(raw.areaUnit, AREA_UNITS, 'm2'),
    snap: raw.snap !== false,
    wheel: raw.wheel === 'scroll' ? 'scroll' : 'zoom',
    recentColors: listOf(raw.recentColors).filter(isColor).slice(0, 10),
    toolDefaults: readPresets(raw.toolDefaults),
    toolStyles: readPresets(raw.toolStyles),
    savedStyles: listOf(raw.savedStyles)
      .filter((e): e is SavedStyle => isObject(e) && typeof e.id === 'string' && typeof e.name === 'string' && isObject(e.style))
      .map((e) => ({ ...e, style: readPreset(e.style) as Record<string, unknown> })),
    checkUpdates: raw.checkUpdates !== false,
  };
}

/** The store members that come from the settings file. */
export function readSettings(raw: Record<string, unknown>): Partial<AppState> {
  return {
    settings: readSettingsSubset(raw),
    reopenTabs: raw.reopenTabs === true,
    lockSignatures: raw.lockSignatures !== false,
    docLayout: oneOf<AppState['docLayout']>(raw.docLayout, ['two', 'cover'], 'single'),
    pageTheme: oneOf<AppState['pageTheme']>(raw.pageTheme, ['night', 'sepia', 'contrast'], 'normal'),
    customStamps: listOf(raw.customStamps)
      .filter((e): e is CustomStamp => isObject(e) && typeof e.text === 'string' && isColor(e.color))
      .slice(0, 40),
    theme: oneOf<Theme>(raw.theme, ['system', 'light', 'dark'], 'system'),
    rail: raw.rail !== false,
    panel: raw.panel !== false,
    list: raw.list === true,
    recent: listOf(raw.recent).filter((p): p is string => typeof p === 'string'),
  };
}

// ---------------------------------------------------------------------------
// Palette and colour names

export const PALETTE: readonly { name: string; rgb: Rgb }[] = [
  { name: 'Red', rgb: [229, 50, 45] },
  { name: 'Orange', rgb: [240, 100, 36] },
  { name: 'Yellow', rgb: [255, 212, 0] },
  { name: 'Green', rgb: [14, 159, 110] },
  { name: 'Teal', rgb: [13, 148, 136] },
  { name: 'Blue', rgb: [37, 99, 235] },
  { name: 'Navy', rgb: [30, 58, 138] },
  { name: 'Purple', rgb: [124, 58, 237] },
  { name: 'Magenta', rgb: [192, 38, 211] },
  { name: 'Pink', rgb: [219, 39, 119] },
  { name: 'Brown', rgb: [146, 64, 14] },
  { name: 'Grey', rgb: [107, 114, 128] },
  { name: 'Black', rgb: [24, 29, 40] },
  { name: 'White', rgb: [255, 255, 255] },
];

export const colorHex = (c: Rgb): string => `#${c.map((v) => v.toString(16).padStart(2, '0')).join('')}`;
export const colorCss = (c: Rgb): string => `rgb(${c[0]} ${c[1]} ${c[2]})`;

export function colorName(c: Rgb): string {
  let best = PALETTE[0];
  let bestD = Infinity;
  for (const p of PALETTE) {
    const d = (p.rgb[0] - c[0]) ** 2 + (p.rgb[1] - c[1]) ** 2 + (p.rgb[2] - c[2]) ** 2;
    if (d < bestD) {
      best = p;
      bestD = d;
    }
  }
  return bestD >= 2500 ? colorHex(c).toUpperCase() : best.name;
}

// ---------------------------------------------------------------------------
// Focus requests: every view hears each one; the one showing the page reacts.

export interface FocusRequest {
  doc: number;
  page: number;
  rect: Rect;
  zoom: boolean;
}

const focusListeners = new Set<(r: FocusRequest) => void>();

export function onFocusRect(listener: (r: FocusRequest) => void): () => void {
  focusListeners.add(listener);
  return () => focusListeners.delete(listener);
}

export function focusRect(request: FocusRequest): void {
  for (const listener of [...focusListeners]) listener(request);
}

/** Whether the page at `index` of the document is still that uid and revision. */
export function stillShows(doc: number, index: number, uid: number, rev: number): boolean {
  const page = getState().docs.find((d) => d.id === doc)?.pages[index];
  return page?.uid === uid && page.rev === rev;
}
