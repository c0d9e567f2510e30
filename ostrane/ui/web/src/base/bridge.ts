// The page's road to the back end: thin wrappers around the document and
// system commands. In a plain browser (no shell bridge on the window) the
// wrappers answer from a small in-memory stand-in, so the interface can be
// worked on with the Vite server alone.
import { errText } from '@velmo/errText';
import { BitmapCache, type BitmapEntry } from './bitmapCache';
import { mockOpen, mockRender, mockSearch } from './browserMock';
import { call, callOr, callOrRefuse, isDesktop, send, type Args } from '@velmo/shellBridge';

export { errText };

export {
  closeWindow,
  destroyWindow,
  isDesktop,
  listen,
  minimizeWindow,
  onCloseRequested,
  onDragDrop,
  openDialog,
  saveDialog,
  setFullscreen,
  startDragging,
  toggleMaximize,
} from '@velmo/shellBridge';
export type { DragEvent, DragPosition, FileFilter, ShellBridge, Unlisten } from '@velmo/shellBridge';

/** The shell's call primitive; the rest of the page uses it for commands without a wrapper here. */
export const invoke = call;
const invokeOrRefuse = <T>(cmd: string, args: Args, text: string) => callOrRefuse<T>(cmd, args, new Error(text));

export * from './records';
import type { DocState } from './records';

export type Edit = { kind: string } & Record<string, unknown>;
export type Settings = Record<string, unknown>;

// ---------------------------------------------------------------------------
// Document and settings commands

export const openPdf = (path: string, password?: string | null) =>
  callOr<DocState>('open_pdf', { path, password: password ?? null }, () => mockOpen(path));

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

export const getSettings = () => callOr<Settings>('get_settings', {}, storedSettings);

export function setSettings(patch: Settings): Promise<Settings | void> {
  return callOr<Settings | void>('set_settings', { patch }, () => {
    try {
      localStorage.setItem(SETTINGS_ITEM, JSON.stringify({ ...storedSettings(), ...patch }));
    } catch {
      // a browser preview without storage keeps no settings
    }
  });
}

export const secureGet = (name: string) =>
  callOr<string | null>('secure_get', { name }, () => localStorage.getItem(`ostrane.secure.${name}`));

export const secureSet = (name: string, value: string | null) =>
  callOr<void>('secure_set', { name, value }, () => {
    if (value === null) localStorage.removeItem(`ostrane.secure.${name}`);
    else localStorage.setItem(`ostrane.secure.${name}`, value);
  });

export const startupFiles = () => callOr<string[]>('startup_files', {}, () => []);

export const perfReport = (label: string, detail?: string | null) =>
  callOr<number | null>('perf_report', { label, detail: detail ?? null }, () => performance.now());

/** Drops the document's bitmaps from both caches at once, then tells the back end without waiting. */
export function closePdf(doc: number): void {
  mainCache.dropDoc(doc);
  thumbCache.dropDoc(doc);
  send('close_pdf', { doc });
}

export const setWanted = (doc: number, thumb: boolean, uids: number[]): void => send('set_wanted', { doc, thumb, uids });

export interface SearchOptions {
  matchCase?: boolean;
  wholeWord?: boolean;
}

export interface FindHit {
  uid: number;
  page: number;
  rects: [number, number, number, number][];
  before?: string;
  text?: string;
  after?: string;
}

export interface FindChunk {
  hits: FindHit[];
  next: number;
  total: number;
}

export const searchChunk = (doc: number, query: string, from: number, count: number, options: SearchOptions = {}) =>
  callOr<FindChunk>(
    'find_text',
    { doc, query, from, count, matchCase: options.matchCase ?? false, wholeWord: options.wholeWord ?? false },
    () => mockSearch(doc, query, from, count),
  );

// ---------------------------------------------------------------------------
// Page bitmaps: two memory-bounded caches, one render per key at a time and
// one retry when the caller still wants the page.

export const MAIN_BUDGET = 33_554_432;
export const THUMB_BUDGET = 8_388_608;
export const RETRY_WAIT_MS = 120;
const SKIP_LOG_KEPT = 50;

