// Usage: node bench/editor_organiser.mjs [build-dir] [seconds]   — the page organiser on 5,000 pages.
//
// The same generated 5,000-page A4 document in the editor's page organiser
// and in the drawing app's pages view, each in Debian's Chromium against its
// test host. Reports per app: the time from switching to the grid until
// every card in view shows its thumbnail (target for the editor: within
// 1 s), frame intervals while the grid is scrolled with the wheel (120 px
// every 16 ms; 50th and 95th percentile, target 60 frames a second: no
// dropped frame, so the 95th under 25 ms), how many thumbnails were asked
// and how many cards were built at most. Ratios are the editor's figures
// against the drawing app's of the same run.
import path from 'node:path';
import { startPageSession } from '../tests/e2e/support.mjs';
import { writeManyPages } from '../tests/e2e/organiser_pages.mjs';

const root = path.resolve(import.meta.dirname, '..');
const buildDir = path.resolve(root, process.argv[2] ?? 'build');
const SECONDS = Number(process.argv[3] ?? 6);
const PAGES = 5000;

/**
 * In the page: switches to the grid with `enter` (a function body) and
 * resolves with the milliseconds until every card (`card`) in the grid
 * (`grid`) that is in view shows a drawn picture (`drawn`, a function body
 * of `c`, the card).
 */
function timeToThumbnails(page, { enter, grid, card, drawn }) {
  return page.evaluate(async ({ enter, grid, card, drawn }) => {
    const isDrawn = new Function('c', drawn);
    const t0 = performance.now();
    new Function(enter)();
    for (;;) {
      await new Promise((r) => requestAnimationFrame(r));
      const pane = document.querySelector(grid);
      if (pane) {
        const view = pane.getBoundingClientRect();
        const inView = [...pane.querySelectorAll(card)].filter((c) => {
          const r = c.getBoundingClientRect();
          return r.bottom > view.top && r.top < view.bottom;
        });
        if (inView.length && inView.every(isDrawn)) return performance.now() - t0;
      }
      if (performance.now() - t0 > 60_000) return Infinity;
    }
  }, { enter, grid, card, drawn });
}

/** Scrolls the grid with the wheel for SECONDS; frame intervals and the most cards built at once. */
async function scrollFrames(page, { grid, card }) {
  await page.evaluate(({ card }) => {
    const m = (window.__organiserBench = { frames: [], most: 0 });
    let last = performance.now();
    const frame = (t) => {
      m.frames.push(t - last);
      m.most = Math.max(m.most, document.querySelectorAll(card).length);
      last = t;
      if (!m.stop) requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  }, { card });
  const box = await page.locator(grid).boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  for (const end = Date.now() + SECONDS * 1000; Date.now() < end; ) {
    await page.mouse.wheel(0, 120);
    await page.waitForTimeout(16);
  }
  return page.evaluate(({ grid }) => {
    const m = window.__organiserBench;
    m.stop = true;
    const f = m.frames.slice(1).sort((a, b) => a - b);
    const at = (q) => f[Math.min(f.length - 1, Math.floor(f.length * q))];
    return { p50: at(0.5), p95: at(0.95), most: m.most, scrolled: document.querySelector(grid).scrollTop };
  }, { grid });
}

async function measure({ app, prefix, open, loaded, enter, grid, card, drawn, isThumb }) {
  let file;
  const session = await startPageSession({
    app, prefix, buildDir, viewport: { width: 1600, height: 1000 },
    prepare: (dir) => writeManyPages((file = path.join(dir, 'long.pdf')), PAGES),
  });
  let thumbs = 0;
  session.page.on('request', (request) => {
    if (isThumb(request.url().slice(request.url().lastIndexOf('/') + 1), request.postData())) thumbs += 1;
  });
  try {
    await session.act(open, file);
    await session.page.waitForFunction(loaded, null, { timeout: 120_000 });
    thumbs = 0;
    const first = await timeToThumbnails(session.page, { enter, grid, card, drawn });
    const firstThumbs = thumbs;
    const frames = await scrollFrames(session.page, { grid, card });
    return { first, firstThumbs, ...frames, thumbs };
  } finally {
    await session.close();
  }
}

const editor = () => measure({
  app: 'ostrane',
  prefix: 'ostrane-organiser-bench-',
  open: (p) => window.__ostrane.actions.openPath(p),
  loaded: () => window.__ostrane.getState().docs[0]?.pages.length > 0,
  enter: "window.__ostrane.setState({ rail: false, mode: 'pages' });",
  grid: '[data-page-grid]',
  card: '[data-page-cell]',
  drawn: "return c.querySelector('canvas')?.width > 0;",
  isThumb: (cmd, body) => cmd === 'render_page' && JSON.parse(body).thumb === true,
});

const drawingApp = () => measure({
  app: 'velmo',
  prefix: 'velmo-organiser-bench-',
  open: (p) => window.__velmo.actions.openPath(p),
  loaded: () => window.__velmo.getState().docs[0]?.meta.load.state === 'ready',
  enter: "window.__velmo.setState({ pagesView: true, mode: 'select', tool: 'select' });",
  grid: '.pages-grid',
  card: '[data-card]',
  drawn: "const p = c.querySelector('canvas'); return !!p && !p.hidden && p.dataset.standin === undefined;",
  isThumb: (cmd, body) => cmd === 'render' && JSON.parse(body).kind === 'thumb',
});

const line = (name, r) =>
  `${name.padEnd(26)} first thumbnails ${r.first.toFixed(0)} ms (${r.firstThumbs} asked); scrolling frames p50 ${r.p50.toFixed(1)} ms, p95 ${r.p95.toFixed(1)} ms; ` +
  `${r.thumbs} thumbnails asked in all, at most ${r.most} cards built; scrolled ${Math.round(r.scrolled).toLocaleString('en-US')} px`;

const ours = await editor();
console.log(line('editor organiser', ours));
let theirs = null;
try {
  theirs = await drawingApp();
  console.log(line('drawing app pages view', theirs));
} catch (e) {
  console.log(`drawing app pages view: not measured (${e.message.split('\n')[0]})`);
}
if (theirs) {
  console.log(`ratio editor / drawing app: first thumbnails ${(ours.first / theirs.first).toFixed(2)}, frames p95 ${(ours.p95 / theirs.p95).toFixed(2)}`);
}
// At 60 frames a second a frame lasts 16.7 ms; one dropped frame makes an interval of 33 ms.
console.log(`first thumbnails within 1 s: ${ours.first <= 1000 ? 'yes' : 'no'}; 60 frames a second (p95 under 25 ms, no frame dropped): ${ours.p95 < 25 ? 'yes' : 'no'}`);
