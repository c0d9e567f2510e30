// Usage: node bench/view_modes.mjs [build-dir]   — first pictures after switching view modes.
//
// The real page in Debian's Chromium against the test host (velmo-test) on a
// 300-sheet A1 set: switches between the sheet view, the document view in its
// three layouts, the split view and the pages view, and reports for each
// switch how long it took until the first page picture of the new mode was on
// screen, and until every picture in view was. The target is the first picture
// within 300 ms of the switch.
import { spawn, spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { firstLine, launchChromium } from '../tests/e2e/support.mjs';

const root = path.resolve(import.meta.dirname, '..');
const build = path.resolve(root, process.argv[2] ?? 'build');
const TARGET_MS = 300;
const ROUNDS = 3;

// [label, store patch or action run in the page, selector of the mode's drawn pictures]
const DOC_PICTURES = '.docview-page[data-drawn]';
const SWITCHES = [
  ['document, single', { docView: true, layout: 'single', split: false }, DOC_PICTURES],
  ['sheet', { docView: false }, '.sheet-picture[data-kind="main"]:not([hidden])'],
  ['document, two', { docView: true, layout: 'two', split: false }, DOC_PICTURES],
  ['document, cover', { docView: true, layout: 'cover', split: false }, DOC_PICTURES],
  ['split view', { docView: true, layout: 'single', split: true }, '[data-testid="docview-second"] .docview-page[data-drawn]'],
  ['pages view', { pagesView: true }, '.page-card canvas:not([hidden])'],
  ['back to document', { docView: true, layout: 'single', split: false }, DOC_PICTURES],
];

function run(cmd, args) {
  const done = spawnSync(cmd, args, { encoding: 'utf8' });
  if (done.status !== 0) throw new Error(`${cmd} ${args.join(' ')}: ${done.stderr}`);
}

/** Runs one switch in the page and measures, in the page's own clock, until its pictures show. */
function switchAndWait(page, change, selector) {
  return page.evaluate(
    ({ change, selector }) =>
      new Promise((resolve) => {
        const { getState, setState, actions } = window.__velmo;
        const s = getState();
        const d = s.docs.find((x) => x.id === s.active);
        const start = performance.now();
        let first = null;
        const pending = () =>
          [...document.querySelectorAll(selector.replace(/\[data-drawn\]|:not\(\[hidden\]\)/g, ''))].filter((el) => !el.matches(selector)).length;
        const tick = () => {
          const shown = document.querySelectorAll(selector).length;
          if (shown && first === null) first = performance.now() - start;
          if (shown && !pending()) return resolve({ first, all: performance.now() - start });
          if (performance.now() - start > 20_000) return resolve({ first, all: null });
          requestAnimationFrame(tick);
        };
        if ('pagesView' in change) setState({ pagesView: true });
        else {
          setState({ pagesView: false, split: change.split ?? false, ...(change.layout && { docLayout: change.layout }) });
          actions.setDocView(change.docView, d.id);
        }
        requestAnimationFrame(tick);
      }),
    { change, selector },
  );
}

async function main() {
  const dir = mkdtempSync(path.join(tmpdir(), 'velmo-view-modes-'));
  const children = [];
  let browser;
  try {
    const config = path.join(dir, 'config');
    mkdirSync(path.join(config, 'com.quennid.velmo.test'), { recursive: true });
    writeFileSync(path.join(config, 'com.quennid.velmo.test', 'settings.json'), JSON.stringify({ checkUpdates: false, onboarded: 1 }));
    const set = path.join(dir, 'set-300-a1.pdf');
    run(path.join(build, 'make_fixture'), ['drawing-set', set, '300']);
    const host = spawn(path.join(build, 'velmo-test'), [], {
      env: { ...process.env, VELMO_TEST_HOST: '127.0.0.1:0', XDG_CONFIG_HOME: config, VELMO_TEST_VIEW: 'sheet' },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    children.push(host);
    const base = await firstLine(host);
    browser = await launchChromium();
    const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
    await page.goto(`${base}/`);
    await page.waitForFunction(() => window.__velmo?.getState().ready);
    await page.evaluate((p) => window.__velmo.actions.openPath(p), set);
    await page.waitForFunction(() => {
      const s = window.__velmo.getState();
      return s.docs.find((d) => d.id === s.active)?.meta.load.state === 'ready';
    });
    await page.evaluate(() => window.__velmo.markup.setTool('select'));
    console.log(`first pictures after a view switch, 300-sheet A1 set, ${ROUNDS} rounds (target: first within ${TARGET_MS} ms)`);
    console.log(`  ${'switch'.padEnd(20)} ${'first picture (ms)'.padEnd(28)} all in view (ms)`);
    let late = 0;
    for (let round = 0; round < ROUNDS; round++) {
      for (const [label, change, selector] of SWITCHES) {
        const t = await switchAndWait(page, change, selector);
        if (t.first === null || t.first > TARGET_MS) late += 1;
        const f = t.first === null ? 'none' : t.first.toFixed(1);
        const a = t.all === null ? 'not all' : t.all.toFixed(1);
        console.log(`  ${`${label}${round ? ` (${round + 1})` : ''}`.padEnd(20)} ${f.padEnd(28)} ${a}`);
      }
    }
    console.log(late ? `  ${late} switch(es) over ${TARGET_MS} ms to the first picture` : `  every switch: first picture within ${TARGET_MS} ms`);
  } finally {
    await browser?.close();
    for (const child of children) {
      if (child.exitCode !== null) continue;
      const gone = new Promise((resolve) => child.once('exit', resolve));
      child.kill('SIGTERM');
      await gone;
    }
    rmSync(dir, { recursive: true, force: true });
  }
}

await main();
