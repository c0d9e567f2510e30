// Usage: node bench/markup_list_scroll.mjs [build-dir]   — scrolling the markups list of 5,000 markups.
//
// The real page in Debian's Chromium against the test host (velmo-test). An A1
// sheet gets 5,000 markups of several kinds, each with a subject and a
// comment, in one command; the markups list is opened and scrolled with the
// wheel: steady notches, then fast flings from end to end. Every frame's
// interval (between animation frames) while scrolling is kept; the target is
// no frame over 32 ms.
import path from 'node:path';
import { startSheetBench } from '../tests/e2e/support.mjs';

const root = path.resolve(import.meta.dirname, '..');
const build = path.resolve(root, process.argv[2] ?? 'build');
const bench = await startSheetBench({ buildDir: build, prefix: 'velmo-list-bench-' });
try {
  const { page } = bench;
  await page.evaluate(async () => {
    const { getState, engine, actions } = window.__velmo;
    const d = getState().docs[0];
    const kinds = ['rect', 'cloud', 'ellipse', 'text'];
    const drafts = [];
    for (let i = 0; i < 5000; i++) {
      const [x, y] = [60 + (i % 100) * 22, 60 + Math.floor(i / 100) * 30];
      const kind = kinds[i % kinds.length];
      const geom = kind === 'cloud' ? { t: 'poly', pts: [[x, y], [x + 16, y], [x + 16, y + 20], [x, y + 20]] } : kind === 'text' ? { t: 'box', r: [x, y, 16, 20], tip: null, knee: null } : { t: 'rect', r: [x, y, 16, 20] };
      drafts.push({ kind, page: 0, geom, style: {}, subject: `Item ${i + 1}`, comment: i % 3 ? `Check the detail at grid ${i % 100}` : '', text: kind === 'text' ? 'Note' : '' });
    }
    actions.applyDelta(d.id, await engine.markupCmd(d.id, { kind: 'add', drafts }));
    actions.toggleList();
  });
  const list = page.getByRole('region', { name: 'Markups list' });
  await list.waitFor();
  await page.waitForFunction(() => document.querySelector('[data-testid="list-count"]')?.textContent === '5000 of 5000');
  const body = await list.locator('.list-body').boundingBox();
  await page.mouse.move(body.x + body.width / 2, body.y + body.height / 2);
  await page.waitForTimeout(500);

  // Every animation frame's time while the list scrolls.
  const watch = () =>
    page.evaluate(() => {
      const frames = [];
      window.__frames = frames;
      const tick = (t) => {
        if (window.__frames !== frames) return;
        frames.push(t);
        requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);
    });
  const intervals = () =>
    page.evaluate(() => {
      const f = window.__frames;
      window.__frames = null;
      return f.slice(1).map((t, i) => t - f[i]);
    });
  const report = (name, gaps, rows) => {
    const sorted = [...gaps].sort((a, b) => a - b);
    const q = (p) => sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))].toFixed(1);
    const over = gaps.filter((g) => g > 32).length;
    console.log(`${name}: ${gaps.length} frames, median ${q(0.5)} ms, p99 ${q(0.99)} ms, longest ${q(1)} ms, ${over} over 32 ms (at row ${rows})`);
  };
  const lastRow = () => page.evaluate(() => Math.max(...[...document.querySelectorAll('.list-body [data-row]')].map((r) => Number(r.dataset.row))));

  for (let round = 0; round < 3; round++) {
    await watch();
    // Steady notches, a wheel click every frame or so.
    for (let i = 0; i < 120; i++) {
      await page.mouse.wheel(0, round % 2 ? -120 : 120);
      await page.waitForTimeout(16);
    }
    report(`steady notches, round ${round + 1}`, await intervals(), await lastRow());
  }
  for (let round = 0; round < 3; round++) {
    await watch();
    // Flings: big wheel deltas from one end to the other.
    for (let i = 0; i < 40; i++) {
      await page.mouse.wheel(0, round % 2 ? -4000 : 4000);
      await page.waitForTimeout(8);
    }
    await page.waitForTimeout(100);
    report(`flings, round ${round + 1}`, await intervals(), await lastRow());
  }
} finally {
  await bench.close();
}
