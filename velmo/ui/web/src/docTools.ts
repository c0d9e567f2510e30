// The rules of the document tools dialogs that do not need the window: what the
// protection form may send, the Bates example, sizes as the dialogs show them,
// PDF dates, and the bookmark rows of the editor.
import type { OutlineNode, ShrinkOptions } from './engine';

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

// ---------------------------------------------------------------------------
// Compression

export const SHRINK_PRESETS: { id: string; label: string; hint: string; shrink: ShrinkOptions | null }[] = [
  { id: 'keep', label: 'Keep pictures as they are', hint: 'Lossless', shrink: null },
  { id: 'print', label: 'Print', hint: 'Pictures at 220 dpi', shrink: { dpi: 220, quality: 85 } },
  { id: 'screen', label: 'Screen and email', hint: 'Pictures at 150 dpi', shrink: { dpi: 150, quality: 75 } },
  { id: 'small', label: 'Smallest', hint: 'Pictures at 100 dpi', shrink: { dpi: 100, quality: 60 } },
];

export const compressedSize = (bytes: number): string =>
  bytes > 1048576 ? `${(bytes / 1024 / 1024).toFixed(2)} MB` : `${Math.max(1, Math.round(bytes / 1024))} KB`;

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

export const fileSizeMb = (bytes: number): string => (bytes ? `${(bytes / 1024 / 1024).toFixed(2)} MB` : '–');

// ---------------------------------------------------------------------------
// Attached files

export function attachmentSize(n: number): string {
  if (n < 1024) return `${n} B`;
  if (n < 1048576) return `${Math.round(n / 1024)} KB`;
  return `${(n / 1048576).toFixed(1)} MB`;
}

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
