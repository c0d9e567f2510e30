import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { App } from './App';
import { freshDoc } from './base/actions';
import { hardSentence } from './ocr/ocr';
import { formatRanges, parseRanges, presetScope, scopePages } from './organiser/pageRanges';
import { SCAN_CHECK_MS } from './ocr/ScanOffer';
import { getState, setState } from './base/store';
import { docState } from './testing/docs';
import { fakeShell } from './testing/fakeShell';
import { type Mounted, renderFresh, settle } from './testing/mount';

let host: HTMLDivElement;
let mounted: Mounted;

const flush = () => settle();
const button = (text: string) => {
  const found = Array.from(host.querySelectorAll('button')).find((b) => b.textContent === text);
  if (!found) throw new Error(`no "${text}" button`);
  return found;
};
const titles = () => getState().toasts.map((t) => [t.title, t.body]);

beforeEach(async () => {
  ({ host } = mounted = await renderFresh(<App />, () => {
    setState({ ready: true });
  }));
});
afterEach(async () => {
  await mounted.unmount();
  vi.useRealTimers();
});

describe('page ranges', () => {
  it('reads pages, ranges and open ends, and names the first bad piece', () => {
    expect(parseRanges('1-3, 5; 8-', 9)).toEqual({ ranges: [[0, 1, 2], [4], [7, 8]] });
    expect(parseRanges('-2', 9)).toEqual({ ranges: [[0, 1]] });
    expect(parseRanges(' , ', 9)).toEqual({ error: 'Enter at least one page or range' });
    expect(parseRanges('2, x', 9)).toEqual({ error: '"x" isn\'t a page or range' });
    expect(parseRanges('5-3', 9)).toEqual({ error: '"5-3" is backwards: write it as 3-5' });
    expect(parseRanges('4-12', 9)).toEqual({ error: '"4-12" is outside pages 1-9' });
    expect(scopePages(false, '3, 1-2, 2', 9)).toEqual({ pages: [0, 1, 2] });
    expect(formatRanges([7, 0, 1, 2, 4])).toBe('1-3, 5, 8');
    expect(presetScope([1, 2], 5)).toEqual({ all: false, text: '2-3' });
    expect(presetScope([0, 1, 2, 3, 4], 5)).toEqual({ all: true, text: '' });
  });
});

describe('the closing sentence', () => {
  it('says who was hard to read', () => {
    expect(hardSentence(0, 3)).toBe('You can now search, select and copy them.');
    expect(hardSentence(1, 1)).toBe('Recognised, but the scan looks hard to read; check the text or rescan at 300 dpi.');
    expect(hardSentence(3, 3)).toBe('Recognised, but these scans look hard to read; check the text or rescan at 300 dpi.');
    expect(hardSentence(2, 4)).toBe('Recognised, but 2 of the pages look hard to read; check the text or rescan at 300 dpi.');
  });
});

const word = { text: 'PLAN', rect: [10, 10, 40, 12] };

async function openOcr(pages: number) {
  const doc = freshDoc(docState(1, '/scan.pdf', pages));
  setState({ docs: [doc], active: 1 });
  fakeShell.answer('ocr_languages', () => [{ tag: 'de', name: 'German' }, { tag: 'en', name: 'English' }]);
  await act(async () => setState({ dialog: 'ocr' }));
  await flush();
}

