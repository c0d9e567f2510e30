// Usage: node bench/markup_page.mjs [build-dir]   — drawing and moving with 5,000 markups on an A1 sheet.
//
// The real page in Debian's Chromium against the test host (velmo-test). An A1
// sheet gets 5,000 rectangles in one command; then:
// - drawing a rectangle: for each pointer move, the time from the move event
//   to the next frame after the back end's preview for it is on the page
//   (target under 16 ms at the 95th percentile);
// - select all and drag them: the time from releasing the pointer to the next
//   frame after the moved markups are drawn (one command; target under 100 ms).
import { spawn, spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { firstLine, launchChromium } from '../tests/e2e/support.mjs';

const root = path.resolve(import.meta.dirname, '..');
const build = path.resolve(root, process.argv[2] ?? 'build');
const dir = mkdtempSync(path.join(tmpdir(), 'velmo-markup-bench-'));
const config = path.join(dir, 'config');
mkdirSync(path.join(config, 'com.quennid.velmo.test'), { recursive: true });
writeFileSync(path.join(config, 'com.quennid.velmo.test', 'settings.json'), JSON.stringify({ checkUpdates: false, onboarded: 1 }));
const sheet = path.join(dir, 'A1.pdf');
spawnSync(path.join(build, 'make_fixture'), ['drawing', sheet]);

const host = spawn(path.join(build, 'velmo-test'), [], {
  env: { ...process.env, VELMO_TEST_HOST: '127.0.0.1:0', XDG_CONFIG_HOME: config, VELMO_TEST_VIEW: 'sheet' },
  stdio: ['ignore', 'pipe', 'pipe'],
});
const browser = await launchChromium();
try {
  const base = await firstLine(host);
  const page = await browser.newPage({ viewport: { width: 1600, height: 1000 } });
  page.on('crash', () => console.log('page crashed'));
  page.on('pageerror', (e) => console.log('page error', e.message));
  await page.goto(`${base}/`);
  await page.waitForFunction(() => window.__velmo?.getState().ready);
  await page.evaluate((p) => window.__velmo.actions.openPath(p), sheet);
  await page.waitForFunction(() => {
    const d = window.__velmo.getState().docs[0];
    return d?.view && d.meta.load.state === 'ready';
  });
  await page.evaluate(async () => {
    const { getState, engine, actions } = window.__velmo;
    const d = getState().docs[0];
    const drafts = [];
    for (let i = 0; i < 5000; i++) {
      const x = 60 + (i % 100) * 22;
      const y = 60 + Math.floor(i / 100) * 30;
      drafts.push({ kind: 'rect', page: 0, geom: { t: 'rect', r: [x, y, 16, 20] }, style: {} });
    }
    actions.applyDelta(d.id, await engine.markupCmd(d.id, { kind: 'add', drafts }));
  });
  // The stored markups are painted on the sheet's markup canvas.
  await page.waitForFunction(() => document.querySelector('[data-testid="markup-canvas"]')?.dataset.painted === '5000');
  const box = await page.getByTestId('sheet-view').boundingBox();

  // Drawing: watch the preview group and the move events.
  await page.evaluate(() => {
    window.__bench = { moves: [], painted: [] };
    window.addEventListener('pointermove', (e) => window.__bench.moves.push(e.timeStamp), true);
    const previews = document.querySelector('[data-previews]');
    new MutationObserver(() => requestAnimationFrame(() => window.__bench.painted.push(performance.now()))).observe(previews, {
      subtree: true,
      childList: true,
      attributes: true,
    });
    window.__velmo.markup.setTool('rect');
  });
  const [x0, y0] = [box.x + 300, box.y + 300];
  // Alt places points freely, so each move changes the rectangle.
  await page.keyboard.down('Alt');
  await page.mouse.move(x0, y0);
  await page.mouse.down();
  // The page's main-thread time, which the shared machine's load stretches less than the wall clock.
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable', { timeDomain: 'threadTicks' });
  const mainThread = async () => {
    const { metrics } = await cdp.send('Performance.getMetrics');
    const get = (name) => (metrics.find((m) => m.name === name)?.value ?? 0) * 1000;
    return { script: get('ScriptDuration'), style: get('RecalcStyleDuration'), layout: get('LayoutDuration'), task: get('TaskDuration') };
  };
  const spent = (a, b, n = 1) =>
    `script ${((b.script - a.script) / n).toFixed(1)} ms, style ${((b.style - a.style) / n).toFixed(1)} ms, layout ${((b.layout - a.layout) / n).toFixed(1)} ms, all tasks ${((b.task - a.task) / n).toFixed(1)} ms`;
  const drawStart = await mainThread();
  const latencies = [];
  for (let i = 1; i <= 120; i++) {
    await page.evaluate(() => {
      window.__bench.moves.length = 0;
      window.__bench.painted.length = 0;
    });
    await page.mouse.move(x0 + i * 3, y0 + i * 2);
    const ms = await page.evaluate(
      () =>
        new Promise((resolve) => {
          const until = performance.now() + 5000;
          const check = () => {
            const { moves, painted } = window.__bench;
            if (moves.length && painted.length) resolve(painted[0] - moves[0]);
            else if (performance.now() > until) resolve(JSON.stringify({ moves, painted, html: document.querySelector('[data-previews]')?.outerHTML?.slice(0, 300), tool: window.__velmo.getState().tool }));
            else setTimeout(check, 1);
          };
          check();
        }),
    );
    if (typeof ms === 'string') { console.log(ms); break; }
    latencies.push(ms);
  }
  const drawEnd = await mainThread();
  await page.mouse.up();
  await page.keyboard.up('Alt');
  latencies.sort((a, b) => a - b);
  const at = (p) => latencies[Math.min(latencies.length - 1, Math.floor(p * latencies.length))].toFixed(1);
  const previewAlone = await page.evaluate(async () => {
    const { getState, engine } = window.__velmo;
    const d = getState().docs[0];
    const times = [];
    for (let i = 0; i < 60; i++) {
      const t = performance.now();
      await engine.markupPreview(d.id, { kind: 'rect', page: 0, geom: { t: 'rect', r: [300, 300, 40 + i, 30 + i] }, style: {} });
      times.push(performance.now() - t);
    }
    return times.sort((a, b) => a - b)[30];
  });
  console.log(`the preview command alone: median ${previewAlone.toFixed(1)} ms`);
  console.log(`pointer move to drawn preview: median ${at(0.5)} ms, p95 ${at(0.95)} ms, max ${at(1)} ms`);
  console.log(`  main thread per pointer move: ${spent(drawStart, drawEnd, latencies.length)}`);

  // Select all, drag them by 40 × 20 pixels, and back again, a few times over.
  await page.evaluate(() => {
    window.__velmo.markup.setTool('select');
    window.__velmo.markup.selectAll();
  });
  // When the move's reply has been read (the bridge's fetch and its JSON), to
  // tell the page's own share, reply to redrawn sheet, from the round trip.
  await page.evaluate(() => {
    const fetchNow = window.fetch;
    window.fetch = async (...args) => {
      const response = await fetchNow(...args);
      if (String(args[0]).includes('/ipc/markup_cmd')) {
        const read = response.json.bind(response);
        response.json = async () => {
          const value = await read();
          window.__replied = performance.now();
          return value;
        };
      }
      return response;
    };
  });
  const MOVES = 7;
  const moves = [];
  for (let run = 0; run < MOVES; run++) {
    // The left edge of the first rectangle, where the moves so far have put it.
    const { view, first } = await page.evaluate(() => {
      const d = window.__velmo.getState().docs[0];
      return { view: d.view, first: d.markups[0].geom.r };
    });
    const [ex, ey] = [box.x + view.x + first[0] * view.zoom, box.y + view.y + (first[1] + first[3] / 2) * view.zoom];
    const [dx, dy] = run % 2 ? [-40, -20] : [40, 20];
    // The release is listened for before it happens.
    await page.evaluate(() => {
      window.__released = 0;
      window.addEventListener('pointerup', (e) => (window.__released = e.timeStamp), { capture: true, once: true });
    });
    await page.mouse.move(ex, ey);
    await page.mouse.down();
    await page.mouse.move(ex + dx, ey + dy, { steps: 5 });
    const redrawn = page.evaluate(
      () =>
        new Promise((resolve) => {
          const { getState } = window.__velmo;
          const until = performance.now() + 10_000;
          const list = getState().docs[0].markups;
          const poll = () => {
            if (getState().docs[0].markups !== list)
              requestAnimationFrame(() =>
                resolve({
                  ms: performance.now() - window.__released,
                  page: performance.now() - window.__replied,
                  history: getState().docs[0].meta.history.length,
                }),
              );
            else if (performance.now() > until) resolve({ ms: NaN, history: -1, sel: getState().docs[0].sel.length });
            else setTimeout(poll, 1);
          };
          poll();
        }),
    );
    const moveStart = await mainThread();
    await page.mouse.up();
    const { ms, page: pageShare, history, sel } = await redrawn;
    const moveEnd = await mainThread();
    if (Number.isNaN(ms)) {
      console.log(`not moved; ${sel} selected`);
      break;
    }
    moves.push({ ms, pageShare, history, start: moveStart, end: moveEnd });
    // Whatever the page leaves for later (idle work) is done before the next drag.
    await page.waitForTimeout(1500);
  }
  const middle = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
  const times = moves.map((m) => m.ms);
  const alone = await page.evaluate(async () => {
    const { getState, engine } = window.__velmo;
    const d = getState().docs[0];
    const t = performance.now();
    const change = await engine.markupCmd(d.id, { kind: 'move', ids: d.sel, dx: 1, dy: 0 });
    const ms = performance.now() - t;
    await engine.markupCmd(d.id, { kind: 'undo' });
    // What reading the reply's text costs the page's thread, whichever part of it does the reading.
    const text = JSON.stringify(change);
    const parses = [];
    for (let i = 0; i < 5; i++) {
      const t0 = performance.now();
      JSON.parse(text);
      parses.push(performance.now() - t0);
    }
    return { ms, bytes: text.length, parse: parses.sort((a, b) => a - b)[2] };
  });
  // The reply carries every moved markup with its shape, so its size bounds the move.
  console.log(`the same move command alone, without drawing: ${alone.ms.toFixed(1)} ms (a reply of ${(alone.bytes / 1e6).toFixed(2)} MB, ${alone.parse.toFixed(1)} ms to parse on the page)`);
  if (moves.length) {
    console.log(
      `select all (5,000) and move: median ${middle(times).toFixed(1)} ms from release to the redrawn sheet, ` +
        `range ${Math.min(...times).toFixed(1)}–${Math.max(...times).toFixed(1)} over ${moves.length} moves ` +
        `(${moves.at(-1).history} steps in the history)`,
    );
    console.log(`  each: ${times.map((t) => t.toFixed(1)).join(', ')} ms`);
    const shares = moves.map((m) => m.pageShare);
    console.log(
      `  of which the page, from the reply read to the redrawn sheet: median ${middle(shares).toFixed(1)} ms, ` +
        `range ${Math.min(...shares).toFixed(1)}–${Math.max(...shares).toFixed(1)}`,
    );
    const part = (key) => middle(moves.map((m) => m.end[key] - m.start[key])).toFixed(1);
    console.log(
      `  main thread from release to the redrawn sheet (medians): script ${part('script')} ms, style ${part('style')} ms, ` +
        `layout ${part('layout')} ms, all tasks ${part('task')} ms`,
    );
  }
} finally {
  await browser.close();
  host.kill('SIGTERM');
  rmSync(dir, { recursive: true, force: true });
}
