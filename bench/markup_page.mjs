// Usage: node bench/markup_page.mjs [build-dir]   — drawing and moving with 5,000 markups on an A1 sheet.
//
// The real page in Debian's Chromium against the test host (velmo-test). An A1
// sheet gets 5,000 rectangles in one command; then:
// - drawing a rectangle: for each pointer move, the time from the move event
//   to the next frame after the back end's preview for it is on the page
//   (target under 16 ms at the 95th percentile), and beside it the time from
//   the event to the preview's change on the page, the time the page waited
//   for the frame after that, when the move itself was handed to the page, and
//   for the preview request (from the browser's resource timing) when it was
//   sent, its round trip and the page's work from its answer to the change;
// - select all and drag them: the time from releasing the pointer to the next
//   frame after the reply is merged and the moved markups drawn (one command;
//   target under 100 ms).
import path from 'node:path';
import { startSheetBench } from '../tests/e2e/support.mjs';

const root = path.resolve(import.meta.dirname, '..');
const build = path.resolve(root, process.argv[2] ?? 'build');
const bench = await startSheetBench({ buildDir: build, prefix: 'velmo-markup-bench-' });
try {
  const { page } = bench;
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
    window.__bench = { moves: [], painted: [], onPage: [], handled: [], asked: [], raw: 0 };
    // The preview requests as the browser's resource timing saw them: sent, answered.
    new PerformanceObserver((list) => {
      for (const e of list.getEntries())
        if (e.name.endsWith('/ipc/markup_preview')) window.__bench.asked.push([e.startTime, e.responseEnd]);
    }).observe({ type: 'resource' });
    window.addEventListener(
      'pointermove',
      (e) => {
        window.__bench.moves.push(e.timeStamp);
        window.__bench.handled.push(performance.now());
      },
      true,
    );
    // Counted only: whether the browser gives the page its raw pointer updates.
    window.addEventListener('pointerrawupdate', () => window.__bench.raw++, true);
    const previews = document.querySelector('[data-previews]');
    new MutationObserver(() => {
      window.__bench.onPage.push(performance.now());
      requestAnimationFrame(() => window.__bench.painted.push(performance.now()));
    }).observe(previews, {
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
  const toPage = [];
  const frameWait = [];
  const handedOver = [];
  const [sentAt, tripOf, pageWork] = [[], [], []];
  for (let i = 1; i <= 120; i++) {
    await page.evaluate(() => {
      window.__bench.moves.length = 0;
      window.__bench.painted.length = 0;
      window.__bench.onPage.length = 0;
      window.__bench.handled.length = 0;
      window.__bench.asked.length = 0;
    });
    await page.mouse.move(x0 + i * 3, y0 + i * 2);
    const ms = await page.evaluate(
      () =>
        new Promise((resolve) => {
          const until = performance.now() + 5000;
          const check = () => {
            const { moves, painted, onPage, handled, asked } = window.__bench;
            // Resource timing entries come a little after the answer; the first one is this move's.
            if (moves.length && painted.length && asked.length)
              resolve({
                frame: painted[0] - moves[0],
                onPage: onPage[0] - moves[0],
                handed: handled[0] - moves[0],
                sent: asked[0][0] - moves[0],
                trip: asked[0][1] - asked[0][0],
                after: onPage[0] - asked[0][1],
              });
            else if (performance.now() > until) resolve(JSON.stringify({ moves, painted, html: document.querySelector('[data-previews]')?.outerHTML?.slice(0, 300), tool: window.__velmo.getState().tool }));
            else setTimeout(check, 1);
          };
          check();
        }),
    );
    if (typeof ms === 'string') { console.log(ms); break; }
    latencies.push(ms.frame);
    toPage.push(ms.onPage);
    frameWait.push(ms.frame - ms.onPage);
    handedOver.push(ms.handed);
    sentAt.push(ms.sent);
    tripOf.push(ms.trip);
    pageWork.push(ms.after);
  }
  const rawUpdates = await page.evaluate(() => window.__bench.raw);
  const drawEnd = await mainThread();
  await page.mouse.up();
  await page.keyboard.up('Alt');
  latencies.sort((a, b) => a - b);
  const at = (p) => latencies[Math.min(latencies.length - 1, Math.floor(p * latencies.length))].toFixed(1);
  const figures = (list) => {
    const sorted = [...list].sort((a, b) => a - b);
    const q = (p) => sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))].toFixed(1);
    return `median ${q(0.5)} ms, p95 ${q(0.95)} ms, max ${q(1)} ms`;
  };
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
  console.log(`pointer move to preview on the page: ${figures(toPage)}`);
  console.log(`  then waiting for the frame: ${figures(frameWait)}`);
  console.log(`  the move handed to the page after: ${figures(handedOver)} (${rawUpdates} raw updates seen)`);
  console.log(`  the preview request sent after: ${figures(sentAt)}`);
  console.log(`  its round trip: ${figures(tripOf)}`);
  console.log(`  from its answer to the page changed: ${figures(pageWork)}`);
  console.log(`  main thread per pointer move: ${spent(drawStart, drawEnd, latencies.length)}`);

  // Select all, drag them by 40 × 20 pixels, and back again, a few times over.
  await page.evaluate(() => {
    window.__velmo.markup.setTool('select');
    window.__velmo.markup.selectAll();
  });
  // When the move's command is sent and when its reply is parsed (whichever
  // way the bridge reads the body), to tell the page's own share, reply to
  // redrawn sheet, from the round trip; the browser's resource timing gives
  // when the answer's headers and its last byte came.
  await page.evaluate(() => {
    const fetchNow = window.fetch;
    window.fetch = (...args) => {
      if (String(args[0]).includes('/ipc/markup_cmd')) window.__sent = performance.now();
      return fetchNow(...args);
    };
    // The drawing above filled the browser's list of timed requests.
    performance.clearResourceTimings();
    performance.setResourceTimingBufferSize(10_000);
    const parse = JSON.parse;
    JSON.parse = (text, reviver) => {
      const value = parse(text, reviver);
      if (typeof text === 'string' && text.length > 1e6) window.__replied = performance.now();
      return value;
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
    // The frame after the reply is merged: the store's own listener asks for
    // it the moment the markup list changes, so no polling delay is counted.
    const redrawn = page.evaluate(
      () =>
        new Promise((resolve) => {
          const { getState, subscribe } = window.__velmo;
          const list = getState().docs[0].markups;
          const timer = setTimeout(() => {
            stop();
            resolve({ ms: NaN, history: -1, sel: getState().docs[0].sel.length });
          }, 10_000);
          const stop = subscribe((s) => {
            if (s.docs[0].markups === list) return;
            stop();
            clearTimeout(timer);
            requestAnimationFrame(() =>
              {
                const [now, sent, replied] = [performance.now(), window.__sent, window.__replied];
                const history = getState().docs[0].meta.history.length;
                // The browser lists the request's timing a little after its answer.
                const timed = () => {
                  const timing = performance
                    .getEntriesByType('resource')
                    .find((e) => e.name.endsWith('/ipc/markup_cmd') && e.startTime >= sent - 1);
                  if (!timing) return void setTimeout(timed, 5);
                  resolve({
                    ms: now - window.__released,
                    page: now - replied,
                    sent: sent - window.__released,
                    answered: timing.responseStart - sent,
                    body: timing.responseEnd - timing.responseStart,
                    read: replied - timing.responseEnd,
                    history,
                  });
                };
                timed();
              },
            );
          });
        }),
    );
    const moveStart = await mainThread();
    await page.mouse.up();
    const { ms, page: pageShare, history, sel, sent, answered, body, read } = await redrawn;
    const moveEnd = await mainThread();
    if (Number.isNaN(ms)) {
      console.log(`not moved; ${sel} selected`);
      break;
    }
    moves.push({ ms, pageShare, history, sent, answered, body, read, start: moveStart, end: moveEnd });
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
    if (process.env.BENCH_STEPS) for (const m of moves) console.log(`    ${m.ms.toFixed(1)}: sent ${m.sent.toFixed(1)} headers ${m.answered.toFixed(1)} body ${m.body.toFixed(1)} parsed ${m.read.toFixed(1)} page ${m.pageShare.toFixed(1)}`);
    const shares = moves.map((m) => m.pageShare);
    console.log(
      `  of which the page, from the reply read to the redrawn sheet: median ${middle(shares).toFixed(1)} ms, ` +
        `range ${Math.min(...shares).toFixed(1)}–${Math.max(...shares).toFixed(1)}`,
    );
    const step = (key) => middle(moves.map((m) => m[key])).toFixed(1);
    console.log(
      `  release to the command sent ${step('sent')} ms, its answer's headers ${step('answered')} ms later, ` +
        `its body in ${step('body')} ms, parsed ${step('read')} ms after its last byte (medians)`,
    );
    const part = (key) => middle(moves.map((m) => m.end[key] - m.start[key])).toFixed(1);
    console.log(
      `  main thread from release to the redrawn sheet (medians): script ${part('script')} ms, style ${part('style')} ms, ` +
        `layout ${part('layout')} ms, all tasks ${part('task')} ms`,
    );
  }
} finally {
  await bench.close();
}
