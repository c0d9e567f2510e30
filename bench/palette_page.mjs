// Usage: node bench/palette_page.mjs [build-dir] [rounds]   — the command palette on a 300-sheet set.
//
// The real page in Debian's Chromium against the test host (velmo-test) with a
// 300-sheet A1 set (labels A-101 …) open. Opens the palette with Ctrl+K and
// types a few queries key by key; for each key it reports, in the page's own
// clock from the key event:
//   results — the palette's list holds the results of the new query (the
//             page's work for the key);
//   frame   — the next frame that shows them has been drawn (the work, the
//             wait for the frame and its style, layout and paint).
// Median and 99th percentile over all keys of all rounds; the target is the
// frame within 16 ms of each key.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { launchChromium, startTestHost, stopChild } from '../tests/e2e/support.mjs';

const root = path.resolve(import.meta.dirname, '..');
const build = path.resolve(root, process.argv[2] ?? 'build');
const ROUNDS = Number(process.argv[3] ?? 5);
const TARGET_MS = 16;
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
function armKey(page) {
  return page.evaluate(() => {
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
          const channel = new MessageChannel();
          channel.port1.onmessage = () => resolve({ results: results - at, frame: performance.now() - at });
          channel.port2.postMessage(0);
        });
      const watch = new MutationObserver(() => {
        if (at === null || results !== null || !shows()) return;
        results = performance.now();
        watch.disconnect();
        afterFrame();
      });
      watch.observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
      window.addEventListener(
        'keydown',
        (e) => {
          at = e.timeStamp;
        },
        { capture: true, once: true },
      );
    });
  });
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
    await page.evaluate(() => window.__velmo.markup.setTool('select'));
    const field = page.getByRole('combobox', { name: 'Type a command or a sheet' });

    const perQuery = new Map(QUERIES.map((q) => [q, { results: [], frame: [] }]));
    const opening = [];
    for (let round = 0; round < ROUNDS; round++) {
      for (const query of QUERIES) {
        // Opening: Ctrl+K to the frame that shows the palette's first list.
        await armKey(page);
        await page.keyboard.press('Control+K');
        opening.push(await page.evaluate(() => window.__key));
        await field.waitFor();
        for (const ch of query) {
          await armKey(page);
          await page.keyboard.type(ch);
          const t = await page.evaluate(() => window.__key);
          perQuery.get(query).results.push(t.results);
          perQuery.get(query).frame.push(t.frame);
        }
        await page.keyboard.press('Escape');
        await field.waitFor({ state: 'detached' });
      }
    }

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
  } finally {
    await browser?.close();
    if (host) await stopChild(host);
    rmSync(dir, { recursive: true, force: true });
  }
}

await main();
