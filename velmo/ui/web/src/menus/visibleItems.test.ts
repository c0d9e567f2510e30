import { describe, expect, it } from 'vitest';
import type { MenuEntry, MenuItem } from '../ContextMenu';
import { readMenuHidden } from '../menuHost';
import { customiseRows, visibleItems } from './visibleItems';

const item = (id: string, extra: Partial<MenuItem> = {}): MenuItem => ({ id, label: id, run: () => {}, ...extra });

// What a menu shows, as ids, separators as "|", submenus as id[...].
function shape(entries: MenuEntry[]): string {
  return entries.map((e) => (e === 'separator' ? '|' : e.submenu ? `${e.id}[${shape(e.submenu)}]` : e.id)).join(' ');
}

const MENU: MenuEntry[] = [
  item('sign'),
  'separator',
  item('copy-picture'),
  item('copy-text'),
  'separator',
  item('print'),
  { ...item('insert'), submenu: [item('blank-before'), item('blank-after')] },
  'separator',
  item('history', { fixed: true }),
];

describe('visible menu items', () => {
  it.each([
    [[], 'sign | copy-picture copy-text | print insert[blank-before blank-after] | history'],
    // Both items of a submenu hidden: the submenu goes.
    [['blank-before', 'blank-after'], 'sign | copy-picture copy-text | print | history'],
    [['blank-before'], 'sign | copy-picture copy-text | print insert[blank-after] | history'],
    // The items on both sides of a separator hidden: no doubled separator.
    [['copy-picture', 'copy-text'], 'sign | print insert[blank-before blank-after] | history'],
    // Nothing before the first separator, nothing after the last.
    [['sign'], 'copy-picture copy-text | print insert[blank-before blank-after] | history'],
    // A fixed item cannot be hidden.
    [['history', 'print', 'blank-before', 'blank-after'], 'sign | copy-picture copy-text | history'],
    [['sign', 'copy-picture', 'copy-text', 'print', 'blank-before', 'blank-after'], 'history'],
  ])('hiding %j shows %s', (hidden, shown) => {
    expect(shape(visibleItems(MENU, hidden))).toBe(shown);
  });

  it('drops separators left at the ends of a submenu', () => {
    const menu: MenuEntry[] = [{ ...item('more'), submenu: ['separator', item('a'), 'separator', 'separator', item('b'), 'separator'] }];
    expect(shape(visibleItems(menu, ['b']))).toBe('more[a]');
    expect(shape(visibleItems(menu, ['a', 'b']))).toBe('');
  });

  it('lists for customising every item but fixed ones and separators, submenus as headings over their items', () => {
    expect(customiseRows(MENU).map((r) => `${r.kind}:${r.id}`)).toEqual([
      'item:sign',
      'item:copy-picture',
      'item:copy-text',
      'item:print',
      'heading:insert',
      'item:blank-before',
      'item:blank-after',
    ]);
  });

  it.each([
    [{ sheet: ['sign'], pages: ['crop', 3] }, { sheet: ['sign'], pages: ['crop'] }],
    [{ sheet: 'sign' }, {}],
    [['sign'], {}],
    [null, {}],
    ['x', {}],
  ])('reads the stored hidden lists %j as %j', (stored, read) => {
    expect(readMenuHidden(stored)).toEqual(read);
  });
});
