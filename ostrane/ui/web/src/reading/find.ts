// Finding text in the active document: the search runs through the pages in
// chunks, its hits land in the document's search record and the view steps
// through them. A newer search or a clear abandons an older one.
import { errText, searchChunk } from '../base/bridge';
import { activeDoc, docById, getState, jumpTo, patchDoc, setState, showToast, type SearchState } from '../base/store';

export const FIND_CHUNK_PAGES = 40;
export const FIND_LIST_LIMIT = 500;

let generation = 0;

export async function runSearch(text: string): Promise<void> {
  const doc = activeDoc();
  if (!doc) return;
  const gen = ++generation;
  const query = text.trim();
  if (!query) {
    patchDoc(doc.id, { search: null });
    return;
  }
  const { findCase, findWord } = getState();
  patchDoc(doc.id, { search: { query, hits: [], done: false, scanned: 0, total: doc.pages.length, index: -1 } });
  let from = 0;
  let jumped = false;
  for (;;) {
    let chunk;
    try {
      chunk = await searchChunk(doc.id, query, from, FIND_CHUNK_PAGES, { matchCase: findCase, wholeWord: findWord });
    } catch (e) {
      if (gen !== generation || !docById(doc.id)) return;
      showToast('error', 'Search stopped', errText(e));
      patchSearch(doc.id, (s) => ({ done: true, total: s.scanned > 0 ? s.scanned : s.total }));
      return;
    }
    if (gen !== generation || !docById(doc.id)) return;
    const done = chunk.next >= chunk.total;
    patchSearch(doc.id, (s) => ({ hits: s.hits.concat(chunk.hits), scanned: chunk.next, done }));
    if (!jumped && chunk.hits.length) {
      jumped = true;
      if (getState().active === doc.id) searchJump(1, docById(doc.id)?.page);
    }
    // A reply that does not move on would search the same pages for ever.
    if (done || chunk.next <= from) {
      if (!done) patchSearch(doc.id, () => ({ done: true }));
      return;
    }
    from = chunk.next;
  }
}

function patchSearch(id: number, change: (s: SearchState) => Partial<SearchState>): void {
  patchDoc(id, (d) => (d.search ? { search: { ...d.search, ...change(d.search) } } : {}));
}

/** Focuses a hit: its page shows with the hit's top one third down the pane. */
function focusHit(index: number): void {
  const doc = activeDoc();
  const hit = doc?.search?.hits[index];
  if (!doc || !hit) return;
  patchSearch(doc.id, () => ({ index }));
  jumpTo(doc.id, hit.page, hit.rects[0]?.[1]);
}

/** The next or previous hit, wrapping round; the first jump takes the first hit on or after a page. */
export function searchJump(d: 1 | -1, page?: number): void {
  const search = activeDoc()?.search;
  if (!search || !search.hits.length) return;
  const count = search.hits.length;
  if (search.index < 0) {
    const start = page ?? activeDoc()!.page;
    focusHit(Math.max(0, search.hits.findIndex((h) => h.page >= start)));
  } else {
    focusHit((search.index + d + count) % count);
  }
}

export const searchGoto = (index: number) => focusHit(index);

export function clearSearch(): void {
  generation += 1;
  const doc = activeDoc();
  if (doc) patchDoc(doc.id, { search: null });
  setState({ find: false });
}

export function openFind(): void {
  setState((s) => ({ find: true, mode: s.mode === 'pages' ? 'read' : s.mode }));
  requestAnimationFrame(() => window.dispatchEvent(new Event('qz-find-focus')));
}

/** What the find bar's status reads. */
export function findStatus(search: SearchState): string {
  if (!search.hits.length) {
    if (search.done) return 'No matches';
    return `Searching… ${Math.round((search.scanned / Math.max(1, search.total)) * 100)}%`;
  }
  const at = search.index >= 0 ? String(search.index + 1) : '–';
  return `${at} of ${search.hits.length}${search.done ? '' : '+'}`;
}
