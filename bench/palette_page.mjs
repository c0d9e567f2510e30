// Usage: node bench/palette_page.mjs [build-dir] [rounds] [--trace=FILE]
//   — the command palette on a 300-sheet set.
//
// The real page in Debian's Chromium against the test host (velmo-test) with a
// 300-sheet A1 set open, its sheets numbered A-101 … A-130, B-101 … J-130 by the
// back end (as a set with sheet names is). Opens the palette with Ctrl+K and
// types a few queries key by key; for each key it reports, in the page's own
// clock from the key event:
//   results — the palette's list holds the results of the new query (the
//             page's work for the key);
//   frame   — the next frame that shows them has been drawn (the work, the
//             wait for the frame and its style, layout and paint). Chromium
//             holds the task that marks it back after a key until the frame
//             is drawn by the display compositor or the next frame begins, so
//             a slow display draw shows here too.
// Median and 99th percentile over all keys of all rounds; the target is the
// frame within 16 ms of each key. With --trace, a Chromium trace of the typing
// is written to FILE and the page's main-thread time per key is broken down by
// kind of work (script, style, layout, paint …); every slice of 4 ms or more on
// the renderer's main, compositor and raster threads (and the display
// compositor's) between a key and its frame is summed up, and listed key by key
// in FILE.keys.txt. The trace carries the marks palette-key-start, -results,
// -raf (the frame's animation callback) and -end for reading it by hand.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { launchChromium, startTestHost, stopChild } from '../tests/e2e/support.mjs';
import { longSlices, longSliceSummary, traceBreakdown } from './trace_breakdown.mjs';

const root = path.resolve(import.meta.dirname, '..');
const traceArg = process.argv.find((a) => a.startsWith('--trace='));
const positional = process.argv.slice(2).filter((a) => !a.startsWith('--'));
const build = path.resolve(root, positional[0] ?? 'build');
const ROUNDS = Number(positional[1] ?? 5);
const traceFile = traceArg ? path.resolve(traceArg.slice('--trace='.length)) : null;
const TARGET_MS = 16;
// Slices at least this long are listed from a trace.
const LONG_MS = 4;
const QUERIES = ['sheet a-1', 'rdo', 'zoom to 200', 'export markups'];

const percentile = (xs, p) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.ceil((p / 100) * s.length) - 1)];
};

/**
 * Arms the page for one key: the key event's time, the first moment the list
 * shows the field's new query (its `data-query`), and the end of the next
 * frame after that (a task posted from that frame's animation callback runs
 * once the frame's rendering is done).
 */
function armKey(page, mark = 'palette-key') {
  return page.evaluate((mark) => {
    window.__key = new Promise((resolve) => {
      let at = null;
      let results = null;
      const field = () => document.querySelector('[role="dialog"][aria-label="Command palette"] input');
      const shows = () => {
        const list = document.getElementById('palette-results');
        return list && field() && list.dataset.query === field().value;
      };
      const afterFrame = () =>
        requestAnimationFrame(() => {
          performance.mark(`${mark}-raf`);
          const channel = new MessageChannel();
          channel.port1.onmessage = () => {
            performance.mark(`${mark}-end`);
            resolve({ results: results - at, frame: performance.now() - at });
          };
          channel.port2.postMessage(0);
        });
      const watch = new MutationObserver(() => {
        if (at === null || results !== null || !shows()) return;
        results = performance.now();
        performance.mark(`${mark}-results`);
        watch.disconnect();
        afterFrame();
      });
      watch.observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
      window.addEventListener(
        'keydown',
        (e) => {
          at = e.timeStamp;
          performance.mark(`${mark}-start`);
        },
        { capture: true, once: true },
      );
    });
  }, mark);
}

