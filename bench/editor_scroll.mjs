// Usage: node bench/editor_scroll.mjs [build-dir] [seconds]   — scrolling a 2,000-page document.
//
// The same generated 2,000-page A4 document scrolled at a steady wheel speed
// (120 px every 16 ms) in the editor's page view and in the drawing app's
// document view, each in Debian's Chromium against its test host. Reports per
// app: frame intervals (50th and 95th percentile; the target is under 20 ms
// at the 95th), blank page area shown per second (page boxes in view without
// their picture, in screen pixels), renders skipped, and for the editor the
// most its two page caches held against their budgets. Ratios are the
// editor's figures against the drawing app's of the same run. A file the
// editor's back end refuses ends the run with its reason.
import path from 'node:path';
import { startPageSession, writePdf } from '../tests/e2e/support.mjs';

const root = path.resolve(import.meta.dirname, '..');
const buildDir = path.resolve(root, process.argv[2] ?? 'build');
const SECONDS = Number(process.argv[3] ?? 8);
const PAGES = 2000;

function writeLongPdf(file) {
  const kids = Array.from({ length: PAGES }, (_, i) => `${3 + i * 2} 0 R`).join(' ');
  const objects = ['<< /Type /Catalog /Pages 2 0 R >>', `<< /Type /Pages /Kids [${kids}] /Count ${PAGES} >>`];
  for (let i = 0; i < PAGES; i++) {
    const lines = Array.from({ length: 30 }, (_, k) => `1 0 0 1 72 ${760 - k * 22} Tm (Line ${k + 1} of page ${i + 1}, some words to draw) Tj`).join(' ');
    const text = `BT /F1 12 Tf ${lines} ET`;
    objects.push(
      `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents ${4 + i * 2} 0 R /Resources << /Font << /F1 ${3 + PAGES * 2} 0 R >> >> >>`,
      `<< /Length ${text.length} >>\nstream\n${text}\nendstream`,
    );
  }
  objects.push('<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>');
  writePdf(file, objects);
}

/** Scrolls the pane with the wheel and measures in the page's clock. */
async function measure(page, { pane, box, shown, stats, caches }) {
  await page.evaluate(({ pane, box, shown, stats, caches }) => {
    // A picture shows: the editor hides an undrawn canvas by visibility, the drawing app by the hidden flag.
    const isShown = (b) => {
      const c = b.querySelector('canvas');
      return !!c && (shown === 'visibility' ? c.style.visibility !== 'hidden' : !c.hidden);
    };
    const el = document.querySelector(pane);
    const m = (window.__scrollBench = { frames: [], blank: 0, start: performance.now(), skipped0: window[stats]?.skipped ?? 0, most: { main: 0, thumb: 0 } });
    let last = performance.now();
    const frame = (t) => {
      try {
        step(t);
      } catch (e) {
        m.error = String(e);
      }
      if (!m.stop && !m.error) requestAnimationFrame(frame);
    };
    const step = (t) => {
      m.frames.push(t - last);
      const view = el.getBoundingClientRect();
      for (const b of el.querySelectorAll(box)) {
        if (isShown(b)) continue;
        const r = b.getBoundingClientRect();
        const h = Math.max(0, Math.min(r.bottom, view.bottom) - Math.max(r.top, view.top));
        const w = Math.max(0, Math.min(r.right, view.right) - Math.max(r.left, view.left));
        m.blank += w * h * ((t - last) / 1000);
      }
      if (caches) {
        const c = window.__ostrane.caches;
        m.most.main = Math.max(m.most.main, c.main.bytes);
        m.most.thumb = Math.max(m.most.thumb, c.thumb.bytes);
      }
      last = t;
    };
    requestAnimationFrame(frame);
  }, { pane, box, shown, stats, caches });
  const target = await page.locator(pane).boundingBox();
  await page.mouse.move(target.x + target.width / 2, target.y + target.height / 2);
  const end = Date.now() + SECONDS * 1000;
  while (Date.now() < end) {
    await page.mouse.wheel(0, 120);
    await page.waitForTimeout(16);
  }
  return page.evaluate(({ stats, pane }) => {
    const m = window.__scrollBench;
    const scrolled = document.querySelector(pane).scrollTop;
    m.stop = true;
    if (m.error) throw new Error(m.error);
    const seconds = (performance.now() - m.start) / 1000;
    const f = m.frames.slice(1).sort((a, b) => a - b);
    const at = (q) => f[Math.min(f.length - 1, Math.floor(f.length * q))];
    return { p50: at(0.5), p95: at(0.95), blank: m.blank / seconds, skipped: (window[stats]?.skipped ?? 0) - m.skipped0, most: m.most, scrolled };
  }, { stats, pane });
}

