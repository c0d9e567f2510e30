// The sheet viewer's geometry and its navigation and zoom actions. A view
// transform {zoom, x, y} shows page point (px, py) at (x + px·zoom, y + py·zoom)
// relative to the viewer's top-left corner.
import type { PageInfo, PageLink, Rect, RenderRegion } from './engine';
import { persist } from './docMemory';
import { DRAWING_STATUS_SIZE, formatSize } from './fileSize';
import { setDocView } from './opening';
import { storedZoom } from './docview/layout';
import { pagePictures, sheetPictures, type CachedPicture } from './docview/pictureCache';
import {
  activeDoc,
  focusRect,
  isDocumentView,
  getState,
  isNarrow,
  setState,
  toast,
  updateDoc,
  useStore,
  type AppState,
  type DocState,
  type ViewTransform,
} from './store';

export const ZOOM_MIN = 0.02;
export const ZOOM_MAX = 16;
const FIT_MARGIN = 56;
const KEEP_VISIBLE = 80;
const MAIN_SIDE_LIMIT = 4096;
const DETAIL_PIXEL_LIMIT = 12_000_000;

export interface Size {
  w: number;
  h: number;
}

type PageSize = Pick<PageInfo, 'w' | 'h'>;

export const clampZoom = (z: number): number => Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, z));

// ---------------------------------------------------------------------------
// Viewer size: kept current by the sheet view; zoom actions about the centre use it.

let viewer: Size = { w: 0, h: 0 };
export const viewerSize = (): Size => viewer;
export function setViewerSize(size: Size): void {
  viewer = size;
}

// ---------------------------------------------------------------------------
// Fitting, restoring and clamping

export function fitView(page: PageSize, v: Size): ViewTransform {
  if (v.w <= 0) return { zoom: 1, x: 0, y: 0 };
  const zoom = Math.max(0.01, Math.min((v.w - FIT_MARGIN) / page.w, (v.h - FIT_MARGIN) / page.h));
  return { zoom, x: (v.w - page.w * zoom) / 2, y: (v.h - page.h * zoom) / 2 };
}

/** Keeps at least 80 pixels of the page inside the viewer on each axis. */
export function clampPan(view: ViewTransform, page: PageSize, v: Size): ViewTransform {
  const x = Math.min(v.w - KEEP_VISIBLE, Math.max(KEEP_VISIBLE - page.w * view.zoom, view.x));
  const y = Math.min(v.h - KEEP_VISIBLE, Math.max(KEEP_VISIBLE - page.h * view.zoom, view.y));
  return { zoom: view.zoom, x, y };
}

// A view that came from fitting the sheet or its width carries that fit, so
// that it fits again when the viewer resizes; a zoom the user chooses drops
// it, a pan keeps it.
export type SheetFit = 'page' | 'width';
type FittedView = ViewTransform & { fit?: SheetFit };
const FIT_WIDTH_TOP = 28;

export const fitOf = (view: ViewTransform | null): SheetFit | null => (view as FittedView | null)?.fit ?? null;

const withFit = (view: ViewTransform, fit: SheetFit): ViewTransform => ({ ...view, fit }) as FittedView;

/** The page's width across the viewer; `from` keeps the page row shown at the top margin. */
export function fitWidthView(page: PageSize, v: Size, from: ViewTransform | null = null): ViewTransform {
  const zoom = clampZoom((v.w - FIT_MARGIN) / page.w);
  const y = from ? FIT_WIDTH_TOP - ((FIT_WIDTH_TOP - from.y) / from.zoom) * zoom : FIT_WIDTH_TOP;
  return withFit({ zoom, x: (v.w - page.w * zoom) / 2, y }, 'width');
}

/** The fitted view for a resized viewer; null when the view keeps its own zoom. */
export function refitView(view: ViewTransform, page: PageSize, v: Size): ViewTransform | null {
  const fit = fitOf(view);
  if (!fit || v.w <= 0) return null;
  return fit === 'page' ? withFit(fitView(page, v), 'page') : fitWidthView(page, v, view);
}

/** `next` as a move of `from`: at the same zoom it keeps the fit `from` had. */
export function keepFit(from: ViewTransform, next: ViewTransform): ViewTransform {
  const fit = fitOf(from);
  return fit && next.zoom === from.zoom ? withFit(next, fit) : next;
}

/** The view a sheet starts with: the remembered place, else the fit. */
export function startView(page: PageSize, v: Size, restore: DocState['restore']): ViewTransform {
  if (!restore) return withFit(fitView(page, v), 'page');
  const zoom = restore.zoom;
  return clampPan({ zoom, x: v.w / 2 - restore.cx * zoom, y: v.h / 2 - restore.cy * zoom }, page, v);
}

