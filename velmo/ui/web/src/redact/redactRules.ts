// The rules the redaction views follow, as plain functions: both apps' views
// use them.

/** n + " word" + (s). */
export const counted = (n: number, word: string): string => `${n} ${word}${n === 1 ? '' : 's'}`;

/** The label new marks get: trimmed, or none. */
export function labelOrNull(label: string): string | null {
  const trimmed = label.trim();
  return trimmed ? trimmed : null;
}

/** Next (+1) or previous (-1) mark, wrapping; from none, the first or the last. */
export function stepMark<M extends { id: string }>(marks: M[], current: string | null, by: 1 | -1): M | null {
  if (!marks.length) return null;
  const at = current === null ? -1 : marks.findIndex((m) => m.id === current);
  if (at < 0) return by === 1 ? marks[0] : marks[marks.length - 1];
  return marks[(at + by + marks.length) % marks.length];
}

export interface FindForm {
  query: string;
  regex: boolean;
  matchCase: boolean;
  wholeWord: boolean;
  patterns: string[];
}

/** Whether "Mark all" can run. */
export function canMarkAll(form: FindForm, regexError: string | null, running: boolean): boolean {
  if (running) return false;
  const blank = form.query.trim() === '';
  if (form.regex) return !blank && regexError === null;
  return !blank || form.patterns.length > 0;
}

export const applyTitle = (marks: number): string => `Apply ${counted(marks, 'redaction')}`;

/** The note on labels printed in the boxes, or null without labels. */
export function labelNote(marks: { label?: string | null }[], black: boolean): string | null {
  const n = marks.filter((m) => m.label).length;
  return n ? `${counted(n, 'label')} printed in ${black ? 'white' : 'black'}` : null;
}
