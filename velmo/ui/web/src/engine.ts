// The page's one road to the back end. Every command has a wrapper here; other
// modules never call commands by name. In a plain browser (no shell bridge)
// the wrappers answer from a small stand-in back end so the page can be
// developed with the Vite server.
import { errText } from './errText';
import { pageChange, withStablePages } from './pageChanges';
import { call, callOr, callOrRefuse, isDesktop, send, type Args } from './shellBridge';

export { errText };
// The shell's own commands and events, for the page as part of this road.
export {
  closeWindow,
  destroyWindow,
  internalToggleMaximize,
  isDesktop,
  isMaximized,
  listen,
  minimizeWindow,
  onCloseRequested,
  onDragDrop,
  onResized,
  openDialog,
  saveDialog,
  setFullscreen,
  startDragging,
  toggleMaximize,
} from './shellBridge';
export type {
  DragEvent,
  DragPosition,
  FileFilter,
  OpenDialogOptions,
  SaveDialogOptions,
  ShellBridge,
  Unlisten,
  WindowSize,
} from './shellBridge';

declare global {
  interface Window {
    __vqstats?: RenderStats;
  }
}

// ---------------------------------------------------------------------------
// Records

export type Rect = [number, number, number, number];
export type Point = [number, number];
export type Rgb = [number, number, number];

export interface PageInfo {
  uid: number;
  w: number;
  h: number;
  /** null when the document gives the page no label. */
  label: string | null;
  rev: number;
}

export interface OpenedDoc {
  id: number;
  path: string;
  name: string;
  pages: PageInfo[];
  openMs: number;
  encrypted: boolean;
  guard: string | null;
}

export interface LoadState {
  state: 'loading' | 'ready' | 'failed';
  reason?: string;
}

export interface DocMeta {
  load: LoadState;
  readonly: string | null;
  dirty: boolean;
  canUndo: boolean;
  canRedo: boolean;
  undoLabel: string | null;
  redoLabel: string | null;
  history: string[];
  future: string[];
}

// Records owned by the markup model; the page's modules that use them give
// them their shape.
export type Markup = Record<string, unknown>;
export type Cmd = Record<string, unknown>;
export type Draft = Record<string, unknown>;
export type Scale = Record<string, unknown>;
export type Viewport = Record<string, unknown>;

export interface MarkupsState {
  markups: Markup[];
  meta: DocMeta;
  scales: (Scale | null)[];
  viewports: Viewport[][];
}

export interface MarkupChange {
  meta: DocMeta;
  changed: Markup[];
  removed: number[];
  scales: (Scale | null)[];
  created: number[];
  pages?: PageInfo[];
  viewports?: Viewport[][];
}

export interface SaveResult {
  path: string;
  name: string;
  written: boolean;
  versionsHoldRemoved: number;
  redaction: RedactionReport | null;
  meta: DocMeta;
}

export interface RenderRegion {
  scale: number;
  x: number;
  y: number;
  w: number;
  h: number;
}

export type RenderKind = 'main' | 'detail' | 'thumb';

export interface PictureOverlay {
  png: string;
  multiply: boolean;
}

export type PictureFormat = 'png' | 'jpg';
/** Pictures written to files may also be TIFF. */
export type ExportFormat = PictureFormat | 'tif';

export interface SearchHit {
  page: number;
  rects: Rect[];
  before: string;
  text: string;
  after: string;
}

export interface SearchResult {
  hits: SearchHit[];
  next: number;
  total: number;
}

export interface PageLink {
  rect: Rect;
  page: number | null;
  uri: string | null;
}

export interface OutlineEntry {
  title: string;
  page: number | null;
  depth: number;
}

export interface OutlineNode {
  id?: unknown;
  title: string;
  page: number | null;
  open: boolean;
  children: OutlineNode[];
}

export interface LabelRange {
  start: number;
  style: string;
  prefix: string;
  first: number;
}

export type DocProperties = Record<string, unknown>;

// ---------------------------------------------------------------------------
// Page and document edits: one `Edit` per change, sent with edit_pages. The
// kind names the change; its other members are the change's fields. Page
// lists are uids in document order; `at` is the index the first new page gets.

