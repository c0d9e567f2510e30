// Redaction on the page side: the marks list of the active document, the
// text patterns with their number checks, the check of a typed expression,
// and finding every place to mark.
import { labelOrNull } from '@velmo/redact/redactRules';
import { editDoc, invoke, searchChunk, type DocState } from '../base/bridge';
import { pageText } from '../base/pageText';
import { lineRects } from '../base/textGeometry';
import { matchesNow, TimedMatcher } from './timedRegex';

export type Rect = [number, number, number, number];
export { lineRects };

export interface RedactionMark {
  uid: number;
  page: number;
  id: string;
  rect: Rect;
  label?: string;
}

export const redactionMarks = (doc: number) => invoke<RedactionMark[]>('redaction_marks', { doc });

/** The marks, or none when they cannot be read. */
export async function marksOrNone(doc: number): Promise<RedactionMark[]> {
  try {
    return await redactionMarks(doc);
  } catch {
    return [];
  }
}

/** What a change of the document must ask the marks again for. */
export const marksKey = (d: DocState) => `${d.id}|${d.undoLabel}|${d.redoLabel}|${d.canUndo}|${d.canRedo}|${d.pages.length}`;

// --- Patterns -------------------------------------------------------------

const digitsOf = (text: string) => text.replace(/\D/g, '');

export function luhn(digits: string): boolean {
  let sum = 0;
  for (let i = 0; i < digits.length; i++) {
    let d = digits.charCodeAt(digits.length - 1 - i) - 48;
    if (i % 2 === 1) {
      d *= 2;
      if (d > 9) d -= 9;
    }
    sum += d;
  }
  return sum % 10 === 0;
}

export function taxFileNumber(digits: string): boolean {
  const weights = digits.length === 9 ? [1, 4, 3, 7, 5, 8, 6, 9, 10] : digits.length === 8 ? [10, 7, 8, 4, 6, 3, 5, 1] : null;
  if (!weights) return false;
  const sum = weights.reduce((s, w, i) => s + w * (digits.charCodeAt(i) - 48), 0);
  return sum % 11 === 0;
}

export function businessNumber(digits: string): boolean {
  if (digits.length !== 11) return false;
  const weights = [10, 1, 3, 5, 7, 9, 11, 13, 15, 17, 19];
  const sum = weights.reduce((s, w, i) => s + w * (digits.charCodeAt(i) - 48 - (i === 0 ? 1 : 0)), 0);
  return sum % 89 === 0;
}

export interface RedactPattern {
  id: string;
  label: string;
  source: string;
  check?: (digits: string) => boolean;
}

const MONTHS = 'Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec';

export const PATTERNS: RedactPattern[] = [
  { id: 'email', label: 'Email addresses', source: String.raw`[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,}` },
  {
    id: 'phone',
    label: 'Phone numbers',
    source: String.raw`(?:\+\d{1,3}[\s.-]?)?(?:\(?\d{1,4}\)?[\s.-]?)?\d{3,4}[\s.-]?\d{3,4}`,
    check: (d) => d.length >= 8 && d.length <= 15,
  },
  {
    id: 'card',
    label: 'Card numbers',
    source: String.raw`\b(?:\d[ -]?){13,19}\b`,
    check: (d) => d.length >= 13 && d.length <= 19 && luhn(d),
  },
  { id: 'tfn', label: 'Tax file numbers (TFN)', source: String.raw`\b\d{3}[ -]?\d{3}[ -]?\d{2,3}\b`, check: taxFileNumber },
  { id: 'abn', label: 'ABNs', source: String.raw`\b\d{2} ?\d{3} ?\d{3} ?\d{3}\b`, check: businessNumber },
  {
    id: 'date',
    label: 'Dates',
    source: String.raw`\b\d{1,2}[/.-]\d{1,2}[/.-](?:\d{4}|\d{2})\b|\b\d{1,2} (?:${MONTHS})[a-z]* \d{4}\b`,
  },
];

