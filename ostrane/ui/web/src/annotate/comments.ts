// What the comments panel shows: every annotation of the document except
// redaction marks, gathered page by page in page order, with its kind label,
// its replies and its dates read for people, and the filters over them.
import { dateTimeText } from '@velmo/panels/listRows';
import type { Edit, PageRef } from '../base/bridge';
import type { AnnotInfo } from '../base/toolState';

export interface Reply {
  author: string;
  date: string;
  text: string;
}

export interface Comment {
  uid: number;
  /** The page's 0-based position. */
  page: number;
  info: AnnotInfo;
  label: string;
  replies: Reply[];
  resolved: boolean;
}

export type StatusFilter = 'all' | 'open' | 'resolved';

const KIND_LABELS: Record<string, string> = {
  highlight: 'Highlight',
  underline: 'Underline',
  strikeout: 'Strikethrough',
  squiggly: 'Squiggly',
  note: 'Note',
  freeText: 'Text box',
  ink: 'Drawing',
  square: 'Rectangle',
  circle: 'Ellipse',
  line: 'Line',
  stamp: 'Stamp',
};

/** The stored description's kind, or null when there is none or it does not parse. */
export function specKind(spec: unknown): string | null {
  if (typeof spec !== 'string' || !spec) return null;
  try {
    const parsed = JSON.parse(spec);
    return parsed && typeof parsed === 'object' && typeof parsed.kind === 'string' ? parsed.kind : null;
  } catch {
    return null;
  }
}

/** "Highlight", "Drawing", …; callouts and typed text by their description; others by their kind name. */
export function kindLabel(info: { kind: string; spec?: unknown }): string {
  const own = specKind(info.spec);
  if (own === 'callout') return 'Callout';
  if (own === 'text') return 'Text';
  return KIND_LABELS[info.kind] ?? info.kind;
}

/** The replies stored with an annotation: only entries with a text; anything unreadable is none. */
export function readReplies(text: unknown): Reply[] {
  if (typeof text !== 'string' || !text) return [];
  try {
    const list = JSON.parse(text);
    if (!Array.isArray(list)) return [];
    return list
      .filter((r) => r && typeof r === 'object' && typeof r.text === 'string')
      .map((r) => ({ author: typeof r.author === 'string' ? r.author : '', date: typeof r.date === 'string' ? r.date : '', text: r.text }));
  } catch {
    return [];
  }
}

const PDF_DATE = /^D:(\d{4})(\d{2})?(\d{2})?(\d{2})?(\d{2})?(\d{2})?(?:([+\-Z])(?:(\d{2})'?(?:(\d{2})'?)?)?)?/;

/**
 * The moment a PDF date (D:YYYYMMDDHHmmSS followed by Z or ±HH'mm', all after
 * the year optional) stands for; a date without an offset is local time.
 * Null when the text is no such date.
 */
export function pdfDate(text: string): Date | null {
  const m = PDF_DATE.exec(text);
  if (!m) return null;
  const [year, month, day, hour, minute, second] = [m[1], m[2] ?? '01', m[3] ?? '01', m[4] ?? '00', m[5] ?? '00', m[6] ?? '00'].map(Number);
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59) return null;
  if (!m[7]) {
    const local = new Date(year, month - 1, day, hour, minute, second);
    return local.getDate() === day ? local : null;
  }
  const sign = m[7] === '-' ? -1 : 1;
  const offsetMinutes = m[7] === 'Z' ? 0 : sign * (Number(m[8] ?? 0) * 60 + Number(m[9] ?? 0));
  const utc = Date.UTC(year, month - 1, day, hour, minute, second);
  if (new Date(utc).getUTCDate() !== day) return null;
  return new Date(utc - offsetMinutes * 60_000);
}

/** An annotation's date for people ("15 Dec, 7:05 pm"); a text that is no PDF date stays as it is. */
export function modifiedText(text: string): string {
  const when = pdfDate(text);
  return when ? dateTimeText(when.toISOString()) : text;
}

export function commentOf(uid: number, page: number, info: AnnotInfo): Comment {
  return { uid, page, info, label: kindLabel(info), replies: readReplies(info.replies), resolved: info.status === 'Resolved' };
}

const textOf = (v: unknown) => (typeof v === 'string' ? v : '');

/** Whether the comment passes the filter text (contents, author, kind label, replies; any case) and the status switch. */
export function commentMatches(c: Comment, filter: string, status: StatusFilter): boolean {
  if (status === 'open' && c.resolved) return false;
  if (status === 'resolved' && !c.resolved) return false;
  const needle = filter.trim().toLowerCase();
  if (!needle) return true;
  return [textOf(c.info.contents), textOf(c.info.author), c.label, ...c.replies.map((r) => r.text)].some((f) => f.toLowerCase().includes(needle));
}

export const PARTIAL_EVERY = 50;

/**
 * Gathers the comments of every page in page order, leaving out redaction
 * marks and pages whose listing failed. `show` gets the list so far after
 * every 50 pages and the whole list at the end; nothing more once `live` says no.
 */
export async function gatherComments(
  pages: PageRef[],
  list: (page: PageRef) => Promise<AnnotInfo[]>,
  show: (comments: Comment[], done: boolean) => void,
  live: () => boolean = () => true,
): Promise<void> {
  const found: Comment[] = [];
  for (let i = 0; i < pages.length; i++) {
    const annots = await list(pages[i]).catch(() => [] as AnnotInfo[]);
    if (!live()) return;
    for (const a of annots) if (a.kind !== 'redact') found.push(commentOf(pages[i].uid, i, a));
    if ((i + 1) % PARTIAL_EVERY === 0 && i + 1 < pages.length) show([...found], false);
  }
  show(found, true);
}

/** The stored reply list as it is, so that entries another program wrote keep all they hold. */
function storedReplies(text: unknown): unknown[] {
  if (typeof text !== 'string' || !text) return [];
  try {
    const list = JSON.parse(text);
    return Array.isArray(list) ? list : [];
  } catch {
    return [];
  }
}

/** The edit that adds a reply after the existing ones. */
export function replyEdit(c: Comment, author: string, text: string, now: Date = new Date()): Edit {
  const replies = [...storedReplies(c.info.replies), { author, date: now.toISOString(), text }];
  return { kind: 'updateAnnot', uid: c.uid, id: c.info.id, replies: JSON.stringify(replies) };
}

/** The edit that resolves an open comment or reopens a resolved one. */
export const statusEdit = (c: Comment): Edit => ({ kind: 'updateAnnot', uid: c.uid, id: c.info.id, status: c.resolved ? '' : 'Resolved' });

export const deleteEdit = (c: Comment): Edit => ({ kind: 'deleteAnnot', uid: c.uid, id: c.info.id });
