// The PDF editor's page in its real window: what it shows at first start, and
// two --compress launches close together becoming one action.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { endWindowDisplay, startWindow, startWindowDisplay, testApp, writePdf } from './support.mjs';

const buildDir = path.resolve(import.meta.dirname, process.env.VELMO_BUILD_DIR ?? '../../build');
const program = path.join(buildDir, testApp('ostrane').program);
const skip = !existsSync(program) ? `no ${program}` : !process.env.DBUS_SESSION_BUS_ADDRESS && 'no session bus';
const children = [];
let dir;
let display;
before(async () => {
  if (!skip) ({ dir, display } = await startWindowDisplay('ostrane-window-', children));
});
after(() => endWindowDisplay(children, dir));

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
  const a = path.join(dir, 'a.pdf');
  const b = path.join(dir, 'b.pdf');
  onePage(a);
  onePage(b);
  const probe = readFileSync(path.join(import.meta.dirname, 'probes', 'ostrane_root_probe.js'), 'utf8');
  const window = await startWindow({ display, dir, children, probe, app: 'ostrane', env: { OSTRANE_PERF_EXIT: undefined } });
  await logged(window.log, 'probe-ready');

  // The accent blue of the tour's band and the home screen's panel reaches the screen.
  const accentSamples = (shot) => {
    let n = 0;
    for (let y = 0; y < shot.height; y += 4) {
      for (let x = 0; x < shot.width; x += 4) {
        const [r, g, bl] = shot.rgb(x, y);
        if (Math.abs(r - 0x28) < 12 && Math.abs(g - 0x55) < 12 && Math.abs(bl - 0xf9) < 12) n += 1;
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

  const env = { ...process.env, DISPLAY: display, GDK_SCALE: '1', XDG_CONFIG_HOME: path.join(dir, 'config') };
  delete env.OSTRANE_TEST_PROBE;
  delete env.OSTRANE_PERF_LOG;
  const launch = (args) => new Promise((resolve) => spawn(program, args, { cwd: dir, env, stdio: 'ignore' }).on('exit', resolve));
  assert.deepEqual(await Promise.all([launch(['--compress', a]), launch(['--compress', b])]), [0, 0]);
  const [first, second] = await logged(window.log, 'cli-files', 2);
  // An engine that opens files draws the first page; one that cannot yet says so in a toast.
  let decided = false;
  const firstPaint = async () => {
    while (!decided && !(existsSync(window.log) && readFileSync(window.log, 'utf8').includes('\nfirst-paint\t'))) await new Promise((r) => setTimeout(r, 50));
    return true;
  };
  const painted = await Promise.race([logged(window.log, 'toast').then(() => false), firstPaint()]);
  decided = true;
  await new Promise((r) => setTimeout(r, 1500));
  const opened = await logged(window.log, 'opening');
  const toasts = painted ? [] : await logged(window.log, 'toast');
  // Hand-overs within 900 ms of each other are one action over both files
  // (which opens the first PDF); a slower machine may hand them over further
  // apart, and then each is an action of its own.
  const together = Math.abs(second - first) < 900;
  assert.equal(opened.length, together ? 1 : 2, `hand-overs ${Math.round(second - first)} ms apart: ${JSON.stringify(opened)}`);
  assert.ok(opened.every((file) => [a, b].includes(file)));
  if (painted) return;
  assert.equal(toasts.length, opened.length);
  assert.ok(toasts.every(([kind, title]) => kind === 'error' && title === 'Could not open'));
});
