import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FIRST_FRAME_AT_LATEST_MS, whenWorthShowing, worthShowing } from './firstFrame';
import { getState, newDocState, setState } from './store';
import type { OpenedDoc } from './engine';

const opened: OpenedDoc = {
  id: 1,
  path: '/drawings/a.pdf',
  name: 'a.pdf',
  pages: [{ uid: 1, w: 2592, h: 1728, label: null, rev: 0 }],
  openMs: 1,
  encrypted: false,
  guard: null,
};

describe('the first frame', () => {
  const start = getState();
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    vi.useRealTimers();
    setState(start, true);
  });

  it('waits for a drawing being opened at start, and nothing else', () => {
    const doc = newDocState(opened);
    const cases: [string, Parameters<typeof worthShowing>[0], boolean][] = [
      ['settings not in yet', { ready: false, startupOpening: false, docs: [], password: null }, false],
      ['nothing to open', { ready: true, startupOpening: false, docs: [], password: null }, true],
      ['opening the drawing', { ready: true, startupOpening: true, docs: [], password: null }, false],
      ['the drawing open', { ready: true, startupOpening: true, docs: [doc], password: null }, true],
      ['asking its password', { ready: true, startupOpening: true, docs: [], password: { path: opened.path, retry: false } }, true],
    ];
    for (const [name, state, worth] of cases) expect(worthShowing(state), name).toBe(worth);
  });

  it('shows once, when the drawing is in', () => {
    setState({ ready: true, startupOpening: true, docs: [] });
    const show = vi.fn();
    whenWorthShowing(show);
    setState({ opening: '/drawings/a.pdf' });
    expect(show).not.toHaveBeenCalled();
    setState({ docs: [newDocState(opened)] });
    setState({ startupOpening: false });
    vi.advanceTimersByTime(FIRST_FRAME_AT_LATEST_MS * 2);
    expect(show).toHaveBeenCalledTimes(1);
  });

  it('shows whatever there is once opening takes longer than a moment', () => {
    setState({ ready: true, startupOpening: true, docs: [] });
    const show = vi.fn();
    whenWorthShowing(show);
    vi.advanceTimersByTime(FIRST_FRAME_AT_LATEST_MS - 1);
    expect(show).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(show).toHaveBeenCalledTimes(1);
    setState({ startupOpening: false });
    expect(show).toHaveBeenCalledTimes(1);
  });

  it('shows at once when start-up is already there', () => {
    setState({ ready: true, startupOpening: false, docs: [] });
    const show = vi.fn();
    whenWorthShowing(show);
    expect(show).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(FIRST_FRAME_AT_LATEST_MS);
    expect(show).toHaveBeenCalledTimes(1);
  });
});