/** The page point shown at the viewer's centre. */
export const centrePoint = (view: ViewTransform, v: Size): [number, number] => [
  (v.w / 2 - view.x) / view.zoom,
  (v.h / 2 - view.y) / view.zoom,
];

/** Zooms by a factor keeping the page point under the screen point (sx, sy) in place. */
export function zoomAbout(view: ViewTransform, factor: number, sx: number, sy: number): ViewTransform {
  const zoom = clampZoom(view.zoom * factor);
  const k = zoom / view.zoom;
  return { zoom, x: sx - (sx - view.x) * k, y: sy - (sy - view.y) * k };
}

// ---------------------------------------------------------------------------
// Pictures: stepped whole-page scales and one detail window

/** The pixel zoom rounded up to the next half power of two. */
export const steppedScale = (g: number): number => 2 ** (Math.ceil(Math.log2(Math.max(g, 0.05)) * 2) / 2);

/** Scale of the whole-page picture for a pixel zoom g. */
export const mainScale = (page: PageSize, g: number): number =>
  Math.min(MAIN_SIDE_LIMIT / Math.max(page.w, page.h), steppedScale(g));

export const mainRegion = (page: PageSize, scale: number): RenderRegion => ({
  scale,
  x: 0,
  y: 0,
  w: Math.ceil(page.w * scale),
  h: Math.ceil(page.h * scale),
});

/**
 * Whether the whole-page picture must be drawn again for the wanted scale:
 * when there is none, when it is coarser than wanted, and when it was drawn
 * for another step. A picture much larger than the view needs, scaled down on
 * screen, loses fine strokes and pales hatching, so a sheet would look
 * different at the same zoom depending on how the user got there.
 */
export function mainPictureDue(picture: { asked: number; scale: number } | null, wanted: number): boolean {
  return !picture || picture.scale < 0.99 * wanted || picture.asked !== wanted;
}

export const detailWanted = (g: number, mainPictureScale: number): boolean => g > 1.15 * mainPictureScale;

/** The visible part of the page at pixel zoom g, capped at 12 million pixels; null when none shows. */
export function detailRegion(view: ViewTransform, page: PageSize, v: Size, g: number): RenderRegion | null {
  const left = Math.max(0, -view.x / view.zoom);
  const top = Math.max(0, -view.y / view.zoom);
  const right = Math.min(page.w, (v.w - view.x) / view.zoom);
  const bottom = Math.min(page.h, (v.h - view.y) / view.zoom);
  if (right <= left || bottom <= top) return null;
  let s = g;
  const area = (right - left) * (bottom - top) * s * s;
  if (area > DETAIL_PIXEL_LIMIT) s *= Math.sqrt(DETAIL_PIXEL_LIMIT / area);
  const x = Math.floor(left * s);
  const y = Math.floor(top * s);
  return { scale: s, x, y, w: Math.ceil(right * s) - x, h: Math.ceil(bottom * s) - y };
}

// ---------------------------------------------------------------------------
// Wheel

export interface WheelInput {
  deltaX: number;
  deltaY: number;
  deltaMode: number;
  ctrlKey: boolean;
  shiftKey: boolean;
  /** Pointer position relative to the viewer. */
  px: number;
  py: number;
}

export const isTrackpad = (e: WheelInput): boolean =>
  e.deltaMode === 0 && (e.deltaX !== 0 || (Math.abs(e.deltaY) < 40 && !Number.isInteger(e.deltaY)));

export function wheelView(
  view: ViewTransform,
  e: WheelInput,
  wheel: 'zoom' | 'scroll',
  page: PageSize,
  v: Size,
): ViewTransform {
  let next: ViewTransform;
  if (e.ctrlKey || (wheel === 'zoom' && !isTrackpad(e) && !e.shiftKey)) {
    const rate = e.ctrlKey && Math.abs(e.deltaY) < 50 ? 0.01 : 0.0018;
    next = zoomAbout(view, Math.exp(-e.deltaY * rate), e.px, e.py);
  } else if (e.shiftKey && e.deltaX === 0) {
    next = { ...view, x: view.x - e.deltaY };
  } else {
    next = { ...view, x: view.x - e.deltaX, y: view.y - e.deltaY };
  }
  return keepFit(view, clampPan(next, page, v));
}

// ---------------------------------------------------------------------------
// Focus requests: bring a page rectangle into view

