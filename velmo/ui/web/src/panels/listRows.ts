// What the markups list shows: which columns fit, which markups pass the
// filters and in what order, the totals of their measurements, and which rows
// are drawn for a scroll position. Pure functions of the document and the
// list's own state.
import type { Rect, Rgb } from '../engine';
import { formatArea, formatLength } from '../scale/units';
import type { AreaUnit, DocState, LengthUnit } from '../store';

export interface MeasureView {
  value: number;
  quantity: string;
  text: string;
  perimeterText: string | null;
  volumeText: string | null;
}

export interface ReplyView {
  nm: string;
  author: string;
  date: string;
  text: string;
}

/** The members of a markup the list and the details read. */
export interface ListMarkup {
  id: number;
  no: number;
  kind: string;
  page: number;
  subject: string;
  comment: string;
  text: string;
  author: string;
  created: string;
  modified: string;
  status: string;
  assignee: string;
  replies: ReplyView[];
  scale: { label: string; mmPerPt: number } | null;
  depth: number | null;
  editable: boolean;
  subtype: string;
  measure: MeasureView | null;
  bbox: Rect | null;
  typeName: string;
  style: { color?: Rgb } & Record<string, unknown>;
}

export const asListMarkup = (m: Record<string, unknown>): ListMarkup => m as unknown as ListMarkup;

export type ColumnId = 'no' | 'sheet' | 'type' | 'subject' | 'comment' | 'value' | 'status' | 'assignee' | 'author' | 'date';

export interface Column {
  id: ColumnId;
  header: string;
  track: string;
  /** The list width from which the column shows. */
  from: number;
  align: 'left' | 'right';
}

export const COLUMNS: readonly Column[] = [
  { id: 'no', header: '#', track: '48px', from: 0, align: 'right' },
  { id: 'sheet', header: 'Sheet', track: '84px', from: 760, align: 'left' },
  { id: 'type', header: 'Type', track: '118px', from: 660, align: 'left' },
  { id: 'subject', header: 'Subject', track: 'minmax(80px, 1.2fr)', from: 0, align: 'left' },
  { id: 'comment', header: 'Comment', track: 'minmax(80px, 2fr)', from: 0, align: 'left' },
  { id: 'value', header: 'Value', track: '112px', from: 480, align: 'right' },
  { id: 'status', header: 'Status', track: '88px', from: 0, align: 'left' },
  { id: 'assignee', header: 'Assignee', track: '110px', from: 980, align: 'left' },
  { id: 'author', header: 'Author', track: '110px', from: 1120, align: 'left' },
  { id: 'date', header: 'Date', track: '92px', from: 1240, align: 'left' },
];

export const visibleColumns = (width: number): Column[] => COLUMNS.filter((c) => width >= c.from);

export const ROW_HEIGHT = 32;
/** Rows drawn beyond the visible ones, above and below. */
export const OVERSCAN = 5;

/** The rows drawn for a scroll position: [first, end). */
export function rowRange(scrollTop: number, height: number, count: number): [number, number] {
  const first = Math.max(0, Math.floor(scrollTop / ROW_HEIGHT) - OVERSCAN);
  const end = Math.min(count, Math.ceil((scrollTop + height) / ROW_HEIGHT) + OVERSCAN);
  return [first, Math.max(first, end)];
}

/** Two digits at least: 7 is "07". */
export const numberText = (no: number): string => String(no).padStart(2, '0');

export const typeText = (m: ListMarkup): string => m.subtype || m.typeName;

export function pageLabel(doc: Pick<DocState, 'pages'>, page: number): string {
  return doc.pages[page]?.label || String(page + 1);
}

export interface ListState {
  scope: 'all' | 'sheet';
  status: 'all' | 'Open' | 'Resolved';
  filter: string;
  sort: { column: ColumnId; descending: boolean };
}

export const initialListState = (): ListState => ({
  scope: 'all',
  status: 'all',
  filter: '',
  sort: { column: 'no', descending: false },
});

/** The value a column shows and sorts by. */
export function cellValue(m: ListMarkup, column: ColumnId, doc: Pick<DocState, 'pages'>): string | number {
  switch (column) {
    case 'no':
      return m.no;
    case 'sheet':
      return pageLabel(doc, m.page);
    case 'type':
      return typeText(m);
    case 'subject':
      return m.subject;
    case 'comment':
      return m.comment || m.text;
    case 'value':
      return m.measure ? m.measure.value : '';
    case 'status':
      return m.status;
    case 'assignee':
      return m.assignee;
    case 'author':
      return m.author;
    case 'date':
      return (m.modified || '').slice(0, 10);
  }
}

/** What a value cell shows: the measurement's text, " ea" after a count. */
export const valueText = (m: ListMarkup): string =>
  m.measure ? (m.measure.quantity === 'count' ? `${m.measure.text} ea` : m.measure.text) : '';

const collator = new Intl.Collator('en-AU', { numeric: true, sensitivity: 'base' });

/** Numbers by value; anything else as text in natural order (A-2 before A-10). */
export function compareValues(a: string | number, b: string | number): number {
  if (typeof a === 'number' && typeof b === 'number') return a - b;
  return collator.compare(String(a), String(b));
}