/** Width and height in points. */
export type PageSize = [number, number];

/** Records some edits carry, built by the dialogs that send them. */
export type RedactFind = Record<string, unknown>;
export type RedactItem = { uid: number; rects: Rect[]; label: string | null };
export type OcrPage = Record<string, unknown>;
export type Marks = Record<string, unknown>;
export type DocInfo = Record<string, unknown>;
export type Sanitize = Record<string, unknown>;
export type Shrink = Record<string, unknown>;
export type Optimize = Record<string, unknown>;
export type SecurityPlan = { kind: 'keep' | 'remove' } | { kind: 'set'; value: Record<string, unknown> };
export type FieldValue =
  | { kind: 'text'; value: string }
  | { kind: 'checked'; value: boolean }
  | { kind: 'choice'; value: number[] };
export type FieldItem = { uid: number; index: number; value: FieldValue };
export type OutlineItem = { id?: unknown; title: string; page?: number | null; open: boolean; children: OutlineItem[] };

export type Edit =
  | { kind: 'rotate'; uids: number[]; quarterTurns: number }
  | { kind: 'delete'; uids: number[] }
  | { kind: 'reorder'; order: number[] }
  | { kind: 'insertBlank'; at: number; size?: PageSize | null }
  | { kind: 'insertFiles'; paths: string[]; at: number }
  | { kind: 'insertImageData'; data: string; at: number }
  | { kind: 'duplicate'; uids: number[] }
  | { kind: 'pastePages'; from: number; uids: number[]; at: number }
  | { kind: 'replacePages'; uids: number[]; path: string }
  | { kind: 'crop'; uids: number[]; margins: Rect }
  | { kind: 'cropToContent'; uids: number[]; pad: number }
  | { kind: 'setLabels'; ranges: LabelRange[] }
  | { kind: 'setOutline'; items: OutlineItem[] }
  | { kind: 'deleteBlank' }
  | { kind: 'upright' }
  | { kind: 'setField'; uid: number; index: number; value: FieldValue }
  | { kind: 'setFields'; items: FieldItem[] }
  | { kind: 'addFields'; fields: FoundField[] }
  | { kind: 'addStamp'; uid: number; spec: AnnotSpec }
  | { kind: 'addStamps'; items: [number, AnnotSpec][] }
  | { kind: 'moveStamp'; uid: number; id: string; rect: Rect }
  | { kind: 'deleteStamp'; uid: number; id: string }
  | { kind: 'stampOpacity'; uid: number; id: string; opacity: number }
  | { kind: 'setSecurity'; plan: SecurityPlan }
  | { kind: 'setOptimize'; optimize?: Optimize | null }
  | { kind: 'shrinkImages'; shrink: Shrink }
  | { kind: 'flatten' }
  | { kind: 'addMarks'; marks: Marks }
  | { kind: 'sanitize'; opts: Sanitize }
  | { kind: 'setInfo'; info: DocInfo }
  | { kind: 'attach'; path: string }
  | { kind: 'detach'; name: string }
  | { kind: 'addOcrText'; pages: OcrPage[] }
  | { kind: 'scanText'; scan: ScanText }
  | { kind: 'addRedactions'; items: RedactItem[] }
  | { kind: 'findAndRedact'; find: RedactFind; label?: string | null }
  | { kind: 'unmark'; uid: number; id: string }
  | { kind: 'removeRedactions' }
  | { kind: 'applyRedactions'; color: Rgb; clean: boolean };

export type EditKind = Edit['kind'];


export interface AttachmentInfo {
  name: string;
  size: number;
  use: string;
  app: string | null;
  saveOnly: boolean;
}

export interface OcrLanguage {
  tag: string;
  name: string;
}

export interface OcrWord {
  text: string;
  rect: Rect;
}

export type ScanText = Record<string, unknown>;
export type TextEditState = Record<string, unknown>;

export interface TextBlock {
  objects: unknown;
  rect: Rect;
}

