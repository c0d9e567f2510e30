// The PDF editor's page in its real window: what it shows at first start, and
// two --compress launches close together becoming one action.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { probeSource, realWindowFile, testApp, writePdf } from './support.mjs';

const win = realWindowFile('ostrane-window-', undefined, 'ostrane');
const skip = win.skip ?? (!process.env.DBUS_SESSION_BUS_ADDRESS && 'no session bus');

/** The perf log's entries of `label` (details parsed) once at least `count` are there. */
async function logged(log, label, count = 1, limitMs = 30_000) {
  for (const end = Date.now() + limitMs; ; await new Promise((r) => setTimeout(r, 50))) {
    const lines = existsSync(log) ? readFileSync(log, 'utf8').split('\n') : [];
    const entries = lines.filter((l) => l.startsWith(`${label}\t`)).map((l) => JSON.parse(l.split('\t')[2]));
    if (entries.length >= count) return entries;
    if (Date.now() > end) throw new Error(`fewer than ${count} ${label} in the perf log:\n${lines.join('\n')}`);
  }
}

const onePage = (file) =>
  writePdf(file, ['<< /Type /Catalog /Pages 2 0 R >>', '<< /Type /Pages /Kids [3 0 R] /Count 1 >>', '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>']);

test('the first window shows the home screen under the tour; two --compress launches become one action', { skip }, async () => {
  const a = path.join(win.dir, 'a.pdf');
  const b = path.join(win.dir, 'b.pdf');
  onePage(a);
  onePage(b);
  const probe = probeSource('ostrane_root', {}, 'ostrane');
  const window = await win.start({ probe, env: { OSTRANE_PERF_EXIT: undefined } });
  await logged(window.log, 'probe-ready');

  // The accent blue of the tour's band (the accent as a fill under white text) and the home screen's panel reaches the screen.
  const ACCENTS = [[0x28, 0x55, 0xf9], [0x26, 0x4d, 0xda]];
  const accentSamples = (shot) => {
    let n = 0;
    for (let y = 0; y < shot.height; y += 4) {
      for (let x = 0; x < shot.width; x += 4) {
        const [r, g, bl] = shot.rgb(x, y);
        if (ACCENTS.some(([ar, ag, ab]) => Math.abs(r - ar) < 12 && Math.abs(g - ag) < 12 && Math.abs(bl - ab) < 12)) n += 1;
      }
    }
    return n;
  };
  let blue = 0;
  for (const end = Date.now() + 10_000; blue <= 2000 && Date.now() < end; await new Promise((r) => setTimeout(r, 200))) {
    blue = accentSamples(await window.screenshot());
  }
  if (process.env.OSTRANE_SCREENSHOT) await window.screenshot(process.env.OSTRANE_SCREENSHOT);
  assert.ok(blue > 2000, `only ${blue} samples of the accent blue`);

  const env = { ...process.env, DISPLAY: win.display, GDK_SCALE: '1', XDG_CONFIG_HOME: path.join(win.dir, 'config') };
  delete env.OSTRANE_TEST_PROBE;
  delete env.OSTRANE_PERF_LOG;
  const launch = (args) => new Promise((resolve) => spawn(path.join(win.buildDir, testApp('ostrane').program), args, { cwd: win.dir, env, stdio: 'ignore' }).on('exit', resolve));
  assert.deepEqual(await Promise.all([launch(['--compress', a]), launch(['--compress', b])]), [0, 0]);
  const [first, second] = await logged(window.log, 'cli-files', 2);
  // Both hand-overs come within 900 ms of each other, so they are one
  // compress action over both files: the first PDF opens once, in a tab of
  // its own, with the optimise dialog over it.
  const [dialog] = await logged(window.log, 'dialog');
  assert.equal(dialog, 'optimize');
  const opened = await logged(window.log, 'opening');
  const [tabs] = await logged(window.log, 'tabs');
  assert.equal(opened.length, 1, `hand-overs ${Math.round(second - first)} ms apart: ${JSON.stringify(opened)}`);
  assert.ok([a, b].includes(opened[0]), opened[0]);
  assert.deepEqual(tabs, opened);
  // Its first page reaches the screen (this report's detail is plain text).
  while (!readFileSync(window.log, 'utf8').includes('\nfirst-paint\t')) await new Promise((r) => setTimeout(r, 50));
  // Past the hand-over window, a second action would have started by now.
  await new Promise((r) => setTimeout(r, 1500));
  assert.equal((await logged(window.log, 'opening')).length, 1, 'the second hand-over started no action of its own');
  assert.ok(!readFileSync(window.log, 'utf8').includes('\ntoast\t'), 'no toast: nothing failed');
});
