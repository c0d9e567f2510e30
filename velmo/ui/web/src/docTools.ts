// The rules of the document tools dialogs that do not need the window: what the
// protection form may send, the Bates example, sizes as the dialogs show them,
// PDF dates, and the bookmark rows of the editor.
import type { OutlineNode, ShrinkOptions } from './engine';
import { ATTACHMENT_SIZE, COMPACT_SIZE, DETAILS_SIZE, formatSize } from './fileSize';

export const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? '' : 's'}`;

// ---------------------------------------------------------------------------
// Protection

export interface ProtectForm {
  requireOpen: boolean;
  open: string;
  again: string;
  restrict: boolean;
  owner: string;
}

/** The first rule the form breaks, or null when it may be sent. */
export function protectProblem(f: ProtectForm): string | null {
  if (!f.requireOpen && !f.restrict) return 'Choose at least one kind of protection.';
  if (f.requireOpen && f.open.length < 6) return 'Use at least 6 characters for the open password.';
  if (f.requireOpen && f.open !== f.again) return "The passwords don't match.";
  if (f.restrict && f.owner.length < 6) return 'Use at least 6 characters for the permissions password.';
  if (f.requireOpen && f.restrict && f.owner === f.open)
    return 'Use a different permissions password from the open password.';
  return null;
}

export const PERMISSION_DEFAULTS = {
  allowPrint: true,
  allowCopy: true,
  allowEdit: false,
  allowComments: true,
  allowForms: true,
};
export type Permissions = typeof PERMISSION_DEFAULTS;

/** The plan sent for a valid form: without restriction every permission is granted. */
export function protectPlan(f: ProtectForm, permissions: Permissions) {
  const allowed = f.restrict
    ? permissions
    : { allowPrint: true, allowCopy: true, allowEdit: true, allowComments: true, allowForms: true };
  return {
    kind: 'set' as const,
    value: { userPassword: f.requireOpen ? f.open : '', ownerPassword: f.restrict ? f.owner : '', ...allowed },
  };
}

// ---------------------------------------------------------------------------
// Headers, footers and Bates numbers

export const batesExample = (prefix: string, start: string, digits: string): string =>
  `e.g. ${prefix}${start.padStart(Number(digits) || 0, '0')}`;

export const MARK_TOKENS = ['{page}', '{pages}', '{date}', '{file}', '{bates}'] as const;

/** A token added to the end of a slot, after a space when the slot has text. */
export const appendToken = (slot: string, token: string): string => (slot ? `${slot} ${token}` : token);

export interface NumberFields {
  size: string;
  first: string;
  batesStart: string;
  batesDigits: string;
}

export const NUMBER_DEFAULTS: NumberFields = { size: '9', first: '1', batesStart: '1', batesDigits: '6' };

const wholeIn = (text: string, low: number, high: number) => /^\d+$/.test(text.trim()) && +text >= low && +text <= high;

/** The first number rule of the header tab that fails, or null. */
export function marksNumberProblem(f: NumberFields): string | null {
  if (!wholeIn(f.size, 6, 24)) return 'Size must be a whole number from 6 to 24.';
  if (!wholeIn(f.first, 0, 999999)) return 'First page number must be a whole number, 0 or more.';
  if (!wholeIn(f.batesStart, 0, 999999999)) return 'Bates start must be a whole number, 0 or more.';
  if (!wholeIn(f.batesDigits, 1, 12)) return 'Bates digits must be a whole number from 1 to 12.';
  return null;
}

export const WATERMARK_FONTS = [
  { id: 'helvetica', label: 'Sans', face: 'Helvetica, Arial, sans-serif', bold: false },
  { id: 'helvetica-bold', label: 'Sans bold', face: 'Helvetica, Arial, sans-serif', bold: true },
  { id: 'times', label: 'Serif', face: '"Times New Roman", Times, serif', bold: false },
  { id: 'times-bold', label: 'Serif bold', face: '"Times New Roman", Times, serif', bold: true },
  { id: 'courier', label: 'Typewriter', face: '"Courier New", Courier, monospace', bold: false },
  { id: 'courier-bold', label: 'Typewriter bold', face: '"Courier New", Courier, monospace', bold: true },
] as const;

export const WATERMARK_SWATCHES = ['#c4302b', '#f06424', '#181d28', '#6b7280', '#1d7a46', '#2855f9'];
export const BACKGROUND_SWATCHES = ['#fff8e7', '#fff0e8', '#f3f4f6', '#ecfaf1', '#eef3ff'];

/** [r, g, b] from the digit pairs of "#rrggbb". */
export const hexRgb = (hex: string): [number, number, number] => [
  parseInt(hex.slice(1, 3), 16) || 0,
  parseInt(hex.slice(3, 5), 16) || 0,
  parseInt(hex.slice(5, 7), 16) || 0,
];

export interface WatermarkForm {
  source: 'text' | 'image';
  text: string;
  font: string;
  color: string;
  size: number;
  opacity: number;
  angle: number;
  position: 'top' | 'center' | 'bottom';
  tile: boolean;
  behind: boolean;
  scale: number;
}

export const WATERMARK_DEFAULTS: WatermarkForm = {
  source: 'text',
  text: 'CONFIDENTIAL',
  font: 'helvetica-bold',
  color: '#c4302b',
  size: 64,
  opacity: 0.18,
  angle: 45,
  position: 'center',
  tile: false,
  behind: false,
  scale: 0.4,
};

/** The defaults overlaid with what the settings kept, taking only members of the right type. */
export function storedWatermark(stored: unknown): WatermarkForm {
  const out: WatermarkForm = { ...WATERMARK_DEFAULTS };
  if (!stored || typeof stored !== 'object') return out;
  const kept = stored as Record<string, unknown>;
  for (const key of Object.keys(out) as (keyof WatermarkForm)[])
    if (typeof kept[key] === typeof out[key]) (out as unknown as Record<string, unknown>)[key] = kept[key];
  return out;
}

/** A picture's size with its longer side at most `longest` pixels. */
export function fittedPictureSize(width: number, height: number, longest = 1600): [number, number] {
  const scale = Math.min(1, longest / Math.max(width, height, 1));
  return [Math.max(1, Math.round(width * scale)), Math.max(1, Math.round(height * scale))];
}

/** Today as the en-AU short date, day/month/year. */
export const marksDate = (now: Date): string =>
  now.toLocaleDateString('en-AU', { day: '2-digit', month: '2-digit', year: 'numeric' });

export type MarksTab = 'header' | 'watermark' | 'background';
export interface Slots {
  left: string;
  center: string;
  right: string;
}

export interface MarksInput {
  tab: MarksTab;
  header: Slots;
  footer: Slots;
  numbers: NumberFields;
  batesPrefix: string;
  watermark: WatermarkForm;
  /** The picture as Base64 PNG, already fitted and faded; null without a picture. */
  png: string | null;
  background: string;
  uids: number[];
  date: string;
}

const anyText = (s: Slots) => !!(s.left || s.center || s.right);

/** The Marks record "Add to pages" sends, or null when there is nothing to add. */
export function marksRecord(m: MarksInput): Record<string, unknown> | null {
  const header = m.tab === 'header' && anyText(m.header) ? { ...m.header } : null;
  const footer = m.tab === 'header' && anyText(m.footer) ? { ...m.footer } : null;
  const w = m.watermark;
  let watermark: Record<string, unknown> | null = null;
  if (m.tab === 'watermark' && w.source === 'text' && w.text.trim())
    watermark = {
      text: w.text, size: w.size, color: hexRgb(w.color), opacity: w.opacity, rotation: w.angle, behind: w.behind,
      font: w.font, position: w.position, tile: w.tile, image: null,
    };
  if (m.tab === 'watermark' && w.source === 'image' && m.png)
    watermark = {
      text: '', size: w.size, color: [0, 0, 0], opacity: 1, rotation: w.angle, behind: w.behind,
      position: w.position, tile: false, image: { png: m.png, scale: w.scale },
    };
  const background = m.tab === 'background' ? hexRgb(m.background) : null;
  if (!header && !footer && !watermark && !background) return null;
  const whole = (text: string, fallback: number) => (/^\d+$/.test(text.trim()) ? Number(text) : fallback);
  return {
    header, footer, watermark, background,
    size: whole(m.numbers.size, 9), color: [24, 29, 40], margin: 28,
    uids: m.uids, start: whole(m.numbers.first, 1),
    batesPrefix: m.batesPrefix, batesStart: whole(m.numbers.batesStart, 1), batesDigits: whole(m.numbers.batesDigits, 6),
    date: m.date,
  };
}

export const marksAddedTitle = (tab: MarksTab): string =>
  tab === 'watermark' ? 'Watermark added' : tab === 'background' ? 'Background added' : 'Header and footer added';

/** Where the 30 copies of a tiled preview sit, as percentages of the preview. */
export const previewTiles = (): { left: number; top: number }[] =>
  Array.from({ length: 30 }, (_, i) => {
    const row = Math.floor(i / 5);
    return { left: (i % 5) * 25 + (row % 2 === 1 ? 12 : 0), top: row * 18 + 6 };
  });

// ---------------------------------------------------------------------------
// Compression

export const SHRINK_PRESETS: { id: string; label: string; hint: string; shrink: ShrinkOptions | null }[] = [
  { id: 'keep', label: 'Keep pictures as they are', hint: 'Lossless', shrink: null },
  { id: 'print', label: 'Print', hint: 'Pictures at 220 dpi', shrink: { dpi: 220, quality: 85 } },
  { id: 'screen', label: 'Screen and email', hint: 'Pictures at 150 dpi', shrink: { dpi: 150, quality: 75 } },
  { id: 'small', label: 'Smallest', hint: 'Pictures at 100 dpi', shrink: { dpi: 100, quality: 60 } },
];

export const compressedSize = (bytes: number): string => formatSize(bytes, COMPACT_SIZE);

export function savingText(now: number, after: number): string {
  const saved = Math.max(0, now - after);
  return saved === 0 ? 'Already compact' : `${Math.round((saved / now) * 100)}% smaller`;
}

export const shrinkExplanation = (shrink: ShrinkOptions | null): string =>
  shrink
    ? `Pictures shown sharper than ${shrink.dpi} dpi are resampled and stored as JPEG. Drawings, text, markups and black-and-white scans stay exactly as they are.`
    : 'Lossless: every drawing, picture, font and markup stays exactly as it is. Velmo only removes duplicates and unused data and compresses better.';

// ---------------------------------------------------------------------------
// Properties

/** A PDF date (D:YYYYMMDDHHmm, all after the year optional) in the long en-AU form; anything else unchanged. */
export function pdfDate(text: string): string {
  const m = /^(?:D:)?(\d{4})(\d{2})?(\d{2})?(\d{2})?(\d{2})?/.exec(text);
  if (!m) return text;
  const [year, month, day, hour, minute] = [m[1], m[2] ?? '01', m[3] ?? '01', m[4] ?? '00', m[5] ?? '00'].map(Number);
  const date = new Date(year, month - 1, day, hour, minute);
  if (month < 1 || month > 12 || date.getMonth() !== month - 1 || date.getDate() !== day || hour > 23 || minute > 59)
    return text;
  return date.toLocaleString('en-AU', {
    day: 'numeric', month: 'long', year: 'numeric', hour: 'numeric', minute: '2-digit', hourCycle: 'h23',
  });
}

export const sheetSizeMm = (w: number, h: number): string =>
  `${Math.round((w / 72) * 25.4)} × ${Math.round((h / 72) * 25.4)} mm`;

export const fileSizeMb = (bytes: number): string => (bytes ? formatSize(bytes, DETAILS_SIZE) : '–');

// ---------------------------------------------------------------------------
// Attached files

export const attachmentSize = (n: number): string => formatSize(n, ATTACHMENT_SIZE);

// ---------------------------------------------------------------------------
// Bookmark editor rows: the tree flattened with depths, and back.

export interface BookmarkRow {
  key: number;
  id: unknown;
  title: string;
  page: number | null;
  open: boolean;
  depth: number;
}

let nextKey = 1;

export function flattenOutline(nodes: OutlineNode[], depth = 0, rows: BookmarkRow[] = []): BookmarkRow[] {
  for (const n of nodes) {
    rows.push({ key: nextKey++, id: n.id ?? null, title: n.title, page: n.page, open: n.open, depth });
    flattenOutline(n.children ?? [], depth + 1, rows);
  }
  return rows;
}

export const newRow = (title: string, page: number): BookmarkRow => ({
  key: nextKey++, id: null, title, page, open: false, depth: 0,
});

/** Each row becomes a child of the nearest earlier row with a smaller depth; blank titles become "Untitled". */
export function rebuildOutline(rows: BookmarkRow[]): OutlineNode[] {
  const top: OutlineNode[] = [];
  const stack: { depth: number; node: OutlineNode }[] = [];
  for (const r of rows) {
    const node: OutlineNode = { id: r.id, title: r.title.trim() ? r.title : 'Untitled', page: r.page, open: r.open, children: [] };
    while (stack.length && stack[stack.length - 1].depth >= r.depth) stack.pop();
    (stack.length ? stack[stack.length - 1].node.children : top).push(node);
    stack.push({ depth: r.depth, node });
  }
  return top;
}

/** The end (exclusive) of the subtree that starts at row i. */
const subtreeEnd = (rows: BookmarkRow[], i: number) => {
  let j = i + 1;
  while (j < rows.length && rows[j].depth > rows[i].depth) j++;
  return j;
};

export function moveDown(rows: BookmarkRow[], i: number): BookmarkRow[] {
  const end = subtreeEnd(rows, i);
  if (end >= rows.length || rows[end].depth !== rows[i].depth) return rows;
  const nextEnd = subtreeEnd(rows, end);
  return [...rows.slice(0, i), ...rows.slice(end, nextEnd), ...rows.slice(i, end), ...rows.slice(nextEnd)];
}

export function moveUp(rows: BookmarkRow[], i: number): BookmarkRow[] {
  let prev = i - 1;
  while (prev >= 0 && rows[prev].depth > rows[i].depth) prev--;
  if (prev < 0 || rows[prev].depth !== rows[i].depth) return rows;
  const end = subtreeEnd(rows, i);
  return [...rows.slice(0, prev), ...rows.slice(i, end), ...rows.slice(prev, i), ...rows.slice(end)];
}

const shift = (rows: BookmarkRow[], i: number, by: number) => {
  const end = subtreeEnd(rows, i);
  return rows.map((r, j) => (j >= i && j < end ? { ...r, depth: r.depth + by } : r));
};

export const outdent = (rows: BookmarkRow[], i: number) => (rows[i].depth === 0 ? rows : shift(rows, i, -1));
export const indent = (rows: BookmarkRow[], i: number) =>
  i === 0 || rows[i - 1].depth < rows[i].depth ? rows : shift(rows, i, 1);
export const removeRow = (rows: BookmarkRow[], i: number) => [...rows.slice(0, i), ...rows.slice(subtreeEnd(rows, i))];