export type StampInfo = Record<string, unknown>;
export type AnnotSpec = Record<string, unknown>;
export type FieldInfo = Record<string, unknown>;
export type FoundField = Record<string, unknown>;
export type RedactionMark = Record<string, unknown>;
export type RedactionReport = Record<string, unknown>;
export type TextChange = Record<string, unknown>;

export interface CompareTextResult {
  changes: TextChange[];
  truncated: boolean;
  wordsA: number;
  wordsB: number;
}

export interface CompareChanges {
  regions: Rect[];
  rasterOnly: boolean;
}

export type DocTools = Record<string, unknown>;

export interface ShrinkOptions {
  dpi: number;
  quality: number;
}

export interface CompressSizes {
  before: number;
  after: number;
}

export type Settings = Record<string, unknown>;

export type CliJob = [string, string[]];

export interface BuildInfo {
  flavour: string;
  version: string;
  updates: boolean;
}

export interface UpdateInfo {
  version: string;
  notes: string;
}

export interface UpdateCheck {
  checked: boolean;
  ready: UpdateInfo | null;
}

// ---------------------------------------------------------------------------
// Render statistics and decoding

export interface RenderStats {
  renders: number;
  skipped: number;
  bytes: number;
}

export const stats: RenderStats = { renders: 0, skipped: 0, bytes: 0 };
if (typeof window !== 'undefined') window.__vqstats = stats;

/** The picture a render answers: RGBA rows top to bottom, drawable with putImageData. */
export type Picture = ImageData;

function makePicture(data: Uint8ClampedArray<ArrayBuffer>, width: number, height: number): Picture {
  // ImageData refuses a zero size; an empty render is still a picture, not an error.
  if (width > 0 && height > 0 && typeof ImageData === 'function') {
    return new ImageData(data, width, height);
  }
  return { data, width, height, colorSpace: 'srgb' } as Picture;
}

/** Reads the 8-byte size header and views the pixels behind it without copying. */
export function decodeRendered(buf: ArrayBuffer): Picture {
  const head = new DataView(buf, 0, 8);
  const width = head.getUint32(0, true);
  const height = head.getUint32(4, true);
  stats.renders += 1;
  stats.bytes += buf.byteLength;
  return makePicture(new Uint8ClampedArray(buf, 8, width * height * 4), width, height);
}

function asBuffer(v: unknown): ArrayBuffer {
  if (v instanceof ArrayBuffer) return v;
  if (ArrayBuffer.isView(v)) {
    return v.buffer.slice(v.byteOffset, v.byteOffset + v.byteLength) as ArrayBuffer;
  }
  throw new Error('expected raw bytes from the back end');
}

// The engine draws one picture at a time, so thumbnails go after the sheet
// pictures: a document's thumbnails wait for its first sheet picture (at most
// SHEET_FIRST_WAIT ms, for a document shown without a sheet), and any
// thumbnail waits while a sheet picture is on its way. The sheet the user
// looks at paints first, and the rail follows.
const SHEET_FIRST_WAIT = 500;
const sheetPictures = new Set<Promise<unknown>>();
const firstSheetPicture = new Map<number, { shown: Promise<void>; note: () => void }>();

function firstSheetOf(doc: number): { shown: Promise<void>; note: () => void } {
  let first = firstSheetPicture.get(doc);
  if (!first) {
    let note = () => {};
    const shown = new Promise<void>((resolve) => (note = resolve));
    setTimeout(note, SHEET_FIRST_WAIT);
    first = { shown, note };
    firstSheetPicture.set(doc, first);
  }
  return first;
}

async function afterSheetPictures(doc: number): Promise<void> {
  await firstSheetOf(doc).shown;
  while (sheetPictures.size) await Promise.allSettled([...sheetPictures]);
}

function renderRaw(doc: number, page: number, region: RenderRegion, kind: RenderKind): Promise<unknown> {
  if (!isDesktop) return preview.render(doc, page, region);
  if (kind === 'thumb') return afterSheetPictures(doc).then(() => call<unknown>('render', { doc, page, region, kind }));
  const asked = call<unknown>('render', { doc, page, region, kind });
  sheetPictures.add(asked);
  const done = () => {
    sheetPictures.delete(asked);
    firstSheetOf(doc).note();
  };
  asked.then(done, done);
  return asked;
}

