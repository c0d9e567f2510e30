import { describe, expect, it } from 'vitest';
import type { Markup } from './engine';
import { mergeMarkups } from './saving';

// Records told apart by id and by which reply they came in.
const rec = (id: number, from = 'page') => ({ id, from }) as unknown as Markup;
const shown = (list: Markup[]) => list.map((m) => `${m.id}:${(m as unknown as { from: string }).from}`);

describe('merging a reply into the page markups', () => {
  it.each([
    ['replaces changed records in place', [1, 2, 3], [2], [], ['1:page', '2:reply', '3:page']],
    ['drops removed ids', [1, 2, 3], [], [1, 3], ['2:page']],
    ['adds new records at their place by id', [2, 5, 9], [7, 1, 12], [], ['1:reply', '2:page', '5:page', '7:reply', '9:page', '12:reply']],
    ['takes a record both removed and changed as changed', [1, 2], [2], [2], ['1:page', '2:reply']],
    ['brings back a removed record in the same reply that names it again', [1], [3], [3], ['1:page', '3:reply']],
    ['ignores removed ids the page never had', [1, 2], [], [8], ['1:page', '2:page']],
    ['starts from an empty list', [], [4, 2], [], ['2:reply', '4:reply']],
  ])('%s', (_name, page, changed, removed, want) => {
    expect(shown(mergeMarkups(page.map((id) => rec(id)), changed.map((id) => rec(id, 'reply')), removed))).toEqual(want);
  });

  it('keeps one copy of a record a reply names twice, the later one', () => {
    const merged = mergeMarkups([rec(1), rec(4)], [rec(4, 'first'), rec(6, 'first'), rec(4, 'reply'), rec(6, 'reply')], []);
    expect(shown(merged)).toEqual(['1:page', '4:reply', '6:reply']);
  });

  it('moves every markup of a full sheet in one pass, leaving the page list as it was', () => {
    const page = Array.from({ length: 5000 }, (_, i) => rec(i + 1));
    const moved = page.map((m) => rec(m.id as number, 'reply')).reverse();
    const merged = mergeMarkups(page, moved, []);
    expect(merged.map((m) => m.id)).toEqual(page.map((m) => m.id));
    expect(merged.every((m, i) => m === moved[moved.length - 1 - i])).toBe(true);
    expect(shown(page).every((s) => s.endsWith(':page'))).toBe(true);
  });
});
