import { describe, expect, it } from 'vitest';
import { noteScriptsRan, pageTimes } from './startTimes';

describe('page start times', () => {
  it('gives the time since navigation, and the scripts mark once it is set', async () => {
    expect(pageTimes()).toMatch(/^ page=\d+\.\dms$/);
    noteScriptsRan();
    await new Promise((r) => setTimeout(r, 20));
    const m = / page=(\d+\.\d)ms scripts=(\d+\.\d)ms$/.exec(pageTimes());
    expect(m).not.toBeNull();
    const [page, scripts] = [Number(m![1]), Number(m![2])];
    expect(scripts).toBeGreaterThan(0);
    expect(page - scripts).toBeGreaterThanOrEqual(19);
  });
});