/** Renders a region of a page; null when there is nothing to draw. */
export async function render(
  doc: number,
  page: number,
  region: RenderRegion,
  kind: RenderKind,
): Promise<Picture | null> {
  try {
    const raw = await withStablePages(doc, () => renderRaw(doc, page, region, kind));
    return decodeRendered(asBuffer(raw));
  } catch (e) {
    const text = errText(e);
    if (text === 'skipped') stats.skipped += 1;
    else console.warn(`render of document ${doc} page ${page} failed: ${text}`);
    return null;
  }
}

/** The comparison overlay of a page with the previous revision's page. */
export async function renderOverlay(
  doc: number,
  page: number,
  prevDoc: number,
  prevPage: number,
  region: RenderRegion,
): Promise<Picture | null> {
  if (!isDesktop) return render(doc, page, region, 'detail');
  try {
    const raw = await call<unknown>('render_overlay', { doc, page, prevDoc, prevPage, region });
    return decodeRendered(asBuffer(raw));
  } catch (e) {
    console.warn(`overlay of document ${doc} page ${page} failed: ${errText(e)}`);
    return null;
  }
}

// ---------------------------------------------------------------------------
// Pictures of pages

/** Pixels per point for a page picture of w × h points at the given resolution. */
export function pictureScale(w: number, h: number, dpi: number): number {
  let r = Math.min(20, Math.max(0.05, dpi / 72));
  const area = w * r * h * r;
  if (area > 40_000_000) r *= Math.sqrt(40_000_000 / area);
  const side = Math.max(w, h) * r;
  if (side > 14_000) r *= 14_000 / side;
  return r;
}

export async function pagePicture(
  doc: number,
  page: number,
  scale: number,
  clip: Rect | null,
  overlays: PictureOverlay[],
  format: PictureFormat,
): Promise<Blob> {
  const raw = await call<unknown>('page_picture', { doc, page, scale, clip, overlays, format });
  return new Blob([asBuffer(raw)], { type: format === 'png' ? 'image/png' : 'image/jpeg' });
}

export const exportPagePicture = (
  doc: number,
  page: number,
  scale: number,
  overlays: PictureOverlay[],
  format: ExportFormat,
  dest: string,
) => call<string>('export_page_picture', { doc, page, scale, overlays, format, dest });

// ---------------------------------------------------------------------------
// Documents

/** The status of a document whose markups are not known yet. */
export function emptyMeta(): DocMeta {
  return {
    load: { state: 'ready' },
    readonly: null,
    dirty: false,
    canUndo: false,
    canRedo: false,
    undoLabel: null,
    redoLabel: null,
    history: [],
    future: [],
  };
}

export const openPdf = (path: string, password: string | null = null, markups = true) =>
  callOr<OpenedDoc>('open_pdf', { path, password, markups }, () => preview.open(path));

export const closePdf = (doc: number): void => send('close_pdf', { doc });

export const setWanted = (doc: number, thumb: boolean, pages: number[]): void =>
  send('set_wanted', { doc, thumb, pages });

export const markupsState = (doc: number) =>
  callOr<MarkupsState>('markups_state', { doc }, () => ({
    markups: [],
    meta: emptyMeta(),
    scales: [],
    viewports: [],
  }));

export const markupCmd = (doc: number, cmd: Cmd) =>
  callOrRefuse<MarkupChange>('markup_cmd', { doc, cmd }, 'Markups need the desktop app');

export const historyTravel = (doc: number, by: number) =>
  pageChange(doc, () => call<MarkupChange[]>('history_travel', { doc, by }));

export const markupPreview = (doc: number, draft: Draft, of: number | null = null) =>
  callOr<Markup | null>('markup_preview', { doc, draft, of }, () => null);

export const editPages = (doc: number, edit: Edit) =>
  pageChange(doc, () => callOrRefuse<MarkupChange>('edit_pages', { doc, edit }, 'Page changes need the desktop app'));

export const saveDoc = (doc: number, dest: string | null = null, copy = false) =>
  callOrRefuse<SaveResult>('save_doc', { doc, dest, copy }, 'Saving needs the desktop app');

