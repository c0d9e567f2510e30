// The compression dialog in the real velmo window on a virtual X display: the
// program started with --compress and a drawing opens the drawing with the
// dialog over it, both sizes measured by the back end; the screenshot shows the
// dialog standing out from the dimmed window.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { commandMissing, parsePpm, reported, startXvfb, stopChild } from './support.mjs';

const here = import.meta.dirname;
const buildDir = path.resolve(here, process.env.VELMO_BUILD_DIR ?? '../../build');
const velmoTest = path.join(buildDir, 'velmo-test');
const run = promisify(execFile);

const skip = !existsSync(velmoTest) ? `no ${velmoTest}` : await commandMissing(buildDir, 'compress_preview');
const children = [];
let dir;
let display;

before(async () => {
  if (skip) return;
  dir = mkdtempSync(path.join(tmpdir(), 'velmo-window-compress-'));
  display = await startXvfb(children);
});

after(async () => {
  for (const child of children.reverse()) await stopChild(child);
  if (dir) rmSync(dir, { recursive: true, force: true });
});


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
  const probe = path.join(dir, 'probe.js');
  writeFileSync(probe, readFileSync(path.join(here, 'probes/compress_probe.js'), 'utf8'));
  const log = path.join(dir, 'perf.log');
  const child = spawn(velmoTest, ['--compress', file], {
    env: {
      ...process.env, DISPLAY: display, GDK_SCALE: '1', XDG_CONFIG_HOME: path.join(dir, 'config'),
      VELMO_TEST_PROBE: probe, VELMO_PERF_LOG: log,
    },
    stdio: ['ignore', 'ignore', 'inherit'],
  });
  children.push(child);
  const x = (cmd, args, options = {}) =>
    run(cmd, args, { env: { ...process.env, DISPLAY: display }, timeout: 30_000, maxBuffer: 64 << 20, ...options });
  const { stdout } = await x('xdotool', ['search', '--sync', '--onlyvisible', '--pid', String(child.pid)]);
  const id = stdout.trim().split('\n')[0];

  const shown = await reported(log, 'probe-compress');
  assert.equal(shown.dialog, 'compress');
  assert.equal(shown.path, file);
  assert.equal(shown.title, 'Compress (smaller file)');
  const kb = Math.max(1, Math.round(statSync(file).size / 1024));
  assert.equal(shown.now, statSync(file).size > 1048576 ? `${(statSync(file).size / 1048576).toFixed(2)} MB` : `${kb} KB`);
  assert.match(shown.after, /^\d+(\.\d\d)? (KB|MB)$/);

  await x('import', ['-window', id, path.join(buildDir, 'window-compress-screenshot.png')]);
  const shot = parsePpm((await x('import', ['-window', id, '-depth', '8', 'ppm:-'], { encoding: 'buffer' })).stdout);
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
