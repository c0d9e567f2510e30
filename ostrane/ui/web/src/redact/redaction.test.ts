import { describe, expect, it } from 'vitest';
import { businessNumber, findPlaces, lineRects, luhn, patternMatches, PATTERNS, regexError, taxFileNumber, EMPTY_MATCH } from './redaction';
import { docState } from '../testing/docs';
import { fakeShell } from '../testing/fakeShell';

const pattern = (id: string) => PATTERNS.find((p) => p.id === id)!;
const matched = (id: string, text: string) => patternMatches(pattern(id), text).map(([a, b]) => text.slice(a, b).trimEnd());

describe('redaction patterns', () => {
  it.each([
    ['card', 'Card 4111 1111 1111 1111 ok', ['4111 1111 1111 1111']],
    ['card', 'Card 4111 1111 1111 1112 no', []],
    ['tfn', 'TFN 123 456 782', ['123 456 782']],
    ['tfn', 'TFN 123 456 789', []],
    ['abn', 'ABN 51 824 753 556', ['51 824 753 556']],
    ['abn', 'ABN 51 824 753 557', []],
    ['email', 'write to a.b@example.org today', ['a.b@example.org']],
    ['date', 'on 3/11/2024 and 7 March 2025, not 7 Mar 25', ['3/11/2024', '7 March 2025']],
  ])('%s in %j', (id, text, want) => {
    expect(matched(id, text)).toEqual(want);
  });

  it('keeps a nine-digit number failing the TFN check for the phone pattern', () => {
    expect(matched('tfn', '123 456 789')).toEqual([]);
    expect(matched('phone', '123 456 789')).toEqual(['123 456 789']);
  });

  it('checks digits by the published rules', () => {
    expect(luhn('4111111111111111')).toBe(true);
    expect(luhn('4111111111111112')).toBe(false);
    expect(taxFileNumber('12345678')).toBe(false);
    expect(taxFileNumber('1234567')).toBe(false);
    expect(businessNumber('51824753556')).toBe(true);
    expect(businessNumber('5182475355')).toBe(false);
  });
});

describe('typed expressions', () => {
  it.each([
    ['', false, 'Type a regular expression.'],
    ['a*', false, EMPTY_MATCH],
    ['abc', false, null],
  ])('%j', (source, matchCase, want) => {
    expect(regexError(source, matchCase)).toBe(want);
  });

  it('refuses an expression that cannot be compiled, without the engine prefix', () => {
    const message = regexError('(', false)!;
    expect(message.startsWith('Not a valid regular expression: ')).toBe(true);
    expect(message).not.toContain('Invalid regular expression: ');
  });
});

describe('finding places to mark', () => {
  const text = (chars: string) => ({
    chars,
    boxes: [...chars].map((_, i) => [10 + i * 6, 100, 5, 10] as [number, number, number, number]),
  });

  it('marks a valid card number with its line rectangle grown by half a unit, and no invalid one', async () => {
    const doc = docState(1, '/d/cards.pdf', 1);
    fakeShell.answer('page_text', () => text('Pay 4111 1111 1111 1111 not 4111 1111 1111 1112'));
    const items = await findPlaces(doc, { text: '', regex: false, matchCase: false, wholeWord: true, patterns: ['card'], label: ' [card] ' });
    expect(items).toEqual([{ uid: doc.pages[0].uid, rects: [[10 + 4 * 6 - 0.5, 99.5, 18 * 6 + 5 + 1, 11]], label: '[card]' }]);
  });

  it('matches a typed expression case-insensitively unless asked', async () => {
    const doc = docState(2, '/d/abc.pdf', 1);
    fakeShell.answer('page_text', () => text('abc ABC'));
    const find = { text: 'abc', regex: true, wholeWord: true, patterns: [], label: '' };
    expect(await findPlaces(doc, { ...find, matchCase: false })).toHaveLength(2);
    const exact = await findPlaces({ ...doc, pages: doc.pages.map((p) => ({ ...p, rev: 9 })) }, { ...find, matchCase: true });
    expect(exact).toHaveLength(1);
  });

  it('splits a range over two lines into two rectangles', () => {
    const two = { chars: 'ab', boxes: [[10, 100, 5, 10], [10, 130, 5, 10]] as [number, number, number, number][] };
    expect(lineRects(two, 1, 0)).toEqual([[10, 100, 5, 10], [10, 130, 5, 10]]);
  });
});