export const exportMarkups = (doc: number, dest: string, ids: number[] | null, sheets: string[]) =>
  callOrRefuse<number>('export_markups', { doc, dest, ids, sheets }, 'Exporting needs the desktop app');

// ---------------------------------------------------------------------------
// Text and search

export const pageText = (doc: number, page: number) => callOr<string>('page_text', { doc, page }, () => '');

export const textIn = (doc: number, page: number, rect: Rect) =>
  callOr<string>('text_in', { doc, page, rect }, () => '');

async function floats(cmd: string, args: Args): Promise<Float32Array> {
  if (!isDesktop) return new Float32Array(0);
  const buf = asBuffer(await call<unknown>(cmd, args));
  return new Float32Array(buf, 0, buf.byteLength >> 2);
}

/** Word boxes, four floats (x, y, w, h) per word. */
export const pageWords = (doc: number, page: number) => floats('page_words', { doc, page });

/** Straight line pieces, four floats (x1, y1, x2, y2) per piece. */
export const pageVectors = (doc: number, page: number) => floats('page_vectors', { doc, page });

export const search = (doc: number, query: string, from: number, count: number, matchCase = false, wholeWord = false) =>
  callOr<SearchResult>('search', { doc, query, from, count, matchCase, wholeWord }, () => ({
    hits: [],
    next: from + count,
    total: from + count,
  }));

export const pageLinks = (doc: number, page: number) => callOr<PageLink[]>('page_links', { doc, page }, () => []);
export const wordCount = (doc: number) => callOr<number>('word_count', { doc }, () => 0);
export const outline = (doc: number) => callOr<OutlineEntry[]>('outline', { doc }, () => []);
export const outlineTree = (doc: number) => callOr<OutlineNode[]>('outline_tree', { doc }, () => []);
export const labelRanges = (doc: number) => callOr<LabelRange[]>('label_ranges', { doc }, () => []);
export const docProperties = (doc: number) => call<DocProperties>('doc_properties', { doc });

// ---------------------------------------------------------------------------
// Attachments

export const listAttachments = (doc: number) => callOr<AttachmentInfo[]>('list_attachments', { doc }, () => []);
export const saveAttachment = (doc: number, name: string, dest: string) =>
  call<void>('save_attachment', { doc, name, dest });
export const openAttachment = (doc: number, name: string) => call<string | null>('open_attachment', { doc, name });

// ---------------------------------------------------------------------------
// Text recognition and in-place text editing

export const ocrAvailable = () => callOr<boolean>('ocr_available', {}, () => false);
export const ocrLanguages = () => callOr<OcrLanguage[]>('ocr_languages', {}, () => []);
export const ocrPage = (doc: number, uid: number, lang: string | null, skipIfText: boolean) =>
  call<OcrWord[] | null>('ocr_page', { doc, uid, lang, skipIfText });
export const scanRegion = (doc: number, uid: number, area: Rect) => call<ScanText>('scan_region', { doc, uid, area });
export const textBlocks = (doc: number, uid: number) => callOr<TextBlock[]>('text_blocks', { doc, uid }, () => []);
export const textEditBegin = (doc: number, uid: number, objects: unknown) =>
  call<TextEditState>('text_edit_begin', { doc, uid, objects });
export const textEditUpdate = (doc: number, text: string) => call<TextEditState>('text_edit_update', { doc, text });
export const textEditEnd = (doc: number, commit: boolean) =>
  call<{ delta: MarkupChange }>('text_edit_end', { doc, commit });

// ---------------------------------------------------------------------------
// Stamps, forms and redaction

export const listStamps = (doc: number, uid: number) => callOr<StampInfo[]>('list_stamps', { doc, uid }, () => []);
export const stampSpec = (doc: number, uid: number, id: unknown) => call<AnnotSpec>('stamp_spec', { doc, uid, id });
export const listFields = (doc: number, uid: number) => callOr<FieldInfo[]>('list_fields', { doc, uid }, () => []);
export const findFields = (doc: number) => callOr<FoundField[]>('find_fields', { doc }, () => []);
export const redactionMarks = (doc: number) => callOr<RedactionMark[]>('redaction_marks', { doc }, () => []);
export const redactionReport = (doc: number) =>
  callOr<RedactionReport | null>('redaction_report', { doc }, () => null);
