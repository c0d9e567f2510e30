import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshDoc } from './actions';
import { sizeText } from './fileSize';
import { getState, resetStore, setState, showToast } from './store';
import { docState } from '../testing/docs';

beforeEach(() => {
  vi.useFakeTimers();
  resetStore();
});
afterEach(() => vi.useRealTimers());

describe('toasts', () => {
  it('keeps the newest four', () => {
    for (const n of [1, 2, 3, 4, 5]) showToast('info', `t${n}`);
    expect(getState().toasts.map((t) => t.title)).toEqual(['t2', 't3', 't4', 't5']);
  });

  it('lets errors stay 7000 ms and the others 4500 ms', () => {
    showToast('error', 'bad');
    showToast('success', 'good');
    vi.advanceTimersByTime(4499);
    expect(getState().toasts.map((t) => t.title)).toEqual(['bad', 'good']);
    vi.advanceTimersByTime(1);
    expect(getState().toasts.map((t) => t.title)).toEqual(['bad']);
    vi.advanceTimersByTime(2499);
    expect(getState().toasts).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(getState().toasts).toEqual([]);
  });

  it('runs an Undo in the document it was offered for, and not at all once that is closed', () => {
    setState({ docs: [freshDoc(docState(1, '/a.pdf')), freshDoc(docState(2, '/b.pdf'))], active: 1 });
    const run = vi.fn();
    showToast('success', 'Rotated', undefined, { label: 'Undo', run });
    setState({ active: 2 });
    getState().toasts[0].action!.run();
    expect(getState().active).toBe(1);
    expect(run).toHaveBeenCalledTimes(1);

    showToast('success', 'Rotated', undefined, { label: 'Undo', run });
    setState({ docs: getState().docs.filter((d) => d.id !== 1), active: 2 });
    getState().toasts[1].action!.run();
    expect(run).toHaveBeenCalledTimes(1);
    expect(getState().active).toBe(2);
  });
});

describe('file sizes', () => {
  it.each([
    [12_000_000, '11.4 MB'],
    [200_000_000, '191 MB'],
    [104_857_600, '100 MB'],
    [1_048_576, '1.0 MB'],
    [1_048_575, '1024 KB'],
    [300, '1 KB'],
  ])('%d bytes read %s', (bytes, text) => expect(sizeText(bytes)).toBe(text));
});
