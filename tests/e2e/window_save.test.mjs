// Saving in the real velmo window on a virtual X display: the page adds a
// cloud and a length, the test presses Ctrl+S on the window, the program is
// closed and started again on the same file, and the page has the markups; the
// saved file passes qpdf and poppler draws the markups.
//
// The test starts its own Xvfb (no window manager), so keyboard focus is set
// on the window directly before the key press.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { endWindowDisplay, probeSource, reported, startWindow, startWindowDisplay, stopChild } from './support.mjs';

const here = import.meta.dirname;
const buildDir = path.resolve(here, process.env.VELMO_BUILD_DIR ?? '../../build');
const delay = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const stopping = { killAfterMs: 5000 };
const stop = (child) => stopChild(child, stopping);

/** Gray pixels of page 1 at 18 dpi. */
function grayPixels(file) {
  const out = execFileSync('pdftoppm', ['-r', '18', '-gray', '-f', '1', '-l', '1', file], { maxBuffer: 1 << 28 });
  const [, w, h] = out.subarray(0, 64).toString('latin1').split(/\s+/).map(Number);
  return { w, h, px: out.subarray(out.length - w * h) };
}

const children = [];
let dir;
let display;
let file;
let original;

/** Starts velmo-test on the file with the probe in `mode`; its window id and perf log. */
function startApp(mode) {
  const probe = probeSource('save', { '@MODE@': mode });
  return startWindow({ display, dir, children, args: [file], probe, probeFile: `probe-${mode}.js`, log: `perf-${mode}.log` });
}

before(async () => {
  ({ dir, display } = await startWindowDisplay('velmo-window-save-', children));
  file = path.join(dir, 'Plan A-101.pdf');
  execFileSync(path.join(buildDir, 'make_fixture'), ['drawing', file]);
  original = readFileSync(file);
});

after(() => endWindowDisplay(children, dir, stopping));

test('in the real window: add markups, Ctrl+S, close, reopen: the markups are in the file and back in the page', async () => {
  const first = await startApp('add');
  const added = await reported(first.log, 'probe-added');
  assert.equal(added.dirty, true);
  assert.deepEqual(added.markups.map((m) => m.kind).sort(), ['cloud', 'length']);

  await first.x('xdotool', ['windowfocus', '--sync', first.id]);
  await first.x('xdotool', ['key', '--clearmodifiers', 'ctrl+s']);
  const saved = await reported(first.log, 'probe-saved');

  assert.equal(saved.dirty, false);
  const written = readFileSync(file);
  assert.ok(written.length > original.length, 'the file grew by the update');
  assert.deepEqual(written.subarray(0, original.length), original, 'a markup-only save appends to the old bytes');
  execFileSync('qpdf', ['--check', file]);
  await stop(first.child);

  const second = await startApp('check');
  const reopened = await reported(second.log, 'probe-reopened');
  assert.equal(reopened.dirty, false);
  const byNm = (list) => [...list].sort((a, b) => a.nm.localeCompare(b.nm));
  assert.deepEqual(byNm(reopened.markups), byNm(saved.markups), 'the page shows the markups it saved');
  await delay(1000);  // let the sheet settle for the picture
  const shot = path.join(buildDir, 'window-save-screenshot.png');
  await second.x('import', ['-window', second.id, shot]);
  assert.ok(statSync(shot).size > 10_000, `a screenshot of the reopened window at ${shot}`);
  await stop(second.child);

  // poppler draws the markups where the page put them.
  const [before, after] = [grayPixels(writeOriginal()), grayPixels(file)];
  let changed = 0;
  const s = 18 / 72;
  for (let row = Math.floor(390 * s); row < 710 * s; row++)
    for (let col = Math.floor(390 * s); col < 910 * s; col++)
      if (Math.abs(before.px[row * before.w + col] - after.px[row * after.w + col]) >= 40) changed++;
  assert.ok(changed > 20, `pdftoppm shows the cloud (${changed} pixels changed)`);
  // poppler's picture of the saved sheet, beside the screenshot, for a look.
  execFileSync('pdftoppm', ['-r', '36', '-png', '-singlefile', file, path.join(buildDir, 'window-save-pdftoppm')]);
});

function writeOriginal() {
  const copy = path.join(dir, 'original.pdf');
  writeFileSync(copy, original);
  return copy;
}