export const mainCache = new BitmapCache(MAIN_BUDGET);
export const thumbCache = new BitmapCache(THUMB_BUDGET);
const cacheOf = (thumb: boolean) => (thumb ? thumbCache : mainCache);

export type { BitmapEntry };

/** What the bridge needs of a page: its identity, revision and size in points. */
export interface PageRef {
  uid: number;
  rev: number;
  w: number;
  h: number;
}

export interface RenderStats {
  renders: number;
  skipped: number;
  retried: number;
  log: string[];
}

declare global {
  interface Window {
    __qzstats?: RenderStats;
  }
}

export const stats: RenderStats = { renders: 0, skipped: 0, retried: 0, log: [] };
if (typeof window !== 'undefined') window.__qzstats = stats;

const kindLetter = (thumb: boolean) => (thumb ? 't' : 'm');
const pagePrefix = (doc: number, page: PageRef, thumb: boolean) => `${doc}:${page.uid}:${page.rev}:${kindLetter(thumb)}:`;
export const bitmapKey = (doc: number, page: PageRef, width: number, thumb: boolean) => `${pagePrefix(doc, page, thumb)}${width}`;

export const cachedBitmap = (doc: number, page: PageRef, width: number, thumb: boolean): BitmapEntry | undefined =>
  cacheOf(thumb).get(bitmapKey(doc, page, width, thumb));

export const bestBitmap = (doc: number, page: PageRef, thumb: boolean): BitmapEntry | undefined =>
  cacheOf(thumb).best(pagePrefix(doc, page, thumb));

/** A render reply decoded into a bitmap; a reply shorter than its own size says fails. */
async function decodeRender(reply: ArrayBuffer): Promise<BitmapEntry> {
  const head = new DataView(reply);
  const w = head.getUint32(0, true);
  const h = head.getUint32(4, true);
  const bytes = w * h * 4;
  if (reply.byteLength < 8 + bytes) throw new Error(`render reply of ${reply.byteLength} bytes is short for ${w} x ${h}`);
  const pixels = new ImageData(new Uint8ClampedArray(reply, 8, bytes), w, h);
  return { bmp: await createImageBitmap(pixels), w, h, bytes };
}

const inFlight = new Map<string, Promise<BitmapEntry | null>>();

function noteFailure(doc: number, page: PageRef, width: number, thumb: boolean, e: unknown): void {
  if (errText(e) === 'skipped') {
    stats.skipped += 1;
    if (stats.log.length < SKIP_LOG_KEPT) stats.log.push(`skip ${kindLetter(thumb)}${page.uid}@${width}`);
  } else {
    console.warn('render', doc, page.uid, errText(e));
  }
}

/** The page view's render of this page revision under way, if any, settled either way. */
function mainRenderOf(doc: number, page: PageRef): Promise<unknown> | undefined {
  const prefix = pagePrefix(doc, page, false);
  for (const [key, pending] of inFlight) if (key.startsWith(prefix)) return pending.catch(() => null);
  return undefined;
}

/** One render under its key: at most one under way, kept in the cache of its kind. */
function loadBitmap(doc: number, page: PageRef, width: number, thumb: boolean, rect?: PixelRect): Promise<BitmapEntry | null> {
  const key = rect ? closeUpKey(doc, page, width, rect) : bitmapKey(doc, page, width, thumb);
  const held = cacheOf(thumb).get(key);
  if (held) return Promise.resolve(held);
  const pending = inFlight.get(key);
  if (pending) return pending;
  const part = rect ? [rect.x, rect.y, rect.w, rect.h] : undefined;
  const load = (async () => {
    try {
      // A thumbnail waits for the page view's render of the same page
      // revision under way: sent first to an idle engine it would be drawn
      // first, and the page the user looks at would wait for it.
      if (thumb) await mainRenderOf(doc, page);
      const reply = isDesktop
        ? await invoke<ArrayBuffer>('render_page', part ? { doc, uid: page.uid, width, thumb, rect: part } : { doc, uid: page.uid, width, thumb })
        : await mockRender(doc, page.uid, width, part);
      const entry = await decodeRender(reply);
      stats.renders += 1;
      cacheOf(thumb).put(key, entry);
      return entry;
    } catch (e) {
      noteFailure(doc, page, width, thumb, e);
      return null;
    } finally {
      inFlight.delete(key);
    }
  })();
  inFlight.set(key, load);
  return load;
}