export function focusView(view: ViewTransform, rect: Rect, v: Size, zoomIn: boolean): ViewTransform {
  const [rx, ry, rw, rh] = rect;
  const o = Math.min(16, 4, (0.45 * v.w) / Math.max(rw, 1), (0.45 * v.h) / Math.max(rh, 1));
  const fits = rw * view.zoom < 0.8 * v.w && rh * view.zoom < 0.8 * v.h;
  const zoom = fits ? (zoomIn ? Math.max(view.zoom, o) : view.zoom) : o;
  return { zoom, x: v.w / 2 - (rx + rw / 2) * zoom, y: v.h / 2 - (ry + rh / 2) * zoom };
}

// ---------------------------------------------------------------------------
// Word lines of a rectangle: word boxes (x, y, w, h) grouped into lines.

export function wordLines(words: Float32Array | number[], r: Rect): Rect[] {
  const boxes: Rect[] = [];
  for (let i = 0; i + 3 < words.length; i += 4) {
    const b: Rect = [words[i], words[i + 1], words[i + 2], words[i + 3]];
    if (b[0] < r[0] + r[2] && b[0] + b[2] > r[0] && b[1] < r[1] + r[3] && b[1] + b[3] > r[1]) boxes.push(b);
  }
  const mid = (b: Rect) => b[1] + b[3] / 2;
  boxes.sort((a, b) => mid(a) - mid(b) || a[0] - b[0]);
  const lines: Rect[] = [];
  for (const w of boxes) {
    const line = lines.find((l) => {
      const tall = Math.max(l[3], w[3]);
      return (
        Math.abs(mid(l) - mid(w)) < Math.min(l[3], w[3]) / 2 &&
        !(w[0] > l[0] + l[2] + 2.5 * tall) &&
        !(l[0] > w[0] + w[2] + 2.5 * tall)
      );
    });
    if (!line) {
      lines.push([...w]);
      continue;
    }
    const x1 = Math.min(line[0], w[0]);
    const y1 = Math.min(line[1], w[1]);
    const x2 = Math.max(line[0] + line[2], w[0] + w[2]);
    const y2 = Math.max(line[1] + line[3], w[1] + w[3]);
    line.splice(0, 4, x1, y1, x2 - x1, y2 - y1);
  }
  return lines;
}

// ---------------------------------------------------------------------------
// Sheets rail layout and its thumbnail cache

export interface RailBox {
  top: number;
  w: number;
  h: number;
}

export function railBoxes(pages: PageSize[]): { boxes: RailBox[]; height: number } {
  const boxes: RailBox[] = [];
  let top = 10;
  for (const p of pages) {
    const h = Math.min((136 * p.h) / p.w, 204);
    boxes.push({ top, w: (h * p.w) / p.h, h });
    top += h + 40;
  }
  return { boxes, height: boxes.length ? top + 10 : 0 };
}

/** Indexes of the rail boxes within one rail height of the visible part. */
export function railBuilt(boxes: RailBox[], scrollTop: number, railH: number): number[] {
  const out: number[] = [];
  for (let i = 0; i < boxes.length && boxes[i].top <= scrollTop + 2 * railH; i++) {
    if (boxes[i].top + 244 >= scrollTop - railH) out.push(i);
  }
  return out;
}

export const thumbWidth = (box: RailBox, dpr: number): number => Math.round(box.w * Math.min(2, dpr));

const THUMB_CACHE_LIMIT = 25_165_824;

/** Rendered thumbnails, the oldest dropped while they hold 24 MiB or more. */
export class ThumbCache<P extends { width: number; height: number }> {
  private entries = new Map<string, P>();
  private total = 0;

  /** `added` hears of every thumbnail stored, after it is in. */
  constructor(private readonly added: (key: string) => void = () => {}) {}

  static key(doc: number, uid: number, rev: number, width: number): string {
    return `${doc}:${uid}:${rev}:${width}`;
  }

  get(key: string): P | undefined {
    return this.entries.get(key);
  }

  add(key: string, picture: P): void {
    const old = this.entries.get(key);
    if (old) this.total -= old.width * old.height * 4;
    this.entries.delete(key);
    this.entries.set(key, picture);
    this.total += picture.width * picture.height * 4;
    for (const [k, p] of this.entries) {
      if (this.total < THUMB_CACHE_LIMIT) break;
      this.entries.delete(k);
      this.total -= p.width * p.height * 4;
    }
    this.added(key);
  }

  get bytes(): number {
    return this.total;
  }

