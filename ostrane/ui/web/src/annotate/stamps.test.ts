import { beforeEach, describe, expect, it } from 'vitest';
import { addCustomStamp, customStamps, findStamp, loadCustomStamps, removeCustomStamp } from './stamps';
import { fakeShell } from '../testing/fakeShell';

beforeEach(() => {
  fakeShell.reset();
  loadCustomStamps({});
});

describe('finding a stamp by name', () => {
  it.each([
    ['a built-in stamp', 'Draft', { name: 'Draft', color: '#b45309' }],
    ['a name no stamp has', 'Rejected by QA', { name: 'Approved', color: '#1d7a46' }],
    ['a built-in name in another case', 'draft', { name: 'Approved', color: '#1d7a46' }],
    ['an empty name', '', { name: 'Approved', color: '#1d7a46' }],
  ])('%s', (_, name, expected) => {
    expect(findStamp(name)).toEqual(expected);
  });

  it("takes the user's own stamp before a built-in one, and the settings keep every change", () => {
    loadCustomStamps({ customStamps: [{ name: 'Checked', color: '#7c3aed', sub: false }, { bad: 1 }, null] });
    expect(customStamps()).toEqual([{ name: 'Checked', color: '#7c3aed', sub: false, custom: true }]);
    expect(findStamp('Checked')).toMatchObject({ color: '#7c3aed', custom: true });
    addCustomStamp({ name: 'CHECKED', color: '#181D28' });
    expect(customStamps()).toEqual([{ name: 'CHECKED', color: '#181D28', custom: true }]);
    removeCustomStamp('Checked'); // removal is by exact name
    expect(customStamps()).toHaveLength(1);
    removeCustomStamp('CHECKED');
    expect(findStamp('CHECKED').name).toBe('Approved');
    expect(fakeShell.called('set_settings').map((a) => (a.patch as { customStamps: unknown[] }).customStamps.length)).toEqual([1, 1, 0]);
  });
});
