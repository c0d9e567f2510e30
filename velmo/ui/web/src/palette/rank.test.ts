import { beforeAll, describe, expect, it } from 'vitest';
import type { OpenedDoc } from '../engine';
import { newDocState, type AppState } from '../store';
import type * as Commands from './commands';
import { MAX_JUMPS, paletteResults, rankCommands, sheetJumps, sheetQuery, titleScore } from './rank';

let commands: typeof Commands;
let state: AppState;

const pagesOf = (labels: (string | null)[]) => labels.map((label, i) => ({ uid: i + 1, w: 2384, h: 1684, label, rev: 0 }));

beforeAll(async () => {
  commands = await import('./commands');
  const store = await import('../store');
  const opened: OpenedDoc = {
    id: 3,
    path: '/d/Set.pdf',
    name: 'Set.pdf',
    pages: pagesOf(['A-101', 'A-102', 'A-103', 'A-201']),
    openMs: 1,
    encrypted: false,
    guard: null,
  };
  state = { ...store.initialState(), docs: [newDocState(opened)], active: 3 };
});

const offered = () => commands.offeredCommands(state);
const titles = (q: string) => rankCommands(offered(), q).map((r) => r.command.title);

describe('palette ranking', () => {
  it('ranks every title that starts with "zoom" first, in list order, then titles holding it further in', () => {
    const ranked = rankCommands(offered(), 'zoom');
    expect(ranked.slice(0, 6).map((r) => [r.command.title, r.score])).toEqual([
      ['Zoom in', 0],
      ['Zoom out', 0],
      ['Zoom to 100%', 0],
      ['Zoom to 50%', 0],
      ['Zoom to 200%', 0],
      ['Zoom to 400%', 0],
    ]);
    const wheel = ranked.find((r) => r.command.id === 'wheel')!;
    expect(wheel.score).toBe('Mouse wheel: switch between zoom and scroll'.indexOf('zoom'));
    expect(ranked.indexOf(wheel)).toBe(6);
  });

  it('finds Redo first for "rdo" with 101, one letter skipped, and ranks looser matches after it', () => {
    const ranked = rankCommands(offered(), 'rdo');
    expect([ranked[0].command.title, ranked[0].score]).toEqual(['Redo', 101]);
    expect(ranked.slice(1).every((r) => r.score > 101 || (r.score === 101 && r.command.id !== 'redo'))).toBe(true);
    expect(ranked.map((r) => r.score)).toEqual([...ranked.map((r) => r.score)].sort((a, b) => a - b));
  });

  it.each([
    ['', 'Open drawings…', 0],
    ['zoom', 'Zoom in', 0],
    ['in', 'Zoom in', 5],
    ['rdo', 'Redo', 101],
    ['rdo', 'Random objects', 102],
    ['zz', 'Zoom in', -1],
    ['abc', 'ab', -1],
  ])('scores %j in %j as %d', (q, title, score) => {
    expect(titleScore(title, q)).toBe(score);
  });

  it('lists jumps to A-101, A-102 and A-103 first for "sheet a-1", then the commands matching the whole query', () => {
    const r = paletteResults('sheet a-1', offered(), state.docs[0].pages);
    expect(r.jumps).toEqual([
      { index: 0, name: 'A-101' },
      { index: 1, name: 'A-102' },
      { index: 2, name: 'A-103' },
    ]);
    expect(r.commands).toEqual(rankCommands(offered(), 'sheet a-1'));
    // "sheet" alone names no labelled sheet, and finds the commands about sheets.
    const sheet = paletteResults('sheet', offered(), state.docs[0].pages);
    expect(sheet.jumps).toEqual([]);
    expect(sheet.commands.slice(0, 2).map((c) => c.command.title)).toEqual(['Sheet view: one sheet at a time', 'Fit sheet']);
    expect(commands.jumpCommand(0, 'A-101')).toMatchObject({ id: 'sheet-0', title: 'Go to sheet A-101', group: 'Navigate' });
  });

  it.each([
    ['go to sheet A-2', 'A-2'],
    ['Go to a-1', 'a-1'],
    ['page   3', '3'],
    ['sheet', ''],
    ['A-101', 'A-101'],
  ])('reads the sheet name of %j as %j', (q, s) => {
    expect(sheetQuery(q)).toBe(s);
  });

  it('jumps to the third page for "3" without labels, and with labels only to labels starting with 3', () => {
    expect(sheetJumps('3', pagesOf([null, null, null, null]))).toEqual([{ index: 2, name: '3' }]);
    expect(sheetJumps('page 3', pagesOf([null, null, null]))).toEqual([{ index: 2, name: '3' }]);
    expect(sheetJumps('3', pagesOf(['1', '2', '30', '3A', 'C-3']))).toEqual([
      { index: 2, name: '30' },
      { index: 3, name: '3A' },
    ]);
    expect(sheetJumps('3', pagesOf(['A-101', 'A-102', 'A-103']))).toEqual([]);
  });

  it('never offers more than five jumps', () => {
    const many = pagesOf(Array.from({ length: 300 }, (_, i) => `A-${100 + i}`));
    const jumps = sheetJumps('a-1', many);
    expect(jumps).toHaveLength(MAX_JUMPS);
    expect(jumps.map((j) => j.name)).toEqual(['A-100', 'A-101', 'A-102', 'A-103', 'A-104']);
  });

  it('finds nothing for a query of 10,000 characters or of blanks only, and everything for an empty one', () => {
    const pages = pagesOf(Array.from({ length: 300 }, (_, i) => `A-${100 + i}`));
    expect(paletteResults('x'.repeat(10_000), offered(), pages)).toEqual({ jumps: [], commands: [] });
    expect(paletteResults('A-1'.repeat(3334), offered(), pages)).toEqual({ jumps: [], commands: [] });
    expect(paletteResults('     ', offered(), pages)).toEqual({ jumps: [], commands: [] });
    expect(paletteResults('', offered(), pages).commands).toHaveLength(offered().length);
  });

  it('offers commands needing a drawing only with one open, and hides the hidden ones', () => {
    const none = commands.offeredCommands({ ...state, docs: [], active: null });
    expect(none.some((c) => c.id === 'save' || c.id.startsWith('tool-'))).toBe(false);
    expect(none.some((c) => c.id === 'open')).toBe(true);
    const ids = offered().map((c) => c.id);
    expect(ids).not.toContain('stop-reading');
    expect(ids).not.toContain('email');
    expect(ids).not.toContain('update-check');
    const more = commands.offeredCommands({ ...state, mail: true, build: { flavour: 'direct', version: '1.2.0', updates: true } }).map((c) => c.id);
    expect(more).toContain('email');
    expect(more).toContain('update-check');
  });

  it('keeps every command id once and every title at hand', () => {
    const ids = commands.COMMANDS.map((c) => c.id);
    expect(new Set(ids).size).toBe(ids.length);
    expect(ids.length).toBe(143);
    expect(titles('undo history')[0]).toBe('Undo history: go back to any step');
  });
});