  /** Every held thumbnail of one page, with the revision and width of its key. */
  entriesOf(doc: number, uid: number): { rev: number; width: number; picture: P }[] {
    const prefix = `${doc}:${uid}:`;
    const out: { rev: number; width: number; picture: P }[] = [];
    for (const [k, picture] of this.entries) {
      if (!k.startsWith(prefix)) continue;
      const [rev, width] = k.slice(prefix.length).split(':').map(Number);
      out.push({ rev, width, picture });
    }
    return out;
  }
}

/**
 * Views waiting for any picture of a page to stand in: told when a rail
 * thumbnail of it arrives. Keyed by "document:uid".
 */
const standInWaiters = new Map<string, Set<() => void>>();

/** Calls `ready` when a thumbnail of the page is stored; answers the call that stops waiting. */
export function whenThumbnailHeld(doc: number, uid: number, ready: () => void): () => void {
  const k = `${doc}:${uid}`;
  const waiting = standInWaiters.get(k) ?? new Set();
  waiting.add(ready);
  standInWaiters.set(k, waiting);
  return () => {
    waiting.delete(ready);
    if (!waiting.size && standInWaiters.get(k) === waiting) standInWaiters.delete(k);
  };
}

function thumbnailHeld(key: string): void {
  const page = key.split(':', 2).join(':');
  for (const ready of [...(standInWaiters.get(page) ?? [])]) ready();
}

export const railThumbs = new ThumbCache<ImageData>(thumbnailHeld);

// ---------------------------------------------------------------------------
// Stand-ins: a held picture of a page shown, scaled, while its own picture renders

export interface HeldPicture<P> {
  rev: number;
  /** Pixel size of the picture; it shows the whole page from its top-left corner. */
  width: number;
  height: number;
  picture: P;
}

/**
 * The held picture that best stands in for a page of w × h points at revision
 * rev, shown `wanted` pixels wide: only pictures of the page's present shape
 * (an older revision drawn before a turn or a new crop would land askew), the
 * present revision before older ones, and of those the narrowest that is at
 * least as wide as wanted (a larger one only costs copying), else the widest.
 */
export function bestHeldPicture<P>(
  held: HeldPicture<P>[],
  page: { rev: number; w: number; h: number },
  wanted = Infinity,
): HeldPicture<P> | null {
  const better = (c: HeldPicture<P>, best: HeldPicture<P>): boolean => {
    if ((c.rev === page.rev) !== (best.rev === page.rev)) return c.rev === page.rev;
    const enough = c.width >= wanted;
    if (enough !== best.width >= wanted) return enough;
    return enough ? c.width < best.width : c.width > best.width;
  };
  let best: HeldPicture<P> | null = null;
  for (const c of held) {
    if (c.width <= 0 || Math.abs(c.height - (c.width * page.h) / page.w) > 1) continue;
    if (!best || better(c, best)) best = c;
  }
  return best;
}

/** Every picture of a page held anywhere in the window: document view, sheet view, sheets rail. */
export function heldPicturesOf(doc: number, uid: number, from: { docView: boolean; sheet: boolean }): HeldPicture<ImageData>[] {
  const cached = (e: { key: { rev: number }; picture: CachedPicture }) => ({
    rev: e.key.rev,
    width: e.picture.w,
    height: e.picture.h,
    picture: e.picture.bitmap as ImageData,
  });
  return [
    ...(from.docView ? pagePictures.entriesOf(doc, uid).map(cached) : []),
    ...(from.sheet ? sheetPictures.entriesOf(doc, uid).map(cached) : []),
    ...railThumbs.entriesOf(doc, uid).map((t) => ({ rev: t.rev, width: t.picture.width, height: t.picture.height, picture: t.picture })),
  ];
}

// ---------------------------------------------------------------------------
// Status bar texts

export const formatFileSize = (n: number): string => formatSize(n, DRAWING_STATUS_SIZE);

export const LARGE_FILE = 10_485_760;
export const ZOOM_PRESETS = [25, 50, 75, 100, 150, 200, 400, 800];

/** Percent options of the zoom select: the current zoom first when it is none of the presets. */
export function zoomPercents(zoom: number): { current: number; extra: boolean } {
  const current = Math.round(zoom * 100);
  return { current, extra: !ZOOM_PRESETS.includes(current) };
}

/** A page's label, or its position when it has none. */
export const pageLabel = (p: PageInfo, i: number): string => p.label || String(i + 1);

export function pageNumberText(doc: DocState, narrow: boolean): string {
  const label = pageLabel(doc.pages[doc.page], doc.page);
  const n = doc.page + 1;
  const count = doc.pages.length;
  if (narrow) return `${label} · ${n}/${count}`;
  return `${doc.docView ? 'Page' : 'Sheet'} ${label} · ${n} of ${count}`;
}

