import { afterEach, describe, expect, it, vi } from 'vitest';
import { attachmentFileName, pathKey, uniquePaths } from './paths';
import { colorName, getState, readSettings, setState, toast } from './store';

describe('settings read at start', () => {
  const valid = Array.from({ length: 12 }, (_, i) => [i, i, i]);
  it.each([
    ['colours: the first 10 valid ones', { recentColors: [[1, 2], ...valid] }, (s: ReturnType<typeof readSettings>) =>
      expect(s.settings!.recentColors).toEqual(valid.slice(0, 10))],
    ['wheel: only exactly "scroll"', { wheel: 'Scroll' }, (s: ReturnType<typeof readSettings>) =>
      expect(s.settings!.wheel).toBe('zoom')],
    ['saved styles need a text id', { savedStyles: [{ id: 1, name: 'a', style: {} }, { id: 'b', name: 'b', style: {} }] },
      (s: ReturnType<typeof readSettings>) => expect(s.settings!.savedStyles.map((x) => x.id)).toEqual(['b'])],
    ['units outside their lists', { lengthUnit: 'yd', areaUnit: 'ft2' }, (s: ReturnType<typeof readSettings>) =>
      expect([s.settings!.lengthUnit, s.settings!.areaUnit]).toEqual(['mm', 'ft2'])],
    ['flags and lists of the window', { theme: 'Dark', rail: false, list: 1, reopenTabs: true, docLayout: 'cover', recent: ['/a.pdf', 3] },
      (s: ReturnType<typeof readSettings>) =>
        expect([s.theme, s.rail, s.list, s.reopenTabs, s.docLayout, s.recent]).toEqual(['system', false, false, true, 'cover', ['/a.pdf']])],
    ['tool styles must be objects', { toolStyles: [], toolDefaults: { cloud: {} } }, (s: ReturnType<typeof readSettings>) =>
      expect([s.settings!.toolStyles, s.settings!.toolDefaults]).toEqual([{}, { cloud: {} }])],
    ['a tool style keeps only members of the right type',
      { toolStyles: { cloud: 5, rect: { fill: 'red', color: [1, 2], widthU: 'x', line: 'dotty', bold: 'yes', opacity: 0.5, head: 'circle' } } },
      (s: ReturnType<typeof readSettings>) => expect(s.settings!.toolStyles).toEqual({ rect: { opacity: 0.5, head: 'circle' } })],
    ['a tool default and a saved style are read the same way',
      { toolDefaults: { line: { widthU: 2, tail: 7, fill: null } }, savedStyles: [{ id: 'a', name: 'A', kind: 'rect', style: { textColor: [0, 0, 300], fontU: 4 } }] },
      (s: ReturnType<typeof readSettings>) =>
        expect([s.settings!.toolDefaults, s.settings!.savedStyles[0].style]).toEqual([{ line: { widthU: 2, fill: null } }, { fontU: 4 }])],
  ])('%s', (_name, raw, check) => check(readSettings(raw)));
});

it.each([
  [[230, 52, 44], 'Red'],
  [[128, 128, 0], '#808000'],
  [[0, 0, 0], '#000000'],
])('names %j %s', (c, name) => expect(colorName(c as [number, number, number])).toBe(name));

describe('toasts', () => {
  afterEach(() => vi.useRealTimers());
  it('keeps four on screen and removes each after its time', () => {
    vi.useFakeTimers();
    setState({ toasts: [] });
    for (let i = 1; i <= 5; i++) toast(i === 5 ? 'error' : 'info', `t${i}`);
    expect(getState().toasts.map((t) => t.title)).toEqual(['t2', 't3', 't4', 't5']);
    vi.advanceTimersByTime(4500);
    expect(getState().toasts.map((t) => t.title)).toEqual(['t5']);
    vi.advanceTimersByTime(3500);
    expect(getState().toasts).toEqual([]);
  });
});

describe('path identity', () => {
  it.each([
    ['/home/a/Plan.pdf', '/home/a/Plan.pdf'],
    ['/home//a/./Plan.pdf', '/home/a/Plan.pdf'],
    ['/home/b/../a/Plan.pdf', '/home/a/Plan.pdf'],
    ['/../x.pdf', '/x.pdf'],
    ['rel/../x.pdf', 'x.pdf'],
  ])('%s is %s', (path, key) => expect(pathKey(path)).toBe(key));

  it('keeps letter case: two spellings are two files', () => {
    expect(pathKey('/home/a/Plan.pdf')).not.toBe(pathKey('/home/a/plan.pdf'));
    expect(uniquePaths(['/a/x.pdf', '/a/X.pdf', '/a//x.pdf'])).toEqual(['/a/x.pdf', '/a/X.pdf']);
  });
});

describe('the name offered for a saved attachment', () => {
  it.each([
    ['notes.txt', 'notes.txt'],
    ['../../x.txt', 'x.txt'],
    ['/etc/passwd', 'passwd'],
    ['a/b/', 'b'],
    ['..', 'attachment'],
    ['../..', 'attachment'],
    ['../../', 'attachment'],
    ['.', 'attachment'],
    ['/', 'attachment'],
    ['///', 'attachment'],
    ['', 'attachment'],
    ['..\\..\\x.txt', '..\\..\\x.txt'], // a back slash is an ordinary character of a Linux file name
  ])('"%s" is offered as "%s"', (name, offered) => expect(attachmentFileName(name)).toBe(offered));
});
