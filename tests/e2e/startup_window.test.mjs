// Start-up in the real window: started with a drawing, the window goes from
// an empty main area straight to the sheet, never drawing the start screen
// first; started with nothing to open, or with a file that does not open, the
// start screen shows.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { probeInFrame, realWindowFile, stopChild, writeOnePagePdf } from './support.mjs';

const file = realWindowFile('velmo-startup-window-');

// Records every start screen the page adds from before the page is ready
// until start-up has opened its files, then reports what it saw.
const probe = probeInFrame(`
  async function run() {
    const readyAtStart = !!(window.__velmo && window.__velmo.getState().ready);
    let sawStart = !!document.querySelector('section.start');
    new MutationObserver((records) => {
      for (const record of records)
        for (const node of record.addedNodes)
          if (node.nodeType === 1 && (node.matches('section.start') || node.querySelector('section.start'))) sawStart = true;
    }).observe(document.documentElement, { childList: true, subtree: true });
    await until((s) => s.ready && !s.startupOpening && (s.docs.length > 0 || s.opening === null));
    await delay(300);
    const s = window.__velmo.getState();
    await report('startup', { readyAtStart, sawStart, docs: s.docs.length, startNow: !!document.querySelector('section.start') });
    // The start screen is drawn on the page's next render, which a busy machine may hold back.
    await poll(() => document.querySelector('section.start'));
    await report('start-screen', { docs: window.__velmo.getState().docs.length });
  }`);

async function waitForLine(log, pattern, limitMs = 60_000) {
  for (const start = Date.now(); Date.now() - start < limitMs; await new Promise((r) => setTimeout(r, 100))) {
    let text = '';
    try {
      text = readFileSync(log, 'utf8');
    } catch {
      // not written yet
    }
    if (/^probe-failed/m.test(text)) throw new Error(`the probe failed:\n${text}`);
    const line = text.split('\n').find((l) => pattern.test(l));
    if (line) return line;
  }
  throw new Error(`no line matching ${pattern} in ${log}`);
}

// Each case in a window of its own, one after another (one instance at a time).
// With `startScreen`, waits for the start screen as well and answers what the
// page held when it came.
async function startUp(name, args, { startScreen = false } = {}) {
  const config = `config-${name}`;
  const appDir = path.join(file.dir, config, 'com.quennid.velmo.test');
  mkdirSync(appDir, { recursive: true });
  // Past the first-start guide, so that nothing lies over the main area.
  writeFileSync(path.join(appDir, 'settings.json'), JSON.stringify({ onboarded: 1, checkUpdates: false }));
  const window = await file.start({ args, probe, probeFile: `${name}.js`, log: `${name}.log`, config });
  try {
    const line = await waitForLine(window.log, /^startup\t/);
    const seen = JSON.parse(line.split('\t')[2]);
    if (startScreen) seen.startScreen = JSON.parse((await waitForLine(window.log, /^start-screen\t/)).split('\t')[2]);
    const shot = path.join(file.dir, `${name}.png`);
    const pixels = await window.screenshot(shot);
    return { seen, pixels, shot, log: window.log };
  } finally {
    await stopChild(window.child, { killAfterMs: 5000 });
  }
}

test('started with a 36 × 24 in sheet the window shows the sheet without the start screen first', { skip: file.skip ?? false, timeout: 120_000 }, async () => {
  const plan = path.join(file.dir, 'Site plan.pdf');
  writeOnePagePdf(plan, [0, 0, 2592, 1728], '0 g 20 w 200 200 2192 1328 re S 600 600 1392 528 re f');
  const { seen, pixels, log } = await startUp('with-file', [plan]);
  assert.equal(seen.readyAtStart, false, 'the probe watched from before the page was ready');
  assert.equal(seen.docs, 1);
  assert.equal(seen.sawStart, false, 'the start screen was never added to the page');
  assert.equal(seen.startNow, false);
  assert.match(await waitForLine(log, /^first-paint\t/), /Site plan\.pdf pages=1 /);
  // The filled block in the sheet's middle is painted dark.
  assert.ok(pixels.gray(Math.round(pixels.width / 2), Math.round(pixels.height / 2)) < 100, 'the sheet is drawn');
  // Below the sheet its shadow fades smoothly into the canvas.
  const shade = shadowBelowSheet(pixels);
  assert.ok(shade.length > 0, 'the sheet has a bottom edge above the canvas');
  const canvas = shade.at(-1);
  assert.ok(shade[6] <= canvas - 10, `the shadow darkens the canvas just below the sheet (${shade.join(' ')})`);
  // Past the narrow dark rim right at the edge, with no step of its own.
  for (let i = 4; i < shade.length; i++) {
    const step = shade[i] - shade[i - 1];
    assert.ok(step >= -1 && step <= 3, `the shadow lightens steadily away from the sheet (${shade.join(' ')})`);
  }
});

// The greys of the 60 pixels below the sheet's bottom edge, down the middle
// column: the edge is the last white pixel of the sheet's margin, under its
// drawing and above the canvas.
function shadowBelowSheet(pixels) {
  const x = Math.round(pixels.width / 2);
  for (let y = Math.round(pixels.height / 2); y < pixels.height - 61; y++) {
    if (pixels.gray(x, y) < 250 || pixels.gray(x, y + 1) >= 250) continue;
    const below = Array.from({ length: 60 }, (_, i) => pixels.gray(x, y + 1 + i));
    if (below.every((g) => g < 250)) return below;
  }
  return [];
}

test('with nothing to open, or a file that does not open, the start screen shows', { skip: file.skip ?? false, timeout: 120_000 }, async () => {
  const broken = path.join(file.dir, 'broken.pdf');
  writeFileSync(broken, 'this is not a PDF');
  for (const [name, args] of [['no-file', []], ['broken-file', [broken]]]) {
    const { seen } = await startUp(name, args, { startScreen: true });
    assert.equal(seen.readyAtStart, false, `${name}: the probe watched from before the page was ready`);
    assert.equal(seen.docs, 0, name);
    assert.deepEqual(seen.startScreen, { docs: 0 }, `${name}: the start screen is shown, with no document open`);
  }
});
