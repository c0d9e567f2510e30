// Placing the document's own stamps: pictures, signatures, ticks, crosses and
// dates wait for a click (`pend`, `placeAt`), are copied to other pages, read
// back per page for the stamp layer, and deleted. Review stamps (markups) are
// added here too, from the stamp tool's click.
import * as engine from '../engine';
import { errText, type AnnotSpec, type Point, type Rect, type Rgb } from '../engine';
import { addMarkups, edit, undo } from '../saving';
import { docById, getState, setState, toast, type DocState } from '../store';
import { setTool } from '../markup/editing';
import {
  centredRect,
  dateSpec,
  fitPixels,
  pictureSize,
  plural,
  reviewDate,
  reviewStampBox,
  scaleOf,
  todayText,
  type PlacedStamp,
} from './stampRules';

/** A picture waiting for its click: Base64 PNG without prefix, size in points on an A4 page. */
export interface Placing {
  png: string;
  w: number;
  h: number;
  label: string;
}

export interface StampSel {
  uid: number;
  id: string;
}

const INK: Rgb = [24, 29, 40];

export const placingOf = (): Placing | null => (getState().placing as Placing | null) ?? null;
export const stampSelOf = (): StampSel | null => (getState().stampSel as StampSel | null) ?? null;

/** `lockSignatures` from the settings: true unless stored as false. */
export function initSigning(settings: Record<string, unknown>): void {
  setState({ lockSignatures: settings.lockSignatures !== false });
}

export const openSign = () => setState({ dialog: 'sign', stampMenu: false });
export const openImagePicker = () => setState({ dialog: 'image' });

// ---------------------------------------------------------------------------
// Waiting to place

export function pend(picture: Placing): void {
  const s = getState();
  if (s.mode !== 'select' || s.tool !== 'select') setTool('select');
  setState({ placing: picture, stampSel: null, dialog: null });
  toast('info', 'Click where it should go', 'Esc cancels.');
}

export const cancelPlacing = () => setState({ placing: null });

/** Places the waiting picture centred on c, on page `index` (the current page unless given). */
export async function placeAt(doc: DocState, c: Point, index = doc.page): Promise<boolean> {
  const picture = placingOf();
  setState({ placing: null });
  const page = doc.pages[index];
  if (!picture || !page) return false;
  const k = scaleOf(page);
  const spec: AnnotSpec = {
    kind: 'image',
    rect: centredRect(c, picture.w * k, picture.h * k),
    png: picture.png,
    label: picture.label,
    opacity: 1,
  };
  const done = await edit({ kind: 'addStamp', uid: page.uid, spec }, doc.id);
  const others = doc.pages.length - 1;
  if (done && (picture.label === 'Signature' || picture.label === 'Initials') && others > 0) {
    const lower = picture.label.toLowerCase();
    toast(
      'success',
      `${picture.label} placed`,
      `Put the same ${lower} in the same spot on the other ${plural(others, 'page')}?`,
      { label: 'Every page', run: () => void signEveryPage(doc.id, spec, page.uid) },
    );
  }
  return done;
}

/** The same stamp on every page but the one it is on, in one step. */
export async function signEveryPage(docId: number, spec: AnnotSpec, uid: number): Promise<boolean> {
  const doc = docById(docId);
  if (!doc) return false;
  const items = doc.pages.filter((p) => p.uid !== uid).map((p): [number, AnnotSpec] => [p.uid, spec]);
  if (!items.length) return false;
  const done = await edit({ kind: 'addStamps', items }, docId);
  if (done) toast('success', `Added to ${items.length} more ${items.length === 1 ? 'page' : 'pages'}`, undefined, { label: 'Undo', run: () => void undo() });
  return done;
}

// ---------------------------------------------------------------------------
// Pictures from files

function canvasOf(w: number, h: number): { canvas: HTMLCanvasElement; ctx: CanvasRenderingContext2D } {
  const canvas = document.createElement('canvas');
  canvas.width = w;
  canvas.height = h;
  const ctx = canvas.getContext('2d');
  if (!ctx) throw new Error('this page cannot draw on a canvas');
  return { canvas, ctx };
}

/** The PNG of a canvas in Base64 without the data-URL prefix. */
export const pngOf = (canvas: HTMLCanvasElement): string => canvas.toDataURL('image/png').replace(/^[^,]*,/, '');

/** A picture file drawn on a canvas at most `limit` pixels on its longer side. */
export async function drawPicture(file: Blob, limit: number): Promise<{ canvas: HTMLCanvasElement; ctx: CanvasRenderingContext2D; natural: { w: number; h: number } }> {
  const bitmap = await createImageBitmap(file);
  try {
    const size = fitPixels(bitmap.width, bitmap.height, limit);
    const { canvas, ctx } = canvasOf(size.w, size.h);
    ctx.drawImage(bitmap, 0, 0, size.w, size.h);
    return { canvas, ctx, natural: { w: bitmap.width, h: bitmap.height } };
  } finally {
    bitmap.close();
  }
}

/** A picked or pasted picture waits to be placed, labelled "Image". */
export async function pendImage(file: Blob): Promise<boolean> {
  try {
    const { canvas, natural } = await drawPicture(file, 2000);
    const size = pictureSize(natural.w, natural.h);
    pend({ png: pngOf(canvas), w: size.w, h: size.h, label: 'Image' });
    return true;
  } catch {
    toast('error', "Couldn't read that picture", 'Choose a PNG, JPEG, WebP, GIF or BMP picture.');
    return false;
  }
}