/** Whether a match of the pattern is kept: its digits pass the check. */
export const patternAccepts = (pattern: RedactPattern, matched: string) => !pattern.check || pattern.check(digitsOf(matched));

/** Character ranges [start, end) of every kept match of the pattern. */
export const patternMatches = (pattern: RedactPattern, text: string): [number, number][] =>
  matchesNow(pattern.source, 'g', text).filter(([a, b]) => patternAccepts(pattern, text.slice(a, b)));

// --- The typed expression -------------------------------------------------

export const EMPTY_MATCH =
  'That expression matches nothing at all (an empty match), so there is nothing to mark.';

/** Null when the expression can be used, else the message for the user. */
export function regexError(source: string, matchCase: boolean): string | null {
  if (source.length === 0) return 'Type a regular expression.';
  let re: RegExp;
  try {
    re = new RegExp(source, matchCase ? 'u' : 'iu');
  } catch (e) {
    const message = e instanceof Error ? e.message : String(e);
    return 'Not a valid regular expression: ' + message.replace(/^Invalid regular expression: /, '');
  }
  return re.test('') ? EMPTY_MATCH : null;
}

// --- Finding the places to mark -------------------------------------------

export interface RedactItem {
  uid: number;
  rects: Rect[];
  label?: string;
}

const grow = (r: Rect): Rect => [r[0] - 0.5, r[1] - 0.5, r[2] + 1, r[3] + 1];

export interface FindRequest {
  text: string;
  regex: boolean;
  matchCase: boolean;
  wholeWord: boolean;
  patterns: string[];
  label: string;
}

export const FIND_CHUNK_PAGES = 40;

/** Every place the request finds, in the order found. */
export async function findPlaces(
  doc: DocState,
  find: FindRequest,
  progress: (line: string) => void = () => {},
): Promise<RedactItem[]> {
  const label = labelOrNull(find.label);
  const items: RedactItem[] = [];
  const push = (uid: number, rects: Rect[]) => {
    if (rects.length) items.push({ uid, rects: rects.map(grow), ...(label ? { label } : {}) });
  };
  const words = find.text.trim();
  if (!find.regex && words) {
    const total = doc.pages.length;
    for (let from = 0; from < total; from += FIND_CHUNK_PAGES) {
      progress(`Looking for “${words}”… page ${Math.min(from + FIND_CHUNK_PAGES, total)} of ${total}`);
      const chunk = await searchChunk(doc.id, words, from, FIND_CHUNK_PAGES, { matchCase: find.matchCase, wholeWord: find.wholeWord });
      for (const hit of chunk.hits) push(hit.uid, hit.rects);
    }
  }
  const chosen: RedactPattern[] = [];
  if (find.regex && regexError(find.text, find.matchCase) === null)
    chosen.push({ id: 'typed', label: 'Expression', source: find.text });
  for (const p of PATTERNS) if (find.patterns.includes(p.id)) chosen.push(p);
  if (chosen.length) {
    const typed = new TimedMatcher();
    try {
      for (let i = 0; i < doc.pages.length; i++) {
        progress(`Looking on page ${i + 1} of ${doc.pages.length}…`);
        const page = doc.pages[i];
        const text = await pageText(doc.id, page);
        for (const p of chosen) {
          const found =
            p.id === 'typed' ? await typed.matches(p.source, find.matchCase ? 'gu' : 'giu', text.chars) : patternMatches(p, text.chars);
          for (const [start, end] of found) {
            let last = end - 1;
            while (last > start && /\s/.test(text.chars[last])) last--;
            push(page.uid, lineRects(text, start, last));
          }
        }
      }
    } finally {
      typed.close();
    }
  }
  return items;
}

export const addRedactions = (doc: number, items: RedactItem[]) =>
  editDoc(doc, { kind: 'addRedactions', items: items.map((i) => ({ uid: i.uid, rects: i.rects, label: i.label ?? null })) });