export const redactRegexError = (source: string, matchCase: boolean) =>
  callOr<string | null>('redact_regex_error', { source, matchCase }, () => null);

// ---------------------------------------------------------------------------
// Comparison

export const compareText = (doc: number, prevDoc: number) =>
  callOr<CompareTextResult>('compare_text', { doc, prevDoc }, () => ({
    changes: [],
    truncated: false,
    wordsA: 0,
    wordsB: 0,
  }));

export const compareChanges = (doc: number, page: number, prevDoc: number, prevPage: number) =>
  callOr<CompareChanges>('compare_changes', { doc, page, prevDoc, prevPage }, () => ({
    regions: [],
    rasterOnly: false,
  }));

export const compareOrder = (paths: string[]) => callOr<string[]>('compare_order', { paths }, () => paths);

// ---------------------------------------------------------------------------
// Document and file tools

export const docTools = (doc: number) => call<DocTools>('doc_tools', { doc });

export async function compressPreview(doc: number, linearize: boolean, shrink: ShrinkOptions | null) {
  const sizes = await call<CompressSizes | [number, number]>('compress_preview', { doc, linearize, shrink });
  // The sizes may come as a pair (now, after saving) or as a record.
  return Array.isArray(sizes) ? { before: sizes[0], after: sizes[1] } : sizes;
}

export const repairPdf = (path: string, dest: string | null = null) => call<string>('repair_pdf', { path, dest });
export const savePictures = (doc: number, dir: string) => call<unknown>('save_pictures', { doc, dir });
export const emailAvailable = () => callOr<boolean>('email_available', {}, () => false);
export const emailCopy = (doc: number) => call<unknown>('email_copy', { doc });
export const forgetVersions = (path: string) => call<number>('forget_versions', { path });
export const exportPages = (doc: number, uids: number[], dest: string) =>
  call<string>('export_pages', { doc, uids, dest });
export const combineFiles = (paths: string[], dest: string) => call<string>('combine_files', { paths, dest });
export const nUp = (doc: number, cols: number, rows: number, booklet: boolean, dest: string) =>
  call<string>('n_up', { doc, cols, rows, booklet, dest });
export const exportText = (doc: number, dest: string) => call<void>('export_text', { doc, dest });
export const printOrientation = (landscape: boolean) =>
  callOr<void>('print_orientation', { landscape }, () => undefined);

// Reading aloud through the system's espeak-ng, when the web view has no voices.
export const speechAvailable = () => callOr<boolean>('speech_available', {}, () => false);
export const speakText = (text: string, lang: string) => call<null>('speak_text', { text, lang });
export const stopSpeaking = () => send('stop_speaking', {});

// ---------------------------------------------------------------------------
// Settings, files and the app

export const getSettings = () => callOr<Settings>('get_settings', {}, () => preview.settings());
export const setSettings = (patch: Settings) =>
  callOr<Settings>('set_settings', { patch }, () => preview.patchSettings(patch));

export const openLink = (uri: string) => call<void>('open_link', { uri });
export const reveal = (path: string) => callOr<void>('reveal', { path }, () => undefined);
export const pathsExist = (paths: string[]) =>
  callOr<boolean[]>('paths_exist', { paths }, () => paths.map(() => false));
export const uniquePath = (path: string) => callOr<string>('unique_path', { path }, () => path);
export const startupFiles = () => callOr<string[]>('startup_files', {}, () => []);
export const startupAction = () =>
  callOr<'combine' | 'compress' | 'compare' | null>('startup_action', {}, () => null);
export const takeCliFiles = () => callOr<CliJob[]>('take_cli_files', {}, () => []);
export const testView = () => callOr<string | null>('test_view', {}, () => null);
export const testSavePath = () => callOr<string | null>('test_save_path', {}, () => null);
export const perfReport = (label: string, detail: string | null = null) =>
  callOr<unknown>('perf_report', { label, detail }, () => performance.now());