/** Loads once, and once more after a pause when the caller still wants it. */
async function loadWithRetry(load: () => Promise<BitmapEntry | null>, stillWanted?: () => boolean): Promise<BitmapEntry | null> {
  const first = await load();
  if (first || !stillWanted) return first;
  await new Promise((resolve) => setTimeout(resolve, RETRY_WAIT_MS));
  if (!stillWanted()) return null;
  stats.retried += 1;
  return load();
}

/** The page's bitmap at this width, or null; a failed load is tried once more when the caller still wants it. */
export function requestBitmap(
  doc: number,
  page: PageRef,
  width: number,
  thumb: boolean,
  stillWanted?: () => boolean,
): Promise<BitmapEntry | null> {
  return loadWithRetry(() => loadBitmap(doc, page, width, thumb), stillWanted);
}

// ---------------------------------------------------------------------------
// Close-ups: a part of a page drawn wider than one whole bitmap of it may be,
// for a large sheet at a high zoom. They share the main view's budget under
// keys of their own ("<doc>:<uid>:<rev>:r:<width>:<x>,<y>,<w>,<h>"), which the
// widest-bitmap lookup of whole pages never meets.

/** Pixels of a page as drawn at some width, from its top left. */
export interface PixelRect {
  x: number;
  y: number;
  w: number;
  h: number;
}

const closeUpPrefix = (doc: number, page: PageRef, width: number) => `${doc}:${page.uid}:${page.rev}:r:${width}:`;
export const closeUpKey = (doc: number, page: PageRef, width: number, r: PixelRect) =>
  `${closeUpPrefix(doc, page, width)}${r.x},${r.y},${r.w},${r.h}`;

const covers = (a: PixelRect, b: PixelRect) => a.x <= b.x && a.y <= b.y && a.x + a.w >= b.x + b.w && a.y + a.h >= b.y + b.h;

export interface HeldCloseUp {
  entry: BitmapEntry;
  rect: PixelRect;
}

/** Held close-ups of the page revision at this width, the most recent first. */
function closeUpsOf(doc: number, page: PageRef, width: number): HeldCloseUp[] {
  const prefix = closeUpPrefix(doc, page, width);
  const found: HeldCloseUp[] = [];
  for (const [key, entry] of mainCache.map) {
    if (!key.startsWith(prefix)) continue;
    const [x, y, w, h] = key.slice(prefix.length).split(',').map(Number);
    found.unshift({ entry, rect: { x, y, w, h } });
  }
  return found;
}

/** A held close-up that shows all of `rect`, which becomes the most recently used; else the latest one that shows some of it. */
export function heldCloseUp(doc: number, page: PageRef, width: number, rect: PixelRect): { held: HeldCloseUp; whole: boolean } | null {
  const held = closeUpsOf(doc, page, width);
  const whole = held.find((c) => covers(c.rect, rect));
  if (whole) {
    mainCache.get(closeUpKey(doc, page, width, whole.rect));
    return { held: whole, whole: true };
  }
  const some = held.find((c) => c.rect.x < rect.x + rect.w && rect.x < c.rect.x + c.rect.w && c.rect.y < rect.y + rect.h && rect.y < c.rect.y + c.rect.h);
  return some ? { held: some, whole: false } : null;
}

/** The part `rect` of the page drawn `width` wide, or null; tried once more like a whole page. */
export function requestCloseUp(doc: number, page: PageRef, width: number, rect: PixelRect, stillWanted?: () => boolean): Promise<BitmapEntry | null> {
  return loadWithRetry(() => loadBitmap(doc, page, width, false, rect), stillWanted);
}
