import { describe, expect, it } from 'vitest';
import { noteScriptsRan, pageTimes, reportFirstPaint } from './startTimes';

describe('page start times', () => {
  it('gives the time since navigation, and the scripts mark once it is set', async () => {
    expect(pageTimes()).toMatch(/^page=\d+\.\dms$/);
    noteScriptsRan();
    await new Promise((r) => setTimeout(r, 20));
    const m = /^page=(\d+\.\d)ms scripts=(\d+\.\d)ms$/.exec(pageTimes());
    expect(m).not.toBeNull();
    const [page, scripts] = [Number(m![1]), Number(m![2])];
    expect(scripts).toBeGreaterThan(0);
    expect(page - scripts).toBeGreaterThanOrEqual(19);
  });

  it('writes them on a line of their own before the first-paint line, which keeps its form', async () => {
    const lines: [string, string][] = [];
    let pending = 0;
    const report = async (label: string, detail: string) => {
      expect(pending).toBe(0);
      pending += 1;
      await new Promise((r) => setTimeout(r, 5));
      lines.push([label, detail]);
      pending -= 1;
    };
    await reportFirstPaint(report, 'A1.pdf pages=1 open=3.0ms ui=9.5ms');
    expect(lines).toHaveLength(2);
    expect(lines[0][0]).toBe('page-start');
    expect(lines[0][1]).toMatch(/^page=\d+\.\dms scripts=\d+\.\dms$/);
    expect(lines[1]).toEqual(['first-paint', 'A1.pdf pages=1 open=3.0ms ui=9.5ms']);
  });

  it('writes the first-paint line even when the first line fails', async () => {
    const labels: string[] = [];
    await reportFirstPaint(async (label) => {
      labels.push(label);
      if (label === 'page-start') throw new Error('no log');
    }, 'x.pdf pages=1 open=1.0ms ui=2.0ms');
    expect(labels).toEqual(['page-start', 'first-paint']);
  });
});