export const buildInfo = () =>
  callOr<BuildInfo>('build_info', {}, () => ({ flavour: 'direct', version: '0.1.0', updates: false }));
export const updateCheck = (force: boolean) =>
  callOr<UpdateCheck>('update_check', { force }, () => ({ checked: false, ready: null }));
export const updateInstall = () => call<void>('update_install', {});

export const secureGet = (name: string) => callOr<string | null>('secure_get', { name }, () => null);
export const secureSet = (name: string, value: string | null) =>
  callOr<void>('secure_set', { name, value }, () => undefined);

/** Where the maximise button is, for systems that show snap layouts over it. */
export const snapMaxButton = (rect: Rect | null): void => send('snap_max_button', { rect });

// ---------------------------------------------------------------------------
// The stand-in back end of a plain browser

const SETTINGS_KEY = 'velmo.settings';
const PREVIEW_PAGE_W = 2384;
const PREVIEW_PAGE_H = 1684;

const wait = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

const preview = (() => {
  let nextId = 1;
  const docs = new Map<number, PageInfo[]>();

  async function open(path: string): Promise<OpenedDoc> {
    await wait(120);
    const id = nextId++;
    const pages: PageInfo[] = Array.from({ length: 6 }, (_, i) => ({
      uid: i + 1,
      w: PREVIEW_PAGE_W,
      h: PREVIEW_PAGE_H,
      label: `A-10${i + 1}`,
      rev: 0,
    }));
    docs.set(id, pages);
    const name = path.split(/[\\/]/).pop() ?? path;
    return { id, path, name, pages, openMs: 3, encrypted: false, guard: null };
  }

  function canvasOf(w: number, h: number): { ctx: CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D } {
    if (typeof OffscreenCanvas === 'function') {
      const ctx = new OffscreenCanvas(w, h).getContext('2d');
      if (ctx) return { ctx };
    }
    const canvas = document.createElement('canvas');
    canvas.width = w;
    canvas.height = h;
    const ctx = canvas.getContext('2d');
    if (!ctx) throw new Error('this browser cannot draw on a canvas');
    return { ctx };
  }

  async function render(doc: number, page: number, region: RenderRegion): Promise<ArrayBuffer> {
    await wait(30);
    const label = docs.get(doc)?.[page]?.label;
    if (label === undefined) throw docs.has(doc) ? 'page not found' : 'document is closed';
    const w = Math.min(8192, Math.max(1, Math.round(region.w)));
    const h = Math.min(8192, Math.max(1, Math.round(region.h)));
    const { ctx } = canvasOf(w, h);
    ctx.fillStyle = '#fff';
    ctx.fillRect(0, 0, w, h);
    const s = region.scale;
    ctx.setTransform(s, 0, 0, s, -region.x, -region.y);
    ctx.strokeStyle = '#181D28';
    ctx.lineWidth = 2;
    ctx.strokeRect(40, 40, 2304, 1604);
    for (let x = 200; x < 2200; x += 300) ctx.strokeRect(x, 300, 240, 400);
    ctx.fillStyle = '#181D28';
    ctx.font = 'bold 48px "Segoe UI"';
    ctx.fillText(label ?? '', 2000, 1580);
    const pixels = ctx.getImageData(0, 0, w, h).data;
    const out = new ArrayBuffer(8 + pixels.byteLength);
    const head = new DataView(out, 0, 8);
    head.setUint32(0, w, true);
    head.setUint32(4, h, true);
    new Uint8Array(out, 8).set(pixels);
    return out;
  }

  function settings(): Settings {
    try {
      const v: unknown = JSON.parse(localStorage.getItem(SETTINGS_KEY) ?? '{}');
      return v !== null && typeof v === 'object' && !Array.isArray(v) ? (v as Settings) : {};
    } catch {
      return {};
    }
  }

  function patchSettings(patch: Settings): Settings {
    const merged = { ...settings(), ...patch };
    try {
      localStorage.setItem(SETTINGS_KEY, JSON.stringify(merged));
    } catch {
      // A full or blocked storage only loses the preview's settings.
    }
    return merged;
  }

  return { open, render, settings, patchSettings };
})();