const line = (name, r) =>
  `${name.padEnd(34)} frames p50 ${r.p50.toFixed(1)} ms, p95 ${r.p95.toFixed(1)} ms; blank ${Math.round(r.blank).toLocaleString('en-US')} px²/s; skipped ${r.skipped}; scrolled ${Math.round(r.scrolled).toLocaleString('en-US')} px`;

async function editor() {
  let file;
  const session = await startPageSession({ app: 'ostrane', prefix: 'ostrane-scroll-bench-', buildDir, viewport: { width: 1600, height: 1000 }, prepare: (dir) => writeLongPdf((file = path.join(dir, 'long.pdf'))) });
  try {
    await session.act((p) => window.__ostrane.actions.openPath(p), file);
    if (!(await session.act(() => window.__ostrane.getState().docs.length)))
      throw new Error(`the editor did not open ${file}: ${await session.act(() => window.__ostrane.getState().toasts.at(-1)?.body)}`);
    await session.page.waitForSelector('[data-pane=main] .page-box');
    return await measure(session.page, {
      pane: '[data-pane=main]', box: '.page-box', shown: 'visibility', stats: '__qzstats', caches: true,
    });
  } finally {
    await session.close();
  }
}

async function drawingApp() {
  let file;
  const session = await startPageSession({ prefix: 'velmo-scroll-bench-', buildDir, viewport: { width: 1600, height: 1000 }, prepare: (dir) => writeLongPdf((file = path.join(dir, 'long.pdf'))) });
  try {
    await session.act((p) => window.__velmo.actions.openPath(p), file);
    await session.page.waitForFunction(() => window.__velmo.getState().docs[0]?.meta.load.state === 'ready', null, { timeout: 120_000 });
    await session.act(() => {
      const { getState, setState, actions } = window.__velmo;
      setState({ pagesView: false, split: false, docLayout: 'single' });
      actions.setDocView(true, getState().docs[0].id);
    });
    await session.page.waitForSelector('.docview-page');
    const pane = await session.page.evaluate(() => {
      const content = document.querySelector('.docview-content');
      content.parentElement.setAttribute('data-bench-pane', '');
      return '[data-bench-pane]';
    });
    return await measure(session.page, { pane, box: '.docview-page', shown: 'hidden', stats: '__vqstats', caches: false });
  } finally {
    await session.close();
  }
}

const ours = await editor();
console.log(line('editor page view', ours));
const theirs = await drawingApp();
console.log(line('drawing app document view', theirs));
console.log(`ratio editor / drawing app: frames p95 ${(ours.p95 / theirs.p95).toFixed(2)}, blank ${(ours.blank / Math.max(1, theirs.blank)).toFixed(2)}`);
console.log(`page caches at most: main ${ours.most.main.toLocaleString('en-US')} of 33,554,432 bytes, thumbnails ${ours.most.thumb.toLocaleString('en-US')} of 8,388,608`);
console.log(`p95 under 20 ms: ${ours.p95 < 20 ? 'yes' : 'no'}; within budgets: ${ours.most.main <= 33_554_432 && ours.most.thumb <= 8_388_608 ? 'yes' : 'no'}`);