export const sheetOptionText = (p: PageInfo, i: number, count: number): string => p.label || `${i + 1} / ${count}`;

// ---------------------------------------------------------------------------
// Navigation and zoom actions (on the active document)

export function gotoPage(index: number): void {
  const d = activeDoc(getState());
  if (!d) return;
  const page = Math.max(0, Math.min(d.pages.length - 1, Math.trunc(index)));
  if (page === d.page) return;
  updateDoc(d.id, (doc) => ({
    page,
    view: null,
    sel: [],
    compare: doc.compare && { ...doc.compare, changes: null },
  }));
}

export const nextSheet = () => {
  const d = activeDoc(getState());
  if (d) gotoPage(d.page + 1);
};

export const prevSheet = () => {
  const d = activeDoc(getState());
  if (d) gotoPage(d.page - 1);
};

/** In the document view the zoom actions change the document's own zoom; answers whether it did. */
function docZoom(change: (d: DocState) => DocState['dzoom']): boolean {
  const s = getState();
  const d = activeDoc(s);
  if (!d || !isDocumentView(s, d)) return false;
  updateDoc(d.id, { dzoom: change(d) });
  return true;
}

export function zoomBy(factor: number): void {
  if (docZoom((d) => ({ zoom: storedZoom(d.dzoom.zoom * factor), fit: null }))) return;
  const d = activeDoc(getState());
  if (!d?.view) return;
  updateDoc(d.id, { view: zoomAbout(d.view, factor, viewer.w / 2, viewer.h / 2) });
}

export function zoomTo(zoom: number): void {
  if (docZoom(() => ({ zoom: storedZoom(zoom), fit: null }))) return;
  const d = activeDoc(getState());
  if (d?.view) zoomBy(zoom / d.view.zoom);
}

export function fitSheet(): void {
  if (docZoom((d) => ({ zoom: d.dzoom.zoom, fit: 'page' }))) return;
  const d = activeDoc(getState());
  if (d) updateDoc(d.id, { view: null });
}

export function fitWidth(): void {
  if (docZoom((d) => ({ zoom: d.dzoom.zoom, fit: 'width' }))) return;
  const d = activeDoc(getState());
  if (!d || viewer.w <= 0) return;
  updateDoc(d.id, { view: fitWidthView(d.pages[d.page], viewer) });
}

/** The zoom shown to the user. */
export const zoomNow = (d: DocState | null, s: AppState = getState()): number =>
  d && isDocumentView(s, d) ? d.dzoom.zoom : (d?.view?.zoom ?? 0);

/** The zoom shown to the user, for a component: it follows the view modes as well as the document. */
export const useZoomNow = (d: DocState | null): number => useStore((s) => zoomNow(d, s));

/** The zoom box's text: the zoom in per cent, or a dash while nothing shown has a zoom (the pages view). */
export const zoomText = (zoom: number): string => (zoom > 0 ? `${Math.round(zoom * 100)}%` : '–');

export function toggleRail(): void {
  const s = getState();
  if (isNarrow(s)) {
    setState({ overlay: s.overlay === 'rail' ? null : 'rail' });
    return;
  }
  setState({ rail: !s.rail });
  persist({ rail: !s.rail });
}

/** Shows a markup of the active document in the sheet view, brought into view. */
export function editInSheetView(id: number): void {
  const d = activeDoc(getState());
  const m = d?.markups.find((x) => x.id === id);
  if (!d || !m) return;
  const page = typeof m.page === 'number' ? m.page : d.page;
  updateDoc(d.id, { docView: false, view: null, page, sel: [id] });
  const bbox = m.bbox as Rect | undefined;
  if (bbox) requestAnimationFrame(() => focusRect({ doc: d.id, page, rect: bbox, zoom: true }));
  toast('info', 'Sheet view for editing', 'Move, reshape and edit it here.', {
    label: 'Back to document view',
    run: () => setDocView(true, d.id),
  });
}

// ---------------------------------------------------------------------------
// Links on pages

export function linkTitle(link: PageLink, pages: PageInfo[], word: 'sheet' | 'page'): string {
  if (link.uri) return link.uri;
  if (link.page !== null && link.page >= 0 && link.page < pages.length)
    return `Go to ${word} ${pageLabel(pages[link.page], link.page)}`;
  return 'Link';
}

/** A link to a page goes there; a web or mail address waits for the user's confirmation. */
export function followLink(link: PageLink): void {
  if (link.uri) setState({ link: link.uri, dialog: 'link' });
  else if (link.page !== null) gotoPage(link.page);
}
