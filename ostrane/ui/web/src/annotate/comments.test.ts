import { describe, expect, it } from 'vitest';
import { dateTimeText } from '@velmo/panels/listRows';
import type { PageRef } from '../base/bridge';
import {
  commentMatches,
  commentOf,
  gatherComments,
  kindLabel,
  modifiedText,
  pdfDate,
  readReplies,
  replyEdit,
  statusEdit,
  type Comment,
} from './comments';
import type { AnnotInfo } from '../base/toolState';

const annot = (id: string, patch: Partial<AnnotInfo> = {}): AnnotInfo => ({ id, kind: 'note', rect: [10, 20, 30, 40], movable: true, ...patch });

describe('kind labels', () => {
  it.each([
    ['highlight', undefined, 'Highlight'],
    ['underline', undefined, 'Underline'],
    ['strikeout', undefined, 'Strikethrough'],
    ['squiggly', undefined, 'Squiggly'],
    ['note', undefined, 'Note'],
    ['freeText', undefined, 'Text box'],
    ['freeText', '{"kind":"callout","x":1,"y":2,"text":"a"}', 'Callout'],
    ['freeText', '{"kind":"text","x":1,"y":2,"text":"a"}', 'Text'],
    ['freeText', '{not json', 'Text box'],
    ['ink', undefined, 'Drawing'],
    ['square', '{"kind":"shape"}', 'Rectangle'],
    ['circle', undefined, 'Ellipse'],
    ['line', undefined, 'Line'],
    ['stamp', '{"kind":"image"}', 'Stamp'],
    ['polygon', undefined, 'polygon'],
    ['caret', undefined, 'caret'],
  ])('%s with %s is "%s"', (kind, spec, label) => {
    expect(kindLabel({ kind, spec })).toBe(label);
  });
});

describe('PDF dates', () => {
  it.each([
    ["D:20251215100000+02'00'", '2025-12-15T08:00:00.000Z'],
    ["D:20251215100000-05'30'", '2025-12-15T15:30:00.000Z'],
    ['D:20251215100000+0530', '2025-12-15T04:30:00.000Z'],
    ["D:20251215100000Z00'00'", '2025-12-15T10:00:00.000Z'],
    ['D:20251215100000Z', '2025-12-15T10:00:00.000Z'],
    ["D:20251231233000-01'00'", '2026-01-01T00:30:00.000Z'],
    ['D:202512151000+01', '2025-12-15T09:00:00.000Z'],
  ])('%s is %s', (text, iso) => {
    expect(pdfDate(text)?.toISOString()).toBe(iso);
  });

  it('reads a date without an offset as local time, every part after the year optional', () => {
    expect(pdfDate('D:20250102030405')?.getTime()).toBe(new Date(2025, 0, 2, 3, 4, 5).getTime());
    expect(pdfDate('D:2025')?.getTime()).toBe(new Date(2025, 0, 1).getTime());
  });

  it.each(['', 'yesterday', '20251215', 'D:20251301', 'D:20250230', 'D:20251215250000'])('refuses %j', (text) => {
    expect(pdfDate(text)).toBeNull();
  });

  it('shows day, short month, hour and minute of the moment, and leaves other texts alone', () => {
    const shown = modifiedText("D:20251215190500+01'00'");
    expect(shown).toBe(dateTimeText('2025-12-15T18:05:00.000Z'));
    expect(shown).toMatch(/Dec/);
    expect(modifiedText('last week')).toBe('last week');
    expect(modifiedText('')).toBe('');
  });
});