// ---------------------------------------------------------------------------
// Ticks, crosses and dates

/** A glyph as a square PNG of ceil(7.2 n) px and its size (n × 1.2 pt). */
export function glyphPng(glyph: string, color: Rgb, n: number): { png: string; size: number } {
  const side = Math.ceil(7.2 * n);
  const { canvas, ctx } = canvasOf(side, side);
  ctx.fillStyle = `rgb(${color[0]}, ${color[1]}, ${color[2]})`;
  ctx.font = `${6 * n}px "Segoe UI Symbol", "Segoe UI", sans-serif`;
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  ctx.fillText(glyph, side / 2, side / 2 + 0.3 * n);
  return { png: pngOf(canvas), size: n * 1.2 };
}

/** A click with the tick, cross or date tool: the stamp is added at once. */
export async function toolStamp(tool: string, doc: DocState, c: Point): Promise<boolean> {
  const page = doc.pages[doc.page];
  if (!page) return false;
  const k = scaleOf(page);
  let spec: AnnotSpec;
  if (tool === 'date') {
    spec = dateSpec(c, k, todayText());
  } else if (tool === 'tick' || tool === 'cross') {
    const g = glyphPng(tool === 'tick' ? '✔' : '✖', INK, 14 * k);
    spec = { kind: 'image', rect: centredRect(c, g.size, g.size), png: g.png, label: tool === 'tick' ? 'Tick' : 'Cross', opacity: 1 };
  } else {
    return false;
  }
  return edit({ kind: 'addStamp', uid: page.uid, spec }, doc.id);
}

// ---------------------------------------------------------------------------
// Review stamps

let measureCtx: CanvasRenderingContext2D | null | undefined;

function measureLine(line: string, size: number): number {
  if (measureCtx === undefined) measureCtx = document.createElement('canvas').getContext('2d');
  if (!measureCtx) return line.length * size * 0.68;
  measureCtx.font = `bold ${size}px Arial`;
  return measureCtx.measureText(line).width;
}

/** A click with the stamp tool adds the current review stamp as a markup centred on c. */
export async function placeReviewStamp(doc: DocState, c: Point): Promise<boolean> {
  const s = getState();
  const page = doc.pages[doc.page];
  if (!page) return false;
  const box = reviewStampBox(s.stamp, page, c, s.settings.author, reviewDate(), measureCtx === null ? null : measureLine);
  const change = await addMarkups([
    {
      kind: 'text',
      page: doc.page,
      geom: { t: 'box', r: box.rect, tip: null, knee: null },
      text: box.lines.join('\n'),
      subject: 'Stamp',
      style: {
        color: s.stamp.color,
        textColor: s.stamp.color,
        width: box.lineWidth,
        fontSize: box.size,
        bold: true,
        italic: false,
        font: 'helvetica',
        align: 'center',
        line: 'solid',
        fill: [255, 255, 255],
        fillOpacity: 0.85,
        opacity: 1,
      },
    },
  ]);
  return !!change;
}

// ---------------------------------------------------------------------------
// Placed stamps of a page

const STAMP_CACHE_LIMIT = 200;
const stampCache = new Map<string, Promise<PlacedStamp[]>>();

/** The stamps of a page revision, cached; a failed read is not kept. */
export function pageStamps(doc: number, uid: number, rev: number): Promise<PlacedStamp[]> {
  const key = `${doc}:${uid}:${rev}`;
  const cached = stampCache.get(key);
  if (cached) return cached;
  const read = engine.listStamps(doc, uid).then((list) => list as unknown as PlacedStamp[]);
  stampCache.set(key, read);
  while (stampCache.size > STAMP_CACHE_LIMIT) stampCache.delete(stampCache.keys().next().value!);
  read.catch(() => stampCache.delete(key));
  return read;
}

/** Deletes the selected placed stamp, as one undo step. */
export async function deleteSelectedStamp(): Promise<boolean> {
  const sel = stampSelOf();
  if (!sel) return false;
  setState({ stampSel: null });
  const done = await edit({ kind: 'deleteStamp', uid: sel.uid, id: sel.id });
  if (done) toast('info', 'Deleted', undefined, { label: 'Undo', run: () => void undo() });
  return done;
}

export const clearStampSel = () => setState({ stampSel: null });

export const moveStamp = (uid: number, id: string, rect: Rect) => edit({ kind: 'moveStamp', uid, id, rect });
export const setStampOpacity = (uid: number, id: string, opacity: number) =>
  edit({ kind: 'stampOpacity', uid, id, opacity });

/** "Every page" on a selected picture: its stored description, then the copy. */
export async function copyToEveryPage(docId: number, uid: number, id: string): Promise<void> {
  try {
    const spec = await engine.stampSpec(docId, uid, id);
    if (!spec) {
      toast('info', "Velmo can't copy this one", 'Only pictures placed since the drawing was opened can be put on other pages.');
      return;
    }
    await signEveryPage(docId, spec, uid);
  } catch (e) {
    toast('error', "That didn't work", errText(e));
  }
}
