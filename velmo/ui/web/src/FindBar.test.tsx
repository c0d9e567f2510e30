import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { OpenedDoc, SearchHit } from './engine';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let host: HTMLDivElement;
let root: Root;
let store: typeof import('./store');
let asked: { cmd: string; args: Record<string, unknown> }[];

const hit = (page: number, rect: [number, number, number, number], text = 'A-101'): SearchHit => ({
  page,
  rects: [rect],
  before: 'see ',
  text,
  after: ' east',
});

beforeEach(async () => {
  asked = [];
  window.__SHELL__ = {
    label: 'main',
    invoke: async (cmd: string, args: Record<string, unknown> = {}) => {
      asked.push({ cmd, args });
      if (cmd === 'search') return { hits: [], next: 3, total: 3 };
      if (cmd === 'page_text') return '';
      throw new Error(`unexpected ${cmd}`);
    },
    listen: async () => () => {},
  };
  vi.resetModules();
  store = await import('./store');
  const pages = [0, 1, 2].map((i) => ({ uid: 10 + i, w: 842, h: 595, label: i === 1 ? 'A-102' : null, rev: 0 }));
  const opened: OpenedDoc = { id: 1, path: '/d/a.pdf', name: 'a.pdf', pages, openMs: 1, encrypted: false, guard: null };
  store.setState({ docs: [store.newDocState(opened)], active: 1 });
  host = document.createElement('div');
  document.body.append(host);
  root = createRoot(host);
});

afterEach(() => {
  act(() => root.unmount());
  host.remove();
  delete window.__SHELL__;
});

const doc = () => store.docById(1)!;
const setFind = (hits: SearchHit[], index: number, done = true) =>
  store.updateDoc(1, { search: { query: 'A-101', hits, done, scanned: 3, total: 3, index, opts: { matchCase: false, wholeWord: false } } });

describe('marks on the sheet', () => {
  async function showMarks() {
    const { TextMarks } = await import('./TextMarks');
    const view = { zoom: 2, x: 10, y: 20 };
    act(() => root.render(<TextMarks doc={doc()} view={view} />));
    return view;
  }

  it('draws the hits of the sheet shown grown by a point, the current one in orange', async () => {
    setFind([hit(0, [100, 50, 40, 10]), hit(0, [300, 50, 40, 10]), hit(1, [5, 5, 5, 5])], 1);
    await showMarks();
    const marks = [...host.querySelectorAll('.find-hit')];
    expect(marks).toHaveLength(2);
    expect(marks.map((m) => ['x', 'y', 'width', 'height'].map((a) => Number(m.getAttribute(a))))).toEqual([
      [10 + 99 * 2, 20 + 49 * 2, 42 * 2, 12 * 2],
      [10 + 299 * 2, 20 + 49 * 2, 42 * 2, 12 * 2],
    ]);
    expect(marks.map((m) => [m.getAttribute('fill'), m.getAttribute('stroke'), m.classList.contains('current')])).toEqual([
      ['rgba(255,196,0,0.4)', 'none', false],
      ['rgba(240,100,36,0.35)', '#F06424', true],
    ]);
  });

  it('draws the text selection of this sheet grown by half a point', async () => {
    store.setState({ textSel: { doc: 1, page: 0, rect: [0, 0, 10, 10], lines: [[100, 50, 40, 10]] } });
    await showMarks();
    const sel = [...host.querySelectorAll('.text-sel')];
    expect(sel.map((m) => ['x', 'y', 'width', 'height'].map((a) => Number(m.getAttribute(a))))).toEqual([[10 + 99.5 * 2, 20 + 49.5 * 2, 41 * 2, 11 * 2]]);
    expect(sel[0].getAttribute('fill')).toBe('rgba(37,99,235,0.28)');
  });
});

describe('find panel', () => {
  async function showPanel() {
    const { FindPanel } = await import('./FindBar');
    store.setState({ find: true });
    act(() => root.render(<FindPanel doc={doc()} />));
    // The panel follows the document it is given.
    store.subscribe(() => act(() => root.render(<FindPanel doc={doc()} />)));
  }
  const button = (name: string) => host.querySelector<HTMLButtonElement>(`button[aria-label="${name}"]`)!;

  it('has the search box with its texts and disabled steps without hits', async () => {
    await showPanel();
    const field = host.querySelector<HTMLInputElement>('input[aria-label="Find in drawings"]')!;
    expect(field.placeholder).toBe('Find text, door tags, notes…');
    expect(host.querySelector('[role="search"]')).not.toBeNull();
    expect(button('Previous match').disabled).toBe(true);
    expect(button('Next match').disabled).toBe(true);
    expect(['Match case', 'Whole words only', 'Show all results', 'Close find'].map((n) => !!button(n))).toEqual([true, true, true, true]);
  });

  it('toggling whole words with an empty query only stores the setting', async () => {
    await showPanel();
    act(() => button('Whole words only').click());
    expect(store.getState().findWord).toBe(true);
    expect(asked.filter((c) => c.cmd === 'search')).toEqual([]);
  });

  it('lists the results with their sheets, the hit marked, and a click goes there', async () => {
    setFind([hit(0, [1, 1, 1, 1]), hit(1, [1, 1, 1, 1]), hit(2, [1, 1, 1, 1], '')], -1);
    store.setState({ findList: true });
    await showPanel();
    const rows = [...host.querySelectorAll('[aria-label="Search results"] [role="listitem"]')];
    expect(rows.map((r) => r.textContent)).toEqual(['1…see A-101 east…', 'A-102…see A-101 east…', '3…see A-101 east…']);
    expect(rows[1].querySelector('.find-sheet')!.getAttribute('title')).toBe('Sheet A-102');
    expect(rows[0].querySelector('mark')!.textContent).toBe('A-101');
    act(() => (rows[1] as HTMLElement).click());
    expect(doc().page).toBe(1);
    expect(host.querySelector('[data-testid="find-status"]')!.textContent).toBe('2 of 3');
  });

  it('offers to recognise a sheet without text after a search without hits', async () => {
    store.setState({ ocr: true });
    setFind([], -1, true);
    await showPanel();
    await act(async () => {
      await new Promise((r) => setTimeout(r, 0));
    });
    expect(host.querySelector('.find-hint')!.textContent).toBe('Scanned sheet? Recognise its text to search it.');
    act(() => host.querySelector<HTMLButtonElement>('.find-hint button')!.click());
    expect(store.getState().dialog).toBe('ocr');
  });
});
