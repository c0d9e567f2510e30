// Finding text across a set: the search runs through the document a chunk of
// pages at a time, so hits on early sheets show while later ones are read, and
// a newer search silently ends an older one.
import * as engine from './engine';
import { docById, focusRect, getState, setState, toast, updateDoc, type DocState } from './store';
import { gotoPage } from './view';

export interface FindState {
  query: string;
  hits: engine.SearchHit[];
  done: boolean;
  scanned: number;
  total: number;
  index: number;
  opts: { matchCase: boolean; wholeWord: boolean };
}

/** Pages asked for in one search call. */
export const SEARCH_CHUNK = 20;
/** Hits listed in the results list; the rest are counted. */
export const LIST_LIMIT = 500;

let generation = 0;

export const findState = (d: DocState | null): FindState | null => (d?.search as FindState | null) ?? null;

const live = (docId: number, gen: number) => gen === generation && !!docById(docId);

export async function runSearch(text: string, docId = getState().active): Promise<void> {
  const gen = ++generation;
  const d = docById(docId);
  if (!d) return;
  const query = text.trim();
  if (!query) {
    updateDoc(d.id, { search: null });
    return;
  }
  const s = getState();
  const opts = { matchCase: s.findCase, wholeWord: s.findWord };
  const start: FindState = { query, hits: [], done: false, scanned: 0, total: d.pages.length, index: -1, opts };
  updateDoc(d.id, { search: start });
  let from = 0;
  let jumped = false;
  while (live(d.id, gen)) {
    let found: engine.SearchResult;
    try {
      found = await engine.search(d.id, query, from, SEARCH_CHUNK, opts.matchCase, opts.wholeWord);
    } catch (e) {
      if (!live(d.id, gen)) return;
      toast('error', 'Search stopped', engine.errText(e));
      patchFind(d.id, { done: true });
      return;
    }
    if (!live(d.id, gen)) return;
    from = found.next;
    const done = found.next >= found.total;
    patchFind(d.id, (f) => ({ hits: [...f.hits, ...found.hits], scanned: found.next, total: found.total, done }));
    if (!jumped && found.hits.length) {
      jumped = true;
      searchJump(1, d.id);
    }
    if (done) return;
  }
}

function patchFind(docId: number, patch: Partial<FindState> | ((f: FindState) => Partial<FindState>)): void {
  updateDoc(docId, (d) => {
    const f = d.search as FindState | null;
    if (!f) return {};
    return { search: { ...f, ...(typeof patch === 'function' ? patch(f) : patch) } };
  });
}

/** The hit a step goes to, or null without hits. */
export function jumpTarget(f: FindState, by: 1 | -1, currentPage: number): number | null {
  const n = f.hits.length;
  if (!n) return null;
  if (f.index < 0) {
    const i = f.hits.findIndex((h) => h.page >= currentPage);
    return i < 0 ? 0 : i;
  }
  return (((f.index + by) % n) + n) % n;
}

export function searchJump(by: 1 | -1, docId = getState().active): void {
  const d = docById(docId);
  const f = findState(d);
  if (!d || !f) return;
  const i = jumpTarget(f, by, d.page);
  if (i !== null) searchGoto(i, d.id);
}

export function searchGoto(i: number, docId = getState().active): void {
  const d = docById(docId);
  const f = findState(d);
  const hit = f?.hits[i];
  if (!d || !f || !hit) return;
  patchFind(d.id, { index: i });
  if (getState().active === d.id) gotoPage(hit.page);
  else updateDoc(d.id, { page: hit.page, view: null });
  // The sheet view takes focus requests once it shows the hit's page.
  requestAnimationFrame(() => {
    const rect = hit.rects[0];
    if (rect) focusRect({ doc: d.id, page: hit.page, rect, zoom: true });
  });
}

export function clearSearch(docId = getState().active): void {
  generation++;
  if (docById(docId)) updateDoc(docId!, { search: null });
  setState({ find: false });
}

/** The live status line of the find panel. */
export function findStatus(f: FindState | null): string {
  if (!f) return '';
  if (!f.hits.length) {
    if (f.done) return 'No matches';
    return `Searching… ${Math.round((f.total ? f.scanned / f.total : 0) * 100)}%`;
  }
  const at = f.index < 0 ? '–' : String(f.index + 1);
  return `${at} of ${f.hits.length}${f.done ? '' : '+'}`;
}

/** What Enter in the query field does with this text. */
export function enterAction(f: FindState | null, text: string): 'next' | 'wait' | 'run' {
  const query = text.trim();
  if (f && f.query === query) {
    if (f.hits.length) return 'next';
    if (!f.done) return 'wait';
  }
  return 'run';
}

export function openFind(): void {
  setState((s) => ({ find: true, findFocus: s.findFocus + 1 }));
}
