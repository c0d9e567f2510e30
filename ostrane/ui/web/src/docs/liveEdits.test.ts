import { afterEach, describe, expect, it, vi } from 'vitest';
import { resetStore, getState } from '../base/store';
import { flushEdits, registerFlush, whenQuiet } from './liveEdits';
import { closeTextDoc, newDocument, updateTextDoc } from './records';

afterEach(() => vi.useRealTimers());

describe('edits waiting for a pause in typing', () => {
  it('run once after the pause however often asked, or at once when flushed', async () => {
    vi.useFakeTimers();
    const work = vi.fn();
    const quiet = whenQuiet(work, 250);
    quiet.ask();
    quiet.ask();
    await vi.advanceTimersByTimeAsync(200);
    quiet.ask();
    await vi.advanceTimersByTimeAsync(200);
    expect(work).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(400);
    expect(work).toHaveBeenCalledTimes(1);
    quiet.now();
    expect(work).toHaveBeenCalledTimes(1);
    quiet.ask();
    quiet.now();
    expect(work).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(1000);
    expect(work).toHaveBeenCalledTimes(2);
  });

  it('closing right after typing still asks about the unsaved change', () => {
    resetStore();
    const doc = newDocument();
    const unregister = registerFlush(doc.id, () => updateTextDoc(doc.id, { html: '<p>typed</p>', dirty: true }));
    closeTextDoc(doc.id);
    expect(getState().closingDoc).toBe(doc.id);
    unregister();
    flushEdits(doc.id);
  });
});
