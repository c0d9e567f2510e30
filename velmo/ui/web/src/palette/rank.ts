// What the palette lists for a query: jumps to sheets whose names start with
// the query, then the commands whose titles hold it (or its letters in order),
// best first.
export interface Ranked {
  id: string;
  title: string;
}

export interface SheetPage {
  label: string | null;
}

export const MAX_JUMPS = 5;

// Longest first, so "go to sheet a-1" loses all three words.
const JUMP_WORDS = ['go to sheet', 'go to', 'sheet', 'page'];

/** The query without a leading "go to sheet", "go to", "sheet" or "page" and the blanks after it. */
export function sheetQuery(q: string): string {
  const lower = q.toLowerCase();
  const word = JUMP_WORDS.find((w) => lower.startsWith(w));
  return word ? q.slice(word.length).trimStart() : q;
}

export interface SheetJump {
  index: number;
  name: string;
}

/** Pages the query names: labelled pages by the start of their label, unlabelled ones by number. */
export function sheetJumps(q: string, pages: readonly SheetPage[]): SheetJump[] {
  if (!q) return [];
  const s = sheetQuery(q);
  const lower = s.toLowerCase();
  const n = /^\d+$/.test(s) ? Number(s) : NaN;
  const out: SheetJump[] = [];
  for (let i = 0; i < pages.length && out.length < MAX_JUMPS; i++) {
    const label = pages[i].label;
    if (label ? s !== '' && label.toLowerCase().startsWith(lower) : n === i + 1)
      out.push({ index: i, name: label || String(i + 1) });
  }
  return out;
}

/**
 * How well a title matches: 0 for an empty query, the position of the query in
 * the title, else 100 plus the title letters skipped after the first matching
 * one when the query's letters appear in order, else -1.
 */
export function titleScore(title: string, q: string): number {
  if (!q) return 0;
  const t = title.toLowerCase();
  const query = q.toLowerCase();
  const at = t.indexOf(query);
  if (at >= 0) return at;
  if (query.length > t.length) return -1;
  let matched = 0;
  let skipped = 0;
  for (let i = 0; i < t.length && matched < query.length; i++) {
    if (t[i] === query[matched]) matched++;
    else if (matched > 0) skipped++;
  }
  return matched === query.length ? 100 + skipped : -1;
}

/** The commands that match, best first; equal scores keep the list's order. */
export function rankCommands<T extends Ranked>(commands: readonly T[], q: string): { command: T; score: number }[] {
  return commands
    .map((command, order) => ({ command, score: titleScore(command.title, q), order }))
    .filter((r) => r.score >= 0)
    .sort((a, b) => a.score - b.score || a.order - b.order)
    .map(({ command, score }) => ({ command, score }));
}

export interface PaletteResult<T> {
  jumps: SheetJump[];
  commands: { command: T; score: number }[];
}

/**
 * The palette's list for what was typed. A query of blanks only finds nothing
 * (an empty one lists every command).
 */
export function paletteResults<T extends Ranked>(
  typed: string,
  commands: readonly T[],
  pages: readonly SheetPage[] | null,
): PaletteResult<T> {
  const q = typed.trim();
  if (typed !== '' && q === '') return { jumps: [], commands: [] };
  return { jumps: pages ? sheetJumps(q, pages) : [], commands: rankCommands(commands, q) };
}