describe('the Recognise text dialog', () => {
  it('sends one edit with every page read and tells how many were hard to read', async () => {
    await openOcr(4);
    expect(host.querySelector<HTMLSelectElement>('.ocr-dialog select')!.value).toBe('en');
    fakeShell.answer('ocr_page', (a) => ({ words: [word], hardToRead: (a.uid as number) % 2 === 0 }));
    fakeShell.answer('edit_doc', () => docState(1, '/scan.pdf', 4, { canUndo: true, undoLabel: 'Recognise text on 4 pages' }));
    await act(async () => button('Recognise text').click());
    await flush();
    expect(fakeShell.called('ocr_page').map((a) => [a.uid, a.lang, a.skipIfText])).toEqual([
      [100, 'en', true], [101, 'en', true], [102, 'en', true], [103, 'en', true],
    ]);
    const [edit] = fakeShell.called('edit_doc');
    expect((edit.edit as { pages: unknown[] }).pages).toHaveLength(4);
    expect(titles()).toEqual([['Text recognised on 4 pages',
      '4 words. Recognised, but 2 of the pages look hard to read; check the text or rescan at 300 dpi.']]);
    expect(getState().toasts[0].action?.label).toBe('Undo');
    expect(getState().dialog).toBe(null);
  });

  it('stops after the page being read and sends nothing', async () => {
    await openOcr(10);
    let release: () => void = () => {};
    fakeShell.answer('ocr_page', (a) => {
      if (a.uid !== 102) return { words: [word], hardToRead: false };
      return new Promise((resolve) => (release = () => resolve({ words: [word], hardToRead: false })));
    });
    await act(async () => button('Recognise text').click());
    await flush();
    expect(host.textContent).toContain('Reading page 3 of 10…');
    expect(host.textContent).toContain('20%');
    await act(async () => button('Stop').click());
    await act(async () => release());
    await flush();
    expect(fakeShell.called('ocr_page')).toHaveLength(3);
    expect(fakeShell.called('edit_doc')).toHaveLength(0);
    expect(titles()).toEqual([['Text recognition cancelled', 'Nothing was changed.']]);
  });

  it('says when every page already had text, or a page failed', async () => {
    await openOcr(5);
    fakeShell.answer('ocr_page', () => null);
    await act(async () => button('Recognise text').click());
    await flush();
    expect(titles()).toEqual([['Those pages already have text', 'Untick "skip pages that already have text" to read them anyway.']]);
    setState({ toasts: [] });
    await openOcr(2);
    fakeShell.answer('ocr_page', () => ({ words: [], hardToRead: false }));
    await act(async () => button('Recognise text').click());
    await flush();
    expect(titles()).toEqual([['No text found', 'The pages may be blank or too faint to read.']]);
    expect(fakeShell.called('edit_doc')).toHaveLength(0);
    setState({ toasts: [] });
    await openOcr(2);
    fakeShell.answer('ocr_page', () => {
      throw 'Tesseract has no text recognition for that language.';
    });
    await act(async () => button('Recognise text').click());
    await flush();
    expect(titles()).toEqual([['Text recognition stopped', 'Tesseract has no text recognition for that language.']]);
  });

  it('keeps Recognise text disabled without languages', async () => {
    const doc = freshDoc(docState(1, '/scan.pdf', 2));
    setState({ docs: [doc], active: 1 });
    fakeShell.answer('ocr_languages', () => []);
    await act(async () => setState({ dialog: 'ocr' }));
    await flush();
    expect(host.textContent).toContain('Tesseract has no text recognition installed.');
    expect(button('Recognise text').disabled).toBe(true);
  });
});

describe('the scan offer', () => {
  it('appears after a while when the first three pages have no text, and once only', async () => {
    vi.useFakeTimers();
    fakeShell.answer('page_text', () => ({ chars: ' \n', boxes: [] }));
    await act(async () => setState({ docs: [freshDoc(docState(7, '/scan.pdf', 5))], active: 7 }));
    await act(async () => vi.advanceTimersByTime(SCAN_CHECK_MS - 1));
    expect(fakeShell.called('page_text')).toHaveLength(0);
    await act(async () => vi.advanceTimersByTime(1));
    await flush();
    expect(fakeShell.called('page_text').map((a) => a.uid)).toEqual([700, 701, 702]);
    expect(host.textContent).toContain('This looks like a scan. Recognise its text to search, select and copy it.');
    await act(async () => button('Recognise text').click());
    expect(getState().dialog).toBe('ocr');
    expect(host.textContent).not.toContain('This looks like a scan.');
  });

  it('is not offered when one of the pages has text, nor after switching away before the check', async () => {
    vi.useFakeTimers();
    fakeShell.answer('page_text', (a) => ({ chars: a.uid === 800 ? 'Title' : '', boxes: [] }));
    await act(async () => setState({ docs: [freshDoc(docState(8, '/text.pdf', 3)), freshDoc(docState(9, '/other.pdf', 3))], active: 8 }));
    await act(async () => vi.advanceTimersByTime(SCAN_CHECK_MS));
    await flush();
    expect(host.textContent).not.toContain('This looks like a scan.');
    await act(async () => setState({ active: 9 }));
    await act(async () => vi.advanceTimersByTime(SCAN_CHECK_MS / 2));
    await act(async () => setState({ active: 8 }));
    await act(async () => vi.advanceTimersByTime(SCAN_CHECK_MS));
    await flush();
    expect(fakeShell.called('page_text').map((a) => a.uid)).toEqual([800, 801, 802]);
  });
});