async function main() {
  const dir = mkdtempSync(path.join(tmpdir(), 'velmo-palette-page-'));
  let host, browser;
  try {
    const set = path.join(dir, 'set-300-a1.pdf');
    const made = spawnSync(path.join(build, 'make_fixture'), ['drawing-set', set, '300'], { encoding: 'utf8' });
    if (made.status !== 0) throw new Error(`make_fixture: ${made.stderr}`);
    let base;
    ({ host, base } = await startTestHost({
      dir,
      settings: { checkUpdates: false, onboarded: 1 },
      env: { VELMO_TEST_VIEW: 'sheet' },
      buildDir: build,
    }));
    browser = await launchChromium();
    const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
    await page.goto(`${base}/`);
    await page.waitForFunction(() => window.__velmo?.getState().ready);
    await page.evaluate((p) => window.__velmo.actions.openPath(p), set);
    await page.waitForFunction(() => {
      const s = window.__velmo.getState();
      const d = s.docs.find((x) => x.id === s.active);
      return d?.view && d.meta.load.state === 'ready' && d.pages.length === 300;
    });
    const numbered = await page.evaluate(() => {
      const s = window.__velmo.getState();
      const ranges = [...'ABCDEFGHIJ'].map((letter, i) => ({ start: 30 * i, style: 'D', prefix: `${letter}-`, first: 101 }));
      return window.__velmo.pages.numberSheets(s.active, ranges);
    });
    if (!numbered) throw new Error('the sheets could not be numbered');
    await page.evaluate(() => window.__velmo.setState({ toasts: [] }));
    await page.evaluate(() => window.__velmo.markup.setTool('select'));
    const field = page.getByRole('combobox', { name: 'Type a command or a sheet' });
    // Numbering the sheets relabels all 300 in the rail; that is laid out and
    // drawn before the first key, as it would be long before a user opens the
    // palette, so the first opening measures the palette and not the set-up.
    await page.waitForTimeout(1000);
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));

    const perQuery = new Map(QUERIES.map((q) => [q, { results: [], frame: [] }]));
    const opening = [];
    let keys = 0;
    if (traceFile) await browser.startTracing(page, { path: traceFile, categories: ['devtools.timeline', 'blink', 'blink.user_timing', 'v8', 'disabled-by-default-devtools.timeline', 'toplevel'] });
    for (let round = 0; round < ROUNDS; round++) {
      for (const query of QUERIES) {
        // Opening: Ctrl+K to the frame that shows the palette's first list.
        await armKey(page, 'palette-open');
        await page.keyboard.press('Control+K');
        opening.push(await page.evaluate(() => window.__key));
        await field.waitFor();
        for (const ch of query) {
          await armKey(page);
          await page.keyboard.type(ch);
          const t = await page.evaluate(() => window.__key);
          perQuery.get(query).results.push(t.results);
          perQuery.get(query).frame.push(t.frame);
          keys++;
        }
        await page.keyboard.press('Escape');
        await field.waitFor({ state: 'detached' });
      }
    }
    const trace = traceFile ? await browser.stopTracing() : null;

    const row = (label, t) =>
      `  ${label.padEnd(20)} results ${percentile(t.results, 50).toFixed(1).padStart(6)} / ${percentile(t.results, 99).toFixed(1).padStart(6)}` +
      `   frame ${percentile(t.frame, 50).toFixed(1).padStart(6)} / ${percentile(t.frame, 99).toFixed(1).padStart(6)}   (${t.frame.length} keys)`;
    console.log(`command palette on a 300-sheet A1 set, ${ROUNDS} rounds, ms from the key event: median / 99th percentile (target: frame within ${TARGET_MS} ms)`);
    console.log(row('open (Ctrl+K)', { results: opening.map((t) => t.results), frame: opening.map((t) => t.frame) }));
    const all = { results: [], frame: [] };
    for (const [query, t] of perQuery) {
      console.log(row(`"${query}"`, t));
      all.results.push(...t.results);
      all.frame.push(...t.frame);
    }
    console.log(row('every key', all));
    const late = all.frame.filter((t) => t > TARGET_MS).length;
    console.log(late ? `  ${late} of ${all.frame.length} keys past ${TARGET_MS} ms to the frame` : `  every key: frame within ${TARGET_MS} ms`);
    if (trace) {
      const events = JSON.parse(trace.toString('utf8'));
      const show = (title, rows) => {
        console.log(title);
        for (const [what, ms] of rows) console.log(`  ${what.padEnd(36)} ${ms.toFixed(2).padStart(7)} ms`);
      };
      console.log(`trace in ${traceFile}; the page's main thread from the key event to the frame drawn, mean:`);
      show(`per key (${keys} keys)`, traceBreakdown(events, keys, 'palette-key'));
      show(`per opening (${opening.length} Ctrl+K)`, traceBreakdown(events, opening.length, 'palette-open'));
      const long = longSlices(events, 'palette-key', LONG_MS);
      console.log(`slices of ${LONG_MS} ms or more between a key and its frame: thread, slice, keys with it, mean / max ms`);
      for (const [thread, name, n, mean, max] of longSliceSummary(long))
        console.log(`  ${thread.padEnd(26)} ${name.slice(0, 64).padEnd(64)} ${String(n).padStart(4)}   ${mean.toFixed(1).padStart(6)} / ${max.toFixed(1).padStart(6)}`);
      const listing = long.map((k, i) =>
        [`key ${i + 1}: ${k.ms.toFixed(1)} ms to the frame`, ...k.slices.map((s) => `  ${s.thread.padEnd(26)} ${'  '.repeat(s.depth)}${s.name}  at ${s.at.toFixed(1)} for ${s.ms.toFixed(1)} ms`)].join('\n'),
      );
      writeFileSync(`${traceFile}.keys.txt`, listing.join('\n') + '\n');
      console.log(`  key by key in ${traceFile}.keys.txt`);
    }
  } finally {
    await browser?.close();
    if (host) await stopChild(host);
    rmSync(dir, { recursive: true, force: true });
  }
}

await main();