export function filterRows(markups: ListMarkup[], doc: Pick<DocState, 'pages' | 'page'>, state: ListState): ListMarkup[] {
  const needle = state.filter.trim().toLowerCase();
  return markups.filter((m) => {
    if (state.scope === 'sheet' && m.page !== doc.page) return false;
    if (state.status !== 'all' && m.status !== state.status) return false;
    if (!needle) return true;
    return [m.subject, m.comment, m.text, m.author, m.assignee, m.typeName, pageLabel(doc, m.page)].some((f) =>
      (f || '').toLowerCase().includes(needle),
    );
  });
}

export function sortRows(rows: ListMarkup[], doc: Pick<DocState, 'pages'>, sort: ListState['sort']): ListMarkup[] {
  const keyed = rows.map((m) => ({ m, v: cellValue(m, sort.column, doc) }));
  keyed.sort((a, b) => {
    const c = compareValues(a.v, b.v) || a.m.no - b.m.no;
    return sort.descending ? -c : c;
  });
  return keyed.map((k) => k.m);
}

/** Pressing a header sorts by it ascending, or reverses the order it already sorts in. */
export const nextSort = (sort: ListState['sort'], column: ColumnId): ListState['sort'] =>
  sort.column === column ? { column, descending: !sort.descending } : { column, descending: false };

export function listRows(doc: DocState, state: ListState): ListMarkup[] {
  return sortRows(filterRows(doc.markups.map(asListMarkup), doc, state), doc, state.sort);
}

export interface Totals {
  length: number;
  area: number;
  count: number;
}

export function totalsOf(rows: ListMarkup[]): Totals {
  const t: Totals = { length: 0, area: 0, count: 0 };
  for (const m of rows) {
    const q = m.measure?.quantity;
    if (q === 'length' || q === 'area' || q === 'count') t[q] += m.measure!.value;
  }
  return t;
}

/** "Length 4.00 m", "Area …", "Count 3 ea": only the quantities above zero. */
export function totalsText(t: Totals, units: { lengthUnit: LengthUnit; areaUnit: AreaUnit }): string[] {
  const out: string[] = [];
  if (t.length > 0) out.push(`Length ${formatLength(t.length, units.lengthUnit)}`);
  if (t.area > 0) out.push(`Area ${formatArea(t.area, units.areaUnit)}`);
  if (t.count > 0) out.push(`Count ${t.count} ea`);
  return out;
}

/** The quantity text of a total, as the sheet summary lists it. */
export function quantityText(quantity: string, value: number, units: { lengthUnit: LengthUnit; areaUnit: AreaUnit }): string {
  if (quantity === 'length') return formatLength(value, units.lengthUnit);
  if (quantity === 'area') return formatArea(value, units.areaUnit);
  return `${value} ea`;
}

/** Per subject and quantity, the sums of the sheet's lengths, areas and counts, in order of first appearance. */
export function sheetQuantities(markups: ListMarkup[], page: number): { subject: string; quantity: string; value: number }[] {
  const groups = new Map<string, { subject: string; quantity: string; value: number }>();
  for (const m of markups) {
    const q = m.measure?.quantity;
    if (m.page !== page || (q !== 'length' && q !== 'area' && q !== 'count')) continue;
    const key = `${q}\u0000${m.subject}`;
    const g = groups.get(key) ?? { subject: m.subject, quantity: q, value: 0 };
    g.value += m.measure!.value;
    groups.set(key, g);
  }
  return [...groups.values()];
}

/** Open and resolved items of a sheet; measurements are not review items here. */
export function sheetCounters(markups: ListMarkup[], page: number): { open: number; resolved: number } {
  let open = 0;
  let resolved = 0;
  for (const m of markups) {
    if (m.page !== page || m.measure) continue;
    if (m.status === 'Resolved') resolved++;
    else open++;
  }
  return { open, resolved };
}

const PAPERS: [string, number, number][] = [
  ['A0', 1189, 841],
  ['A1', 841, 594],
  ['A2', 594, 420],
  ['A3', 420, 297],
  ['A4', 297, 210],
  ['ANSI E', 1118, 864],
  ['ANSI D', 864, 559],
  ['ANSI C', 559, 432],
  ['Tabloid', 432, 279],
  ['Letter', 279, 216],
  ['ARCH E', 1219, 914],
  ['ARCH D', 914, 610],
];

/** The paper a page is printed on: "A1", "Letter", or its size in millimetres. */
export function paperName(w: number, h: number): string {
  const a = (w * 25.4) / 72;
  const b = (h * 25.4) / 72;
  const long = Math.max(a, b);
  const short = Math.min(a, b);
  const found = PAPERS.find(([, l, s]) => Math.abs(long - l) <= 4 && Math.abs(short - s) <= 4);
  return found ? found[0] : `${Math.round(long)} × ${Math.round(short)} mm`;
}

const when = new Intl.DateTimeFormat('en-AU', { day: 'numeric', month: 'short', hour: 'numeric', minute: '2-digit' });

/** "15 Dec, 7:05 pm": day, short month, hour and minutes. */
export function dateTimeText(iso: string): string {
  const d = new Date(iso);
  return Number.isNaN(d.getTime()) ? iso : when.format(d);
}
