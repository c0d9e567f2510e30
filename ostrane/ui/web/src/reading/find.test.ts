import { beforeEach, describe, expect, it, vi } from 'vitest';
import { freshDoc } from '../base/actions';
import { clearSearch, findStatus, runSearch, searchGoto, searchJump } from './find';
import { activeDoc, getState, onJump, resetStore, setState } from '../base/store';
import { docState } from '../testing/docs';
import { fakeShell } from '../testing/fakeShell';

const flush = async () => {
  for (let i = 0; i < 50; i++) await Promise.resolve();
};

/** A document of `pages` pages where find_text answers `perPage` hits on every page. */
function openWithHits(pages: number, perPage: number, current = 0) {
  const doc = { ...freshDoc(docState(1, '/d/report.pdf', pages)), page: current };
  setState({ docs: [doc], active: 1 });
  fakeShell.answer('find_text', (a) => {
    const from = a.from as number;
    const next = Math.min(pages, from + (a.count as number));
    const hits = [];
    for (let p = from; p < next; p++) for (let k = 0; k < perPage; k++) hits.push({ uid: 100 + p, page: p, rects: [[10, 20 + k, 5, 5]] });
    return { hits, next, total: pages };
  });
}

beforeEach(() => {
  resetStore();
  fakeShell.reset();
});

describe('searching the document', () => {
  it('asks 40 pages at a time with the case and word choices, and gathers every hit', async () => {
    openWithHits(120, 10);
    setState({ findCase: true });
    await runSearch('  budget  ');
    const calls = fakeShell.called('find_text');
    expect(calls.map((c) => c.from)).toEqual([0, 40, 80]);
    expect(calls[0]).toEqual({ doc: 1, query: 'budget', from: 0, count: 40, matchCase: true, wholeWord: false });
    const search = activeDoc()!.search!;
    expect(search.hits).toHaveLength(1200);
    expect(search).toMatchObject({ query: 'budget', done: true, scanned: 120, total: 120 });
    expect(findStatus(search)).toBe('1 of 1200');
  });

  it('jumps first to the first hit on or after the current page, then steps round the hits across pages', async () => {
    openWithHits(6, 1, 4);
    const jumps: [number, number, number | undefined][] = [];
    const off = onJump((d, p, y) => jumps.push([d, p, y]));
    await runSearch('x');
    expect(activeDoc()!.search!.index).toBe(4);
    searchJump(1);
    searchJump(1);
    searchJump(-1);
    searchGoto(2);
    expect(jumps.map((j) => j[1])).toEqual([4, 5, 0, 5, 2]);
    expect(jumps[0]).toEqual([1, 4, 20]);
    off();
  });

  it('shows progress while nothing is found yet, and "No matches" at the end', async () => {
    openWithHits(80, 0);
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    fakeShell.answer('find_text', async (a) => {
      if (a.from === 40) await gate;
      return { hits: [], next: Math.min(80, (a.from as number) + 40), total: 80 };
    });
    const running = runSearch('none');
    await flush();
    expect(findStatus(activeDoc()!.search!)).toBe('Searching… 50%');
    release();
    await running;
    expect(findStatus(activeDoc()!.search!)).toBe('No matches');
  });

  it.each([[''], ['     '], ['\t\n']])('clears the search for the blank text %j', async (text) => {
    openWithHits(3, 1);
    await runSearch('x');
    await runSearch(text);
    expect(activeDoc()!.search).toBeNull();
    expect(fakeShell.called('find_text')).toHaveLength(1);
  });

  it('sends a 10,000-character query as it is and ends without hits', async () => {
    openWithHits(3, 0);
    const long = 'a'.repeat(10_000);
    await runSearch(long);
    expect(fakeShell.called('find_text')[0].query).toBe(long);
    expect(activeDoc()!.search).toMatchObject({ done: true, hits: [] });
  });

  it('abandons an older search without a toast when a newer one starts or the bar is cleared', async () => {
    openWithHits(80, 1);
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    fakeShell.answer('find_text', async (a) => {
      if (a.query === 'old') await gate;
      const from = a.from as number;
      return { hits: [{ uid: 100 + from, page: from, rects: [[0, 0, 1, 1]] }], next: Math.min(80, from + 40), total: 80 };
    });
    const old = runSearch('old');
    await runSearch('new');
    release();
    await old;
    expect(activeDoc()!.search!.query).toBe('new');
    expect(activeDoc()!.search!.hits).toHaveLength(2);
    expect(fakeShell.called('find_text').filter((c) => c.query === 'old')).toHaveLength(1);
    clearSearch();
    expect(activeDoc()!.search).toBeNull();
    expect(getState().find).toBe(false);
    expect(getState().toasts).toEqual([]);
  });

  it('stops with a toast on an error, counting the pages searched as the total', async () => {
    openWithHits(120, 1);
    fakeShell.answer('find_text', (a) => {
      if (a.from === 80) throw 'document is closed';
      return { hits: [], next: (a.from as number) + 40, total: 120 };
    });
    await runSearch('x');
    expect(activeDoc()!.search).toMatchObject({ done: true, scanned: 80, total: 80 });
    expect(getState().toasts[0]).toMatchObject({ kind: 'error', title: 'Search stopped', body: 'document is closed' });
  });

  it('stops quietly when the document closes while its search runs', async () => {
    openWithHits(80, 1);
    fakeShell.answer('find_text', async () => {
      setState({ docs: [], active: null });
      throw 'document is closed';
    });
    await runSearch('x');
    expect(getState().toasts).toEqual([]);
  });

  it('ends a search whose reply does not move on instead of asking for ever', async () => {
    openWithHits(80, 0);
    fakeShell.answer('find_text', () => ({ hits: [], next: 0, total: 80 }));
    await runSearch('x');
    expect(fakeShell.called('find_text')).toHaveLength(1);
    expect(activeDoc()!.search!.done).toBe(true);
  });
});

vi.stubGlobal('requestAnimationFrame', (f: FrameRequestCallback) => setTimeout(() => f(0), 0));