describe('replies', () => {
  it('keeps only entries with a text, and reads anything broken as none', () => {
    const text = JSON.stringify([{ author: 'Ana', date: '2025-12-01T10:00:00Z', text: 'Agreed' }, { author: 'Bo' }, 'x', { text: 'No author' }]);
    expect(readReplies(text)).toEqual([
      { author: 'Ana', date: '2025-12-01T10:00:00Z', text: 'Agreed' },
      { author: '', date: '', text: 'No author' },
    ]);
    expect(readReplies('{broken')).toEqual([]);
    expect(readReplies('{"text":"not a list"}')).toEqual([]);
    expect(readReplies(undefined)).toEqual([]);
  });

  it('adds a reply after the stored ones, keeping what they hold', () => {
    const stored = [{ author: 'Ana', date: 'd', text: 'First', nm: 'r1' }, { author: 'Bo', extra: true }];
    const c = commentOf(7, 0, annot('N1', { replies: JSON.stringify(stored) }));
    const change = replyEdit(c, 'Cy', 'Second', new Date(Date.UTC(2025, 11, 15, 9, 30)));
    expect(change).toMatchObject({ kind: 'updateAnnot', uid: 7, id: 'N1' });
    expect(JSON.parse(change.replies as string)).toEqual([...stored, { author: 'Cy', date: '2025-12-15T09:30:00.000Z', text: 'Second' }]);
    expect(Object.keys(change).sort()).toEqual(['id', 'kind', 'replies', 'uid']);
  });

  it('resolves an open comment and reopens a resolved one', () => {
    expect(statusEdit(commentOf(3, 1, annot('A')))).toEqual({ kind: 'updateAnnot', uid: 3, id: 'A', status: 'Resolved' });
    expect(statusEdit(commentOf(3, 1, annot('A', { status: 'Resolved' })))).toEqual({ kind: 'updateAnnot', uid: 3, id: 'A', status: '' });
  });
});

describe('the filter', () => {
  const items: Comment[] = [
    commentOf(1, 0, annot('a', { contents: 'Check the Dimension', author: 'Ana' })),
    commentOf(1, 0, annot('b', { kind: 'ink', author: 'Bo', status: 'Resolved' })),
    commentOf(2, 1, annot('c', { kind: 'highlight', replies: JSON.stringify([{ author: 'Cy', text: 'Fixed in rev D' }]) })),
  ];
  const ids = (filter: string, status: 'all' | 'open' | 'resolved' = 'all') => items.filter((c) => commentMatches(c, filter, status)).map((c) => c.info.id);

  it.each([
    ['', 'all', ['a', 'b', 'c']],
    ['dimension', 'all', ['a']],
    ['  ANA ', 'all', ['a']],
    ['drawing', 'all', ['b']],
    ['rev d', 'all', ['c']],
    ['highlight', 'all', ['c']],
    ['', 'open', ['a', 'c']],
    ['', 'resolved', ['b']],
    ['bo', 'open', []],
    ['nothing like it', 'all', []],
  ] as const)('%j with %s keeps %j', (filter, status, kept) => {
    expect(ids(filter, status)).toEqual(kept);
  });
});

describe('gathering page by page', () => {
  const pages: PageRef[] = Array.from({ length: 120 }, (_, i) => ({ uid: 100 + i, rev: 1, w: 612, h: 792 }));

  it('lists pages in order without redaction marks or failed pages, in parts of 50 and then whole', async () => {
    const asked: number[] = [];
    const list = async (p: PageRef): Promise<AnnotInfo[]> => {
      asked.push(p.uid);
      if (p.uid === 105) throw new Error('page not found');
      return p.uid % 10 === 0 ? [annot(`n${p.uid}`), annot(`r${p.uid}`, { kind: 'redact' })] : [];
    };
    const shown: [string[], boolean][] = [];
    await gatherComments(pages, list, (cs, done) => shown.push([cs.map((c) => c.info.id), done]));
    expect(asked).toEqual(pages.map((p) => p.uid));
    expect(shown.map(([cs, done]) => [cs.length, done])).toEqual([
      [5, false],
      [10, false],
      [12, true],
    ]);
    expect(shown[2][0]).toEqual(pages.filter((p) => p.uid % 10 === 0).map((p) => `n${p.uid}`));
  });

  it('stops when the list is no longer wanted', async () => {
    let wanted = true;
    const shown: number[] = [];
    await gatherComments(pages.slice(0, 3), async (p) => ((wanted = p.uid < 101), []), (cs) => shown.push(cs.length), () => wanted);
    expect(shown).toEqual([]);
  });

  it('keeps the page index and the status of each comment', async () => {
    let got: Comment[] = [];
    await gatherComments(pages.slice(0, 2), async (p) => [annot(`x${p.uid}`, { status: p.uid === 101 ? 'Resolved' : undefined })], (cs) => (got = cs));
    expect(got.map((c) => [c.uid, c.page, c.resolved])).toEqual([
      [100, 0, false],
      [101, 1, true],
    ]);
  });
});
