// The compression dialog in the real velmo window on a virtual X display: the
// program started with --compress and a drawing opens the drawing with the
// dialog over it, both sizes measured by the back end; the screenshot shows the
// dialog standing out from the dimmed window.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, statSync } from 'node:fs';
import path from 'node:path';
import { commandMissing, endWindowDisplay, probeSource, reported, startWindow, startWindowDisplay, stopChild } from './support.mjs';

const here = import.meta.dirname;
const buildDir = path.resolve(here, process.env.VELMO_BUILD_DIR ?? '../../build');
const velmoTest = path.join(buildDir, 'velmo-test');

const skip = !existsSync(velmoTest) ? `no ${velmoTest}` : await commandMissing(buildDir, 'compress_preview');
const children = [];
let dir;
let display;

before(async () => {
  if (skip) return;
  ({ dir, display } = await startWindowDisplay('velmo-window-compress-', children));
});

after(() => endWindowDisplay(children, dir));


/** The median grey of a row of pixels from x0 to x1 at height y. */
function medianGray(shot, y, x0, x1) {
  const values = [];
  for (let x = Math.max(0, Math.round(x0)); x < Math.min(shot.width, Math.round(x1)); x++) values.push(shot.gray(x, Math.round(y)));
  values.sort((a, b) => a - b);
  return values[values.length >> 1];
}

test('in the real window: --compress with a drawing opens it under the measured compression dialog', { skip: skip ?? false }, async () => {
  const file = path.join(dir, 'Site.pdf');
  execFileSync(path.join(buildDir, 'make_fixture'), ['drawing-set', file, '2']);
  const probe = probeSource('compress');
  const { child, log, screenshot } = await startWindow({ display, dir, children, args: ['--compress', file], probe });

  const shown = await reported(log, 'probe-compress');
  assert.equal(shown.dialog, 'compress');
  assert.equal(shown.path, file);
  assert.equal(shown.title, 'Compress (smaller file)');
  const kb = Math.max(1, Math.round(statSync(file).size / 1024));
  assert.equal(shown.now, statSync(file).size > 1048576 ? `${(statSync(file).size / 1048576).toFixed(2)} MB` : `${kb} KB`);
  assert.match(shown.after, /^\d+(\.\d\d)? (KB|MB)$/);

  const shot = await screenshot(path.join(buildDir, 'window-compress-screenshot.png'));
  const offset = [(shot.width - shown.inner[0]) / 2, (shot.height - shown.inner[1]) / 2];
  const [dx, dy, dw, dh] = shown.rect;
  // A row through the dialog's lower part: the panel stands out from the dimmed window beside it.
  const y = offset[1] + dy + dh - 8;
  const inside = medianGray(shot, y, offset[0] + dx + 4, offset[0] + dx + dw - 4);
  const beside = medianGray(shot, y, offset[0] + 4, offset[0] + dx - 4);
  assert.ok(dx > 20, 'the dialog leaves room beside it');
  assert.ok(Math.abs(inside - beside) > 30, `the dialog (${inside}) stands out from the dimmed window (${beside})`);
  await stopChild(child);
});
